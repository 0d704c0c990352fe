// Whole fetches from the instrument emulator: over the real orna32 library and its tcpip driver (ASCII
// and binary blocks), and over a serial line to the emulator's pseudo-terminal.
#include "instrument/CACPowerSource.h"

#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace acs;

namespace {

double Rms(const std::vector<double>& values, int count)
{
	double sum = 0;
	for (int i = 0; i < count; ++i)
		sum += values[i] * values[i];
	return std::sqrt(sum / count);
}

// Switches the emulated output on at 120 V and makes it acquire.
void Energise(CACPowerSource& source)
{
	ASSERT_EQ(source.SetVoltage(120), 0);
	ASSERT_EQ(source.SetOutputState(true), 0);
	EXPECT_NEAR(source.MeasureVoltageAC(), 120, 1);
}

} // namespace

TEST(AcsimMeasure, WaveformsAndHarmonicsOverTheLibrary)
{
	// One configuration for both emulators: the library reads it once per process.
	const AcsimProcess binaryModel({"--model", "3522B"});
	const AcsimProcess asciiModel({"--model", "3522"});
	TempDir dir;
	OrnaConfig()
		.Interface(0, "tcpip", "7", "qxib7", {"127.0.0.1", std::to_string(binaryModel.Port()), "5"})
		.Interface(1, "tcpip", "8", "qxib8", {"127.0.0.1", std::to_string(asciiModel.Port()), "5"})
		.Install(dir);
	setenv("ACSDESK_ORNA_LIB", BuiltLibrary("liborna32.so").c_str(), 1);
	struct Case
	{
		const char* model;
		const char* interfaceName;
		bool binary;
	};
	const Case cases[] = {{"3522B", "qxib7", true}, {"3522", "qxib8", false}};
	for (const auto& c : cases)
	{
		ScriptedPrompt prompt;
		CACPowerSource source;
		ASSERT_EQ(source.Open(IOT_QXIB, c.interfaceName, 5, 5000), 0) << source.IO().GetLastError().text;
		source.Identify();
		ASSERT_EQ(source.HasCap(CAP_BINARY), c.binary) << c.model;
		Energise(source);

		std::vector<double> values(4096);
		ASSERT_EQ(source.FetchVoltageWaveform(values.data(), 4096), 4096) << c.model;
		EXPECT_NEAR(Rms(values, 4096), 120, 2) << c.model;
		ASSERT_EQ(source.FetchCurrentWaveform(values.data(), 4096), 4096) << c.model;
		// Nothing of the replies is left over to be taken for the next one, also when fewer points are
		// asked for than the source holds (the program's default is 666).
		EXPECT_EQ(source.IdentifyModel(), c.model);
		ASSERT_EQ(source.FetchVoltageWaveform(values.data(), 666), 666) << c.model;
		EXPECT_EQ(source.IdentifyModel(), c.model);

		ASSERT_EQ(source.FetchVoltageHarmonics(values.data(), 51), 51) << c.model;
		EXPECT_NEAR(values[1], 120, 2) << c.model;
		EXPECT_EQ(source.GetTimeout(), 5000);
		EXPECT_TRUE(prompt.Requests().empty()) << prompt.Texts().front();
		source.Close();
	}
	unsetenv("ACSDESK_ORNA_LIB");
}

TEST(AcsimMeasure, WaveformsAndHarmonicsOverTheSerialLine)
{
	const std::string link = "/tmp/acs-measure-" + std::to_string(getpid());
	const AcsimProcess acsim({"--no-tcp", "--pty", link});
	MemoryProfile profile;
	profile.Write("Serial", "COM1", acsim.PtyPath());
	InstallProfile(&profile);
	ScriptedPrompt prompt;
	CACPowerSource source;
	ASSERT_EQ(source.Open(IOT_SERIAL, "", 5, 2000, 0, 9600, 0, 1), 0) << source.IO().GetLastError().text;
	Energise(source);

	std::vector<double> values(4096);
	EXPECT_EQ(source.FetchVoltageHarmonics(values.data(), 51), 51);
	EXPECT_NEAR(values[1], 120, 2);
	EXPECT_EQ(source.FetchVoltageWaveform(values.data(), 4096), 4096);
	EXPECT_NEAR(Rms(values, 4096), 120, 2);
	EXPECT_EQ(source.IdentifyModel(), "3522B");
	EXPECT_FALSE(prompt.WaitWindowOpen());
	EXPECT_EQ(prompt.WaitWindows().size(), 2u);
	EXPECT_TRUE(prompt.Requests().empty());
	source.Close();
	InstallProfile(nullptr);
}
