/*
 * Drives CInstrumentIO through its library, GPIB, serial and simulated kinds, and checks both
 * sides of each exchange: the result code and last error the caller gets, and the exact bytes and
 * settings that reach the far end. The library and GPIB tests queue replies or failure numbers in
 * a fake's state and then read back what it recorded. The serial tests talk to a pseudo-terminal
 * peer, with a virtual clock that logs the waits. Replies are often queued before the query that
 * fetches them, so the order of queueing and calling is part of what a test proves.
 */
#include "ScriptedServices.h"
#include "TransportFakes.h"
#include "transport/CAcSrcException.h"
#include "transport/CInstrumentIO.h"
#include "transport/LibraryTransport.h"

#include "TempDir.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace acs;

namespace {

using Traffic = std::vector<std::pair<std::string, bool>>;

// The cast is unchecked, so call this only while the connection's current transport is a library
// one. It also works after Close, because the transport object stays in place.
int LibraryHandle(CInstrumentIO& io)
{
	return static_cast<LibraryTransport&>(*io.CurrentTransport()).Handle();
}

// Also an unchecked cast, valid only when the current transport is a serial one; a test uses it
// after Close as well.
CSerialIO& SerialPortOf(CInstrumentIO& io)
{
	return static_cast<SerialTransport&>(*io.CurrentTransport()).Port();
}

// ---- Library kind ----

TEST(LibraryConnection, OpenAddressesTheDeviceWritesOneNewlineAndAppliesTheTimeout)
{
	FakeOrna orna;
	CInstrumentIO io;
	ASSERT_EQ(io.Open(IOT_QXIB, "qxib7", 5, 4000), IO_SUCCESS);
	EXPECT_TRUE(io.IsOpen());
	EXPECT_EQ(LibraryHandle(io), 1);
	// The address text is the interface name and the device address joined by a comma.
	EXPECT_EQ(orna.State().opened, std::vector<std::string>{"qxib7,5"});
	EXPECT_EQ(orna.State().writes, std::vector<std::string>{"\n"});
	EXPECT_EQ(orna.State().writeEnds, std::vector<int>{1});
	EXPECT_EQ(orna.State().timeouts, std::vector<int>{4000});

	// The timeout reaches an open session at once; values outside 0..64000 change nothing.
	EXPECT_EQ(io.SetTimeout(70000), IO_SUCCESS);
	// A refused value still returns IO_SUCCESS, so a caller learns of the refusal only by reading
	// the timeout back.
	EXPECT_EQ(io.SetTimeout(-1), IO_SUCCESS);
	EXPECT_EQ(io.GetTimeout(), 4000);
	EXPECT_EQ(io.SetTimeout(0), IO_SUCCESS);
	EXPECT_EQ(io.GetTimeout(), 0);
	// Two entries for four settings: the one from Open and the accepted 0. The refused 70000 and
	// -1 never reached the library.
	EXPECT_EQ(orna.State().timeouts, (std::vector<int>{4000, 0}));
}

TEST(LibraryConnection, CommandsAndRepliesPassWithEndAndNewlinesBecomeBlanks)
{
	FakeOrna orna;
	RecordingSink sink;
	CInstrumentIO io;
	ASSERT_EQ(io.Open(IOT_QXIB, "qxib7", 5, 5000), IO_SUCCESS);
	// Drops the newline that Open sent. The END flags are not cleared with it, which is why three
	// of them are expected below for only two commands.
	orna.State().writes.clear();

	EXPECT_EQ(io.Write("volt  120.000"), IO_SUCCESS);
	orna.State().replies.push_back("KORVANE,3522B,0,B.00.13\n");
	std::string reply;
	EXPECT_EQ(io.Query("*IDN?", reply, 256), IO_SUCCESS);
	// The closing newline is replaced, not removed, so the reply keeps its length and ends in a
	// blank.
	EXPECT_EQ(reply, "KORVANE,3522B,0,B.00.13 ");
	EXPECT_EQ(orna.State().writes, (std::vector<std::string>{"volt  120.000", "*IDN?"}));
	EXPECT_EQ(orna.State().writeEnds, (std::vector<int>{1, 1, 1}));
	// A single itermchr call, with -1, covers the open, the write and the query together.
	EXPECT_EQ(orna.State().termchrs, std::vector<int>{-1});
	EXPECT_EQ(sink.lines, (Traffic{{"volt  120.000", true}, {"*IDN?", true}, {"KORVANE,3522B,0,B.00.13 ", false}}));

	// A reply longer than the capacity is cut at the capacity.
	orna.State().replies.push_back("0123456789");
	EXPECT_EQ(io.Query("X?", reply, 4), IO_SUCCESS);
	EXPECT_EQ(reply, "0123");

	uint8_t raw[8] = {};
	size_t received = 0;
	// Using assign replaces the queue, so no rest of the cut reply can come ahead of this block.
	// Its bytes must not include a zero, because the string is built from a C literal and would
	// end there.
	orna.State().replies.assign({std::string("#14\x01\x02\x03\x04")});
	EXPECT_EQ(io.ReadRaw(raw, sizeof raw, received), 0);
	// Seven bytes are the three characters "#14" and the four data bytes, so index 6 holds the
	// last of them.
	EXPECT_EQ(received, 7u);
	EXPECT_EQ(raw[6], 4);

	EXPECT_EQ(io.DeviceClear(), 0);
	EXPECT_EQ(orna.State().clears, 1);
	EXPECT_FALSE(io.IsBusy());
}

TEST(LibraryConnection, FailuresCarryTheLibrarysNumberAndText)
{
	FakeOrna orna;
	RecordingSink sink;
	CInstrumentIO io;

	orna.State().failOpenWith = 3;
	// Open returns the connection's own code, while the library's number 3 is kept in the last
	// error.
	EXPECT_EQ(io.Open(IOT_QXIB, "qxib9", 5, 5000), IO_OPEN_FAILED);
	EXPECT_FALSE(io.IsOpen());
	EXPECT_EQ(io.GetLastError().result, 3);
	EXPECT_EQ(io.GetLastError().text, "No such interface");

	orna.State().failOpenWith = 0;
	// Open without arguments reuses the settings that the failed call stored.
	ASSERT_EQ(io.Open(), IO_SUCCESS);
	orna.State().failWriteWith = 12;
	EXPECT_EQ(io.Write("*CLS"), IO_WRITE_FAILED);
	EXPECT_EQ(io.GetLastError().result, 12);
	EXPECT_EQ(io.GetLastError().text, "I/O operation failed");

	orna.State().failWriteWith = 0;
	// Starts with old text to show that a failed query empties the reply, so a caller cannot take
	// the previous value for a new one.
	std::string reply = "stale";
	// No reply is queued, so the fake's iread fails with its timeout number, 15.
	EXPECT_EQ(io.Query("Volt?", reply, 256), IO_READ_FAILED);
	EXPECT_EQ(reply, "");
	EXPECT_EQ(io.GetLastError().result, 15);
	EXPECT_EQ(io.GetLastError().text, "Timeout occurred");
	// Commands are reported before sending, failed replies never.
	EXPECT_EQ(sink.lines, (Traffic{{"*CLS", true}, {"Volt?", true}}));
}

TEST(LibraryConnection, OpenFailsWhenTheLibraryIsMissingOrIncomplete)
{
	ScriptedPrompt prompt;
	CInstrumentIO io;
	{
		FakeOrna orna;
		// Set after the fake has been constructed, so that this is the path in force when Open
		// looks for the library.
		setenv("ACSDESK_ORNA_LIB", "/nonexistent/liborna32.so", 1);
		EXPECT_EQ(io.Open(IOT_QXIB, "qxib7", 5, 5000), IO_LIBRARY_LOAD_FAILED);
	}
	{
		FakeOrna orna(FAKE_ORNA_NO_ERRSTR_LIB);
		EXPECT_EQ(io.Open(IOT_QXIB, "qxib7", 5, 5000), IO_LIBRARY_CORRUPTED);
	}
	// The prompt texts hold a real backslash before each quote; the escapes in these literals are
	// deliberate and must stay for the comparison to hold.
	EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{
		"Failed to connect to QXIB device/board;\nFile \\\"/nonexistent/liborna32.so\\\" load failed.",
		std::string("Failed to connect to QXIB device/board;\nFile \\\"") + FAKE_ORNA_NO_ERRSTR_LIB + "\\\" corrupted.",
	}));
	EXPECT_FALSE(io.IsOpen());

	// iclear is optional: the library opens, and only a device clear finds it missing.
	FakeOrna withoutClear(FAKE_ORNA_NO_ICLEAR_LIB);
	ASSERT_EQ(io.Open(IOT_QXIB, "qxib7", 5, 5000), IO_SUCCESS);
	// A missing entry point is raised as an exception here, not returned as a result code.
	EXPECT_THROW(io.DeviceClear(), CAcSrcException);
	// Still the two prompts from above: neither the successful open nor the failed clear adds one.
	EXPECT_EQ(prompt.Texts().size(), 2u);
}

TEST(LibraryConnection, CloseUnloadsAndASecondCloseFindsNoLibrary)
{
	FakeOrna orna;
	CInstrumentIO io;
	io.SetInterface("qxib7", IOT_QXIB);
	// Nothing has been loaded yet, so Close fails on the library handle before it gets to the
	// question of a session.
	EXPECT_EQ(io.Close(), IO_NOT_OPEN);
	EXPECT_EQ(io.GetLastError().text, "Close failed; attempt to free ORNA DLL thru null handle.");

	ASSERT_EQ(io.Open(), IO_SUCCESS);
	EXPECT_EQ(io.Close(), IO_SUCCESS);
	EXPECT_EQ(orna.State().closes, 1);
	EXPECT_EQ(io.GetLastError().text, "");
	// Close resets the session handle to 0, the value iopen uses for "no session".
	EXPECT_EQ(LibraryHandle(io), 0);

	EXPECT_EQ(io.Close(), IO_NOT_OPEN);
	EXPECT_EQ(io.GetLastError().text, "Close failed; attempt to free ORNA DLL thru null handle.");

	// A library left loaded by a failed open is unloaded by the next close.
	orna.State().failOpenWith = 3;
	EXPECT_EQ(io.Open(), IO_OPEN_FAILED);
	EXPECT_EQ(io.Close(), IO_NOT_OPEN);
	// The text differs from the one above because the library was loaded this time and only the
	// session was missing.
	EXPECT_EQ(io.GetLastError().text, "Close failed; IO not open.");
}

// ---- Every kind ----

TEST(Connection, ClosedConnectionRefusesEveryTransfer)
{
	RecordingSink sink;
	CInstrumentIO io;
	std::string reply;
	EXPECT_EQ(io.Write("*RST"), IO_NOT_OPEN);
	EXPECT_EQ(io.Query("*IDN?", reply, 256), IO_NOT_OPEN);
	EXPECT_EQ(io.GetLastError().result, IO_NOT_OPEN);
	try
	{
		// Device clear reports a closed connection by throwing, where Write and Query return
		// IO_NOT_OPEN.
		io.DeviceClear();
		FAIL() << "device clear on a closed connection";
	}
	catch (const CAcSrcException& e)
	{
		EXPECT_EQ(e.ErrorCode, IO_NOT_OPEN);
		EXPECT_EQ(e.Message(),
			"Error: The connection to the AC Source has not been opened. Please check the IO settings.");
	}
	// The check for an open connection comes before the command is reported, so refused commands
	// do not appear in the traffic.
	EXPECT_TRUE(sink.lines.empty());
}

TEST(Connection, SimulationAcceptsEverythingAndAnswersNothing)
{
	RecordingSink sink;
	CInstrumentIO io;
	// No type has been set: a new connection is the simulated kind and opens without any library
	// or port.
	ASSERT_EQ(io.Open(), IO_SUCCESS);
	EXPECT_EQ(io.Write("volt  120.000"), IO_SUCCESS);
	std::string reply = "x";
	EXPECT_EQ(io.Query("*IDN?", reply, 256), IO_SUCCESS);
	EXPECT_EQ(reply, "");
	// The simulated kind answers 1, where the tests of the other kinds get 0 from a successful
	// clear.
	EXPECT_EQ(io.DeviceClear(), 1);
	// Only the two commands are reported; the empty answer adds no line of its own.
	EXPECT_EQ(sink.lines, (Traffic{{"volt  120.000", true}, {"*IDN?", true}}));

	CInstrumentIO invalid;
	invalid.SetType(static_cast<IOType>(7));
	// A type without a transport makes Open fail with its own code instead of falling back to
	// simulation.
	EXPECT_EQ(invalid.Open(), IO_INVALID_TYPE);
}

TEST(Connection, TheCommandViewerIsShownAndDestroyedThroughItsHost)
{
	struct Host : CommandViewerHost
	{
		void ShowCommandViewer(bool show) override { calls.push_back(show); }
		std::vector<bool> calls;
	} host;
	CInstrumentIO io;
	// No host is installed yet, so this request is dropped; it is neither an error nor kept for
	// later, as the two recorded calls below show.
	io.ShowCommandViewer(true);
	InstallCommandViewerHost(&host);
	io.ShowCommandViewer(true);
	io.ShowCommandViewer(false);
	// The host is a local object, so it is withdrawn before it goes out of scope.
	InstallCommandViewerHost(nullptr);
	EXPECT_EQ(host.calls, (std::vector<bool>{true, false}));
}

TEST(Connection, SettingsRecordKeepsItsFieldOrderAndReadingOpensNothing)
{
	CInstrumentIO io;
	io.SetAddress(7);
	io.SetBaudRate(19200);
	io.SetDataBits(7);
	io.SetBoardIndex(2);
	io.SetInterface("gpib1", IOT_GPIB);
	io.SetParity(2);
	io.SetComPort(3);
	io.SetStopBits(2);
	io.SetTimeout(2500);
	ArchiveWriter out;
	io.Serialize(out);

	// Builds the expected record by hand: four numbers, the interface name, then five numbers
	// ending with the timeout. Adding, removing or moving a field changes this layout, and records
	// already written would then be read into the wrong fields.
	ArchiveWriter expected;
	for (int value : {7, 19200, 7, 2})
		expected.WriteInt32(value);
	expected.WriteText("gpib1");
	for (int value : {1, 2, 3, 2, 2500})
		expected.WriteInt32(value);
	EXPECT_EQ(out.Bytes(), expected.Bytes());

	CInstrumentIO copy;
	// The copy is opened first so that the test can show that reading settings closes a connection
	// and does not open the new one.
	ASSERT_EQ(copy.Open(), IO_SUCCESS);
	ArchiveReader in(out.Bytes());
	copy.Deserialize(in);
	// Reaching the end proves that the reader takes exactly as many fields as the writer put out.
	EXPECT_TRUE(in.AtEnd());
	EXPECT_FALSE(copy.IsOpen());
	EXPECT_EQ(copy.GetType(), IOT_GPIB);
	EXPECT_EQ(copy.GetInterfaceName(), "gpib1");
	EXPECT_EQ(copy.GetAddress(), 7);
	EXPECT_EQ(copy.GetBaudRate(), 19200);
	EXPECT_EQ(copy.GetComPort(), 3);
	// The timeout comes back as 2500 although the type is GPIB; rounding to an NI step happens
	// when the connection opens, not when settings are stored or read.
	EXPECT_EQ(copy.GetTimeout(), 2500);
}

TEST(Connection, AddressesAboveThirtyTwoAreRefused)
{
	struct Case
	{
		int address;
		IoResult result;
		int stored;
	};
	// The cases share one connection and depend on their order: 33 and -1 are refused and leave
	// the 32 stored by the case before them. The limit itself, 32, is accepted.
	const Case cases[] = {{0, IO_SUCCESS, 0}, {12, IO_SUCCESS, 12}, {32, IO_SUCCESS, 32}, {33, IO_INVALID_ADDRESS, 32},
		{-1, IO_INVALID_ADDRESS, 32}};
	CInstrumentIO io;
	for (const Case& c : cases)
	{
		EXPECT_EQ(io.SetAddress(c.address), c.result) << c.address;
		EXPECT_EQ(io.GetAddress(), c.stored) << c.address;
	}
}

// ---- NI-488.2 kind ----

TEST(GpibConnection, TimeoutsRoundUpToTheNextNiStep)
{
	struct Case
	{
		int milliseconds, rounded, code;
	};
	// Each row gives the requested time, the step it becomes and the NI code. 11 is just past the
	// 10 step and goes up to 30, code 8. Zero and below give code 0, and 64000 is held at the
	// largest step, 30000, because there is nothing above it to round up to.
	const Case cases[] = {{-5, 0, 0}, {0, 0, 0}, {1, 1, 5}, {2, 3, 6}, {10, 10, 7}, {11, 30, 8}, {100, 100, 9},
		{101, 300, 10}, {1000, 1000, 11}, {2500, 3000, 12}, {10000, 10000, 13}, {15000, 30000, 14}, {64000, 30000, 14}};
	for (const Case& c : cases)
	{
		// RoundTimeout writes the rounded time back through its argument, so it is given a copy;
		// the case table is const.
		int milliseconds = c.milliseconds;
		EXPECT_EQ(CGpibIO::RoundTimeout(milliseconds), c.code) << c.milliseconds;
		EXPECT_EQ(milliseconds, c.rounded) << c.milliseconds;
	}
}

TEST(GpibConnection, OpenAddressesTheDeviceClearsItAndKeepsTheRoundedTimeout)
{
	FakeGpib gpib;
	RecordingSink sink;
	CInstrumentIO io;
	ASSERT_EQ(io.Open(IOT_GPIB, "gpib1", 9, 2500, 1, 9600, 0, 1), IO_SUCCESS);
	// The rounded time replaces the requested one, so GetTimeout reports what the device really
	// uses: 2500 became 3000.
	EXPECT_EQ(io.GetTimeout(), 3000);
	ASSERT_EQ(gpib.State().devices.size(), 1u);
	const FakeGpibState::DeviceCall& call = gpib.State().devices[0];
	// Address 9 is passed as pad with no secondary address, and 12 is the code of the 3000 step.
	// eot is 1 and eos 0, so messages end by END and not by a chosen character.
	EXPECT_EQ(std::vector<int>({call.board, call.pad, call.sad, call.tmo, call.eot, call.eos}),
		std::vector<int>({1, 9, 0, 12, 1, 0}));
	EXPECT_EQ(gpib.State().clears, 1);

	EXPECT_EQ(io.Write("*CLS"), IO_SUCCESS);
	gpib.State().replies.push_back("KORVANE,3560,0,B.00.13\n");
	std::string reply;
	EXPECT_EQ(io.Query("*IDN?", reply, 256), IO_SUCCESS);
	EXPECT_EQ(reply, "KORVANE,3560,0,B.00.13");
	// This kind adds a newline to every command and takes the one off the reply, so the traffic
	// lines below show the bare texts on both sides.
	EXPECT_EQ(gpib.State().writes, (std::vector<std::string>{"*CLS\n", "*IDN?\n"}));
	EXPECT_EQ(sink.lines, (Traffic{{"*CLS", true}, {"*IDN?", true}, {"KORVANE,3560,0,B.00.13", false}}));

	// The received count leaves the terminator out.
	uint8_t raw[16] = {};
	size_t received = 0;
	gpib.State().replies.push_back("#14abcd\n");
	EXPECT_EQ(io.ReadRaw(raw, sizeof raw, received), 0);
	// Eight bytes were queued, and the closing newline is the one not counted.
	EXPECT_EQ(received, 7u);

	EXPECT_EQ(io.Close(), IO_SUCCESS);
	EXPECT_EQ(gpib.State().offlines, 1);

	ASSERT_EQ(io.Open(IOT_GPIB, "gpib0", 9, 15000), IO_SUCCESS);
	EXPECT_EQ(io.GetTimeout(), 30000);
	// The list still holds the first open, so the newest call is the last entry.
	EXPECT_EQ(gpib.State().devices.back().tmo, 14);
}

TEST(GpibConnection, AReadCutByTheCapacityKeepsItsLastByteAndTheRestIsDropped)
{
	FakeGpib gpib;
	CInstrumentIO io;
	ASSERT_EQ(io.Open(IOT_GPIB, "gpib0", 5, 5000), IO_SUCCESS);
	// Only a read that ended with END has a terminator to drop.
	uint8_t raw[4] = {};
	size_t received = 0;
	gpib.State().replies.push_back("#14abcd\n");
	EXPECT_EQ(io.ReadRaw(raw, sizeof raw, received), 0);
	// The buffer takes 4 of the 8 bytes and the fake reports no END. The fourth byte, "a", is
	// therefore data, and cutting it as a terminator would lose it.
	EXPECT_EQ(received, 4u);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), 4), "#14a");

	// The rest of that reply goes before the next command; a query's own cut reply goes at once.
	gpib.State().replies.push_back("KORVANE,3522B,0,B.00.13\n");
	std::string reply;
	// The queue now holds "bcd\n" followed by the new reply. Clearing the old rest has to stop at
	// END, or it would swallow the new reply as well. With a capacity of 8 the query then returns
	// "KORVANE,".
	EXPECT_EQ(io.Query("*IDN?", reply, 8), IO_SUCCESS);
	EXPECT_EQ(reply, "KORVANE,");
	EXPECT_TRUE(gpib.State().replies.empty());
	gpib.State().replies.push_back("120\n");
	EXPECT_EQ(io.Query("Volt?", reply, 256), IO_SUCCESS);
	// Had the cut reply's rest been left waiting, this query would have returned "3522B,0,B.00.13"
	// in place of its own answer.
	EXPECT_EQ(reply, "120");
}

TEST(GpibConnection, EachFailureHasTheTextOfItsOperation)
{
	FakeGpib gpib;
	CInstrumentIO io;
	std::string reply;

	gpib.State().failDeviceWith = 4;
	EXPECT_EQ(io.Open(IOT_GPIB, "gpib0", 5, 5000), IO_OPEN_FAILED);
	EXPECT_EQ(io.GetLastError().result, 4);
	EXPECT_EQ(io.GetLastError().text, "Error in OpenConnection/ibdev(): (GPIB)Invalid argument; pad, sad, tmo or eos.");

	// The failure must be switched off with -1; 0 would be taken as error number 0.
	gpib.State().failDeviceWith = -1;
	gpib.State().failClearWith = 7;
	// Open includes the device clear, so a failing ibclr makes the whole open fail even though
	// ibdev succeeded.
	EXPECT_EQ(io.Open(), IO_OPEN_FAILED);
	EXPECT_EQ(io.GetLastError().text, "Error in ClearConnection: (GPIB)Board not installed or improperly configured.");

	gpib.State().failClearWith = -1;
	ASSERT_EQ(io.Open(), IO_SUCCESS);
	gpib.State().failWriteWith = 2;
	EXPECT_EQ(io.Write("*RST"), IO_WRITE_FAILED);
	EXPECT_EQ(io.GetLastError().text, "Error in ReadString: (GPIB)No listeners detected on bus.");
	// A query whose write fails still returns IO_READ_FAILED; the write code comes only from
	// Write.
	EXPECT_EQ(io.Query("*IDN?", reply, 256), IO_READ_FAILED);

	gpib.State().failWriteWith = -1;
	gpib.State().failReadWith = 6;
	EXPECT_EQ(io.Query("*IDN?", reply, 256), IO_READ_FAILED);
	EXPECT_EQ(io.GetLastError().result, 6);
	EXPECT_EQ(io.GetLastError().text, "Error in ReadString: (GPIB)Timed out before all data returned.");

	// A short write makes the query fail without reading.
	gpib.State().failReadWith = -1;
	// The command goes out as the six bytes "*IDN?\n" and the fake reports two, with a status that
	// shows no error. Only comparing the counts reveals the failure.
	gpib.State().shortWriteCount = 2;
	gpib.State().replies.push_back("1\n");
	EXPECT_EQ(io.Query("*IDN?", reply, 256), IO_READ_FAILED);
	// The reply is still queued, which proves that no read was tried.
	EXPECT_EQ(gpib.State().replies.size(), 1u);

	gpib.State().failOfflineWith = 1;
	// Close hands back the library's own number instead of one of the connection's codes, and the
	// connection counts as closed all the same.
	EXPECT_EQ(io.Close(), 1);
	EXPECT_EQ(io.GetLastError().text, "Error in CloseConnection: (GPIB)Unknown error returned = 1.");
	EXPECT_FALSE(io.IsOpen());
	gpib.State().failOfflineWith = -1;
}

TEST(GpibConnection, WithoutANiLibraryTheOpenSaysTheBoardIsNotInstalled)
{
	setenv("ACSDESK_GPIB_LIB", "/nonexistent/libgpib.so.0", 1);
	CInstrumentIO io;
	EXPECT_EQ(io.Open(IOT_GPIB, "gpib0", 5, 5000), IO_OPEN_FAILED);
	// The last error holds 0 here although the open failed, because 0 is the NI number for this
	// case. Success has to be judged by what Open returns.
	EXPECT_EQ(io.GetLastError().result, 0);
	EXPECT_EQ(io.GetLastError().text, "Error in OpenConnection/ibdev(): (GPIB)Board not installed/out of device descriptors.");
	// The environment belongs to the whole process, so the path would otherwise carry over into
	// later tests.
	unsetenv("ACSDESK_GPIB_LIB");
}

// ---- Serial kind ----

TEST(SerialConnection, OpenPutsThePortInRemoteWithTwoStopBits)
{
	VirtualClock clock;
	PtyPeer peer;
	CInstrumentIO io;
	ASSERT_EQ(io.Open(IOT_SERIAL, "", 5, 1000, 0, 19200, CSerialIO::ParityEven, 1), IO_SUCCESS)
		<< io.GetLastError().text;
	// Open itself sends the remote command, so other tests read this line away before looking at
	// their own traffic.
	EXPECT_EQ(peer.ReadLine(), "SYST:REM\n");
	// Parity takes the place of the eighth data bit: with even parity the port uses 7 bits.
	EXPECT_EQ(SerialPortOf(io).GetByteSize(), 7);
	// A pseudo-terminal keeps the stop bits, parity check and speed (it forces 8 bits without parity).
	termios settings{};
	ASSERT_EQ(tcgetattr(SerialPortOf(io).GetHandle(), &settings), 0);
	EXPECT_EQ(settings.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
	EXPECT_NE(settings.c_iflag & INPCK, 0u);
	EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B19200));
	EXPECT_EQ(io.Close(), IO_SUCCESS);
	EXPECT_FALSE(SerialPortOf(io).IsOpen());
}

// The frame itself is read back from a real UART; skipped where the machine has none we may open.
TEST(SerialConnection, ParityChoosesTheByteSizeOnARealPort)
{
	struct Case
	{
		int parity;
		tcflag_t frame;
	};
	// The expected flags include two stop bits in each case, although the test sets only parity
	// and byte size: that is the port's own default.
	const Case cases[] = {
		{CSerialIO::ParityNone, CS8 | CSTOPB},
		{CSerialIO::ParityOdd, CS7 | PARENB | PARODD | CSTOPB},
		{CSerialIO::ParityEven, CS7 | PARENB | CSTOPB},
	};
	MemoryProfile profile;
	profile.Write("Serial", "COM1", "/dev/ttyS0");
	InstallProfile(&profile);
	for (const Case& c : cases)
	{
		CSerialIO port;
		port.SetParity(c.parity);
		// The port is used directly here, so the test pairs byte size with parity itself.
		port.SetByteSize(c.parity == CSerialIO::ParityNone ? 8 : 7);
		if (!port.Open())
		{
			// GTEST_SKIP returns from the test, so the local profile has to be withdrawn first.
			InstallProfile(nullptr);
			GTEST_SKIP() << "no serial port to read settings back from: " << port.GetErrorText();
		}
		termios settings{};
		ASSERT_EQ(tcgetattr(port.GetHandle(), &settings), 0);
		EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.frame) << c.parity;
		port.Close();
	}
	InstallProfile(nullptr);
}

TEST(SerialConnection, QueryWaitsAroundTheWriteAndKeepsTheNewline)
{
	VirtualClock clock;
	PtyPeer peer;
	RecordingSink sink;
	CInstrumentIO io;
	ASSERT_EQ(io.Open(IOT_SERIAL, "", 5, 2000, 0, 9600, 0, 1), IO_SUCCESS);
	// Takes the remote command off the line so that the next ReadLine sees the command under test.
	peer.ReadLine();

	EXPECT_EQ(io.Write("volt  120.000"), IO_SUCCESS);
	EXPECT_EQ(peer.ReadLine(), "volt  120.000\n");
	// The reply is waiting before the query is sent and is still returned, so a query does not
	// throw away pending input as a matter of course. It does so after a reply was cut short, as a
	// later test shows.
	peer.Send("KORVANE,3522B,0,B.00.13\n");
	std::string reply;
	EXPECT_EQ(io.Query("*IDN?", reply, 256), IO_SUCCESS);
	// Unlike the GPIB kind, the serial kind leaves the newline in the reply.
	EXPECT_EQ(reply, "KORVANE,3522B,0,B.00.13\n");
	EXPECT_EQ(peer.ReadLine(), "*IDN?\n");
	// The clock has run since before the open, so these two waits are the only ones: the open and
	// the plain write add none.
	EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{150, 150}));
	EXPECT_EQ(sink.lines.back(), std::make_pair(std::string("KORVANE,3522B,0,B.00.13\n"), false));
	EXPECT_EQ(io.DeviceClear(), 0);
}

TEST(SerialConnection, ItemReadsEndAtADelimiterOrTheLimitAndSilenceIsATimeout)
{
	VirtualClock clock;
	PtyPeer peer;
	CInstrumentIO io;
	ASSERT_EQ(io.Open(IOT_SERIAL, "", 5, 200, 0, 9600, 0, 1), IO_SUCCESS);
	peer.ReadLine();

	peer.Send("1.5,22.25\n");
	std::string items;
	// Each call appends to items and returns only the number of bytes it added, with the delimiter
	// included. From "1.5,22.25\n" the calls take "1.5," up to the comma, then "22." because the
	// limit is 3, then "25\n" up to the newline.
	EXPECT_EQ(io.ReadSerialUntil(items, ",\n", 17), 4);
	EXPECT_EQ(items, "1.5,");
	EXPECT_EQ(io.ReadSerialUntil(items, ",\n", 3), 3);
	EXPECT_EQ(items, "1.5,22.");
	EXPECT_EQ(io.ReadSerialUntil(items, ",\n", 17), 3);
	EXPECT_EQ(items, "1.5,22.25\n");
	EXPECT_EQ(io.GetLastError().result, 0);

	// Silence gives a count of 0, and the reason is found only in the last error.
	EXPECT_EQ(io.ReadSerialUntil(items, ",\n", 17), 0);
	EXPECT_EQ(io.GetLastError().result, IO_SERIAL_READ_TIMEOUT);
	EXPECT_EQ(io.GetLastError().text, "(Serial IO read error): Connection timed out");

	std::string reply;
	EXPECT_EQ(io.Query("Volt?", reply, 256), IO_READ_FAILED);
	EXPECT_EQ(io.GetLastError().result, IO_SERIAL_READ_TIMEOUT);
}

TEST(SerialConnection, APartOfAReplyCutByASilenceIsNoValue)
{
	VirtualClock clock;
	PtyPeer peer;
	CInstrumentIO io;
	ASSERT_EQ(io.Open(IOT_SERIAL, "", 5, 200, 0, 9600, 0, 1), IO_SUCCESS);
	peer.ReadLine();
	// The text has no newline, so the reply is unfinished. Together with the late "0.5\n" it would
	// have been 120.5, so handing out 12 would give a believable but wrong value.
	peer.Send("12");
	std::string reply = "stale";
	EXPECT_EQ(io.Query("Volt?", reply, 256), IO_READ_FAILED);
	EXPECT_EQ(reply, "");
	EXPECT_EQ(io.GetLastError().result, IO_SERIAL_READ_TIMEOUT);
	// The rest of it, arriving late, is dropped before the next query.
	peer.Send("0.5\n");
	// Reads away the failed query's command, so that the thread's ReadLine below waits for "Freq?"
	// and not for this one.
	EXPECT_EQ(peer.ReadLine(), "Volt?\n");
	// The answer has to arrive after the query has dropped the old input, so a second thread waits
	// for the command to show up and only then sends the reply. Sent beforehand, it would be
	// dropped along with the late rest.
	std::thread answer([&] {
		peer.ReadLine();
		peer.Send("50\n");
	});
	EXPECT_EQ(io.Query("Freq?", reply, 256), IO_SUCCESS);
	// The thread uses peer by reference and must be finished before the test leaves this scope;
	// destroying a thread that was not joined ends the process.
	answer.join();
	EXPECT_EQ(reply, "50\n");
}

TEST(SerialConnection, APortThatCannotBeOpenedSaysWhy)
{
	MemoryProfile profile;
	profile.Write("Serial", "COM2", "/nonexistent/ttyUSB7");
	InstallProfile(&profile);
	CInstrumentIO io;
	EXPECT_EQ(io.Open(IOT_SERIAL, "", 5, 1000, 0, 9600, 0, 2), IO_OPEN_FAILED);
	EXPECT_EQ(io.GetLastError().result, IO_OPEN_FAILED);
	EXPECT_EQ(io.GetLastError().text, "Failed to open serial port; (Serial IO open error): No such file or directory");
	InstallProfile(nullptr);
	// With no profile installed the path follows from the port number, counted from zero on the
	// device side: port 4 is ttyS3.
	EXPECT_EQ(CSerialIO::DevicePath(4), "/dev/ttyS3");
}

// A device the user may not open: a serial port owned by "dialout" without the user in that group. As
// root (who may open anything) the open runs in a child that has become "nobody".
TEST(SerialConnection, APortRefusedForLackOfPermissionNamesTheGroupToJoin)
{
	TempDir dir;
	// The child must be able to pass through this directory as another user; otherwise the refusal
	// would come from the directory and not from the device.
	chmod(dir.Path().c_str(), 0755);
	const std::string device = dir.Write("ttyUSB7", "");
	const struct group* dialout = getgrnam("dialout");
	if (!dialout || chown(device.c_str(), geteuid(), dialout->gr_gid) != 0)
		GTEST_SKIP() << "no \"dialout\" group to give the device to";
	// Root keeps 0660, since the child gives up its rights and is then neither owner nor group
	// member. An ordinary user owns the file, so only mode 0 refuses the open.
	chmod(device.c_str(), geteuid() == 0 ? 0660 : 0);
	MemoryProfile profile;
	profile.Write("Serial", "COM2", device);
	InstallProfile(&profile);

	int pipeFds[2];
	ASSERT_EQ(pipe(pipeFds), 0);
	// The profile was installed before the fork, so the child has its own copy and finds the same
	// device.
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		constexpr uid_t Nobody = 65534;
		// The order matters: groups and group id have to go first, because after setuid the
		// process no longer has the right to change them. Clearing the extra groups also makes
		// sure the child is not in "dialout".
		if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0))
			_exit(2);
		CInstrumentIO io;
		const IoResult result = io.Open(IOT_SERIAL, "", 5, 1000, 0, 9600, 0, 2);
		const std::string text = io.GetLastError().text;
		if (write(pipeFds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
			_exit(3);
		// _exit skips the test framework's own shutdown, which belongs to the parent. The status
		// tells the outcomes apart: 0 for the expected refusal, 1 for another result, 2 for rights
		// not given up, 3 for a text not fully sent.
		_exit(result == IO_OPEN_FAILED ? 0 : 1);
	}
	// The parent must close its write end, or the read loop below would never see the end of the
	// data.
	close(pipeFds[1]);
	std::string text;
	char chunk[512];
	for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;)
		text.append(chunk, static_cast<size_t>(n));
	close(pipeFds[0]);
	int status = 0;
	// Waits only after the pipe has been read to its end, so the child cannot be stuck writing
	// while the parent waits for it.
	waitpid(child, &status, 0);
	// Withdrawn before the ASSERT below, which leaves the test when it fails.
	InstallProfile(nullptr);

	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << text;
	EXPECT_EQ(text, "Failed to open serial port; (Serial IO open error): Permission denied: " + device
		+ " may be used only by the group \"dialout\". Add your user to it (for example: sudo usermod -aG dialout"
		  " $USER), then log out and in again.");
}

} // namespace
