// Interface-specific operations as the scripted "test" driver sees them: the request code, the
// buffer and item sizes, the bytes that go in and what the caller gets back.
#include "TestDriver.h"
#include "TestDriverEnvironment.h"
#include "orna32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Calls the library's GPIB, VXI, GPIO, serial, PLUX and LAN operations on an open session and
// compares the control requests a scripted driver recorded with the expected ones. The fixture
// opens the session, notes the handle the driver knows it by and clears the record. A typical test
// then clears the record again, queues answers with AddControl, makes the call and reads the
// traffic back through Controls. Answers must be queued before the call, as an unscripted request
// is refused. The driver object is shared by the tests, so leftovers matter. The environment is
// registered during static initialisation, ahead of RUN_ALL_TESTS, and googletest owns and deletes
// it.
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new TestDriverEnvironment);

// Copies the value's memory as it stands, so the bytes follow the host's byte order. Callers name
// the type to fix the width: Bytes<int16_t>(3) is two bytes, while Bytes(3) would be four.
template <typename Value>
std::string Bytes(Value value)
{
	std::string bytes(sizeof value, '\0');
	std::memcpy(bytes.data(), &value, sizeof value);
	return bytes;
}

// Fills up with zero bytes to the fixed size of a request buffer. A string longer than size would
// be cut.
std::string Padded(std::string bytes, size_t size)
{
	bytes.resize(size, '\0');
	return bytes;
}

template <typename Value>
std::string Out(int result, const Value& value)
{
	return result ? std::string() : Bytes(value);
}

// Gives each test a fresh session and a driver record that holds nothing from opening it.
class FamilyRequestTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		TestDriver().Reset();
		m_id = iopen("gpib7,5");
		ASSERT_NE(m_id, 0);
		// The handle has to be read before the second Reset, which drops the recorded drvOpen.
		// That Reset is needed so that the request counts in the tests start from zero.
		m_driver = TestDriver().Requests("drvOpen").back().handle;
		TestDriver().Reset();
	}
	void TearDown() override { iclose(m_id); }

	// Returns the recorded control requests in order, without the session type queries. Those are
	// not part of the operation under test and would upset the exact counts the tests expect.
	static std::vector<TestRequest> Controls()
	{
		std::vector<TestRequest> found;
		for (const TestRequest& request : TestDriver().Requests("drvControl"))
			if (request.code != ORNA_CTL_SESSTYPE)
				found.push_back(request);
		return found;
	}

	int m_id = 0;
	// The driver's own handle for the session, as opposed to m_id, which the caller uses. Requests
	// must carry this one.
	intptr_t m_driver = 0;
};

// One row of the table: how to make the call, the request it must produce, the scripted answer and
// the result handed to the caller.
struct RequestCase
{
	const char* name;
	// Returns the operation's error code and puts the bytes of its result in out. Operations
	// without a result leave out empty.
	std::function<int(int id, std::string& out)> call;
	// Used twice: as the code the answer is scripted for and as the code the request must have.
	int code;
	int bufferSize;
	// Width of one element in the buffer: two 32-bit values give a bufferSize of 8 and an itemSize
	// of 4.
	int itemSize;
	std::string sent;   // the whole buffer as the driver received it
	std::string answer; // what the driver writes back into it
	std::string out;    // what the caller got
};

// Operations that send a single request whose buffer carries the arguments in and the result out.
// Each row is run alone, with the record cleared before it.
TEST_F(FamilyRequestTest, CommonShapeRequests)
{
	// Where the buffer holds a selector and a result, the caller gets the second item. For
	// ivxigettrigroute 4 and 0 go in, 4 and 16 come back, and the caller sees 16. The iserialstat
	// row answers with a different first item, 3, to show that it is ignored. ipluxmodule differs:
	// two 16-bit arguments go in and the result, 40, comes back in the first item.
	const RequestCase cases[] = {
		{"igpibbusstatus", [](int id, std::string& out) { int16_t r = 0; const int e = igpibbusstatus(id, 3, &r); out = Bytes(r); return e; },
			0x20001, 2, 2, Bytes<int16_t>(3), Bytes<int16_t>(0x1a), Bytes<int16_t>(0x1a)},
		{"igpibatnctl", [](int id, std::string&) { return igpibatnctl(id, 1); }, 0x20002, 2, 2, Bytes<int16_t>(1), {}, {}},
		{"igpibrenctl", [](int id, std::string&) { return igpibrenctl(id, 0); }, 0x20003, 2, 2, Bytes<int16_t>(0), {}, {}},
		{"igpibpassctl", [](int id, std::string&) { return igpibpassctl(id, 21); }, 0x20004, 4, 4, Bytes<int32_t>(21), {}, {}},
		{"igpibppoll", [](int id, std::string& out) { uint32_t r = 0; const int e = igpibppoll(id, &r); out = Bytes(r); return e; },
			0x20005, 4, 4, Bytes<int32_t>(0), Bytes<uint32_t>(0x81), Bytes<uint32_t>(0x81)},
		{"igpibppollconfig", [](int id, std::string&) { return igpibppollconfig(id, 0x65); }, 0x20006, 4, 4, Bytes<int32_t>(0x65), {}, {}},
		{"igpibllo", [](int id, std::string&) { return igpibllo(id); }, 0x20008, 0, 0, {}, {}, {}},
		{"igpibbusaddr", [](int id, std::string&) { return igpibbusaddr(id, 4); }, 0x2000A, 4, 4, Bytes<int32_t>(4), {}, {}},
		{"igpibppollresp", [](int id, std::string&) { return igpibppollresp(id, 1); }, 0x2000B, 4, 4, Bytes<int32_t>(1), {}, {}},
		{"igpibgett1delay", [](int id, std::string& out) { int16_t d = 0; const int e = igpibgett1delay(id, &d); out = Bytes(d); return e; },
			0x2000C, 2, 2, Bytes<int16_t>(0), Bytes<int16_t>(500), Bytes<int16_t>(500)},
		{"igpibpulseifc", [](int id, std::string&) { return igpibpulseifc(id); }, 0x2000F, 0, 0, {}, {}, {}},
		{"ivxiwaitnormop", [](int id, std::string&) { return ivxiwaitnormop(id); }, 0x10000, 0, 0, {}, {}, {}},
		{"ivxitrigon", [](int id, std::string&) { return ivxitrigon(id, 0x81); }, 0x10001, 4, 4, Bytes<uint32_t>(0x81), {}, {}},
		{"ivxitrigoff", [](int id, std::string&) { return ivxitrigoff(id, 0x2); }, 0x10002, 4, 4, Bytes<uint32_t>(2), {}, {}},
		{"ivxibusstatus", [](int id, std::string& out) { uint32_t r = 0; const int e = ivxibusstatus(id, 6, &r); out = Bytes(r); return e; },
			0x10003, 4, 4, Bytes<int32_t>(6), Bytes<uint32_t>(77), Bytes<uint32_t>(77)},
		{"ivxitrigroute", [](int id, std::string&) { return ivxitrigroute(id, 1, 8); }, 0x1000A, 8, 4,
			Bytes<uint32_t>(1) + Bytes<uint32_t>(8), {}, {}},
		{"ivxigettrigroute", [](int id, std::string& out) { uint32_t d = 0; const int e = ivxigettrigroute(id, 4, &d); out = Bytes(d); return e; },
			0x1000B, 8, 4, Bytes<uint32_t>(4) + Bytes<uint32_t>(0), Bytes<uint32_t>(4) + Bytes<uint32_t>(16), Bytes<uint32_t>(16)},
		{"igpioctrl", [](int id, std::string&) { return igpioctrl(id, 2, 9); }, 0x30000, 8, 4, Bytes<int32_t>(2) + Bytes<int32_t>(9), {}, {}},
		{"igpiostat", [](int id, std::string& out) { uint32_t r = 0; const int e = igpiostat(id, 3, &r); out = Bytes(r); return e; },
			0x30001, 8, 4, Bytes<int32_t>(3) + Bytes<int32_t>(0), Bytes<int32_t>(3) + Bytes<int32_t>(0xff), Bytes<uint32_t>(0xff)},
		{"igpiosetwidth", [](int id, std::string&) { return igpiosetwidth(id, 16); }, 0x30002, 2, 2, Bytes<int16_t>(16), {}, {}},
		{"igpiogetwidth", [](int id, std::string& out) { int16_t w = 0; const int e = igpiogetwidth(id, &w); out = Bytes(w); return e; },
			0x30003, 2, 2, Bytes<int16_t>(0), Bytes<int16_t>(8), Bytes<int16_t>(8)},
		{"iserialctrl", [](int id, std::string&) { return iserialctrl(id, I_SERIAL_BAUD, 9600); }, 0x40000, 8, 4,
			Bytes<int32_t>(I_SERIAL_BAUD) + Bytes<int32_t>(9600), {}, {}},
		{"iserialstat", [](int id, std::string& out) { uint32_t r = 0; const int e = iserialstat(id, I_SERIAL_STOP, &r); out = Bytes(r); return e; },
			0x40001, 8, 4, Bytes<int32_t>(I_SERIAL_STOP) + Bytes<int32_t>(0), Bytes<int32_t>(3) + Bytes<int32_t>(2), Bytes<uint32_t>(2)},
		{"iserialmclctrl", [](int id, std::string&) { return iserialmclctrl(id, I_SERIAL_DTR, 1); }, 0x40002, 8, 4,
			Bytes<int32_t>(I_SERIAL_DTR) + Bytes<int32_t>(1), {}, {}},
		{"iserialmclstat", [](int id, std::string& out) { int32_t s = 0; const int e = iserialmclstat(id, I_SERIAL_CTS, &s); out = Bytes(s); return e; },
			0x40004, 8, 4, Bytes<int32_t>(I_SERIAL_CTS) + Bytes<int32_t>(0), Bytes<int32_t>(3) + Bytes<int32_t>(1), Bytes<int32_t>(1)},
		{"iserialbreak", [](int id, std::string&) { return iserialbreak(id); }, 0x40008, 0, 0, {}, {}, {}},
		{"ipluxeventmask", [](int id, std::string&) { return ipluxeventmask(id, 0x5a); }, 0x50000, 1, 1, "\x5a", {}, {}},
		{"ipluxclearerror", [](int id, std::string&) { return ipluxclearerror(id, 0x102); }, 0x50002, 2, 2, Bytes<uint16_t>(0x102), {}, {}},
		{"ipluxmodule", [](int id, std::string& out) { uint16_t r = 0; const int e = ipluxmodule(id, 1, 2, &r); out = Bytes(r); return e; },
			0x50009, 4, 2, Bytes<uint16_t>(1) + Bytes<uint16_t>(2), Bytes<uint16_t>(40), Bytes<uint16_t>(40)},
		{"ipluxsetstb", [](int id, std::string&) { return ipluxsetstb(id, 0x41); }, 0x5000B, 1, 1, "\x41", {}, {}},
		{"ilantimeout", [](int id, std::string&) { return ilantimeout(id, 2500); }, 0x60000, 4, 4, Bytes<int32_t>(2500), {}, {}},
		{"ilangettimeout", [](int id, std::string& out) { int32_t t = 0; const int e = ilangettimeout(id, &t); out = Bytes(t); return e; },
			0x60001, 4, 4, Bytes<int32_t>(0), Bytes<int32_t>(1200), Bytes<int32_t>(1200)},
		{"igetblockmode", [](int id, std::string& out) { int16_t m = 0; const int e = igetblockmode(id, &m); out = Bytes(m); return e; },
			ORNA_CTL_BLOCKMODE, 2, 2, Bytes<int16_t>(0), Bytes<int16_t>(2), Bytes<int16_t>(2)},
	};
	for (const RequestCase& c : cases)
	{
		TestDriver().Reset();
		// Rows with an empty answer need this too, since an unscripted request would be refused
		// and the call would not return 0.
		TestDriver().AddControl(c.code, {0, c.answer});
		std::string out;
		EXPECT_EQ(c.call(m_id, out), 0) << c.name;
		const std::vector<TestRequest> requests = Controls();
		// Must be an ASSERT: the checks below index the first request, which does not exist if
		// nothing was sent.
		ASSERT_EQ(requests.size(), 1u) << c.name;
		EXPECT_EQ(requests[0].handle, m_driver) << c.name;
		EXPECT_EQ(requests[0].code, c.code) << c.name;
		EXPECT_EQ(requests[0].bufferSize, c.bufferSize) << c.name;
		EXPECT_EQ(requests[0].itemSize, c.itemSize) << c.name;
		EXPECT_EQ(requests[0].data, c.sent) << c.name;
		EXPECT_EQ(out, c.out) << c.name;
	}
}

// A null result pointer is found before the driver is called. The session is valid in these calls,
// so the error can come only from the arguments.
TEST_F(FamilyRequestTest, MissingRequiredOutPointerSendsNothing)
{
	// The imapinfo row passes a valid size pointer, so a missing base address is enough for
	// refusal.
	const std::function<int(int)> calls[] = {
		[](int id) { return igpibbusstatus(id, 1, nullptr); },
		[](int id) { return igpibppoll(id, nullptr); },
		[](int id) { return igpibgett1delay(id, nullptr); },
		[](int id) { return ivxibusstatus(id, 1, nullptr); },
		[](int id) { return ivxigettrigroute(id, 1, nullptr); },
		[](int id) { return ivxiservants(id, 4, nullptr); },
		[](int id) { return ivxirminfo(id, 0, nullptr); },
		[](int id) { return igpiostat(id, 1, nullptr); },
		[](int id) { return ipluxmodule(id, 1, 2, nullptr); },
		[](int id) { return ipluxseterror(id, 1, 2, "x", 3, nullptr); },
		[](int id) { return ilangettimeout(id, nullptr); },
		[](int id) { uint32_t size; return imapinfo(id, 1, nullptr, &size); },
		[](int id) { return igetblockmode(id, nullptr); },
	};
	for (size_t i = 0; i < std::size(calls); i++)
	{
		EXPECT_EQ(calls[i](m_id), I_ERR_PARAM) << i;
		EXPECT_EQ(igeterrno(), I_ERR_PARAM) << i;
	}
	// One check covers the whole list, because the record has been growing since SetUp cleared it.
	EXPECT_TRUE(Controls().empty());
	// With no pointer to complain about, a bad session id gives its own error.
	EXPECT_EQ(igpibllo(0), I_ERR_BADID);
}

// A failing request can still carry data: the driver's error is returned and its bytes are copied
// out as well.
TEST_F(FamilyRequestTest, DriverRefusalIsPassedOnAndItemsStillCopied)
{
	TestDriver().AddControl(0x20001, {I_ERR_NOTIMPL, Bytes<int16_t>(9)});
	int16_t result = 0;
	EXPECT_EQ(igpibbusstatus(m_id, 1, &result), I_ERR_NOTIMPL);
	// The variable started at 0, so the 9 can only have come from the driver's buffer.
	EXPECT_EQ(result, 9);
	// The test driver answers 8 to requests nobody scripted.
	EXPECT_EQ(iserialbreak(m_id), I_ERR_NOTSUPP);
	EXPECT_EQ(igeterrno(), I_ERR_NOTSUPP);
}

// Delays outside 350 to 2400 are moved to the nearer end without an error: 100 is sent as 350 and
// 3000 as 2400. The value is treated as signed, so -5 also becomes 350. Both ends themselves pass
// unchanged.
TEST_F(FamilyRequestTest, T1DelayIsClamped)
{
	const std::pair<int16_t, int16_t> cases[] = {{100, 350}, {3000, 2400}, {1000, 1000}, {-5, 350}, {350, 350}, {2400, 2400}};
	for (const auto& [delay, sent] : cases)
	{
		TestDriver().Reset();
		// An empty answer means success with no bytes written back.
		TestDriver().AddControl(0x2000D, {});
		EXPECT_EQ(igpibsett1delay(m_id, delay), 0);
		ASSERT_EQ(Controls().size(), 1u);
		EXPECT_EQ(Controls()[0].data, Bytes(sent)) << delay;
	}
}

// A long command string is split into several requests, each of at most 40 bytes, and the first
// failing piece ends the transfer.
TEST_F(FamilyRequestTest, CommandBytesGoInPiecesOfForty)
{
	std::string commands(100, '\0');
	// Each byte equals its own offset, so a piece that is repeated, skipped or out of order shows
	// up in the comparison.
	for (size_t i = 0; i < commands.size(); i++)
		commands[i] = static_cast<char>(i);
	struct Case
	{
		int count;
		std::vector<int> answers;
		int result;
		std::vector<int> pieces;
	};
	// 100 bytes go as 40, 40 and 20. A count of 0 succeeds without a request, and -1 is refused
	// without one. In the fourth row the second piece times out, so the last 20 bytes are never
	// sent.
	const Case cases[] = {
		{100, {0, 0, 0}, 0, {40, 40, 20}},
		{40, {0}, 0, {40}},
		{0, {}, 0, {}},
		{100, {0, I_ERR_TIMEOUT}, I_ERR_TIMEOUT, {40, 40}},
		{-1, {}, I_ERR_PARAM, {}},
	};
	for (const Case& c : cases)
	{
		TestDriver().Reset();
		// Answers queued for the same code are used in order, one for each piece.
		for (int answer : c.answers)
			TestDriver().AddControl(0x20000, {answer, {}});
		EXPECT_EQ(igpibsendcmd(m_id, commands.data(), c.count), c.result) << c.count;
		const std::vector<TestRequest> requests = Controls();
		// Guards the loop below, which uses the request index for the expected pieces too.
		ASSERT_EQ(requests.size(), c.pieces.size()) << c.count;
		size_t offset = 0;
		for (size_t i = 0; i < requests.size(); i++)
		{
			EXPECT_EQ(requests[i].code, 0x20000);
			EXPECT_EQ(requests[i].bufferSize, c.pieces[i]);
			EXPECT_EQ(requests[i].itemSize, 1);
			EXPECT_EQ(requests[i].data, commands.substr(offset, static_cast<size_t>(c.pieces[i])));
			offset += static_cast<size_t>(c.pieces[i]);
		}
	}
	EXPECT_EQ(igpibsendcmd(m_id, nullptr, 3), I_ERR_PARAM);
}

// The driver answers with a 32-byte map, one bit for each of 256 addresses, and the library turns
// the set bits into a list in ascending order.
TEST_F(FamilyRequestTest, ServantsFromTheAddressMap)
{
	struct Case
	{
		int count;
		std::vector<int> setBits;
		int result;
		std::vector<int32_t> list;
	};
	// Spare places are filled with -1, and addresses beyond the count are dropped: 3, 100 and 255
	// with room for two give 3 and 100. Counts from 1 to 256 are valid.
	const Case cases[] = {
		{4, {0, 9}, 0, {0, 9, -1, -1}},
		{2, {3, 100, 255}, 0, {3, 100}},
		{256, {}, 0, std::vector<int32_t>(256, -1)},
		{0, {}, I_ERR_PARAM, {}},
		{257, {}, I_ERR_PARAM, {}},
	};
	for (const Case& c : cases)
	{
		TestDriver().Reset();
		std::string map(32, '\0');
		// Address n is bit n % 8 of byte n / 8, lowest bit first. Address 9 is therefore byte 1,
		// mask 2.
		for (int bit : c.setBits)
			map[static_cast<size_t>(bit / 8)] = static_cast<char>(map[static_cast<size_t>(bit / 8)] | (1 << (bit % 8)));
		TestDriver().AddControl(0x10004, {0, map});
		// Prefilled with 7, so a -1 found later must have been written by the call.
		std::vector<int32_t> list(c.list.size(), 7);
		EXPECT_EQ(ivxiservants(m_id, c.count, list.empty() ? nullptr : list.data()), c.result) << c.count;
		EXPECT_EQ(list, c.list) << c.count;
		const std::vector<TestRequest> requests = Controls();
		// A refused count must not reach the driver.
		ASSERT_EQ(requests.size(), c.result ? 0u : 1u) << c.count;
		if (!requests.empty())
		{
			EXPECT_EQ(requests[0].bufferSize, 32);
			EXPECT_EQ(requests[0].itemSize, 1);
		}
	}
}

// Bit 16 has a meaning in both directions. In the request it says that a response is wanted, so
// 0xcfff is sent as 0x1cfff. In the answer it marks a protocol error, with the error in the low 16
// bits: 0x10042 gives I_ERR_IO and error 0x42, and the response stays 0.
TEST_F(FamilyRequestTest, WordSerialResponseAndProtocolError)
{
	struct Case
	{
		bool wantResponse;
		uint32_t answer;
		int result;
		uint32_t sent;
		uint16_t response;
		uint16_t error;
	};
	const Case cases[] = {
		{true, 0x1234, 0, 0x1cfff, 0x1234, 0},
		{true, 0x10042, I_ERR_IO, 0x1cfff, 0, 0x42},
		{false, 0xcfff, 0, 0xcfff, 0, 0},
		{false, 0x10007, I_ERR_IO, 0xcfff, 0, 7},
	};
	for (const Case& c : cases)
	{
		TestDriver().Reset();
		TestDriver().AddControl(0x10005, {0, Bytes(c.answer)});
		uint16_t response = 0;
		uint16_t error = 0;
		// The null response pointer is what tells the library that no response is wanted.
		EXPECT_EQ(ivxiws(m_id, 0xcfff, c.wantResponse ? &response : nullptr, &error), c.result);
		ASSERT_EQ(Controls().size(), 1u);
		EXPECT_EQ(Controls()[0].data, Bytes(c.sent));
		EXPECT_EQ(response, c.response);
		EXPECT_EQ(error, c.error);
	}
}

// The record is put together from two requests: one for the numbers, one for the texts. Both carry
// the address, but laid out differently.
TEST_F(FamilyRequestTest, ResourceManagerRecordFromTwoReplies)
{
	std::string words(96, '\0');
	// Fifteen 16-bit items take bytes 0 to 29. Bytes 30 and 31 stay zero, and the eight 32-bit
	// words start at byte 32.
	for (size_t item = 0; item < 15; item++)
	{
		const auto value = static_cast<uint16_t>(100 + item);
		std::memcpy(words.data() + 2 * item, &value, 2);
	}
	for (size_t word = 0; word < 8; word++)
	{
		// The upper and lower halves of each word differ, so swapped halves would be noticed.
		const auto value = static_cast<uint32_t>(0x01000000 * (word + 1) + 5);
		std::memcpy(words.data() + 32 + 4 * word, &value, 4);
	}
	// Three fields of 16 bytes. The middle text fills its field with no terminating zero, so the
	// fields must be read by length and not as C strings.
	const std::string texts = Padded(Padded("Maker", 16) + "ExactlySixteen!!" + "Model", 48);
	TestDriver().AddControl(0x1000F, {0, words});
	TestDriver().AddControl(0x10010, {0, texts});
	VxiRmInfo record;
	// The fill pattern makes the zeros expected in the reserved bytes prove that the call cleared
	// them.
	std::memset(&record, 0xee, sizeof record);
	ASSERT_EQ(ivxirminfo(m_id, 258 - 3, &record), 0);
	ASSERT_EQ(Controls().size(), 2u);
	// The address, 255, is the first 16-bit item here, in host order, with the rest of the buffer
	// zero.
	EXPECT_EQ(Controls()[0].data, Padded(Bytes<int16_t>(255), 96));
	EXPECT_EQ(Controls()[0].itemSize, 2);
	// This buffer is made of single bytes, so the address is written high byte first: 255 becomes
	// 00 ff. The explicit length keeps the leading zero from ending the string.
	EXPECT_EQ(Controls()[1].data, Padded(std::string("\x00\xff", 2), 48));
	EXPECT_EQ(Controls()[1].itemSize, 1);

	// 130 is not a multiple of 4, so the record is packed more tightly than its 32-bit words would
	// normally allow. That is why the numbers below are read with memcpy at byte offsets.
	static_assert(sizeof(VxiRmInfo) == 130);
	EXPECT_EQ(record.address, 100);
	EXPECT_EQ(std::string(record.texts[0], 16), Padded("Maker", 16));
	EXPECT_EQ(std::string(record.texts[1], 16), "ExactlySixteen!!");
	EXPECT_EQ(std::string(record.texts[2], 16), Padded("Model", 16));
	for (size_t i = 0; i < 14; i++)
	{
		uint16_t value;
		std::memcpy(&value, reinterpret_cast<const char*>(&record) + offsetof(VxiRmInfo, values) + 2 * i, 2);
		// Item 0 of the reply became the address, so the values start with item 1, which is 101.
		EXPECT_EQ(value, 101 + i);
	}
	uint32_t last;
	std::memcpy(&last, reinterpret_cast<const char*>(&record) + offsetof(VxiRmInfo, words) + 28, 4);
	EXPECT_EQ(last, 0x08000005u);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.reserved), 20), std::string(20, '\0'));

	TestDriver().Reset();
	TestDriver().AddControl(0x1000F, {I_ERR_TIMEOUT, {}});
	EXPECT_EQ(ivxirminfo(m_id, -1, &record), I_ERR_TIMEOUT);
	// When the numbers cannot be had, the texts are not asked for.
	EXPECT_EQ(Controls().size(), 1u);
	// The accepted addresses run from -1 to 255; the nearest value on each side is refused.
	EXPECT_EQ(ivxirminfo(m_id, 256, &record), I_ERR_PARAM);
	EXPECT_EQ(ivxirminfo(m_id, -2, &record), I_ERR_PARAM);
}

// Covers two operations whose 128-byte buffers hold 16-bit numbers high byte first, whatever the
// host's order.
TEST_F(FamilyRequestTest, PluxErrorTextAndInfoRecord)
{
	TestDriver().AddControl(0x50001, {0, std::string("\x01\x02", 2)});
	uint16_t result = 0;
	ASSERT_EQ(ipluxseterror(m_id, 0x0102, 0x0304, "bad", 0x0506, &result), 0);
	EXPECT_EQ(result, 0x0102);
	// The three numbers come first and the text starts at byte 6, although the caller passes the
	// text before the last number. The result is read back from the first two bytes, 01 02, as
	// 0x0102.
	EXPECT_EQ(Controls()[0].data, Padded(std::string("\x01\x02\x03\x04\x05\x06", 6) + "bad", 128));
	// Accepted and sent (the unscripted driver then answers 8).
	EXPECT_EQ(ipluxseterror(m_id, 0, 0, std::string(122, 'x').c_str(), 0, &result), I_ERR_NOTSUPP);
	// The text has 128 - 6 = 122 bytes to itself, with no room needed for a terminating zero. One
	// more is refused.
	EXPECT_EQ(ipluxseterror(m_id, 0, 0, std::string(123, 'x').c_str(), 0, &result), I_ERR_PARAM);
	EXPECT_EQ(ipluxseterror(m_id, 0, 0, nullptr, 0, &result), I_ERR_PARAM);

	TestDriver().Reset();
	std::string binary = Padded("\x09\x08\x07\x06junk", 128);
	binary[127] = 4;
	TestDriver().AddControl(0x50003, {0, binary});
	// Five text blocks follow the binary one; code 0x50004 answers "text1" and 0x50008 answers
	// "text5".
	for (int code = 0x50004; code <= 0x50008; code++)
		TestDriver().AddControl(code, {0, "text" + std::to_string(code - 0x50003)});
	// Six blocks of 128 bytes make 768. The fill shows whether the space behind a short text is
	// really zeroed.
	std::string record(768, '\x55');
	ASSERT_EQ(ipluxinfo(m_id, 0x0a0b, 0x0c0d, reinterpret_cast<unsigned char*>(record.data())), 0);
	const std::vector<TestRequest> requests = Controls();
	ASSERT_EQ(requests.size(), 6u);
	for (size_t i = 0; i < requests.size(); i++)
	{
		EXPECT_EQ(requests[i].code, 0x50003 + static_cast<int>(i));
		// Each request starts from a clean buffer with the same four argument bytes; nothing of
		// the previous answer is left in it.
		EXPECT_EQ(requests[i].data, Padded("\x0a\x0b\x0c\x0d", 128));
	}
	EXPECT_EQ(record.substr(0, 4), "\x09\x08\x07\x06");
	EXPECT_EQ(record[127], 4);
	// Text block n lands at 128 * n, so the fifth is at 640.
	EXPECT_EQ(record.substr(128, 128), Padded("text1", 128));
	EXPECT_EQ(record.substr(640, 128), Padded("text5", 128));

	TestDriver().Reset();
	TestDriver().AddControl(0x50003, {0, {}});
	TestDriver().AddControl(0x50004, {I_ERR_TIMEOUT, {}});
	EXPECT_EQ(ipluxinfo(m_id, 0, 0, reinterpret_cast<unsigned char*>(record.data())), I_ERR_TIMEOUT);
	// The failing second block ends the sequence, leaving four blocks unrequested.
	EXPECT_EQ(Controls().size(), 2u);
}

// A reply longer than one buffer is fetched by repeating the request until a chunk says it is the
// last.
TEST_F(FamilyRequestTest, PluxCommandReplyInChunks)
{
	std::string reply(300, '\0');
	for (size_t i = 0; i < reply.size(); i++)
		reply[i] = static_cast<char>('A' + i % 26);
	const auto chunk = [&](size_t from, size_t length, bool more) {
		std::string buffer = Padded(reply.substr(from, length), 128);
		// Byte 127 is not data: 0x80 means that 127 bytes are here and more follow, any other
		// value seen here is the length of the last chunk. 300 bytes thus come as 127, 127 and 46.
		buffer[127] = static_cast<char>(more ? 0x80 : length);
		return buffer;
	};
	struct Case
	{
		int size;
		bool wantReply;
		size_t requests;
		int length;
	};
	// With room for 200 the whole reply is still fetched and its full length, 300, reported, but
	// only 200 bytes are stored. Without a reply buffer one request is enough and the length is 0.
	const Case cases[] = {{300, true, 3, 300}, {200, true, 3, 300}, {100, false, 1, 0}};
	for (const Case& c : cases)
	{
		TestDriver().Reset();
		TestDriver().AddControl(0x5000A, {0, chunk(0, 127, true)});
		TestDriver().AddControl(0x5000A, {0, chunk(127, 127, true)});
		TestDriver().AddControl(0x5000A, {0, chunk(254, 46, false)});
		// Larger than the reply, with a fill character that reveals a write past the caller's
		// size.
		std::string stored(320, '#');
		int length = -1;
		EXPECT_EQ(ipluxcmd(m_id, 0x1234, 5, 6, c.wantReply ? stored.data() : nullptr, c.size, &length), 0);
		EXPECT_EQ(length, c.length) << c.size;
		const std::vector<TestRequest> requests = Controls();
		ASSERT_EQ(requests.size(), c.requests) << c.size;
		// Byte 0 is 0 in the first request and 1 in those that continue it. Byte 1 is set when no
		// reply is wanted, and the arguments follow, the 16-bit one high byte first.
		EXPECT_EQ(requests[0].data, Padded(std::string("\x00", 1) + (c.wantReply ? '\0' : '\1') + "\x12\x34\x05\x06", 128));
		for (size_t i = 1; i < requests.size(); i++)
			EXPECT_EQ(requests[i].data[0], 1);
		if (c.wantReply)
		{
			EXPECT_EQ(stored.substr(0, static_cast<size_t>(c.size)), reply.substr(0, static_cast<size_t>(c.size)));
			EXPECT_EQ(stored.substr(static_cast<size_t>(c.size)), std::string(320 - static_cast<size_t>(c.size), '#'));
		}
	}
}

// Session 0 stands for no session, and the library then moves the data itself. The last argument
// of the word and long calls asks for swapped bytes: 0x1234 becomes 0x3412.
TEST_F(FamilyRequestTest, LibraryTransfersWithoutSession)
{
	const uint16_t words[] = {0x1234, 0xabcd};
	uint16_t copied[2] = {};
	EXPECT_EQ(iwblockcopy(0, words, copied, 2, 1), 0);
	EXPECT_EQ(copied[0], 0x3412);
	EXPECT_EQ(copied[1], 0xcdab);
	EXPECT_EQ(iwblockcopy(0, words, copied, 2, 0), 0);
	EXPECT_EQ(copied[0], 0x1234);

	const uint32_t fifo = 0xdeadbeef;
	uint32_t popped[4] = {};
	EXPECT_EQ(ilpopfifo(0, &fifo, popped, 3, 0), 0);
	// A FIFO is read repeatedly at one address, so the value repeats three times. The fourth place
	// shows that the count is kept.
	EXPECT_EQ(std::vector<uint32_t>(popped, popped + 4), (std::vector<uint32_t>{fifo, fifo, fifo, 0}));
	const uint8_t byteFifo = 0x42;
	uint8_t bytes[3] = {};
	EXPECT_EQ(ibpopfifo(0, &byteFifo, bytes, 3), 0);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "BBB");

	const uint32_t pushed[] = {1, 2, 0x11223344};
	uint32_t port = 0;
	EXPECT_EQ(ilpushfifo(0, pushed, &port, 3, 1), 0);
	// Pushing writes each item to the same address, so just the last one remains, here with its
	// bytes swapped.
	EXPECT_EQ(port, 0x44332211u);
	uint32_t longs[3] = {};
	EXPECT_EQ(ilblockcopy(0, pushed, longs, 3, 0), 0);
	EXPECT_EQ(longs[2], 0x11223344u);
	EXPECT_EQ(ibblockcopy(0, nullptr, longs, 1), I_ERR_PARAM);
	// Null pointers are accepted when there is nothing to copy.
	EXPECT_EQ(ibblockcopy(0, nullptr, nullptr, 0), 0);
}

// With a session the driver is offered the transfer first. The library copies by itself only after
// certain refusals; a timeout is a real failure and goes back to the caller.
TEST_F(FamilyRequestTest, SessionTransferGoesToTheDriverFirst)
{
	struct Case
	{
		int answer;
		int result;
		bool libraryCopied;
	};
	const Case cases[] = {
		{0, 0, false},
		{I_ERR_TIMEOUT, I_ERR_TIMEOUT, false},
		{I_ERR_NOTSUPP, 0, true},
		{I_ERR_OS, 0, true},
		{I_ERR_PARAM, 0, true},
	};
	const uint16_t words[] = {0x0102, 0x0304};
	for (const Case& c : cases)
	{
		TestDriver().Reset();
		TestDriver().AddControl(ORNA_CTL_BLOCKCOPY, {c.answer, {}});
		uint16_t copied[2] = {};
		EXPECT_EQ(iwblockcopy(m_id, words, copied, 2, 1), c.result) << c.answer;
		// The test driver moves no data, so 0 means that the library left the job to it. 0x0403 is
		// 0x0304 swapped by the library's own copy.
		EXPECT_EQ(copied[1], c.libraryCopied ? 0x0403 : 0) << c.answer;
		const std::vector<TestRequest> requests = Controls();
		ASSERT_EQ(requests.size(), 1u);
		EXPECT_EQ(requests[0].code, ORNA_CTL_BLOCKCOPY);
		// The request carries four pointer-sized items: source, destination, count and swap flag.
		// The caller's 1 is sent as -1, with all bits set.
		const uintptr_t items[4] = {reinterpret_cast<uintptr_t>(words), reinterpret_cast<uintptr_t>(copied), 2,
			static_cast<uintptr_t>(intptr_t{-1})};
		EXPECT_EQ(requests[0].data, std::string(reinterpret_cast<const char*>(items), sizeof items));
		EXPECT_EQ(requests[0].itemSize, static_cast<int>(sizeof(uintptr_t)));
	}
	// The session is checked even though the count is 0.
	EXPECT_EQ(ibpopfifo(300, words, nullptr, 0), I_ERR_BADID);
}

TEST_F(FamilyRequestTest, MappingThroughTheDriver)
{
	EXPECT_NE(imap(m_id, 1, 16, 4, nullptr), nullptr);
	const std::vector<TestRequest> maps = TestDriver().Requests("drvMap");
	ASSERT_EQ(maps.size(), 1u);
	EXPECT_EQ(maps[0].code, 1);
	// The driver gets the page as text, hence the string and not a number.
	EXPECT_EQ(maps[0].data, "16");
	EXPECT_EQ(maps[0].size, 4u);
	EXPECT_EQ(iunmap(m_id, nullptr, 1, 16, 4), 0);

	TestDriver().SetEntryError("drvMap", I_ERR_BADMAP);
	EXPECT_EQ(imap(m_id, 1, 0, 4, nullptr), nullptr);
	EXPECT_EQ(igeterrno(), I_ERR_BADMAP);

	// The answer holds three 32-bit items. The base is the sum of the first two, 0x1000 + 0x20 =
	// 0x1020, and the third is the size.
	TestDriver().AddControl(ORNA_CTL_MAPINFO, {0, Bytes<uint32_t>(0x1000) + Bytes<uint32_t>(0x20) + Bytes<uint32_t>(0x300)});
	uint32_t base = 0;
	uint32_t size = 0;
	EXPECT_EQ(imapinfo(m_id, 2, &base, &size), 0);
	EXPECT_EQ(base, 0x1020u);
	EXPECT_EQ(size, 0x300u);
	EXPECT_EQ(Controls().back().data, Padded(Bytes<uint32_t>(2), 12));
}

TEST_F(FamilyRequestTest, MappingWithoutDriverSupport)
{
	// Set before the iopen below, since the fixture's own session was opened while the driver
	// still had drvMap.
	TestDriver().missingEntries = {"drvMap"};
	const int id = iopen("gpib7,6");
	ASSERT_NE(id, 0);
	EXPECT_EQ(imap(id, 1, 0, 4, nullptr), nullptr);
	EXPECT_EQ(igeterrno(), I_ERR_NOTSUPP);
	EXPECT_EQ(iunmap(id, nullptr, 1, 0, 4), I_ERR_NOTSUPP);
	// Only drvMap is missing, yet unmapping is refused as well, without a call to drvUnmap.
	EXPECT_TRUE(TestDriver().Requests("drvUnmap").empty());
	iclose(id);
}

// Plain variables stand in for mapped memory; no session is involved. The values use the full
// width, so a narrower access would lose digits.
TEST_F(FamilyRequestTest, PeekAndPoke)
{
	uint8_t b = 0;
	uint16_t w = 0;
	uint32_t l = 0;
	ibpoke(&b, 0x12);
	iwpoke(&w, 0x3456);
	ilpoke(&l, 0x789abcde);
	EXPECT_EQ(ibpeek(&b), 0x12);
	EXPECT_EQ(iwpeek(&w), 0x3456);
	EXPECT_EQ(ilpeek(&l), 0x789abcdeu);
}

} // namespace
