// The panel's read-back of the instrument state from the emulator, through the real orna32 library and
// its tcpip driver: one emulator per model, one library configuration for the whole program (the library
// reads it once per process).
#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "TransportFakes.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "panel/OutputPanel.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace acs;

namespace {

// Pairs the interface name that the library configuration registers with the command line that
// starts the matching emulator.
struct Emulator
{
	const char* interfaceName;
	std::vector<std::string> args;
};

// The order matters: the tests pick an emulator by its index here, and the set-up derives the
// interface number and address from the same index. Index 1, for example, becomes interface 1 with
// address 8.
const Emulator Emulators[] = {
	{"qxib7", {"--model", "3522B", "--options", "20"}},
	{"qxib8", {"--model", "3576"}},
	{"qxib9", {"--model", "3560"}},
};

class OutputPanelOnAcsim : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		// The folder holds the installed configuration for the whole suite, so it is deleted after
		// the emulators.
		s_configDir = new TempDir;
		OrnaConfig config;
		for (size_t i = 0; i < std::size(Emulators); i++)
		{
			s_acsims.push_back(new AcsimProcess(Emulators[i].args));
			// The port comes from the running process, so each emulator has to be started before
			// its interface can be described.
			config.Interface(static_cast<int>(i), "tcpip", std::to_string(7 + i), Emulators[i].interfaceName,
				{"127.0.0.1", std::to_string(s_acsims.back()->Port()), "5"});
		}
		// The configuration is installed with all three interfaces at once, before any test opens
		// a connection.
		config.Install(*s_configDir);
	}

	static void TearDownTestSuite()
	{
		for (AcsimProcess* acsim : s_acsims)
			delete acsim;
		s_acsims.clear();
		delete s_configDir;
	}

	// A live document on the emulator of the given model.
	AcsimProcess& Connect(size_t emulator)
	{
		document.NewConfiguration(false);
		EXPECT_EQ(IO_SUCCESS, document.GetSource()->Open(IOT_QXIB, Emulators[emulator].interfaceName, 5, 5000));
		return *s_acsims[emulator];
	}

	// Matches the whole text of a line marked as a command, so a logged "SYST:CONF?" does not
	// count as "SYST:CONF NORM".
	bool Sent(const std::string& command) const
	{
		return std::find(sink.lines.begin(), sink.lines.end(), std::make_pair(command, true)) != sink.lines.end();
	}

	void TearDown() override { document.GetSource()->Close(); }

	static std::vector<AcsimProcess*> s_acsims;
	static TempDir* s_configDir;
	ScriptedPrompt prompt;
	CAcsdeskDoc document;
	COutputPanel panel{document};
	RecordingSink sink;
};

std::vector<AcsimProcess*> OutputPanelOnAcsim::s_acsims;
TempDir* OutputPanelOnAcsim::s_configDir = nullptr;

TEST_F(OutputPanelOnAcsim, ReadsModelLimitsAndSettingsAndTriggersAcquisitionsFromTheTriggerLine)
{
	AcsimProcess& acsim = Connect(0);
	// These settings go through the emulator object, not the document's source, so the panel can
	// know them only by reading them back.
	acsim.Send("volt 100;freq 50;outp:stat 1");
	panel.ReadInstrumentState();
	EXPECT_EQ("QX 3522B", panel.State().modelText);
	EXPECT_EQ("QX 3522B", document.GetSource()->GetModel());
	EXPECT_EQ(100, panel.State().values.voltage);
	EXPECT_EQ(50, panel.State().values.frequency);
	EXPECT_TRUE(panel.State().outputOn);
	EXPECT_FALSE(panel.State().otherPhasesEnabled);
	// The range is compared with the limit held by the source, so the test does not depend on the
	// model's figure.
	EXPECT_EQ(document.GetSource()->VoltageMax(), panel.State().voltageRange);
	EXPECT_EQ("TTLT", acsim.Query("TRIG:ACQ:SOUR?"));
	EXPECT_FALSE(Sent("SYST:CONF NORM"));
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(OutputPanelOnAcsim, InstrumentErrorsAreShownWithTheirNumberAndText)
{
	Connect(0);
	// Shows that no error is pending, so the one reported next must come from the voltage that is
	// out of range.
	EXPECT_FALSE(panel.CheckInstrumentErrors(true));
	document.GetSource()->SendCommand("volt 100000");
	EXPECT_TRUE(panel.CheckInstrumentErrors(true));
	ASSERT_EQ(1u, prompt.Requests().size());
	EXPECT_EQ("Instrument Error", prompt.Requests()[0].title);
	EXPECT_EQ("Error number -222: Data out of range", prompt.Requests()[0].text);
	document.GetSource()->SendCommand("volt 100000");
	// With false the error is still found and returned, but no second message appears: the request
	// count stays at 1.
	EXPECT_TRUE(panel.CheckInstrumentErrors(false));
	EXPECT_EQ(1u, prompt.Requests().size());
}

TEST_F(OutputPanelOnAcsim, AnOutputConfigurationOtherThanNormalIsSetBackToNormal)
{
	AcsimProcess& acsim = Connect(1);
	acsim.Send("SYST:CONF PAR");
	// Without this check the test could pass on an emulator that had never left the normal
	// configuration.
	ASSERT_EQ("PAR", acsim.Query("SYST:CONF?"));
	panel.ReadInstrumentState();
	EXPECT_TRUE(Sent("SYST:CONF NORM"));
	EXPECT_EQ("NORM", acsim.Query("SYST:CONF?"));

	// Forgets the first read-back, whose reset command would otherwise satisfy the search. The
	// second one must query the configuration and leave it alone.
	sink.lines.clear();
	panel.ReadInstrumentState();
	EXPECT_TRUE(Sent("SYST:CONF?"));
	EXPECT_FALSE(Sent("SYST:CONF NORM"));
}

TEST_F(OutputPanelOnAcsim, ASingleOutputThreePhaseSourceKeepsPhasesTwoAndThreeOff)
{
	AcsimProcess& acsim = Connect(2);
	// The setting counts phases from 1 and the panel's index from 0, so phase 2 must give index 1
	// and select output 2 on the instrument.
	document.Settings().selectedPhase = 2;
	acsim.Send("Syst:Conf:Nout 3");
	panel.ReadInstrumentState();
	EXPECT_TRUE(panel.State().otherPhasesEnabled);
	EXPECT_EQ(1, panel.State().phaseIndex);
	EXPECT_EQ("2", acsim.Query("INST:NSEL?"));

	acsim.Send("Syst:Conf:Nout 1");
	ASSERT_EQ("1", acsim.Query("Syst:Conf:Nout?"));
	document.Settings().selectedPhase = 1;
	panel.ReadInstrumentState();
	EXPECT_FALSE(panel.State().otherPhasesEnabled);
	EXPECT_EQ(0, panel.State().phaseIndex);
	// The emulator serves the whole suite and keeps its state, so the three outputs are put back
	// for whatever test runs next.
	acsim.Send("Syst:Conf:Nout 3");
}

} // namespace
