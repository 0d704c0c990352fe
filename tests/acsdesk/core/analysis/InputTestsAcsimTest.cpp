// The transfer-time and phase-difference tests against the emulator, with a unit under test of known
// transfer time and phase lag on its analyzer input, through the real orna32 library.
#include "analysis/PhaseDifferenceTest.h"
#include "analysis/TransferTimeTest.h"

#include "AcsimReadings.h"
#include "AcsimSuite.h"
#include "ScriptedServices.h"
#include "instrument/CACPowerSource.h"
#include "instrument/ScpiText.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

namespace {

constexpr double TransferTime = 0.0125;
constexpr double LagDegrees = 30;
constexpr double SampleInterval = 25e-6;
constexpr double Frequency = 60;

// Two emulators, one configuration: the library reads its configuration once per process.
class InputTestsAcsimTest : public AcsimSuite
{
protected:
	static void SetUpTestSuite()
	{
		StartAcsim(7, {"--options", "20", "--eut", "0.0125,0"});
		StartAcsim(8, {"--options", "20", "--eut", "0,30"});
		InstallConfiguration();
	}

	InputTestsAcsimTest() { acs::InstallProfile(&m_profile); }
	~InputTestsAcsimTest() override { acs::InstallProfile(nullptr); }

	// 120 V at 60 Hz on the output, 25 µs sampling.
	void OpenSource(const std::string& interfaceName)
	{
		ASSERT_EQ(acs::IO_SUCCESS, m_source.Open(acs::IOT_QXIB, interfaceName, 5, 5000)) << m_source.IO().GetLastError().text;
		m_source.Identify();
		ASSERT_TRUE(m_source.HasCap(acs::CAP_ANALYZER_INPUT));
		ASSERT_EQ(acs::IO_SUCCESS, m_source.SetVoltage(120));
		ASSERT_EQ(acs::IO_SUCCESS, m_source.SetFrequency(Frequency));
		ASSERT_EQ(acs::IO_SUCCESS, m_source.SetSweepInterval(SampleInterval));
		ASSERT_EQ(acs::IO_SUCCESS, m_source.SetOutputState(true));
	}

	acs::MemoryProfile m_profile;
	ScriptedPrompt m_prompt;
	acs::CACPowerSource m_source;
};

} // namespace

TEST_F(InputTestsAcsimTest, TransferTimeIsTheUnitsDeadTime)
{
	OpenSource("qxib7");
	acs::TransferTimeTest test;
	// Dropped at 180° for 50 ms, the unit comes back 12.5 ms (270°) later at its crest, above the threshold
	// at once. The dropout is over by the time the acquisition is read.
	test.settings = {180, 0.05, 0, 100, 0};
	ASSERT_TRUE(test.RunTest(m_source, "10ms/div", SampleInterval));
	EXPECT_EQ(10, test.TimerIntervalMs());
	int measured = 0;
	test.OnTimer(m_source, [&] { measured++; });
	EXPECT_EQ(1, measured);
	EXPECT_NEAR(TransferTime, SecondsOf(test.ResultText(), "sec"), SampleInterval) << test.ResultText();

	// Above the unit's crest there is no crossing at all.
	test.settings.threshold = 250;
	ASSERT_TRUE(test.RunTest(m_source, "10ms/div", SampleInterval));
	test.OnTimer(m_source, [] {});
	EXPECT_EQ("Error", test.ResultText());
	EXPECT_TRUE(m_prompt.Texts().empty());
	EXPECT_EQ("1", m_source.QueryText("Sens:Nsel?").substr(0, 1));
}

TEST_F(InputTestsAcsimTest, PhaseDifferenceIsTheUnitsLag)
{
	OpenSource("qxib8");
	m_source.SendCommand("INIT:IMM:SEQ3");
	m_source.SendCommand("TRIG:SEQ3:IMM");

	acs::PhaseDifferenceTest test;
	ASSERT_TRUE(test.Measure(m_source));
	EXPECT_TRUE(m_prompt.Texts().empty());
	const double lag = LagDegrees / 360 / Frequency;
	EXPECT_NEAR(-lag, SecondsOf(test.MinText(), "s"), SampleInterval) << test.MinText();
	EXPECT_NEAR(-lag, SecondsOf(test.MaxText(), "s"), SampleInterval) << test.MaxText();

	// The count is the first cycle without a matching pair: every internal crossing k whose external
	// partner exists, plus one. The first external crossing belongs to an earlier cycle when it comes
	// before the first internal one.
	auto crossings = [&](int input) {
		m_source.SendCommand(input == 1 ? "Sens:Nsel 1" : "Sens:Nsel 2");
		std::vector<double> times;
		for (int k = 1;; k++)
		{
			const double t = acs::ParseScpiNumber(m_source.QueryText("Fetch:TVolt? 25, " + std::to_string(k)));
			if (t >= acs::NO_READING)
				return times;
			times.push_back(t);
		}
	};
	const std::vector<double> internal = crossings(1);
	const std::vector<double> external = crossings(2);
	ASSERT_GE(internal.size(), 5u);
	const size_t offset = external.front() < internal.front() ? 1 : 0;
	EXPECT_EQ(std::min(internal.size(), external.size() - offset) + 1, test.Cycles());
	m_source.SendCommand("Sens:Nsel 1");
}

TEST_F(InputTestsAcsimTest, PhaseDifferenceWithoutAnInternalCrossing)
{
	OpenSource("qxib8");
	acs::PhaseDifferenceTest test;
	test.internalThreshold = 250;
	ASSERT_TRUE(test.Measure(m_source));
	EXPECT_EQ(std::vector<std::string>{"The test did not produce a meaningfull result. Please check the threshold values and "
									   "waveform data. At least two complete waveform cycles are needed. "},
		m_prompt.Texts());
	EXPECT_EQ("Error", test.MinText());
	EXPECT_EQ("Error", test.MaxText());
	EXPECT_EQ(0u, test.Cycles());
}
