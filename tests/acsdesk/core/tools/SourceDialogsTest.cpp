// The logic of the Source menu's dialogs without a display: the arrows' stepping rules, the order of the
// user-limit checks, the range check of typed fields and what the impedance dialog sends.
#include "tools/FieldRange.h"
#include "tools/OutputControl.h"
#include "tools/UserLimits.h"

#include "RecordedTraffic.h"
#include "instrument/CACPowerSource.h"
#include "instrument/OutputImpedance.h"
#include "panel/OutputPanel.h"

#include <gtest/gtest.h>

// A negative delta raises the value. The step is relative, so 2.5 goes down by 0.025 to 2.475,
// while 0 stays 0 whichever way it is stepped; 9.9e37 is not stepped up.
TEST(SourceDialogs, SlewArrowsStepOnePercentOfTheValue)
{
	struct Case
	{
		double value;
		int delta;
		double expected;
	};
	const Case cases[] = {
		{100, -1, 101}, {100, 1, 99}, {0, -1, 0}, {9.9e37, -1, 9.9e37}, {2.5, 1, 2.475},
	};
	for (const Case& c : cases)
		EXPECT_DOUBLE_EQ(c.expected, acs::SteppedSlew(c.value, c.delta)) << c.value << " " << c.delta;
}

TEST(SourceDialogs, PhaseArrowsStartAgainAtZeroBeyondAFullTurn)
{
	struct Case
	{
		double value;
		int delta;
		double expected;
	};
	const Case cases[] = {
		{359.95, -1, 0}, {-359.95, 1, 0}, {359.9, -1, 360}, {-359.9, 1, -360}, {10, -1, 10.1}, {0, 1, -0.1},
	};
	for (const Case& c : cases)
		EXPECT_NEAR(c.expected, acs::SteppedPhase(c.value, c.delta), 1e-9) << c.value << " " << c.delta;
}

TEST(SourceDialogs, UserLimitChecksComeInTheirOrder)
{
	const std::string ac = "The Max Voltage must be greater than the Min Voltage";
	const std::string dc = "The Max DC Voltage must be greater than the Min DC Voltage";
	const std::string frequency = "The Max Frequency must be greater than the Min Frequency";
	const std::string voltageNow = "Error; The present setting of the AC source's voltage is not within the new voltage "
								   "limits. Either change the voltage limits or change the AC source's voltage using "
								   "the main screen.";
	const std::string dcNow = "Error; The present setting of the AC source's DC voltage is not within the new DC "
							  "voltage limits. Either change the DC voltage limits or change the AC source's DC voltage "
							  "level using the main screen.";
	const std::string frequencyNow = "Error; The present setting of the AC source frequency is not within the new "
									 "frequency limits. Either change the frequency limits or change the AC source's "
									 "frequency using the main screen.";
	acs::PanelValues present;
	present.voltage = 230;
	present.dcOffset = 0;
	present.frequency = 60;
	struct Case
	{
		acs::UserLimits limits;
		std::string expected;
	};
	// A row holds minimum and maximum for AC voltage, DC voltage and frequency. The second and
	// third rows each put right the pair reported before, so the next check shows; the present
	// settings are compared only once all three pairs are in order. A setting equal to a limit
	// passes, as 230 does in 230 to 231, and an empty text means accepted.
	const Case cases[] = {
		// Equal AC limits are refused before everything else is wrong too.
		{{100, 100, 5, 5, 70, 70}, ac},
		{{0, 300, 5, 5, 70, 70}, dc},
		{{0, 300, -10, 10, 70, 70}, frequency},
		{{0, 200, -10, 10, 0, 100}, voltageNow},
		{{0, 300, 1, 10, 0, 100}, dcNow},
		{{0, 300, -10, 10, 0, 50}, frequencyNow},
		{{230, 231, 0, 0.5, 60, 61}, ""},
		{{0, 300, -425, 425, 0, 5000}, ""},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.expected, c.limits.Check(present));
}

TEST(SourceDialogs, TypedFieldsAreNumbersWithinTheirRange)
{
	struct Case
	{
		std::string text;
		bool accepted;
		double value;
		std::string message;
	};
	// The whole text has to be a number: 12,5 is refused, not read as 12, and nan is refused
	// although common parsers take it. The lower limit itself is allowed.
	const Case cases[] = {
		{" 12.5 ", true, 12.5, ""},
		{"+1e2", true, 100, ""},
		{"-360", true, -360, ""},
		{"360.01", false, 0, "Please enter a number between -360 and 360."},
		{"12,5", false, 0, "Please enter a number."},
		{"", false, 0, "Please enter a number."},
		{"nan", false, 0, "Please enter a number."},
	};
	for (const Case& c : cases)
	{
		double value = 0;
		std::string message;
		EXPECT_EQ(c.accepted, acs::ReadRangedField(c.text, -360, 360, value, message)) << c.text;
		EXPECT_EQ(c.value, value) << c.text;
		EXPECT_EQ(c.message, message) << c.text;
	}
}

TEST(SourceDialogs, ImpedanceRaisesASmallReactivePartToTheSourcesMinimum)
{
	RecordedTraffic traffic;
	acs::CACPowerSource source;
	source.Open(acs::IOT_SIMULATION, "", 5, 5000);
	traffic.Take();
	// 0 and 0.00001 lie below the minimum of 0.00002 and go out as 2e-05, while 0.0005 passes
	// unchanged. Both parts are sent before the command that switches the impedance on.
	for (double reactive : {0.0, 0.00001, 0.0005})
	{
		acs::OutputImpedance{true, 0.25, reactive}.Write(source);
		const std::string sent = reactive < 0.00002 ? "2e-05" : "0.0005";
		EXPECT_EQ((std::vector<std::string>{"OUTP:IMP:REAL 0.25", "OUTP:IMP:REAC " + sent, "OUTP:IMP 1"}),
			traffic.Take());
	}
	acs::OutputImpedance{false, 0, 0.001}.Write(source);
	// Only the last command is checked, so whatever goes out before the switching off is left
	// open.
	EXPECT_EQ("OUTP:IMP 0", traffic.Take().back());
}
