// Formatted I/O on sessions, seen through the scripted "test" driver: what reaches the driver (bytes
// and END) for output formats, and what scripted replies parse into.
#include "TestDriver.h"
#include "TestDriverEnvironment.h"
#include "orna32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment; the variable is there because a call at namespace scope needs something to
// initialise.
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new TestDriverEnvironment);

// One request as the driver received it: its bytes and whether they closed the message.
struct DriverWrite
{
	std::string data;
	bool end;
	// Lets EXPECT_EQ compare whole vectors of writes, and so their number and order too.
	bool operator==(const DriverWrite&) const = default;
};

// GoogleTest finds this overload through the argument's namespace and prints a failed comparison
// as text and END marks instead of raw bytes.
void PrintTo(const DriverWrite& write, std::ostream* out)
{
	*out << '"' << write.data << '"' << (write.end ? " END" : "");
}

class SessionFormatTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Comes before iopen, so that nothing scripted by an earlier test affects opening the
		// session.
		TestDriver().Reset();
		m_id = iopen("gpib7,5");
		ASSERT_NE(m_id, 0) << igeterrno();
		icauseerr(0, 0, 0);
	}
	void TearDown() override { iclose(m_id); }

	// Picks the write requests out of the driver's record; other requests do not appear.
	static std::vector<DriverWrite> Writes()
	{
		std::vector<DriverWrite> writes;
		for (const TestRequest& request : TestDriver().Requests("drvWrite"))
			writes.push_back({request.data, (request.flags & ORNA_FLAG_END) != 0});
		return writes;
	}
	// A reason of 0 instead of the default marks a piece of a message with more to come.
	static void Reply(const std::string& data, int reason = I_TERM_END)
	{
		TestDriver().AddReply({data, reason, 0});
	}

	int m_id = 0;
};

struct OutputCase
{
	const char* name;
	std::function<void(int)> run;
	std::vector<DriverWrite> expected;
};

TEST_F(SessionFormatTest, OutputReachesTheDriverWithItsEndMarks)
{
	// Static, so the lambdas can use the arrays without a capture. The newline inside shows that
	// block data does not end a message.
	static const unsigned char bytes[] = {'a', '\n', 'c'};
	static const uint16_t words[] = {0x0102, 0x0304};
	// Exactly the buffer size set in the loop. With the newline it makes 129 bytes, so 128 go out
	// without END and the newline follows with it. One character less fits together with the
	// newline and gives a single write.
	const std::string full(128, 'a');
	const std::vector<OutputCase> cases = {
		{"newline ends the message", [](int id) { iprintf(id, "*IDN?\n"); }, {{"*IDN?\n", true}}},
		{"no newline stays buffered", [](int id) { iprintf(id, "VOLT %d", 5); }, {}},
		{"flush 2 sends without END", [](int id) { iprintf(id, "VOLT 5"), iflush(id, I_BUF_WRITE); },
			{{"VOLT 5", false}}},
		{"flush 16 sends with END", [](int id) { iprintf(id, "VOLT 5"), iflush(id, I_BUF_WRITE_END); },
			{{"VOLT 5", true}}},
		{"empty buffer sends nothing", [](int id) { iflush(id, I_BUF_WRITE_END); }, {}},
		{"two messages in one call", [](int id) { iprintf(id, "A\nB\n"); }, {{"A\n", true}, {"B\n", true}}},
		{"-t keeps the message open", [](int id) { iprintf(id, "%-tA\nB\n%+tC\n"); }, {{"A\nB\nC\n", true}}},
		{"C ends the message", [](int id) { iprintf(id, "X%C", 'y'); }, {{"Xy", true}}},
		{"B ends the message and the format", [](int id) { iprintf(id, "DATA %3B tail\n", bytes); },
			{{"DATA #0a\nc\n", true}}},
		{"definite word block", [](int id) { iprintf(id, "%2wb\n", words); }, {{"#14\x01\x02\x03\x04\n", true}}},
		{"full buffer goes out before the next byte", [&](int id) { iprintf(id, "%s\n", full.c_str()); },
			{{full, false}, {"\n", true}}},
		{"buffer exactly full at the newline", [&](int id) { iprintf(id, "%s\n", full.substr(1).c_str()); },
			{{full.substr(1) + "\n", true}}},
		{"text bigger than the buffer in one piece", [&](int id) { iprintf(id, "<%s%s>\n", full.c_str(), "b"); },
			{{"<", false}, {full, false}, {"b>\n", true}}},
		{"smaller buffer", [](int id) { isetbuf(id, I_BUF_WRITE, 4), iprintf(id, "%s%s\n", "AB", "CDE"); },
			{{"ABCD", false}, {"E\n", true}}},
		{"negative size sends every call", [](int id) { isetbuf(id, I_BUF_WRITE, -16), iprintf(id, "OUTP ON"); },
			{{"OUTP ON", false}}},
		{"isetbuf sends what is buffered", [](int id) { iprintf(id, "X"), isetbuf(id, I_BUF_WRITE, 8); },
			{{"X", false}}},
		{"flush 8 drops", [](int id) { iprintf(id, "X"), iflush(id, I_BUF_DISCARD_WRITE), iprintf(id, "Y\n"); },
			{{"Y\n", true}}},
		{"ifwrite with END", [](int id) { ifwrite(id, "abc", 3, 1, nullptr); }, {{"abc", true}}},
		{"ifwrite without END waits", [](int id) { ifwrite(id, "abc", 3, 0, nullptr), iprintf(id, "d\n"); },
			{{"abcd\n", true}}},
		{"ifwrite of nothing", [](int id) { ifwrite(id, "abc", 0, 1, nullptr); }, {}},
		{"ifwrite bigger than the buffer", [&](int id) { ifwrite(id, full.c_str(), 128, 1, nullptr); },
			{{full, true}}},
		{"prompt sends without END", [](int id)
			{
				// The reply is queued inside the case because the loop resets the driver just
				// before running it.
				int value = 0;
				Reply("1\n");
				ipromptf(id, "MEAS?", "%d", &value);
			},
			{{"MEAS?", false}}},
	};
	for (const OutputCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Must come before isetbuf, which sends what is buffered. Some cases leave text behind,
		// such as "VOLT 5", and others change the buffer size.
		iflush(m_id, I_BUF_DISCARD_WRITE);
		isetbuf(m_id, I_BUF_WRITE, 128);
		// Comes last, so the record holds what the case itself caused.
		TestDriver().Reset();
		c.run(m_id);
		EXPECT_EQ(Writes(), c.expected);
	}
}

TEST_F(SessionFormatTest, WriteTimeoutDropsTheBufferOtherErrorsKeepIt)
{
	TestDriver().SetEntryError("drvWrite", I_ERR_TIMEOUT);
	// Still returns 1: %d was finished before the newline set off the failing write, so the error
	// shows in igeterrno alone.
	EXPECT_EQ(iprintf(m_id, "%d\n", 1), 1);
	EXPECT_EQ(igeterrno(), I_ERR_TIMEOUT);
	// Takes away the scripted error and the recorded requests, so the flush reveals what the
	// session had kept.
	TestDriver().Reset();
	EXPECT_EQ(iflush(m_id, I_BUF_WRITE_END), 0);
	EXPECT_TRUE(Writes().empty());

	TestDriver().SetEntryError("drvWrite", I_ERR_IO);
	iprintf(m_id, "%d\n", 2);
	EXPECT_EQ(igeterrno(), I_ERR_IO);
	TestDriver().Reset();
	EXPECT_EQ(iflush(m_id, I_BUF_WRITE_END), 0);
	// After an error other than a timeout the text is still buffered, and a later flush sends it
	// with its END.
	EXPECT_EQ(Writes(), (std::vector<DriverWrite>{{"2\n", true}}));
}

// The replies are handed to the driver beforehand; the function then scans them and returns count,
// values and error as one string.
struct InputCase
{
	const char* name;
	std::vector<TestReply> replies;
	std::function<std::string(int)> run;
	std::string expected;
};

// Appends the current error, so "1:1234:0" means one conversion, the value 1234 and no error. It
// has to be called after the scans it reports on.
std::string Show(int conversions, const std::string& values)
{
	return std::to_string(conversions) + ":" + values + ":" + std::to_string(igeterrno());
}

TEST_F(SessionFormatTest, RepliesParseIntoValues)
{
	const std::vector<InputCase> cases = {
		{"list with # count", {{"1,2,3\n", I_TERM_END, 0}}, [](int id)
			{
				int values[10] = {};
				int count = 10;
				const int n = iscanf(id, "%,#d", &count, values);
				return Show(n, std::to_string(count) + "=" + std::to_string(values[0] + values[1] + values[2]));
			},
			"1:3=6:0"},
		{"message ends before the second conversion", {{"abc", I_TERM_END, 0}}, [](int id)
			{
				char word[8] = {};
				int value = 7;
				const int n = iscanf(id, "%s%d", word, &value);
				return Show(n, std::string(word) + std::to_string(value));
			},
			"1:abc7:0"},
		{"number across two fills", {{"12", 0, 0}, {"34\n", I_TERM_END, 0}}, [](int id)
			{
				// The first piece carries no END, so the number is not finished at "12" and the
				// next read supplies "34".
				int value = 0;
				const int n = iscanf(id, "%d", &value);
				return Show(n, std::to_string(value));
			},
			"1:1234:0"},
		{"each call starts on a new message", {{"1\n", I_TERM_END, 0}, {"2\n", I_TERM_END, 0}}, [](int id)
			{
				int a = 0, b = 0;
				const int n = iscanf(id, "%d", &a) + iscanf(id, "%d", &b);
				return Show(n, std::to_string(a) + std::to_string(b));
			},
			"2:12:0"},
		{"prompt discards the rest of the last reply", {{"1,2\n", I_TERM_END, 0}, {"7\n", I_TERM_END, 0}}, [](int id)
			{
				// The first call leaves ",2" unread; the prompt throws it away, so b is 7 from the
				// new reply.
				int a = 0, b = 0;
				const int n = iscanf(id, "%d", &a) + ipromptf(id, "X?\n", "%d", &b);
				return Show(n, std::to_string(a) + std::to_string(b));
			},
			"2:17:0"},
		{"read flush reads to the end of the message",
			{{"1,", 0, 0}, {"2,3\n", I_TERM_END, 0}, {"9\n", I_TERM_END, 0}}, [](int id)
			{
				int a = 0, b = 0;
				int n = iscanf(id, "%d", &a);
				// Reads on through "2,3" up to END and drops it, so the next scan gets 9.
				iflush(id, I_BUF_READ);
				n += iscanf(id, "%d", &b);
				return Show(n, std::to_string(a) + std::to_string(b));
			},
			"2:19:0"},
		{"read timeout drops the buffer", {{"12", 0, 0}}, [](int id)
			{
				// No END came with "12", so the first call asks for more, times out and counts
				// nothing. Had the 12 been kept, b would be 125 instead of 5. The error stays at
				// 15 because a successful call does not clear it.
				int a = 0, b = 0;
				int n = iscanf(id, "%d", &a);
				const int error = igeterrno();
				TestDriver().AddReply({"5\n", I_TERM_END, 0});
				n += iscanf(id, "%d", &b);
				return Show(n, std::to_string(error) + "," + std::to_string(b));
			},
			"1:15,5:15"},
		{"small read buffer", {{"123456\n", I_TERM_END, 0}}, [](int id)
			{
				int value = 0;
				// Seven bytes through a buffer of four take two driver reads, 4 + 3, which the
				// case counts.
				isetbuf(id, I_BUF_READ, 4);
				const int n = iscanf(id, "%d", &value);
				return Show(n, std::to_string(value) + " " + std::to_string(TestDriver().Requests("drvRead").size()));
			},
			"1:123456 2:0"},
		{"list across the fills of a small buffer", {{"1.5, 2 ,,3,-4e1,7,-0.25\n", I_TERM_END, 0}}, [](int id)
			{
				double values[8] = {};
				int count = 8;
				// Three bytes at a time cut numbers and separators apart. The empty item is still
				// skipped, which leaves six values.
				isetbuf(id, I_BUF_READ, 3);
				const int n = iscanf(id, "%,#lf", &count, values);
				std::string text = std::to_string(count);
				for (int i = 0; i < count; ++i)
				{
					char item[32];
					std::snprintf(item, sizeof item, " %g", values[i]);
					text += item;
				}
				return Show(n, text);
			},
			"1:6 1.5 2 3 -40 7 -0.25:0"},
		{"negative read size flushes every call", {{"1,2\n", I_TERM_END, 0}, {"3\n", I_TERM_END, 0}}, [](int id)
			{
				int a = 0, b = 0;
				// The rest of the message, ",2", goes when the first call ends, so b comes from
				// the second reply.
				isetbuf(id, I_BUF_READ, -4096);
				const int n = iscanf(id, "%d", &a) + iscanf(id, "%d", &b);
				return Show(n, std::to_string(a) + std::to_string(b));
			},
			"2:13:0"},
		{"rest of the message", {{"line a\nline b\n", I_TERM_END, 0}}, [](int id)
			{
				char text[32] = {};
				const int n = iscanf(id, "%t", text);
				return Show(n, text);
			},
			"1:line a\nline b\n:0"},
		{"block item limit", {{"#15abcde\n", I_TERM_END, 0}}, [](int id)
			{
				char items[8] = {};
				int limit = 2;
				const int n = iscanf(id, "%#b", &limit, items);
				return Show(n, std::string(items) + std::to_string(limit));
			},
			"1:ab2:0"},
		{"block across fills", {{"#14\x01", 0, 0}, {"\x02\x03\x04\n", I_TERM_END, 0}}, [](int id)
			{
				// The first word is split between two reads and must still come out as 0x0102 =
				// 258, followed by 0x0304 = 772.
				uint16_t items[2] = {};
				const int n = iscanf(id, "%2wb", items);
				return Show(n, std::to_string(items[0]) + "," + std::to_string(items[1]));
			},
			"1:258,772:0"},
		{"indefinite block ends the call", {{"#0ab\ncd\n", I_TERM_END, 0}}, [](int id)
			{
				// Up to END everything is data, the inner newline included, but not the last
				// newline: "ab\ncd" makes 5. The call ends there, so after keeps its 7.
				char items[8] = {};
				int limit = 8;
				int after = 7;
				const int n = iscanf(id, "%#b%d", &limit, items, &after);
				return Show(n, std::string(items, static_cast<size_t>(limit)) + std::to_string(limit) + std::to_string(after));
			},
			"1:ab\ncd57:0"},
		{"newline is not white space", {{"1\n2\n", I_TERM_END, 0}}, [](int id)
			{
				// A blank in the format does not get past the newline here, so the second %d fails
				// with error 13 and b stays 0.
				int a = 0, b = 0;
				const int n = iscanf(id, "%d %d", &a, &b);
				return Show(n, std::to_string(a) + std::to_string(b));
			},
			"1:10:13"},
		{"icmd 18 makes it white space", {{"1\n2\n", I_TERM_END, 0}}, [](int id)
			{
				int a = 0, b = 0;
				icmd(id, 18, 0, 0, nullptr);
				// Clears whatever error icmd may have left, since Show reports the latest one.
				icauseerr(0, 0, 0);
				const int n = iscanf(id, "%d %d", &a, &b);
				return Show(n, std::to_string(a) + std::to_string(b));
			},
			"2:12:0"},
		{"prompt counts both halves", {{"4,5\n", I_TERM_END, 0}}, [](int id)
			{
				int a = 0, b = 0;
				// One conversion sent and two read make 3.
				const int n = ipromptf(id, "VOLT %d;MEAS?\n", "%d,%d", 3, &a, &b);
				return Show(n, std::to_string(a) + std::to_string(b));
			},
			"3:45:0"},
	};
	for (const InputCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		iflush(m_id, I_BUF_DISCARD_READ);
		isetbuf(m_id, I_BUF_READ, 4096);
		// Drops replies the last case did not use. It has to come before the new ones are queued,
		// or they would be lost as well.
		TestDriver().Reset();
		for (const TestReply& reply : c.replies)
			TestDriver().AddReply(reply);
		icauseerr(0, 0, 0);
		EXPECT_EQ(c.run(m_id), c.expected);
	}
}

TEST_F(SessionFormatTest, IfreadStopsAtCountTermCharAndEnd)
{
	Reply("hello\n");
	char buffer[16] = {};
	int reason = 0;
	uint32_t count = 0;
	EXPECT_EQ(ifread(m_id, buffer, 3, &reason, &count), 0);
	EXPECT_EQ(std::string(buffer, count), "hel");
	EXPECT_EQ(reason, I_TERM_MAXCNT);
	// The three bytes left come from the session's buffer. END is the sole reason, as 3 is below
	// the 16 allowed.
	EXPECT_EQ(ifread(m_id, buffer, sizeof buffer, &reason, &count), 0);
	EXPECT_EQ(std::string(buffer, count), "lo\n");
	EXPECT_EQ(reason, I_TERM_END);

	Reply("ab;cd\n");
	itermchr(m_id, ';');
	EXPECT_EQ(ifread(m_id, buffer, sizeof buffer, &reason, &count), 0);
	EXPECT_EQ(std::string(buffer, count), "ab;");
	EXPECT_EQ(reason, I_TERM_CHR);
	itermchr(m_id, '\n');
	// The third byte is the termination character, ends the message and fills the count at once,
	// so the reasons are combined.
	EXPECT_EQ(ifread(m_id, buffer, 3, &reason, &count), 0);
	EXPECT_EQ(std::string(buffer, count), "cd\n");
	EXPECT_EQ(reason, I_TERM_CHR | I_TERM_END | I_TERM_MAXCNT);
}

TEST_F(SessionFormatTest, MasksAndArgumentsAreChecked)
{
	// 2, 8 and 16 act on the write side, 1 and 4 on the read side. Two for the same side are
	// refused: 5 = 1 + 4, 10 = 2 + 8, 18 = 2 + 16, 24 = 8 + 16. So are no bits and unknown ones.
	for (const int mask : {0, 5, 10, 18, 24, 32, -1})
	{
		icauseerr(0, 0, 0);
		EXPECT_EQ(iflush(m_id, mask), I_ERR_PARAM) << mask;
		EXPECT_EQ(igeterrno(), I_ERR_PARAM) << mask;
	}
	// One action per side may be combined, for example 17 = 1 + 16 or 12 = 4 + 8.
	for (const int mask : {2, 8, 16, 3, 12, 17, 6, 20})
		EXPECT_EQ(iflush(m_id, mask), 0) << mask;
	char buffer[8];
	EXPECT_EQ(isetbuf(m_id, 0, 16), I_ERR_PARAM);
	EXPECT_EQ(isetbuf(m_id, 4, 16), I_ERR_PARAM);
	// Size 0 is accepted here, but not by isetubuf below, where the caller supplies the memory.
	EXPECT_EQ(isetbuf(m_id, 3, 0), 0);
	EXPECT_EQ(isetubuf(m_id, 1, 0, buffer), I_ERR_PARAM);
	EXPECT_EQ(isetubuf(m_id, 1, 8, nullptr), I_ERR_PARAM);
	EXPECT_EQ(ifwrite(m_id, nullptr, 1, 1, nullptr), I_ERR_PARAM);
	EXPECT_EQ(ifread(m_id, nullptr, 1, nullptr, nullptr), I_ERR_PARAM);

	icauseerr(0, 0, 0);
	// The formatted calls return a count, so a bad session gives 0 and the cause has to come from
	// igeterrno.
	EXPECT_EQ(iprintf(99, "x\n"), 0);
	EXPECT_EQ(igeterrno(), I_ERR_BADID);
	EXPECT_EQ(iprintf(m_id, nullptr), 0);
	EXPECT_EQ(igeterrno(), I_ERR_BADFMT);
	int value = 0;
	EXPECT_EQ(ipromptf(m_id, "x\n", nullptr, &value), 0);
	EXPECT_EQ(igeterrno(), I_ERR_BADFMT);
}

TEST_F(SessionFormatTest, CallerBufferServesBothDirections)
{
	char shared[64] = {};
	// Both directions get the same memory, so a prompt must have sent its command before the reply
	// is read into it.
	ASSERT_EQ(isetubuf(m_id, I_BUF_READ | I_BUF_WRITE, sizeof shared, shared), 0);
	Reply("42\n");
	int value = 0;
	EXPECT_EQ(ipromptf(m_id, "Q?", "%d", &value), 1);
	EXPECT_EQ(value, 42);
	EXPECT_EQ(Writes(), (std::vector<DriverWrite>{{"Q?", false}}));
	// The reply now lies where "Q?" was, which shows that the caller's array is really in use.
	EXPECT_EQ(std::string(shared, 3), "42\n");
	// The session must be closed while the array on the stack still exists. A new one is opened so
	// that TearDown has a session to close.
	iclose(m_id);
	m_id = iopen("gpib7,5"); // the library never frees a caller's buffer
}

} // namespace
