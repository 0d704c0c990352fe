// The commands of the transfer-time and phase-difference tests, recorded on a simulated connection.
#include "analysis/PhaseDifferenceTest.h"
#include "analysis/TransferTimeTest.h"

#include "RecordedTraffic.h"
#include "ScriptedServices.h"
#include "instrument/CACPowerSource.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

namespace {

using Commands = std::vector<std::string>;

// The members are built before the constructor body runs, so the profile, prompt, clock and
// traffic recorder are in place when the body installs the profile and opens the source.
class InputTestsSequenceTest : public testing::Test
{
protected:
	InputTestsSequenceTest()
	{
		acs::InstallProfile(&m_profile);
		m_source.Open(acs::IOT_SIMULATION, "", 5, 5000);
	}
	// Takes the profile out of use while m_profile still exists, since members are destroyed only
	// after this body has run.
	~InputTestsSequenceTest() override { acs::InstallProfile(nullptr); }

	acs::MemoryProfile m_profile;
	ScriptedPrompt m_prompt;
	VirtualClock m_clock;
	RecordedTraffic m_traffic;
	acs::CACPowerSource m_source;
};

} // namespace

TEST_F(InputTestsSequenceTest, TransferTimeRunProgramsTheDropoutAndArmsTheAcquisition)
{
	acs::TransferTimeTest test;
	// The order is angle, duration, level, threshold, minPulseWidth. The first three end up in the
	// combined Puls, Volt and phas command below, the last two in the fetch sent by OnTimer.
	test.settings = {45, 0.02, 10, 90, 0.001};
	ASSERT_TRUE(test.RunTest(m_source, "10ms/div", 25e-6));
	// The order of the commands is part of the check. The offset of -400 is the 10 ms window
	// divided by the 25 us sample interval: 0.01 / 0.000025 = 400 points before the trigger.
	EXPECT_EQ((Commands{"VOLT:MODE PULS;SLEW:MODE FIX", "FREQ:MODE FIX;SLEW:MODE FIX", "VOLT:OFFS:MODE FIX;SLEW:MODE FIX",
				  "CURR:PEAK:MODE FIX", "PHAS:MODE FIX; :FUNC:MODE FIX", "Trig:Sync:Sour Phas;:Trig:Sour Bus",
				  "Outp:Ttlt:Sour BOT;:Outp:ttlt:stat ON", "Trig:Sync:Phas 0.0;:Trig:Tran:Del 0", "Trig:Acq:Sour TTLT",
				  "Sens:Swe:Offs:Poin -400", "Puls:Widt     0.02;:Volt:Trig       10;:Trig:sync:phas       45",
				  "Init:Imm:Seq1", "INIT:IMM:SEQ3", "TRIG:IMM"}),
		m_traffic.Take());
	EXPECT_EQ(std::vector<uint32_t>{500}, m_clock.Sleeps());
	EXPECT_TRUE(test.TimerActive());
	EXPECT_EQ(10, test.TimerIntervalMs());
	EXPECT_DOUBLE_EQ(0.01, test.WindowTime());

	int measured = 0;
	// The run only arms the acquisition; the result is fetched when the timer fires. OnTimer calls
	// the callback once, stops the timer, and selects phase 1 again after reading phase 2.
	test.OnTimer(m_source, [&] { measured++; });
	EXPECT_EQ(1, measured);
	EXPECT_FALSE(test.TimerActive());
	EXPECT_EQ((Commands{"Sens:nsel 2", "fetch:tvolt:abs?       90,   0.0105,    0.001", "Sens:nsel 1"}), m_traffic.Take());
	EXPECT_TRUE(m_prompt.Texts().empty());
}

TEST_F(InputTestsSequenceTest, TransferTimeWindowAndPreTriggerPoints)
{
	struct Case
	{
		const char* timeBase;
		double sampleInterval;
		int timerMs;
		const char* offset;
	};
	// The offset is the time per division over the sample interval, held to 4095 points. 0.5 ms /
	// 25 us gives 20 and 10 ms / 0.25 ms gives 40, while 170 ms / 25 us would be 6800 and is cut
	// to 4095. An interval of zero also ends at 4095.
	const Case cases[] = {
		{"0.5ms/div", 25e-6, 0, "Sens:Swe:Offs:Poin -20"},
		{"10ms/div", 0.00025, 10, "Sens:Swe:Offs:Poin -40"},
		{"170ms/div", 25e-6, 170, "Sens:Swe:Offs:Poin -4095"},
		{"170ms/div", 0, 170, "Sens:Swe:Offs:Poin -4095"},
	};
	for (const Case& c : cases)
	{
		acs::TransferTimeTest test;
		ASSERT_TRUE(test.RunTest(m_source, c.timeBase, c.sampleInterval)) << c.timeBase;
		EXPECT_EQ(c.timerMs, test.TimerIntervalMs()) << c.timeBase;
		// Index 9 is the offset command in the sequence of the test above, so a command added
		// before it shifts this check.
		EXPECT_EQ(c.offset, m_traffic.Take().at(9)) << c.timeBase;
	}
}

TEST_F(InputTestsSequenceTest, TransferTimeRefusalsAndFailuresStayQuiet)
{
	acs::TransferTimeTest test;
	// A zero duration is refused before a command goes out.
	test.settings.duration = 0;
	EXPECT_FALSE(test.RunTest(m_source, "10ms/div", 25e-6));
	EXPECT_TRUE(m_traffic.Take().empty());

	acs::CACPowerSource unopened;
	acs::TransferTimeTest failing;
	EXPECT_FALSE(failing.RunTest(unopened, "10ms/div", 25e-6));
	EXPECT_FALSE(failing.TimerActive());
	// A timer event that arrives after a failed run must leave the result empty and show no
	// message.
	failing.OnTimer(unopened, [] {});
	EXPECT_EQ("", failing.ResultText());
	EXPECT_TRUE(m_prompt.Texts().empty());
}

TEST_F(InputTestsSequenceTest, ProfileSections)
{
	acs::TransferTimeTest defaults;
	EXPECT_EQ(0, defaults.settings.angle);
	EXPECT_EQ(0.5, defaults.settings.duration);
	EXPECT_EQ(0, defaults.settings.level);
	EXPECT_EQ(100, defaults.settings.threshold);
	// The fifth value, minPulseWidth, has no entry in the profile; that is why the reloaded test
	// below reads 0 for it and not 3.
	defaults.settings = {-90, 0.125, 12.5, 108, 3};
	defaults.SaveProfile();
	acs::PhaseDifferenceTest phase;
	EXPECT_EQ(25, phase.internalThreshold);
	EXPECT_EQ(25, phase.externalThreshold);
	phase.internalThreshold = -12.25;
	phase.SaveProfile();

	// Numbers are stored right-aligned, 8 characters wide under Xfertime and 6 under VPhase. The
	// whole map is compared, so an extra entry fails as well.
	const std::map<std::pair<std::string, std::string>, std::string> expected = {
		{{"Xfertime", "Angle"}, "     -90"},
		{{"Xfertime", "Duration"}, "   0.125"},
		{{"Xfertime", "Level"}, "    12.5"},
		{{"Xfertime", "VThreshold"}, "     108"},
		{{"VPhase", "IntThreshold"}, "-12.25"},
		{{"VPhase", "ExtThreshold"}, "    25"},
	};
	EXPECT_EQ(expected, m_profile.Entries());
	acs::TransferTimeTest reloaded;
	EXPECT_EQ(-90, reloaded.settings.angle);
	EXPECT_EQ(0.125, reloaded.settings.duration);
	EXPECT_EQ(0, reloaded.settings.minPulseWidth);
	EXPECT_EQ(-12.25, acs::PhaseDifferenceTest().internalThreshold);
}

TEST_F(InputTestsSequenceTest, PhaseDifferenceQueriesAndEndsOnAQuietInstrument)
{
	acs::PhaseDifferenceTest test;
	// 301 is out of range and is refused before a query is sent.
	test.internalThreshold = 301;
	EXPECT_FALSE(test.Measure(m_source));
	EXPECT_TRUE(m_traffic.Take().empty());

	// Every reply of the simulated connection reads as a crossing at 0 s; the loop still ends.
	test.internalThreshold = 20;
	test.externalThreshold = 30;
	ASSERT_TRUE(test.Measure(m_source));
	const Commands sent = m_traffic.Take();
	ASSERT_GE(sent.size(), 9u);
	// Crossing 1 is read on both phases. Phase 2 is then asked for crossing 2, followed by phase 1
	// and phase 2 again, each with its own threshold.
	EXPECT_EQ((Commands{"Sens:Nsel 1", "Fetch:TVolt? 20, 1", "Sens:Nsel 2", "Fetch:TVolt? 30, 1", "Fetch:TVolt? 30, 2",
				  "Sens:Nsel 1", "Fetch:TVolt? 20, 2", "Sens:Nsel 2", "Fetch:TVolt? 30, 2"}),
		Commands(sent.begin(), sent.begin() + 9));
	EXPECT_EQ("Sens:Nsel 1", sent.back());
	// The loop ended at its limit, which leaves the counter one above MaxCycles.
	EXPECT_EQ(acs::PhaseDifferenceTest::MaxCycles + 1u, test.Cycles());
	EXPECT_EQ("   0.000s", test.MinText());
	EXPECT_EQ(0, m_prompt.WaitCursorDepth());

	acs::CACPowerSource unopened;
	test.Measure(unopened);
	EXPECT_EQ(std::vector<std::string>{"Error retrieving measurements"}, m_prompt.Texts());
	EXPECT_EQ("   0.000s", test.MinText());
}
