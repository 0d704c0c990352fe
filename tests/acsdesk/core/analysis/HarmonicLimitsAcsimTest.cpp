// The harmonic pre-test on the emulator's readings: a capacitor-input rectifier of about 900 W fails
// Class A, a resistor of the same power passes.
#include "analysis/HarmonicLimits.h"

#include "AcsimSuite.h"
#include "instrument/CACPowerSource.h"

#include <gtest/gtest.h>

namespace {

// Two emulators, one configuration: the library reads its configuration once per process.
class HarmonicLimitsAcsimTest : public AcsimSuite
{
protected:
	static void SetUpTestSuite()
	{
		StartAcsim(7, {"--load", "rect:4"});
		StartAcsim(8, {"--load", "r:60"});
		InstallConfiguration();
	}

	// 230 V at 50 Hz, one acquisition judged against the class.
	static acs::HarmonicCheckResult Check(const std::string& interfaceName, acs::HarmonicLimitClass limitClass)
	{
		acs::CACPowerSource source;
		EXPECT_EQ(acs::IO_SUCCESS, source.Open(acs::IOT_QXIB, interfaceName, 5, 5000));
		source.Identify();
		EXPECT_EQ(acs::IO_SUCCESS, source.SetVoltage(230));
		EXPECT_EQ(acs::IO_SUCCESS, source.SetFrequency(50));
		EXPECT_EQ(acs::IO_SUCCESS, source.SetOutputState(true));
		return acs::MeasureHarmonicCheck(source, limitClass);
	}
};

} // namespace

TEST_F(HarmonicLimitsAcsimTest, RectifierFailsClassAResistorPasses)
{
	const acs::HarmonicCheckResult rectifier = Check("qxib7", acs::HarmonicLimitClass::ClassA);
	const acs::HarmonicCheckResult resistor = Check("qxib8", acs::HarmonicLimitClass::ClassA);
	// About 900 W each.
	EXPECT_NEAR(900, rectifier.activePower, 100);
	EXPECT_NEAR(900, resistor.activePower, 100);
	ASSERT_EQ(51u, rectifier.amplitudes.size());

	const acs::HarmonicVerdict& failed = rectifier.verdict;
	EXPECT_TRUE(failed.judged);
	EXPECT_FALSE(failed.pass);
	EXPECT_GT(failed.ratio, 1);
	// The rectifier's current is odd-symmetric: the harmonic that fails is an odd one, and it is above its
	// limit by the ratio reported.
	EXPECT_EQ(1, failed.worst % 2);
	EXPECT_NEAR(failed.ratio * acs::HarmonicLimit(acs::HarmonicLimitClass::ClassA, failed.worst, 0),
		rectifier.amplitudes[static_cast<size_t>(failed.worst)], 1e-9);

	const acs::HarmonicVerdict& passed = resistor.verdict;
	EXPECT_TRUE(passed.judged);
	EXPECT_TRUE(passed.pass);
	EXPECT_LT(passed.ratio, 0.1);

	// Class D is stricter: judged on the rectifier's own power.
	const acs::HarmonicVerdict classD =
		acs::CheckHarmonics(rectifier.amplitudes, acs::HarmonicLimitClass::ClassD, rectifier.activePower);
	EXPECT_FALSE(classD.pass);
	EXPECT_GE(classD.ratio, failed.ratio);
}
