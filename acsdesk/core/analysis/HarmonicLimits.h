// Harmonic current limits for a pre-test of equipment against the emission classes A and D, judged on
// the instrument's own harmonic readings (one acquisition, no window averaging over time).
#pragma once

#include <string>
#include <vector>

namespace acs {

class CACPowerSource;

enum class HarmonicLimitClass { None = 0, ClassA = 1, ClassD = 2 };

inline constexpr int kLowestLimitedHarmonic = 2;
inline constexpr int kHighestLimitedHarmonic = 40;

// RMS amperes allowed for harmonic n; 0 where the class sets no limit. Class D scales with the active
// power in watts and is never above Class A.
double HarmonicLimit(HarmonicLimitClass limitClass, int n, double activePower);
// Limits for harmonics 0..count-1 (0 where none).
std::vector<double> HarmonicLimits(HarmonicLimitClass limitClass, int count, double activePower);

struct HarmonicVerdict
{
	// False when nothing could be judged (no class, no limited harmonic, Class D without a power reading).
	bool judged = false;
	bool pass = false;
	// The harmonic with the highest ratio of reading to limit, and that ratio; 0 when not judged.
	int worst = 0;
	double ratio = 0;
};

// amplitudes[n] is the RMS reading of harmonic n ([0] DC, [1] the fundamental). A reading of 9.9e37 (not
// measured) is not judged. The power must be a reading above 0 W for Class D.
HarmonicVerdict CheckHarmonics(const std::vector<double>& amplitudes, HarmonicLimitClass limitClass,
	double activePower);

struct HarmonicCheckResult
{
	HarmonicLimitClass limitClass = HarmonicLimitClass::None;
	std::vector<double> amplitudes;  // RMS amperes by harmonic number, [0] DC
	double activePower = 0;          // W
	HarmonicVerdict verdict;
};

// One acquisition ("MEAS:CURR:AC?"), then its current harmonics and active power, judged against the
// class. Throws CAcSrcException as the fetches do.
HarmonicCheckResult MeasureHarmonicCheck(CACPowerSource& source, HarmonicLimitClass limitClass);

// "Class A", "Class D"; empty for none.
std::string HarmonicClassName(HarmonicLimitClass limitClass);
// The verdict line shown under the harmonic display and in reports.
std::string HarmonicVerdictText(const HarmonicVerdict& verdict, HarmonicLimitClass limitClass);
// What the verdict rests on.
inline constexpr const char* kHarmonicPreTestNote =
	"Pre-test on the instrument's harmonic readings (no IEC 61000-4-7 window averaging)";

} // namespace acs
