// The source driver against the emulator: through the real orna32 library and its tcpip driver, and
// over a serial line (acsim's pseudo-terminal).
#include "AcsimSuite.h"
#include "ChildProcess.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "instrument/CACPowerSource.h"
#include "platform/Profile.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace acs;

namespace {

// One emulator and one orna32 configuration for the whole program: the library reads its
// configuration once per process.
class AcsimOverLibrary : public AcsimSuite
{
protected:
	// Runs once for the suite, so all its tests talk to the same emulator process, and what one
	// test sets there may still be in force in the next.
	static void SetUpTestSuite()
	{
		StartAcsim(7, {"--model", "3522B", "--options", "20"});
		InstallConfiguration();
	}

	// Each test opens its own session, and TearDown closes it even when an assertion ended the
	// test early.
	void SetUp() override { ASSERT_EQ(source.Open(IOT_QXIB, "qxib7", 5, 5000), IO_SUCCESS) << source.IO().GetLastError().text; }
	void TearDown() override { source.Close(); }

	CACPowerSource source;
};

TEST_F(AcsimOverLibrary, IdentifiesLearnsLimitsAndSetsTheOutput)
{
	std::string identification = source.Identify();
	// rfind with position 0 tests for a prefix, leaving the serial number and firmware fields
	// open.
	EXPECT_EQ(identification.rfind("KORVANE,3522B,", 0), 0u) << identification;
	EXPECT_EQ(source.GetModel(), "3522B");
	// Compares the whole mask, so a capability too many fails as well as a missing one.
	EXPECT_EQ(source.GetSourceCaps(),
		CAP_DC_OFFSET | CAP_PEAK_CURRENT | CAP_IMPEDANCE | CAP_BINARY | CAP_ANALYZER_INPUT);
	EXPECT_EQ(source.GetPhaseCount(), 1);

	ASSERT_EQ(source.QueryLimits(), IO_SUCCESS);
	EXPECT_GT(source.VoltageMax(), 100);
	EXPECT_LT(source.DcOffsetMin(), 0);

	EXPECT_EQ(source.SetVoltage(120), IO_SUCCESS);
	EXPECT_EQ(source.GetVoltage(), 120);
	EXPECT_EQ(source.SetFrequency(50), IO_SUCCESS);
	EXPECT_EQ(source.GetFrequency(), 50);
	EXPECT_EQ(source.SetWaveShape(" square "), IO_SUCCESS);
	std::string shape;
	EXPECT_EQ(source.GetWaveShape(shape), IO_SUCCESS);
	// Unlike the simulator, which returns the text as it was given, this shape is read back from
	// the emulator and so comes trimmed and in upper case.
	EXPECT_EQ(shape, "SQUARE");
	EXPECT_EQ(source.SetOutputState(true), IO_SUCCESS);
	EXPECT_TRUE(source.GetOutputState());

	std::vector<std::string> names;
	EXPECT_EQ(source.ReadWaveformCatalog(names), IO_SUCCESS);
	EXPECT_NE(std::find(names.begin(), names.end(), "SINUSOID"), names.end());
	EXPECT_EQ(source.ReadErrorQueue(), 0);
	EXPECT_EQ(source.DeviceClear(), 0);
}

TEST_F(AcsimOverLibrary, TheInstrumentsErrorQueueComesBackThroughTheLibrary)
{
	// Far beyond the voltage range, so the instrument queues an error. The first read takes it out
	// of the queue, and the second must find the queue empty.
	source.SendCommand("volt 100000");
	int16_t error = source.ReadErrorQueue();
	EXPECT_NE(error, 0);
	// This is the text for an unknown code, so the code has to be in the driver's table.
	EXPECT_NE(source.ErrorText(error), "Error string not listed.") << error;
	EXPECT_EQ(source.ReadErrorQueue(), 0);
}

TEST_F(AcsimOverLibrary, AnAddressWithoutAnInstrumentFailsToOpenWithTheLibrarysText)
{
	CInstrumentIO io;
	EXPECT_EQ(io.Open(IOT_QXIB, "qxib7", 9, 1000), IO_OPEN_FAILED);
	EXPECT_NE(io.GetLastError().result, 0);
	EXPECT_FALSE(io.GetLastError().text.empty());
	// Closing after a failed open is itself an error and replaces the last error, so the text of
	// the open has to be checked before this call.
	EXPECT_EQ(io.Close(), IO_NOT_OPEN);
	EXPECT_EQ(io.GetLastError().text, "Close failed; IO not open.");
}

TEST(AcsimOverSerial, IdentifiesAndSetsThroughThePseudoTerminal)
{
	TempDir dir;
	AcsimProcess acsim({"--model", "3560", "--pty", dir.File("tty")});
	MemoryProfile profile;
	// Maps COM3, the port chosen by the final 3 in Open, to the pseudo-terminal of the emulator.
	profile.Write("Serial", "COM3", acsim.PtyPath());
	InstallProfile(&profile);
	VirtualClock clock;

	CACPowerSource source;
	ASSERT_EQ(source.Open(IOT_SERIAL, "", 5, 5000, 0, 9600, CSerialIO::ParityNone, 3), IO_SUCCESS)
		<< source.IO().GetLastError().text;
	std::string identification = source.Identify();
	EXPECT_EQ(identification.rfind("KORVANE,3560,", 0), 0u) << identification;
	EXPECT_EQ(source.GetPhaseCount(), 3);
	EXPECT_TRUE(source.HasCap(CAP_MULTI_PHASE));
	EXPECT_EQ(source.SelectPhase(2), IO_SUCCESS);
	EXPECT_EQ(source.SetVoltage(115.5), IO_SUCCESS);
	EXPECT_EQ(source.GetVoltage(), 115.5);
	EXPECT_EQ(source.ReadErrorQueue(), 0);
	EXPECT_EQ(source.Close(), IO_SUCCESS);
	// The installed profile is a local object, so the global pointer to it is cleared before it
	// goes out of scope.
	InstallProfile(nullptr);
}

} // namespace
