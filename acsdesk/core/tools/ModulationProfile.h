// The steps of an AM/FM modulation profile, their ".mpf" file and the first step kept in the
// application profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace acs {

enum ModulationType : int32_t { MOD_NONE = 0, MOD_AM = 1, MOD_FM = 2 };
enum ModulationSweep : int32_t { SWEEP_NONE = 0, SWEEP_LINEAR = 1, SWEEP_LOG = 2 };

struct ModulationRateDepth
{
	double rate;
	double depth;
};

// Depth is volts RMS for AM and hertz for FM; rates are the modulating sine's frequency in hertz.
struct ModulationStep
{
	double startRate = 2.0;
	double stopRate = 2.0;
	double startDepth = 1.0;
	double stopDepth = 1.0;
	double sweepTime = 0.0;  // seconds
	int32_t type = MOD_AM;
	int32_t sweepType = SWEEP_NONE;

	// A step that can run: positive rates and sweep time, depths not negative.
	bool IsValid() const;
	// Rate and depth elapsed seconds into the step, after its sweep type.
	ModulationRateDepth At(double elapsed) const;

	bool operator==(const ModulationStep&) const = default;
};

// Grid texts: "AM" / "FM" and "Linear" / "Log"; anything else is none.
int32_t ModulationTypeFromText(const std::string& text);
const char* ModulationTypeText(int32_t type);
int32_t ModulationSweepFromText(const std::string& text);
const char* ModulationSweepText(int32_t sweepType);

// Reports "Error opening file." when the file cannot be written.
bool SaveModulationProfile(const std::string& path, const std::vector<ModulationStep>& steps);
// Nothing, silently, for a file of another kind (wrong header); nothing after a message for a file that
// cannot be opened or ends before its last step.
std::optional<std::vector<ModulationStep>> LoadModulationProfile(const std::string& path);

// The "Modulation" section of the application profile holds the first step of the last run.
ModulationStep ReadFirstStepFromProfile();
void WriteFirstStepToProfile(const ModulationStep& step);

} // namespace acs
