/*
 * Drives a modulation run by hand, with no real clock or instrument. The fixture is the run's
 * host: it hands over the source and the panel's output, while a scripted prompt answers questions
 * and a recorder keeps what was sent. Tests start a run, call OnTimer once for each second that
 * should pass, and compare the commands recorded since the last Take. Take also empties the
 * record, so leaving one out would spill commands into the next comparison.
 */
#include "tools/ModulationRun.h"

#include "RecordedTraffic.h"
#include "ScriptedServices.h"
#include "instrument/CACPowerSource.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

namespace {

using Commands = std::vector<std::string>;

// What ending a run sends, and also what starts a step without modulation; the last two entries
// are the 120 V and 60 Hz that PresentOutput reports.
const Commands StopCommands = {"ABORT", "LIST:COUNT 1;:VOLT:MODE FIX", "FREQ:MODE FIX", "VOLT 120", "FREQ 60"};

// The document's source on a simulated connection and a main panel at 120 V, 60 Hz. The simulated
// connection answers every query with nothing, so the output reads as off.
class ModulationRunTest : public testing::Test, public acs::ModulationHost
{
protected:
	ModulationRunTest()
	{
		acs::InstallProfile(&m_profile);
		m_source.Open(acs::IOT_SIMULATION, "", 5, 5000);
		m_traffic.Take();
	}
	// The body runs before the members are destroyed, so the profile is uninstalled while
	// m_profile still exists.
	~ModulationRunTest() override { acs::InstallProfile(nullptr); }

	acs::CACPowerSource* Source() override { return m_hasSource ? &m_source : nullptr; }
	bool PresentOutput(double& voltage, double& frequency) override
	{
		voltage = 120;
		frequency = 60;
		return true;
	}

	// Runs with the "output is off" question answered Yes; the commands that started the first step.
	Commands RunAnswering(acs::ModulationRun& run, const std::vector<acs::ModulationStep>& steps)
	{
		m_prompt.Script(acs::PromptAnswer::Yes);
		run.Run(steps);
		Commands sent = m_traffic.Take();
		EXPECT_EQ("OUTP:STAT?", sent.at(0));
		return Commands(sent.begin() + 1, sent.end());
	}

	acs::MemoryProfile m_profile;
	ScriptedPrompt m_prompt;
	RecordedTraffic m_traffic;
	acs::CACPowerSource m_source;
	bool m_hasSource = true;
};

} // namespace

TEST_F(ModulationRunTest, AStepLastsItsSecondsRoundedUp)
{
	acs::ModulationRun run(*this);
	RunAnswering(run, {{2, 2, 5, 5, 2.5, acs::MOD_AM, acs::SWEEP_NONE}});
	ASSERT_TRUE(run.IsRunning());
	EXPECT_TRUE(run.TimerActive());
	EXPECT_STREQ("Abort", run.RunButtonCaption());
	// 2.5 s count as three ticks: the run survives ticks 1 and 2 and ends on the third.
	for (int tick = 1; tick <= 2; tick++)
	{
		run.OnTimer();
		EXPECT_TRUE(run.IsRunning()) << tick;
		EXPECT_TRUE(m_traffic.Take().empty()) << "an unswept step is programmed once";
	}
	run.OnTimer();
	EXPECT_FALSE(run.IsRunning());
	EXPECT_FALSE(run.TimerActive());
	EXPECT_STREQ("Run ", run.RunButtonCaption());
	EXPECT_EQ(StopCommands, m_traffic.Take());
}

TEST_F(ModulationRunTest, InvalidStepsEndTheRunWhenReached)
{
	// 2 Hz, 1 V deep, for one second: a single tick uses up this step and reaches the invalid one,
	// and the valid step behind that must not start.
	const acs::ModulationStep valid{2, 2, 1, 1, 1, acs::MOD_AM, acs::SWEEP_NONE};
	acs::ModulationStep noTime = valid;
	noTime.sweepTime = 0;
	acs::ModulationStep noRate = valid;
	noRate.startRate = 0;
	for (const acs::ModulationStep& invalid : {noTime, noRate})
	{
		acs::ModulationRun run(*this);
		RunAnswering(run, {valid, invalid, valid});
		ASSERT_TRUE(run.IsRunning());
		run.OnTimer();
		EXPECT_FALSE(run.IsRunning());
		EXPECT_EQ(StopCommands, m_traffic.Take());

		// When the very first step is invalid, the output question still comes before it is
		// refused: the query goes out, then the stop commands, and nothing that programs
		// modulation.
		m_prompt.Script(acs::PromptAnswer::Yes);
		run.Run({invalid});
		EXPECT_FALSE(run.IsRunning());
		Commands expected = StopCommands;
		expected.insert(expected.begin(), "OUTP:STAT?");
		EXPECT_EQ(expected, m_traffic.Take());
	}
}

TEST_F(ModulationRunTest, StepsFollowEachOtherAndSweepsAreReprogrammed)
{
	acs::ModulationRun run(*this);
	// A step without modulation holds the panel's voltage and frequency.
	const std::vector<acs::ModulationStep> steps = {
		{2, 2, 0, 0, 2, acs::MOD_NONE, acs::SWEEP_LINEAR},
		{10, 20, 1, 3, 3, acs::MOD_AM, acs::SWEEP_LINEAR},
	};
	EXPECT_EQ(StopCommands, RunAnswering(run, steps));
	// The linear sweep brings no update here, since the step has no modulation. The second tick
	// moves on to step 1, counted from zero, and programs it in full.
	run.OnTimer();
	EXPECT_TRUE(m_traffic.Take().empty());
	run.OnTimer();
	ASSERT_EQ(1, run.CurrentStep());
	const Commands start = m_traffic.Take();
	ASSERT_EQ(11u, start.size());
	EXPECT_EQ("VOLT:MODE LIST;:VOLT:SLEW MAX", start[0]);

	// One second into three: 13.33 Hz, 1.67 V; the list is armed, so only points and dwell go out.
	run.OnTimer();
	// The period of 0.075 s holds 93 points of four 0.000200296 s units each; the second point is
	// 120 + 1.667 * sin(360/93 degrees) = 120.113.
	const Commands update = m_traffic.Take();
	ASSERT_EQ(2u, update.size());
	EXPECT_EQ("LIST:VOLT   120.000,  120.113,", update[0].substr(0, 30));
	EXPECT_EQ("LIST:DWELL 0.000801185;:INIT:SEQ1;:TRIG:IMM", update[1]);
	run.OnTimer();
	EXPECT_EQ(2u, m_traffic.Take().size());
	run.OnTimer();
	EXPECT_FALSE(run.IsRunning());
}

TEST_F(ModulationRunTest, RunAsksAboutTheOutputAndKeepsTheFirstStep)
{
	acs::ModulationRun run(*this);
	const std::vector<acs::ModulationStep> steps = {{2.5, 4, 1.5, 2, 30, acs::MOD_FM, acs::SWEEP_LOG}};
	run.Run(steps);  // the question gets No
	EXPECT_FALSE(run.IsRunning());
	EXPECT_EQ(Commands{"OUTP:STAT?"}, m_traffic.Take());
	ASSERT_EQ(1u, m_prompt.Requests().size());
	EXPECT_EQ("The output of the AC Source is OFF. Starting the modulation profile with the ouput off will have no effect. "
			  "Do you still want to  start?",
		m_prompt.Requests()[0].text);
	EXPECT_EQ(acs::PromptButtons::YesNo, m_prompt.Requests()[0].buttons);
	// A declined start stores nothing; only the accepted one below writes the first step to the
	// profile.
	EXPECT_TRUE(m_profile.Entries().empty());

	RunAnswering(run, steps);
	EXPECT_TRUE(run.IsRunning());
	EXPECT_EQ(steps[0], acs::ReadFirstStepFromProfile());
	run.Stop();
	EXPECT_FALSE(run.IsRunning());
	EXPECT_EQ(StopCommands, m_traffic.Take());
}

TEST_F(ModulationRunTest, WithoutASourceNothingIsSent)
{
	m_hasSource = false;
	acs::ModulationRun run(*this);
	run.Run({{2, 2, 1, 1, 5, acs::MOD_AM, acs::SWEEP_NONE}});
	EXPECT_FALSE(run.IsRunning());
	// The missing source is reported instead of the output question, so this is the only text and
	// not even the query goes out.
	EXPECT_EQ(std::vector<std::string>{"Error communicating with the AC source."}, m_prompt.Texts());
	EXPECT_TRUE(m_traffic.Take().empty());
}
