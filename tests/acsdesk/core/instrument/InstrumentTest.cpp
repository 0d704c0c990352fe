/*
 * Checks how an instrument object turns commands and replies into results, error codes and
 * exceptions, with fake libraries or a pseudo-terminal at the other end. Tests queue replies on
 * the fake first, call the source, then compare the recorded writes, timeouts or sleeps. The
 * library fixture opens the connection and clears those records, so its tests see only their own
 * traffic. The record test needs no connection: it compares the bytes written by serialization and
 * reads them back.
 */
#include "ScriptedServices.h"
#include "TransportFakes.h"
#include "instrument/CACPowerSource.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace acs;

namespace {

class InstrumentOverLibrary : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(source.Open(IOT_QXIB, "qxib7", 5, 5000), IO_SUCCESS);
		orna.State().writes.clear();
		orna.State().timeouts.clear();
	}

	// Declared before the source, so the fake exists before the source is built and outlives it.
	FakeOrna orna;
	CACPowerSource source;
};

TEST(InstrumentErrors, EveryNumberHasItsText)
{
	struct Case
	{
		int number;
		const char* text;
	};
	// The last two rows add 65536 to a number: 65314 must read as -222 and 66141 as 605, so only
	// the low 16 bits count. The row with -113 stands for a number that is not in the table.
	const Case cases[] = {
		{0, "No error."},
		{-104, "Data type error."},
		{-112, "Mnemonic too long. 12 characters max"},
		{-123, "Numeric overflow; exponent magnitude > 32k"},
		{-221, "Settings conflict; check current device state"},
		{-222, "Data out of range"},
		{-420, "Query unterminated; incomplete programming message recieved"},
		{-440, "Query unterminated; after indefinite response"},
		{600, "Systems in mode:list have different lengths"},
		{605, "Requested RMS current too high for voltage range"},
		{607, "VOLT, VOLT:SLEW, and FUNC:SHAPE modes incompatible"},
		{-113, "Error string not listed."},
		{65536 - 222, "Data out of range"},
		{65536 + 605, "Requested RMS current too high for voltage range"},
	};
	CInstrument instrument;
	for (const Case& c : cases)
		EXPECT_EQ(instrument.ErrorText(c.number), c.text) << c.number;
	// For these it is enough that some text exists, so the fallback text is the only thing ruled
	// out.
	const int listed[] = {-100, -101, -102, -103, -108, -121, -128, -141, -150, -200, -224, -350, -410, -430, 601, 602,
		603, 604, 606};
	for (int number : listed)
		EXPECT_NE(instrument.ErrorText(number), "Error string not listed.") << number;
}

TEST_F(InstrumentOverLibrary, ErrorQueueIsReadUntilEmptyAndTheLastErrorReturned)
{
	for (const char* reply : {"-222,\"Data out of range\"\n", "-221,\"Settings conflict\"\n", "0,\"No error\"\n"})
		orna.State().replies.emplace_back(reply);
	EXPECT_EQ(source.ReadErrorQueue(), -221);
	// Two errors cost three queries, because the reply with 0 is what ends the reading.
	EXPECT_EQ(orna.State().writes, (std::vector<std::string>(3, "SYST:ERR?")));

	orna.State().writes.clear();
	for (const char* reply : {"-222,\"Data out of range\"\n", "0,\"No error\"\n"})
		orna.State().replies.emplace_back(reply);
	std::string text = "Setting FM: ";
	// This variant appends to the caller's text and keeps what was there. The number is left out
	// of the message and returned instead.
	EXPECT_EQ(source.ReadErrorMessages(text), -222);
	EXPECT_EQ(text, "Setting FM: Error returned from AC source: \"Data out of range\"");
	EXPECT_EQ(orna.State().writes.size(), 2u);

	// The sign must not matter: "+0" ends the queue just as "0" does.
	orna.State().replies.emplace_back("+0,\"No error\"\n");
	EXPECT_EQ(source.ReadErrorQueue(), 0);

	// A peer that never reports 0 is not read forever.
	orna.State().writes.clear();
	// Far more replies are queued than may be read, so the count of 100 below comes from the
	// reader's own limit and not from an empty fake.
	orna.State().replies.assign(1000, "-350,\"Too many errors\"\n");
	EXPECT_EQ(source.ReadErrorQueue(), -350);
	EXPECT_EQ(orna.State().writes.size(), 100u);
}

TEST_F(InstrumentOverLibrary, LongTransfersRaiseTheTimeoutForTheirLengthOnly)
{
	orna.State().replies.emplace_back("1,2,3\n");
	// The line end comes back as a blank. The second argument is the reply capacity in bytes, and
	// 65536 gives a timeout of 64000 ms, not 65536.
	EXPECT_EQ(source.QueryLong("Fetch:arr:volt?", 65536), "1,2,3 ");
	EXPECT_EQ(orna.State().timeouts, (std::vector<int>{64000, 5000}));
	EXPECT_EQ(source.GetTimeout(), 5000);

	orna.State().timeouts.clear();
	// Sending follows the length of the text: 6000 characters give 6000 ms, which is above the
	// 5000 in force.
	EXPECT_EQ(source.SendLong(std::string(6000, 'x')), IO_SUCCESS);
	EXPECT_EQ(orna.State().timeouts, (std::vector<int>{6000, 5000}));

	// A capacity within the present timeout leaves it alone.
	orna.State().timeouts.clear();
	orna.State().replies.emplace_back("1\n");
	source.QueryLong("Fetch:arr:volt:harm?", 816);
	// 816 is below 5000, so nothing is raised, yet the present value is still set once afterwards.
	EXPECT_EQ(orna.State().timeouts, std::vector<int>{5000});

	// A failed long query keeps the raised timeout.
	orna.State().failReadWith = 15;
	// The exception leaves before the old timeout is put back. A caller that goes on after a
	// failure has to set its own.
	EXPECT_THROW(source.QueryLong("Fetch:arr:volt?", 16000), CAcSrcException);
	EXPECT_EQ(source.GetTimeout(), 16000);
}

TEST_F(InstrumentOverLibrary, QueryNumberLeavesTheValueAloneOnFailure)
{
	double value = 7;
	orna.State().replies.emplace_back("2.5E+01\n");
	EXPECT_EQ(source.QueryNumber("Volt? max", value), IO_SUCCESS);
	EXPECT_EQ(value, 25);
	orna.State().failReadWith = 15;
	EXPECT_EQ(source.QueryNumber("Volt? max", value), IO_READ_FAILED);
	EXPECT_EQ(value, 25);
	// The read failure is still switched on here, and it must not affect a command without a
	// reply.
	EXPECT_NO_THROW(source.SendCommand("*RST")) << "writes still pass";
}

TEST(AcSrcException, ForeignExceptionsBecomeCode99WithTheContextInFront)
{
	// An exception of the program's own type keeps its code. The context goes in front with one
	// blank between.
	const CAcSrcException own = ToAcSrcException(CAcSrcException(205, "I/O operation failed"), "Error setting value:");
	EXPECT_EQ(own.ErrorCode, 205);
	EXPECT_EQ(own.Message(), "Error setting value: I/O operation failed");

	const CAcSrcException foreign = ToAcSrcException(std::runtime_error("disk full"), "Error saving:");
	EXPECT_EQ(foreign.ErrorCode, 99);
	EXPECT_EQ(foreign.Message(), "Error saving: disk full");

	const CAcSrcException cut = ToAcSrcException(std::runtime_error(std::string(1500, 'e')), "X");
	// The foreign text is cut to 1000 characters: 1 for "X", 1 for the blank and 1000 of the 1500
	// make 1002.
	EXPECT_EQ(cut.Message().size(), 1002u);

	try
	{
		// An int has no what() to read, so this covers the overload that takes an exception
		// pointer.
		throw 42;
	}
	catch (...)
	{
		EXPECT_EQ(ToAcSrcException(std::current_exception(), "Odd:").ErrorCode, 99);
	}

	ScriptedPrompt prompt;
	prompt.Script(PromptAnswer::Ok);
	EXPECT_EQ(own.ReportError(), PromptAnswer::Ok);
	ASSERT_EQ(prompt.Requests().size(), 1u);
	EXPECT_EQ(prompt.Requests()[0].text, "Error setting value: I/O operation failed");
	EXPECT_EQ(prompt.Requests()[0].buttons, PromptButtons::Ok);
}

TEST(InstrumentRecord, HoldsReservedAndModelTextThenTheConnection)
{
	CACPowerSource source;
	source.SetModel("3522B");
	source.IO().SetInterface("qxib3", IOT_QXIB);
	ArchiveWriter out;
	source.Serialize(out);

	// The expected record is written by hand in file order, so a change of order or an added field
	// fails here even if reading and writing still agree.
	ArchiveWriter expected;
	expected.WriteText("");
	expected.WriteText("3522B");
	source.IO().Serialize(expected);
	EXPECT_EQ(out.Bytes(), expected.Bytes());

	CACPowerSource copy;
	ArchiveReader in(out.Bytes());
	copy.Deserialize(in);
	// Reaching the end shows that reading consumes exactly what writing produced. A byte too few
	// would shift whatever follows in a larger archive.
	EXPECT_TRUE(in.AtEnd());
	EXPECT_EQ(copy.GetModel(), "3522B");
	EXPECT_EQ(copy.GetIOType(), IOT_QXIB);
	EXPECT_EQ(copy.GetInterfaceName(), "qxib3");
}

TEST(SourceOverSerial, IdentifiesAndSetsThroughAPseudoTerminal)
{
	VirtualClock clock;
	PtyPeer peer;
	CACPowerSource source;
	ASSERT_EQ(source.Open(IOT_SERIAL, "", 5, 2000, 0, 9600, CSerialIO::ParityNone, 1), IO_SUCCESS);
	EXPECT_EQ(peer.ReadLine(), "SYST:REM\n");

	// Replies queue up on the line; each query takes one line.
	peer.Send("KORVANE,3560,0,B.00.13\n20\n");
	// Over the serial line the identity keeps its line end, while the GPIB test below gets it
	// without.
	EXPECT_EQ(source.Identify(), "KORVANE,3560,0,B.00.13\n");
	EXPECT_EQ(peer.ReadLine(), "*IDN?\n");
	EXPECT_EQ(peer.ReadLine(), "*opt?\n");
	EXPECT_EQ(source.GetPhaseCount(), 3);
	EXPECT_EQ(source.GetSourceCaps(), CAP_VOLT_RANGES | CAP_NEUTRAL | CAP_MULTI_PHASE | CAP_ANALYZER_INPUT);

	EXPECT_EQ(source.SetVoltage(120), IO_SUCCESS);
	// The number is padded to ten characters with three decimals, hence three blanks before
	// 120.000. The GPIB test shows four before 60.000.
	EXPECT_EQ(peer.ReadLine(), "volt   120.000\n");
	peer.Send("\"SINUSOID\",\"SQUARE\"\n");
	std::vector<std::string> names;
	EXPECT_EQ(source.ReadWaveformCatalog(names), IO_SUCCESS);
	EXPECT_EQ(names, (std::vector<std::string>{"SINUSOID", "SQUARE"}));
	// The serial error queue gets a moment to settle first.
	peer.Send("0,\"No error\"\n");
	clock.Sleeps();
	EXPECT_EQ(source.ReadErrorQueue(), 0);
	EXPECT_EQ(clock.Sleeps().back(), 150u);
	EXPECT_NE(std::find(clock.Sleeps().begin(), clock.Sleeps().end(), 50u), clock.Sleeps().end());
}

TEST(SourceOverGpib, IdentifiesThroughTheNiLibrary)
{
	FakeGpib gpib;
	CACPowerSource source;
	ASSERT_EQ(source.Open(IOT_GPIB, "gpib0", 5, 5000), IO_SUCCESS);
	gpib.State().replies.assign({"KORVANE,3522B,0,B.00.13\n", "20\n"});
	EXPECT_EQ(source.Identify(), "KORVANE,3522B,0,B.00.13");
	EXPECT_TRUE(source.HasCap(CAP_BINARY));
	EXPECT_TRUE(source.HasCap(CAP_ANALYZER_INPUT));
	EXPECT_EQ(source.SetFrequency(60, true), IO_SUCCESS);
	EXPECT_EQ(gpib.State().writes.back(), "freq:trig    60.000\n");
	EXPECT_EQ(source.DeviceClear(), 0);
	// DeviceClear accounts for one of the two clears. The other was sent by an earlier call on
	// this connection.
	EXPECT_EQ(gpib.State().clears, 2);
}

} // namespace
