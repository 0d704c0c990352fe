// Auto-detect with nothing connected: the library's interfaces lead nowhere, no NI-488.2 library, no
// serial port.
#include "instrument/AutoDetect.h"

#include "OrnaConfig.h"
#include "ScriptedServices.h"
#include "SocatPeer.h"
#include "TempDir.h"
#include "instrument/CACPowerSource.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

using namespace acs;

TEST(AutoDetect, SupportedIdentities)
{
	struct Case
	{
		std::string reply;
		bool supported;
	};
	// The maker must match exactly, case included, and a blank is allowed after the comma but not
	// before it. The length limit is 256 characters: the 13 of "KORVANE,3522," plus 243 pass, and
	// one more is refused.
	const Case cases[] = {
		{"KORVANE,3522B,KV00001,B.00.13", true},
		{"QX,3560,1,A.01", true},
		{"KORVANE, 3576A, 1, 2", true},
		{"KORVANE,3520", true},
		{"KORVANE,3523,1,2", false},
		{"korvane,3522,1,2", false},
		{"KORVANE ,3522,1,2", false},
		{"QXX,3522,1,2", false},
		{"OTHERCO,3522,1,2", false},
		{"KORVANE,B3522,1,2", false},
		{"KORVANE,,1,2", false},
		{"KORVANE", false},
		{"", false},
		{"KORVANE,3522," + std::string(243, 'S'), true},  // 256 characters
		{"KORVANE,3522," + std::string(244, 'S'), false},
		{"KORVANE,3522,S," + std::string(285, 'F'), false},  // 300 characters
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.supported, IsSupportedIdentity(c.reply)) << c.reply.size() << " " << c.reply.substr(0, 40);
}

TEST(AutoDetect, NothingFoundWarnsAndReopensTheSimulation)
{
	TempDir dir;
	// Both interfaces point at this free port, where nothing listens.
	const std::string port = std::to_string(FreeLoopbackPort());
	OrnaConfig()
		.Interface(0, "tcpip", "7", "qxib7", {"127.0.0.1", port, "5"})
		.Interface(1, "tcpip", "8", "qxib8", {"127.0.0.1", port, "9"})
		.Install(dir);
	// This path and the serial one lie in the fresh directory and are never created, so opening
	// them fails.
	setenv("ACSDESK_GPIB_LIB", dir.File("no-libgpib.so").c_str(), 1);
	CurrentProfile().Write("Serial", "COM1", dir.File("no-tty"));

	// Must exist before the detection runs, since it takes the warning in place of a user.
	ScriptedPrompt prompt;
	CACPowerSource source;
	// Name, address and open state set here are what the failed search must restore.
	source.IO().SetInterface("bench", IOT_SIMULATION);
	source.IO().SetAddress(9);
	source.Open();
	AutoDetectResult result;
	EXPECT_FALSE(AutoDetectSource(source, result));
	ASSERT_EQ(1u, prompt.Texts().size());
	// Position 0 means the text starts with this sentence; whatever follows it is left open.
	EXPECT_EQ(0u, prompt.Texts()[0].find("Auto-Detect did not find any QX AC Sources"));
	EXPECT_EQ(PromptIcon::Warning, prompt.Requests()[0].icon);
	const CInstrumentIO& io = source.IO();
	EXPECT_EQ(IOT_SIMULATION, io.GetType());
	EXPECT_EQ("bench", io.GetInterfaceName());
	EXPECT_EQ(9, io.GetAddress());
	EXPECT_TRUE(io.IsOpen());
}
