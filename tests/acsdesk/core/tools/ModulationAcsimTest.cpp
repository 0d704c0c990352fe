// A modulation profile run on the emulator, through the real orna32 library: the output's envelope moves.
#include "tools/ModulationRun.h"

#include "AcsimReadings.h"
#include "AcsimSuite.h"
#include "ScriptedServices.h"
#include "instrument/CACPowerSource.h"
#include "platform/Profile.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The fixture is itself the host that the run asks for its source and for the present output.
class ModulationAcsimTest : public AcsimSuite, public acs::ModulationHost
{
protected:
	static void SetUpTestSuite()
	{
		StartAcsim(7);
		InstallConfiguration();
	}

	// The constructor body runs after the members exist and the destructor body before they go, so
	// the installed pointer never refers to a destroyed profile.
	ModulationAcsimTest() { acs::InstallProfile(&m_profile); }
	~ModulationAcsimTest() override { acs::InstallProfile(nullptr); }

	void SetUp() override
	{
		ASSERT_EQ(acs::IO_SUCCESS, m_source.Open(acs::IOT_QXIB, "qxib7", 5, 5000)) << m_source.IO().GetLastError().text;
		m_source.Identify();
		ASSERT_EQ(acs::IO_SUCCESS, m_source.SetVoltage(120));
		ASSERT_EQ(acs::IO_SUCCESS, m_source.SetFrequency(60));
		ASSERT_EQ(acs::IO_SUCCESS, m_source.SetOutputState(true));
	}

	acs::CACPowerSource* Source() override { return &m_source; }
	bool PresentOutput(double& voltage, double& frequency) override
	{
		// Must match the voltage and frequency set in SetUp, because the modulation swings around
		// these values.
		voltage = 120;
		frequency = 60;
		return true;
	}

	acs::MemoryProfile m_profile;
	ScriptedPrompt m_prompt;
	acs::CACPowerSource m_source;
};

} // namespace

TEST_F(ModulationAcsimTest, AnAmListStepMovesTheOutputVoltage)
{
	acs::ModulationRun run(*this);
	// 10 Hz: one acquisition of about 0.1 s sees a whole modulation period, 110 V to 130 V RMS.
	run.Run({{10, 10, 10, 10, 5, acs::MOD_AM, acs::SWEEP_NONE}});
	ASSERT_TRUE(run.IsRunning());
	EXPECT_TRUE(m_prompt.Texts().empty());
	// RMS values of 110 V and 130 V correspond to crests of about 156 V and 184 V. The bounds of
	// 165, 175 and a spread of 15 leave room for cycles that miss the extremes.
	std::vector<double> crests = CycleCrests(m_source);
	ASSERT_GE(crests.size(), 5u);
	const auto [low, high] = std::minmax_element(crests.begin(), crests.end());
	EXPECT_GT(*high - *low, 15) << "crests from " << *low << " to " << *high;
	EXPECT_LT(*low, 165);
	EXPECT_GT(*high, 175);

	// Stopping must bring back the steady output: each crest is then near 120 * sqrt(2), about
	// 169.7 V.
	run.Stop();
	crests = CycleCrests(m_source);
	ASSERT_GE(crests.size(), 5u);
	for (double crest : crests)
		EXPECT_NEAR(120 * std::sqrt(2.0), crest, 1.5);
	EXPECT_EQ(0, m_source.ReadErrorQueue());
}
