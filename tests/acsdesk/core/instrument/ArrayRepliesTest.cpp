/*
 * Tests the functions that turn array replies into numbers: text lists, block headers,
 * little-endian singles and the receiving of a whole block from a transport. The parsers are fed
 * complete strings and compared with tables or with from_chars. ReceiveBlock instead reads from a
 * scripted wire that hands out segments. What is left on that wire matters as much as the data
 * returned, because bytes left behind or taken too many would spoil the next query's reply.
 */
#include "instrument/ArrayReplies.h"

#include <cstring>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <deque>
#include <string>
#include <vector>

using namespace acs;
using namespace std::string_literals;

namespace {

// Writes the lowest byte first by shifting, so the test data is little-endian whatever the byte
// order of the host.
std::string Singles(const std::vector<float>& values)
{
	std::string bytes;
	for (float v : values)
	{
		const uint32_t bits = std::bit_cast<uint32_t>(v);
		for (int b = 0; b < 4; ++b)
			bytes.push_back(char(bits >> (8 * b)));
	}
	return bytes;
}

// Only a view: the string must outlive the span.
std::span<const uint8_t> Bytes(const std::string& s)
{
	return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The receiving end of a transport: each segment is what one read can deliver at most (a read never
// runs past the end of its segment, as a read never runs past END); with nothing left, reads time out.
class SegmentedWire
{
public:
	static constexpr int kTimeout = 15;

	explicit SegmentedWire(std::vector<std::string> segments) : m_segments(segments.begin(), segments.end()) {}

	// Delivers at most the rest of the front segment and never joins two. With "abc" in front, a
	// read of 2 gives "ab" and the next gives "c", even if more was asked for.
	int Read(uint8_t* buffer, size_t size, size_t& received)
	{
		++m_reads;
		received = 0;
		if (m_segments.empty())
			return kTimeout;
		std::string& front = m_segments.front();
		received = std::min(size, front.size());
		std::copy_n(front.begin(), received, buffer);
		front.erase(0, received);
		if (front.empty())
			m_segments.pop_front();
		return 0;
	}

	// The function holds a pointer to this wire, so the wire must outlive it and stay where it is.
	RawRead Reader()
	{
		return [this](uint8_t* buffer, size_t size, size_t& received) { return Read(buffer, size, received); };
	}

	// What a receiver did not consume, including the unread rest of a segment.
	std::vector<std::string> Left() const { return {m_segments.begin(), m_segments.end()}; }
	int Reads() const { return m_reads; }

private:
	std::deque<std::string> m_segments;
	int m_reads = 0;
};

} // namespace

// Every token must read exactly as from_chars reads it, whichever path takes it.
TEST(ParseAsciiArray, ReadsEveryNumberBitForBitAsFromChars)
{
	// Picked around the limits of double: 9007199254740993 is 2^53 + 1 and cannot be held exactly,
	// 1e22 is the last power of ten that can, and 4.9e-324 is the smallest value above zero.
	std::vector<std::string> tokens = {"0", "-0", "0.1", "-169.706", ".5", "5.", "123456789012345",
		"1234567890123456", "9007199254740993", "1e22", "1e23", "1e-22", "1e-23", "4.9e-324",
		"1.7976931348623157e308", "2.2250738585072014e-308", "1e+0005", "1e00005", "9.91E+37", "-1.5E-07",
		"0.000000000000000000000000001"};
	// A fixed seed makes a failing token come up again on the next run.
	std::mt19937_64 random(7);
	std::uniform_real_distribution<double> mantissa(-1, 1);
	std::uniform_int_distribution<int> exponent(-30, 30);
	// Large enough for the longest case: "%f" of a value below 1e30 needs a sign, 30 digits, a
	// point and 6 decimals, 38 characters in all.
	char buffer[64];
	for (int i = 0; i < 20000; ++i)
	{
		const double value = mantissa(random) * std::pow(10.0, exponent(random));
		for (const char* format : {"%.6g", "%.9g", "%.15g", "%.17g", "%f", "%.3e"})
		{
			std::snprintf(buffer, sizeof buffer, format, value);
			tokens.emplace_back(buffer);
		}
	}
	std::string reply;
	for (const std::string& token : tokens)
		reply += token + ",";
	std::vector<double> values(tokens.size());
	ASSERT_EQ(ParseAsciiArray(reply, values.data(), values.size()), tokens.size());
	for (size_t i = 0; i < tokens.size(); ++i)
	{
		double expected = 0;
		std::from_chars(tokens[i].data(), tokens[i].data() + tokens[i].size(), expected);
		// Compares bits because == would accept 0 for -0, which "%f" produces from tiny negative
		// values.
		ASSERT_EQ(std::bit_cast<uint64_t>(values[i]), std::bit_cast<uint64_t>(expected)) << tokens[i];
	}
}

TEST(ParseAsciiArray, ConvertsTokensUntilFullOrEnded)
{
	struct Case
	{
		std::string text;
		size_t capacity;
		std::vector<double> expected;
	};
	// Empty and blank fields are skipped, so "1,,2" gives two values. A field that is no number
	// still counts, as 0, so "abc,2,+" gives three and the 2 keeps its place. A leading plus,
	// which from_chars itself refuses, is accepted.
	const Case cases[] = {
		{"1.5,2.5,-3e2", 5, {1.5, 2.5, -300}},
		{" 1, 2 ,3 ", 5, {1, 2, 3}},
		{"+1.0,+2.5E+01\n", 5, {1, 25}},
		{"1,2,3,4", 2, {1, 2}},
		{"", 4, {}},
		{"  ,\n", 4, {}},
		{"9.9e37", 1, {9.9e37}},
		{"1,,2", 4, {1, 2}},
		{"abc,2,+", 4, {0, 2, 0}},
		{"1.25\r\n,2.5\n", 4, {1.25, 2.5}},
	};
	for (const auto& c : cases)
	{
		// Filled with -1 so that a write past the returned count can be seen.
		std::vector<double> values(c.capacity, -1.0);
		const size_t count = ParseAsciiArray(c.text, values.data(), c.capacity);
		ASSERT_EQ(count, c.expected.size()) << c.text;
		for (size_t i = 0; i < count; ++i)
			EXPECT_DOUBLE_EQ(values[i], c.expected[i]) << c.text << " [" << i << "]";
		for (size_t i = count; i < c.capacity; ++i)
			EXPECT_EQ(values[i], -1.0) << "element past the reply was written: " << c.text;
	}
}

TEST(ParseBlockHeader, ReadsTheLengthByItsDigitCount)
{
	struct Case
	{
		std::string bytes;
		BlockHeaderState state;
		size_t headerLength;
		size_t dataLength;
		bool definite;
	};
	// The digit after # tells how many length digits follow: "#516384" has 5, so the length is
	// 16384 and the header takes 2 + 5 = 7 bytes. "#0" announces no length. A header cut short is
	// Incomplete and may be completed by more bytes; one with a wrong character is Invalid.
	const Case cases[] = {
		{"#516384abc", BlockHeaderState::Valid, 7, 16384, true},
		{"#18xyz", BlockHeaderState::Valid, 3, 8, true},
		{"#3204", BlockHeaderState::Valid, 5, 204, true},
		{"#0data", BlockHeaderState::Valid, 2, 0, false},
		{"#51638", BlockHeaderState::Incomplete, 0, 0, true},
		{"#", BlockHeaderState::Incomplete, 0, 0, true},
		{"", BlockHeaderState::Incomplete, 0, 0, true},
		{"1.0,2.0", BlockHeaderState::Invalid, 0, 0, true},
		{"#x", BlockHeaderState::Invalid, 0, 0, true},
		{"#21x", BlockHeaderState::Invalid, 0, 0, true},
	};
	for (const auto& c : cases)
	{
		BlockHeader header;
		ASSERT_EQ(ParseBlockHeader(Bytes(c.bytes), header), c.state) << c.bytes;
		// The remaining columns mean something only for a valid header.
		if (c.state != BlockHeaderState::Valid)
			continue;
		EXPECT_EQ(header.headerLength, c.headerLength) << c.bytes;
		EXPECT_EQ(header.dataLength, c.dataLength) << c.bytes;
		EXPECT_EQ(header.definite, c.definite) << c.bytes;
	}
}

TEST(DecodeSingles, WidensCompleteLittleEndianValuesOnly)
{
	// Four values and two stray bytes make 18 bytes; the incomplete fifth value must be dropped.
	const std::string data = Singles({1.5f, -2.0f, 10.0f, 3.25e-3f}) + "\x01\x02";
	double values[8] = {};
	EXPECT_EQ(DecodeSingles(Bytes(data), values, 8), 4u);
	EXPECT_EQ(values[0], 1.5);
	EXPECT_EQ(values[1], -2.0);
	EXPECT_EQ(values[2], 10.0);
	// 3.25e-3 has no exact binary form, so the expected value is the widened float and not the
	// double literal.
	EXPECT_EQ(values[3], double(3.25e-3f));
	EXPECT_EQ(DecodeSingles(Bytes(data), values, 2), 2u);
}

TEST(ReceiveBlock, TakesTheWholeReplyAndNothingOfTheNext)
{
	// Values whose bytes hold line feeds, which a naive stream takes for message ends.
	const std::string data = Singles({1.0f, std::bit_cast<float>(0x3F0A0A0Au), -4.5f, std::bit_cast<float>(0x400A0000u)});
	const std::string block = "#216" + data;
	const std::string next = "KORVANE,3522B,0,B.00.13\n";
	struct Case
	{
		const char* name;
		std::vector<std::string> segments;
		size_t keep;
		size_t keptBytes;
		int result;
	};
	// The segments of the third row end at each 0A byte inside the data, so the length must decide
	// where the block ends. With no line end, the next reply must still be left whole. A truncated
	// block keeps its 10 bytes and reports the timeout.
	const Case cases[] = {
		{"whole reply in one read", {block + "\n", next}, 16, 16, 0},
		{"CR LF line end", {block + "\r\n", next}, 16, 16, 0},
		{"stream stopping at each line feed", {"#216\x00\x00\x80\x3F\x0A"s, "\x0A", "\x0A", "\x3F\x00\x00\x90\xC0\x00\x00\x0A"s, "\x40\n", next}, 16, 16, 0},
		{"end on the last data byte", {block, next}, 16, 16, 0},
		{"more than kept", {block + "\n", next}, 8, 8, 0},
		{"truncated block", {"#216" + data.substr(0, 10)}, 16, 10, SegmentedWire::kTimeout},
	};
	for (const auto& c : cases)
	{
		SegmentedWire wire(c.segments);
		const BlockReply reply = ReceiveBlock(wire.Reader(), c.keep);
		EXPECT_TRUE(reply.wellFormed) << c.name;
		EXPECT_EQ(reply.result, c.result) << c.name;
		EXPECT_EQ(std::string(reply.data.begin(), reply.data.end()), data.substr(0, c.keptBytes)) << c.name;
		// After a timeout there is no following reply on the wire to compare.
		if (c.result == 0)
		{
			EXPECT_EQ(wire.Left(), std::vector<std::string>{next}) << c.name;
		}
	}
}

TEST(ReceiveBlock, DrainsOtherReplyForms)
{
	const std::string next = "next\n";
	{
		// Text is no block, yet it must be consumed to its end, or the next query would read it as
		// its own answer.
		SegmentedWire wire({"1.0,2.0,3.0\n", next});
		const BlockReply reply = ReceiveBlock(wire.Reader(), 64);
		EXPECT_FALSE(reply.wellFormed);
		EXPECT_EQ(wire.Left(), std::vector<std::string>{next});
	}
	{
		const std::string data = Singles({1.0f, 2.0f});
		// Without a length the end of the message ends the block, and the closing line feed is not
		// part of the data.
		SegmentedWire wire({"#0" + data + "\n", next});
		const BlockReply reply = ReceiveBlock(wire.Reader(), 64);
		EXPECT_TRUE(reply.wellFormed);
		EXPECT_EQ(std::string(reply.data.begin(), reply.data.end()), data);
		EXPECT_EQ(wire.Left(), std::vector<std::string>{next});
	}
	{
		// A block far longer than kept is read to its end in bounded pieces.
		const std::string data(200000, 'x');
		SegmentedWire wire({"#6200000" + data + "\n", next});
		const BlockReply reply = ReceiveBlock(wire.Reader(), 16);
		EXPECT_EQ(reply.data.size(), 16u);
		EXPECT_EQ(wire.Left(), std::vector<std::string>{next});
	}
	{
		// A reply that never ends (an indefinite block, a length no source sends, a line without end) is
		// given up at a fixed limit rather than read forever.
		for (const char* start : {"#0", "#9999999999", "1,2,3,"})
		{
			size_t delivered = 0;
			// Fills every request completely, first with the start text and then with sevens, so
			// neither a line feed nor a short read ever marks an end. The offset in delivered
			// carries the start text across reads of any size.
			const BlockReply reply = ReceiveBlock(
				[&](uint8_t* buffer, size_t size, size_t& received) {
					const size_t header = std::strlen(start);
					for (size_t i = 0; i < size; ++i)
						buffer[i] = delivered + i < header ? uint8_t(start[delivered + i]) : uint8_t('7');
					received = size;
					delivered += size;
					return 0;
				},
				16);
			EXPECT_TRUE(reply.endless) << start;
			EXPECT_EQ(reply.result, 0) << start;
			// The bound adds the 16 bytes kept, the longest header of 11 bytes (#, one digit and
			// nine length digits), a two-byte line end and the fixed limit.
			EXPECT_LE(reply.received, 16 + 11 + 2 + IO_LONGEST_REPLY) << start;
			EXPECT_LE(reply.data.size(), 16u) << start;
		}
	}
	{
		// A connection kind without raw reads delivers nothing and must not be read forever.
		int reads = 0;
		// A read that succeeds with no bytes must end the receiving at once; the count proves
		// there was no second try.
		const BlockReply reply = ReceiveBlock([&](uint8_t*, size_t, size_t& received) { received = 0; ++reads; return 0; }, 16);
		EXPECT_FALSE(reply.wellFormed);
		EXPECT_EQ(reply.result, 0);
		EXPECT_EQ(reads, 1);
	}
}

