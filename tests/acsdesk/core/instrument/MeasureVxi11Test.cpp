// The program's library connection kind over the vxi11 driver: the source on acsim's VXI-11 service,
// identified and measured as through any other interface of the library.
#include "instrument/CACPowerSource.h"

#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "ScriptedServices.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace acs;

TEST(AcsimMeasureVxi11, IdentifiesAndMeasuresThroughTheVxi11Interface)
{
	// acsim gets 0 as the VXI-11 port and the real one is read back through Vxi11Port() for the
	// configuration, so it has to run before the configuration is written.
	const AcsimProcess acsim({"--model", "3522B", "--no-tcp", "--vxi11", "0"});
	TempDir dir;
	OrnaConfig()
		.Interface(0, "vxi11", "9", "vxi9", {"127.0.0.1", "inst0", std::to_string(acsim.Vxi11Port()), "5"})
		.Install(dir);
	setenv("ACSDESK_ORNA_LIB", BuiltLibrary("liborna32.so").c_str(), 1);
	ScriptedPrompt prompt;
	CACPowerSource source;
	ASSERT_EQ(source.Open(IOT_QXIB, "vxi9", 5, 5000), 0) << source.IO().GetLastError().text;
	source.Identify();
	EXPECT_EQ(source.IdentifyModel(), "3522B");
	ASSERT_TRUE(source.HasCap(CAP_BINARY));
	ASSERT_EQ(source.SetVoltage(120), 0);
	ASSERT_EQ(source.SetOutputState(true), 0);
	EXPECT_NEAR(source.MeasureVoltageAC(), 120, 1);

	std::vector<double> values(4096);
	// The root of the mean square over all 4096 samples must come back to the 120 V just set,
	// which shows that both the scaling and the decoding of the samples are right.
	ASSERT_EQ(source.FetchVoltageWaveform(values.data(), 4096), 4096);
	double sum = 0;
	for (double v : values)
		sum += v * v;
	EXPECT_NEAR(std::sqrt(sum / 4096), 120, 2);
	ASSERT_EQ(source.FetchVoltageHarmonics(values.data(), 51), 51);
	// Entry 1 is the fundamental, so it carries nearly the whole 120 V.
	EXPECT_NEAR(values[1], 120, 2);
	EXPECT_EQ(source.IdentifyModel(), "3522B") << "nothing of the replies is left over";
	EXPECT_TRUE(prompt.Requests().empty());
	source.Close();
	// The environment belongs to the process, so the path would otherwise reach later tests.
	unsetenv("ACSDESK_ORNA_LIB");
}
