// The formatted-I/O engine in memory: isprintf and isscanf against tables of formats and replies.
#include "orna32.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <random>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// One isprintf call with the text and the return value it must give. The call is wrapped in a
// function because its arguments differ in number and type from case to case.
struct OutputCase
{
	const char* name;
	std::function<int(char*)> run;
	// A std::string rather than a C string, because block cases hold zero bytes.
	std::string expected;
	int conversions;
};

// Several results differ from the C library on purpose of the table. Halves round away from zero:
// %.2f of 0.125 gives 0.13 and %.0f of 2.5 gives 3. The precision of %g counts digits after the
// point, so %.3g of 123.4567 gives 123.457, not 123. %#.0f adds no point, and %g of 0 gives 0e+00.
TEST(MemoryFormat, OutputTable)
{
	const int list[] = {1, 2, 3};
	// With h the list is walked in two-byte steps. Read as an int on a little-endian host, the
	// pair would become 0x0007FFFF, or 524287, instead of -1,7.
	const int16_t shortList[] = {-1, 7};
	const double doubles[] = {1.5, -2.25, 0};
	// Passed by address, so the items are not promoted to double: %,2f steps four bytes, while
	// %,3lf on the doubles steps eight.
	const float floats[] = {0.5f, 2.0f};
	// The zero in the middle shows that a block is copied by count and not as a string. In its
	// header #13, the 1 is the number of length digits and the 3 is the length.
	const unsigned char bytes[] = {'a', 0, 'c'};
	// Blocks go out big-endian, so these become 01 02 03 04 whatever the host order, after the
	// header #14 for four bytes.
	const uint16_t words[] = {0x0102, 0x0304};
	// 1.0 is 3FF0000000000000 in IEEE 754, so the block reads #18, then 3F F0 and six zero bytes.
	const double wide[] = {1.0};
	// @H, @Q and @B write the IEEE 488.2 forms #H, #Q and #B, with negatives in two's complement
	// at the item's size: -1 is FFFFFFFF as an int and FFFF with h. The width includes the prefix:
	// %@H6d of 255 gives two blanks and #HFF, and zero padding goes behind the prefix, #H00FF. The
	// i conversion ignores the @ kind. Integers under @2 and @3 are written as floating-point
	// text.
	const std::vector<OutputCase> cases = {
		{"plain text", [](char* b) { return isprintf(b, "*IDN?"); }, "*IDN?", 0},
		{"percent", [](char* b) { return isprintf(b, "100%%"); }, "100%", 0},
		{"hex kind", [](char* b) { return isprintf(b, "%@Hd", 255); }, "#HFF", 1},
		{"octal kind", [](char* b) { return isprintf(b, "%@Qd", 8); }, "#Q10", 1},
		{"binary kind", [](char* b) { return isprintf(b, "%@Bd", 5); }, "#B101", 1},
		{"NR2 integer", [](char* b) { return isprintf(b, "%@2d", 5); }, "5.000000", 1},
		{"NR3 integer", [](char* b) { return isprintf(b, "%@3d", 5); }, "5.000000E+00", 1},
		{"NR1 integer", [](char* b) { return isprintf(b, "%@1d", -5); }, "-5", 1},
		{"hex of -1", [](char* b) { return isprintf(b, "%@Hd", -1); }, "#HFFFFFFFF", 1},
		{"hex of short -1", [](char* b) { return isprintf(b, "%@Hhd", -1); }, "#HFFFF", 1},
		{"@H drops #", [](char* b) { return isprintf(b, "%#@Hx", 255); }, "#Hff", 1},
		{"unknown @ skipped", [](char* b) { return isprintf(b, "%@Zd", 7); }, "7", 1},
		{"width", [](char* b) { return isprintf(b, "%5d", -42); }, "  -42", 1},
		{"zero pad", [](char* b) { return isprintf(b, "%05d", -42); }, "-0042", 1},
		{"left", [](char* b) { return isprintf(b, "%-5d|", -42); }, "-42  |", 1},
		{"star width", [](char* b) { return isprintf(b, "%*d|", -4, 7); }, "7   |", 1},
		{"plus and space", [](char* b) { return isprintf(b, "%+d % d", 3, 3); }, "+3  3", 2},
		{"hex prefix pad", [](char* b) { return isprintf(b, "%@H6d", 255); }, "  #HFF", 1},
		{"hex zero pad", [](char* b) { return isprintf(b, "%0@H6d", 255); }, "#H00FF", 1},
		{"precision digits", [](char* b) { return isprintf(b, "%.4d", 42); }, "0042", 1},
		{"precision 0 of 0", [](char* b) { return isprintf(b, "[%.0d]", 0); }, "[]", 1},
		{"precision resets pad", [](char* b) { return isprintf(b, "%06.3d", 7); }, "   007", 1},
		{"i ignores kind", [](char* b) { return isprintf(b, "%@Hi", 255); }, "255", 1},
		{"octal", [](char* b) { return isprintf(b, "%o %#o", 8, 8); }, "10 010", 2},
		{"unsigned", [](char* b) { return isprintf(b, "%u", -1); }, "4294967295", 1},
		{"hex lower and upper", [](char* b) { return isprintf(b, "%x %#X", 255, 255); }, "ff 0XFF", 2},
		{"int list", [&](char* b) { return isprintf(b, "%,3d", list); }, "1,2,3", 1},
		{"short list", [&](char* b) { return isprintf(b, "%,2hd", shortList); }, "-1,7", 1},
		{"star list", [&](char* b) { return isprintf(b, "%,*d", 2, list); }, "1,2", 1},
		{"fixed", [](char* b) { return isprintf(b, "%f", 1.5); }, "1.500000", 1},
		{"fixed width", [](char* b) { return isprintf(b, "volt %9.3f", 120.0); }, "volt   120.000", 1},
		{"half rounds up", [](char* b) { return isprintf(b, "%.2f %.0f %.0f", 0.125, 0.5, 2.5); }, "0.13 1 3", 3},
		{"no point without digits", [](char* b) { return isprintf(b, "%.0f|%#.0f", 7.0, 7.0); }, "7|7", 2},
		{"negative fixed", [](char* b) { return isprintf(b, "%.1f", -0.04); }, "-0.0", 1},
		{"long fixed", [](char* b) { return isprintf(b, "%.25f", 0.5); }, "0.5000000000000000000000000", 1},
		{"NR1 float", [](char* b) { return isprintf(b, "%@1f", -12.9); }, "-12", 1},
		{"NR3 float", [](char* b) { return isprintf(b, "%@3f", 1234.5); }, "1.234500E+03", 1},
		{"hex float", [](char* b) { return isprintf(b, "%@Hf %@Qf", 255.9, -1.0); }, "#HFF #Q37777777777", 2},
		{"exponent", [](char* b) { return isprintf(b, "%e %E", 1234.5, 0.00012); }, "1.234500e+03 1.200000E-04", 2},
		{"exponent rounding carries", [](char* b) { return isprintf(b, "%.2e", 9.999); }, "1.00e+01", 1},
		{"exponent of 0", [](char* b) { return isprintf(b, "%.1e", 0.0); }, "0.0e+00", 1},
		{"big exponent", [](char* b) { return isprintf(b, "%.3e", 9.9e37); }, "9.900e+37", 1},
		{"g of 12", [](char* b) { return isprintf(b, "%g", 12.0); }, "12", 1},
		{"g of 0.5", [](char* b) { return isprintf(b, "%g", 0.5); }, "0.5", 1},
		{"g of 0", [](char* b) { return isprintf(b, "%g", 0.0); }, "0e+00", 1},
		{"g of 1234567", [](char* b) { return isprintf(b, "%g", 1234567.0); }, "1.234567e+06", 1},
		{"g with precision", [](char* b) { return isprintf(b, "%.2g", 12.0); }, "12.00", 1},
		{"g precision is after the point", [](char* b) { return isprintf(b, "%.3g", 123.4567); }, "123.457", 1},
		{"G small", [](char* b) { return isprintf(b, "%G", 0.00001); }, "1E-05", 1},
		{"g alternate keeps zeros", [](char* b) { return isprintf(b, "%#g", 2.5); }, "2.500000", 1},
		{"g of no reading", [](char* b) { return isprintf(b, "%8.4g", 9.9e37); }, "9.9000e+37", 1},
		{"double list", [&](char* b) { return isprintf(b, "%,3lf", doubles); }, "1.500000,-2.250000,0.000000", 1},
		{"float list", [&](char* b) { return isprintf(b, "%.1,2f", floats); }, "0.5,2.0", 1},
		{"char", [](char* b) { return isprintf(b, "[%3c][%-3c]", 'x', 'y'); }, "[  x][y  ]", 2},
		{"string", [](char* b) { return isprintf(b, "[%s][%.2s][%5s][%-5s]", "ab", "xyz", "ab", "ab"); },
			"[ab][xy][   ab][ab   ]", 4},
		{"string zero pad", [](char* b) { return isprintf(b, "%05s", "ab"); }, "000ab", 1},
		{"quoted", [](char* b) { return isprintf(b, "%S", "a\"b"); }, "\"a\"\"b\"", 1},
		{"quoted already", [](char* b) { return isprintf(b, "%S", "\"ab\""); }, "\"ab\"", 1},
		{"quoted padded", [](char* b) { return isprintf(b, "[%6S][%-6S]", "ab", "ab"); }, "[  \"ab\"][\"ab\"  ]", 2},
		{"quoted precision", [](char* b) { return isprintf(b, "%.1S", "ab"); }, "\"a\"", 1},
		{"count so far", [](char* b)
			{
				// n is passed by value before the call runs, so %d prints the old -1 while %n
				// stores 3, the length of "abc". %n itself is not counted, hence 1.
				int n = -1;
				const int done = isprintf(b, "abc%n%d", &n, n);
				return n == 3 ? done : -1;
			},
			"abc-1", 1},
		{"t not counted", [](char* b) { return isprintf(b, "%-tA%+t"); }, "A", 0},
		{"byte block", [&](char* b) { return isprintf(b, "%3b", bytes); }, std::string("#13a\0c", 6), 1},
		{"word block", [&](char* b) { return isprintf(b, "%2wb", words); }, std::string("#14\x01\x02\x03\x04", 7), 1},
		{"double block", [&](char* b) { return isprintf(b, "%1Zb", wide); },
			std::string("#18\x3f\xf0\0\0\0\0\0\0", 11), 1},
		{"star block", [&](char* b) { return isprintf(b, "%*b", 2, bytes); }, std::string("#12a\0", 5), 1},
		{"indefinite block stops", [&](char* b) { return isprintf(b, "%1B tail %d", bytes, 5); }, "#0a\n", 0},
	};
	for (const OutputCase& c : cases)
	{
		char buffer[256];
		// A nonzero filling makes sure the terminating zero checked below was written by the call
		// and was not there before.
		std::memset(buffer, 0x55, sizeof buffer);
		const int conversions = c.run(buffer);
		// Compared by length, as a zero byte inside a block would end a C string comparison early.
		EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected) << c.name;
		EXPECT_EQ(buffer[c.expected.size()], '\0') << c.name;
		// %%, %t and %n add nothing to the count. An indefinite block ends the format without
		// being counted, so its case expects 0 and no tail.
		EXPECT_EQ(conversions, c.conversions) << c.name;
	}
	EXPECT_EQ(words[0], 0x0102) << "the caller's block array is left as it was";
}

// In memory the end of a message is marked by a zero after the newline, and output goes on behind
// it. %-t switches the mark off, so "A\nB" stays in one piece.
TEST(MemoryFormat, NewlineEndsTheMessageWithAZero)
{
	char buffer[16];
	std::memset(buffer, 0x55, sizeof buffer);
	isprintf(buffer, "A\nB");
	// Five bytes are compared because a C string would stop after "A\n" and hide the B.
	EXPECT_EQ(std::string(buffer, 5), std::string("A\n\0B\0", 5));
	isprintf(buffer, "%-tA\nB");
	EXPECT_EQ(std::string(buffer, 4), std::string("A\nB\0", 4));
}

// A call that must fail, with the conversions finished before the failure and the error it must
// leave.
struct ErrorCase
{
	const char* name;
	std::function<int()> run;
	int conversions;
	int error;
};

// The return value is the count reached, not an error code: "%d%k" prints the number, stops at the
// unknown k and returns 1. The reason has to be fetched with igeterrno.
TEST(MemoryFormat, ErrorsStopTheCallAndKeepTheCount)
{
	char buffer[64];
	char word[16];
	// 3000000000 is over the int limit of 2147483647, so %d reports an overflow instead of
	// wrapping.
	int value = 0;
	// A float ends near 3.4e38, and its normal range starts near 1.2e-38. Both 1e39 and 1e-39 fall
	// outside, and both count as an overflow.
	float single = 0;
	double wide = 0;
	// 40000 is over the short limit of 32767. %hd refuses it, whereas %hi wraps, as the input
	// table shows.
	short half = 0;
	unsigned char block[4];
	// Two limits behind these cases: 500000000 eight-byte items make 4000000000 bytes, a ten-digit
	// length, while the one digit after # can announce nine at most. And 5e9 does not fit the 32
	// bits that a radix float is written in.
	const std::vector<ErrorCase> cases = {
		{"null format", [&] { return isprintf(buffer, nullptr); }, 0, I_ERR_BADFMT},
		{"null buffer", [&] { return isprintf(nullptr, "x"); }, 0, I_ERR_PARAM},
		{"unknown conversion", [&] { return isprintf(buffer, "%d%k", 1); }, 1, I_ERR_BADFMT},
		{"bad t", [&] { return isprintf(buffer, "%t"); }, 0, I_ERR_BADFMT},
		{"missing block count", [&] { return isprintf(buffer, "%b", block); }, 0, I_ERR_BADFMT},
		{"block with L", [&] { return isprintf(buffer, "%1Lb", block); }, 0, I_ERR_BADFMT},
		{"block length over 9 digits", [&] { return isprintf(buffer, "%500000000Zb", block); }, 0, I_ERR_BADFMT},
		{"radix float too big", [&] { return isprintf(buffer, "%@Hf", 5e9); }, 0, I_ERR_OVERFLOW},
		{"scan null format", [&] { return isscanf("1", nullptr); }, 0, I_ERR_BADFMT},
		{"scan null text", [&] { return isscanf(nullptr, "%d", &value); }, 0, I_ERR_PARAM},
		{"int out of range", [&] { return isscanf("3000000000", "%d", &value); }, 0, I_ERR_OVERFLOW},
		{"short out of range", [&] { return isscanf("40000", "%hd", &half); }, 0, I_ERR_OVERFLOW},
		{"float out of range", [&] { return isscanf("1e39", "%f", &single); }, 0, I_ERR_OVERFLOW},
		{"float too small", [&] { return isscanf("1e-39", "%f", &single); }, 0, I_ERR_OVERFLOW},
		{"double overflow", [&] { return isscanf("1e999", "%lf", &wide); }, 0, I_ERR_OVERFLOW},
		{"no digits", [&] { return isscanf("abc", "%d", &value); }, 0, I_ERR_BADFMT},
		{"bad radix letter", [&] { return isscanf("#X12", "%d", &value); }, 0, I_ERR_BADFMT},
		{"literal mismatch", [&] { return isscanf("1;2", "%d,%d", &value, &value); }, 1, I_ERR_BADFMT},
		{"percent mismatch", [&] { return isscanf("x", "%%"); }, 0, I_ERR_BADFMT},
		{"size for d", [&] { return isscanf("1", "%Ld", &value); }, 0, I_ERR_BADFMT},
		{"size for f", [&] { return isscanf("1", "%hf", &single); }, 0, I_ERR_BADFMT},
		{"block without #", [&] { return isscanf("12", "%4b", block); }, 0, I_ERR_BADFMT},
		{"block without digit", [&] { return isscanf("#x", "%4b", block); }, 0, I_ERR_BADFMT},
		{"block without limit", [&] { return isscanf("#11a", "%b", block); }, 0, I_ERR_BADFMT},
		{"file with *", [&] { return isscanf("abc", "%*F"); }, 0, I_ERR_BADFMT},
		{"integer skip takes the last character", [&] { return isscanf("1 ", "%d%i", &value, &value); }, 1,
			I_ERR_IO},
		{"unclosed scan set", [&] { return isscanf("a", "%[a", word); }, 0, I_ERR_BADFMT},
	};
	for (const ErrorCase& c : cases)
	{
		// Clears the error first, so that the one read below stems from this case and not from the
		// one before.
		icauseerr(0, 0, 0);
		EXPECT_EQ(c.run(), c.conversions) << c.name;
		EXPECT_EQ(igeterrno(), c.error) << c.name;
	}
}

// The function scans the reply and packs the count and the values into one string, which lets
// cases with different targets share a table.
struct InputCase
{
	const char* reply;
	std::function<std::string(const char*)> run;
	std::string expected;
};

// Puts the count in front, so two conversions giving 15 and 5 become "2:15,5" and a wrong count
// fails like a wrong value.
std::string Result(int conversions, const std::string& values)
{
	return std::to_string(conversions) + ":" + values;
}

TEST(MemoryFormat, InputTable)
{
	// %d takes a decimal number in any notation and rounds it, halves away from zero: 1.5E+01
	// gives 15 and -2.5 gives -3. It also takes the radix forms, so #H1F gives 31.
	const std::vector<InputCase> cases = {
		{"1.5E+01", [](const char* t) { int v = 0; const int n = isscanf(t, "%d", &v); return Result(n, std::to_string(v)); }, "1:15"},
		{"-2.5", [](const char* t) { int v = 0; const int n = isscanf(t, "%d", &v); return Result(n, std::to_string(v)); }, "1:-3"},
		{"#H1F", [](const char* t) { int v = 0; const int n = isscanf(t, "%d", &v); return Result(n, std::to_string(v)); }, "1:31"},
		{"#Q17 #B101", [](const char* t)
			{
				// %lf takes radix forms too: octal 17 is 15 and binary 101 is 5. The blank between
				// them is skipped.
				double a = 0, b = 0;
				const int n = isscanf(t, "%lf%lf", &a, &b);
				return Result(n, std::to_string(int(a)) + "," + std::to_string(int(b)));
			},
			"2:15,5"},
		{"  +12.5e-1V", [](const char* t)
			{
				// The number ends at the V, after 12.5e-1 = 1.25, and leaves that letter for %c.
				double v = 0;
				char unit = 0;
				const int n = isscanf(t, "%lf%c", &v, &unit);
				return Result(n, std::to_string(v) + unit);
			},
			"2:1.250000V"},
		{"9.9e37", [](const char* t) { float v = 0; const int n = isscanf(t, "%f", &v); return Result(n, v == 9.9e37f ? "ok" : "bad"); },
			"1:ok"},
		{"1,2,3", [](const char* t)
			{
				// Zeroed so that v[3], printed last, shows that nothing was stored past the third
				// item.
				int v[10] = {};
				// Goes in as the room in the array and comes back as the number of items stored,
				// 10 and then 3.
				int count = 10;
				const int n = isscanf(t, "%,#d", &count, v);
				return Result(n, std::to_string(count) + ":" + std::to_string(v[0] + v[1] + v[2]) + ":" + std::to_string(v[3]));
			},
			"1:3:6:0"},
		{"1.5 , 2.5,,3.5;", [](const char* t)
			{
				// Blanks around commas and the empty item are skipped: 1.5 + 2.5 + 3.5 = 7.5. An
				// empty item stored as 0 would push 3.5 to v[3] and give 4.
				double v[4] = {};
				const int n = isscanf(t, "%,4lf", v);
				return Result(n, std::to_string(v[0] + v[1] + v[2]));
			},
			"1:7.500000"},
		{"1,2,3,4", [](const char* t)
			{
				// The list stops at its limit of two and leaves the next comma for the literal in
				// the format; %d then reads 3 and the 4 stays unread.
				short v[2] = {};
				int rest = 0;
				const int n = isscanf(t, "%,2hd,%d", v, &rest);
				return Result(n, std::to_string(v[0]) + std::to_string(v[1]) + std::to_string(rest));
			},
			"2:123"},
		{"1e3,2", [](const char* t)
			{
				double v = 0;
				const int n = isscanf(t, "%,5le", &v);
				return Result(n, std::to_string(v));
			},
			"1:1000.000000"},
		{"0x1F 017 -12 ff 0Xa", [](const char* t)
			{
				// %i goes by the C prefixes, so 0x1F is 31 and 017 is octal 15. %x takes digits
				// with or without 0x.
				int a = 0, b = 0, c = 0, d = 0, e = 0;
				const int n = isscanf(t, "%i%i%u%x%X", &a, &b, &c, &d, &e);
				return Result(n, std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
						std::to_string(d) + " " + std::to_string(e));
			},
			"5:31 15 -12 255 10"},
		{"777 99999", [](const char* t)
			{
				// Octal 777 is 448 + 56 + 7 = 511. %hi keeps the low 16 bits: 99999 - 131072 =
				// -31073, with no overflow reported.
				int a = 0;
				short b = 0;
				const int n = isscanf(t, "%o%hi", &a, &b);
				return Result(n, std::to_string(a) + " " + std::to_string(b));
			},
			"2:511 -31073"},
		{"abc", [](const char* t)
			{
				// Both targets start with a value: the word must be replaced, while v keeps its 7
				// because the reply is used up before %d.
				char word[8] = "zzz";
				int v = 7;
				const int n = isscanf(t, "%s%d", word, &v);
				return Result(n, std::string(word) + std::to_string(v));
			},
			"1:abc7"},
		{"  hello world", [](const char* t)
			{
				// The width of 3 limits what is stored, not what is consumed: "lo" is dropped with
				// the rest of its word, and the second %s starts at "world".
				char a[8] = {}, b[8] = {};
				int width = 3;
				const int n = isscanf(t, "%#s%s", &width, a, b);
				return Result(n, std::string(a) + "|" + b + "|" + std::to_string(width));
			},
			"2:hel|world|3"},
		{"   ", [](const char* t)
			{
				// With nothing but blanks %s is not counted, yet it replaces "zzz" with an empty
				// string.
				char a[8] = "zzz";
				const int n = isscanf(t, "%s", a);
				return Result(n, std::string(a));
			},
			"0:"},
		{"abcdef", [](const char* t)
			{
				char a[8] = {};
				int width = 4;
				const int n = isscanf(t, "%#c", &width, a);
				return Result(n, std::string(a) + std::to_string(width));
			},
			"1:abcd4"},
		{"ab", [](const char* t)
			{
				// The width comes back as the number of characters taken, 2 here because the reply
				// is shorter than the 5 asked for.
				char a[8] = {};
				int width = 5;
				const int n = isscanf(t, "%#c", &width, a);
				return Result(n, std::string(a) + std::to_string(width));
			},
			"1:ab2"},
		{" \"say \"\"hi\"\"\" x", [](const char* t)
			{
				// Inside the quotes a doubled quote stands for one, and the outer quotes are not
				// stored.
				char a[16] = {};
				char b[4] = {};
				const int n = isscanf(t, "%S%s", a, b);
				return Result(n, std::string(a) + "|" + b);
			},
			"2:say \"hi\"|x"},
		{"noquote", [](const char* t)
			{
				// Without an opening quote %S still counts and stores an empty string, but it has
				// used up the n, so %s begins at "oquote".
				char a[16] = "zzz";
				char rest[16] = {};
				const int n = isscanf(t, "%S%s", a, rest);
				return Result(n, std::string(a) + "|" + rest);
			},
			"2:|oquote"},
		{"abc123-x]", [](const char* t)
			{
				// The second set stops at its width of 2, leaving "3-x]". The third set holds ], x
				// and -, so the 3 does not match, c stays empty and the count stays 2.
				char a[8] = {}, b[8] = {}, c[8] = {};
				const int n = isscanf(t, "%[a-c]%2[^a-z]%[]x-]", a, b, c);
				return Result(n, std::string(a) + "|" + b + "|" + c);
			},
			"2:abc|12|"},
		{"VOLT 5", [](const char* t)
			{
				// A set that matches nothing leaves its target alone, hence "zzz", and does not
				// end the call: the literal VOLT and %d still match.
				char a[8] = "zzz";
				int v = 0;
				const int n = isscanf(t, "%[0-9]VOLT%d", a, &v);
				return Result(n, std::string(a) + std::to_string(v));
			},
			"1:zzz5"},
		{"line one\nline two", [](const char* t)
			{
				// %T stops behind the first newline and keeps it; %t takes the remainder.
				char a[16] = {}, b[16] = {};
				const int n = isscanf(t, "%T%t", a, b);
				return Result(n, std::string(a) + "|" + b);
			},
			"2:line one\n|line two"},
		{"a\rb", [](const char* t)
			{
				// %R does the same with a carriage return. b has room for the single character
				// allowed by the width and a zero.
				char a[16] = {}, b[2] = {};
				int width = 1;
				const int n = isscanf(t, "%R%#t", a, &width, b);
				return Result(n, std::string(a) + "|" + b + std::to_string(width));
			},
			"2:a\r|b1"},
		{"V=12;I=3", [](const char* t)
			{
				int v = 0, i = 0;
				const int n = isscanf(t, "V=%d;I=%d", &v, &i);
				return Result(n, std::to_string(v) + std::to_string(i));
			},
			"2:123"},
		{"12 34", [](const char* t)
			{
				// %n stores the characters consumed so far, the skipped 12 and the blank included,
				// which makes 5.
				int v = 0, count = 0;
				const int n = isscanf(t, "%*d%d%n", &v, &count);
				return Result(n, std::to_string(v) + " " + std::to_string(count));
			},
			"2:34 5"},
		{"100%", [](const char* t)
			{
				int v = 0;
				const int n = isscanf(t, "%d%%", &v);
				return Result(n, std::to_string(v));
			},
			"1:100"},
	};
	for (const InputCase& c : cases)
	{
		EXPECT_EQ(c.run(c.reply), c.expected) << c.reply;
	}
}

// The pointer argument of %# carries the item limit in and the number of items stored out. Byte
// order is turned for w and l, so the expected bytes are those of a little-endian host.
TEST(MemoryFormat, BlockInput)
{
	struct BlockCase
	{
		std::string reply;
		const char* format;
		int limit;
		// Counted in items, not bytes: four bytes make two with w and one with l.
		int expectedCount;
		std::string expectedBytes;
	};
	// The edge cases are a block longer than the limit, whose first two bytes are kept; an
	// indefinite block, whose closing newline is not data; a length of 0, still a conversion; and
	// a block that announces three bytes but holds two, giving 2.
	const std::vector<BlockCase> cases = {
		{std::string("#15\x01\x02\x03\x04\x05", 8), "%#b", 2, 2, "\x01\x02"},
		{std::string("#14\x01\x02\x03\x04", 7), "%#wb", 4, 2, "\x02\x01\x04\x03"},
		{std::string("#14\x01\x02\x03\x04", 7), "%#lb", 4, 1, "\x04\x03\x02\x01"},
		{std::string("#0\x01\x02\x03\n", 6), "%#b", 8, 3, "\x01\x02\x03"},
		{std::string("#10", 3), "%#b", 8, 0, ""},
		{std::string("#13ab", 5), "%#b", 8, 2, "ab"},
	};
	for (const BlockCase& c : cases)
	{
		char items[16] = {};
		int count = c.limit;
		const int n = isscanf(c.reply.c_str(), c.format, &count, items);
		EXPECT_EQ(n, 1) << c.format;
		EXPECT_EQ(count, c.expectedCount) << c.format;
		EXPECT_EQ(std::string(items, c.expectedBytes.size()), c.expectedBytes) << c.format;
	}
	// isscanf takes a C string, so a block with a zero byte is read through the definite length.
	unsigned char items[4] = {};
	// The block announces three bytes and holds one. It still counts, and with the reply used up
	// %d is neither reached nor an error.
	EXPECT_EQ(isscanf("#13a", "%3b%d", items), 1);
}

TEST(MemoryFormat, FileStreams)
{
	std::FILE* source = std::tmpfile();
	ASSERT_NE(source, nullptr);
	const std::string big(5000, 'x');
	std::fputs(big.c_str(), source);
	// %F reads from the current position, which is at the end after writing. The C library also
	// requires a reposition between writing and reading a stream.
	std::rewind(source);
	// Has to hold the 5000 characters, the two brackets and the closing zero.
	std::vector<char> text(6000);
	EXPECT_EQ(isprintf(text.data(), "<%F>", source), 1);
	EXPECT_EQ(std::string(text.data()), "<" + big + ">");
	std::fclose(source);

	std::FILE* sink = std::tmpfile();
	ASSERT_NE(sink, nullptr);
	int value = 0;
	// On input %F copies the remainder into the file, including the blank that %d stopped at.
	EXPECT_EQ(isscanf("12 rest of it", "%d%F", &value, sink), 2);
	std::rewind(sink);
	char back[32] = {};
	// Reading one byte less than the size keeps the last zero as the terminator.
	std::fread(back, 1, sizeof back - 1, sink);
	EXPECT_STREQ(back, " rest of it");
	std::fclose(sink);
}

TEST(MemoryFormat, RoundTripOfOwnOutput)
{
	const double values[] = {0.1, -2.5e-7, 123456.789, 9.9e37, 1e-300};
	char text[256];
	for (const double value : values)
	{
		// This gives 16 significant digits, one short of the 17 that identify a double exactly,
		// which is why the check below has a tolerance.
		isprintf(text, "%.15e", value);
		double back = 0;
		ASSERT_EQ(isscanf(text, "%lf", &back), 1) << text;
		// Relative to the value, because one absolute margin could not suit both 1e-300 and
		// 9.9e37.
		EXPECT_NEAR(back, value, std::abs(value) * 1e-14) << text;
	}
}

// Whichever path reads a number, its value is the correctly rounded one, bit for bit as from_chars.
TEST(MemoryFormat, ListNumbersReadBitForBitAsFromChars)
{
	// Chosen around the limits of a fast conversion: 9007199254740993 is 2^53 + 1 and has no exact
	// double, 1e22 is the largest power of ten that has one, and 4.9e-324 and
	// 1.7976931348623157e308 are the ends of the range. The rest vary signs, missing digits and
	// zeros in the exponent.
	std::vector<std::string> tokens = {"0", "-0", "+0.1", "-169.706", ".5", "5.", "123456789012345",
		"1234567890123456", "9007199254740993", "1e22", "1e23", "1e-22", "-1e-23", "4.9e-324",
		"1.7976931348623157e308", "1e+0005", "1e00005", "9.91E+37", "-1.5E-07", "0.000000000000000000000000001"};
	// A fixed seed, so a failing token comes up again in the next run of the same build.
	std::mt19937_64 random(11);
	std::uniform_real_distribution<double> mantissa(-1, 1);
	std::uniform_int_distribution<int> exponent(-30, 30);
	char buffer[64];
	// Adds 2000 * 5 = 10000 tokens to the 20 above. %f turns tiny values into 0.000000 or
	// -0.000000, which tests zeros with a sign as well.
	for (int i = 0; i < 2000; ++i)
	{
		const double value = mantissa(random) * std::pow(10.0, exponent(random));
		for (const char* format : {"%.6g", "%.15g", "%.17g", "%f", "%.3e"})
		{
			std::snprintf(buffer, sizeof buffer, format, value);
			tokens.emplace_back(buffer);
		}
	}
	std::string text;
	for (const std::string& token : tokens)
		text += (text.empty() ? "" : ",") + token;
	std::vector<double> values(tokens.size());
	int count = static_cast<int>(values.size());
	ASSERT_EQ(isscanf(text.c_str(), "%,#lf", &count, values.data()), 1);
	ASSERT_EQ(count, static_cast<int>(tokens.size()));
	for (size_t i = 0; i < tokens.size(); ++i)
	{
		const std::string& token = tokens[i];
		// from_chars does not accept a leading plus, so the sign is cut off here and a minus is
		// put back afterwards.
		const size_t skip = token[0] == '+' || token[0] == '-' ? 1 : 0;
		double expected = 0;
		std::from_chars(token.data() + skip, token.data() + token.size(), expected);
		if (token[0] == '-')
			expected = -expected;
		// Compares bits because == holds 0.0 and -0.0 to be equal and would miss a lost sign.
		ASSERT_EQ(std::bit_cast<uint64_t>(values[i]), std::bit_cast<uint64_t>(expected)) << token;
	}
}

TEST(MemoryFormat, NumbersIgnoreTheProcessLocale)
{
	// German uses a decimal comma, which would change both the printed text and where a number
	// ends. setlocale returns the name of the locale now set, or null if it could not be set, so
	// this value is no way back to the old one.
	const char* previous = std::setlocale(LC_ALL, "de_DE.UTF-8");
	ASSERT_NE(previous, nullptr) << "the de_DE.UTF-8 locale is not installed";
	char text[64];
	isprintf(text, "%.3f %g %e", 1.5, 0.25, 2.0);
	double a = 0, b = 0;
	const int n = isscanf("2.75,1.5", "%lf,%lf", &a, &b);
	// Back to "C" before the checks, so the tests that follow in this process do not run under the
	// German locale.
	std::setlocale(LC_ALL, "C");
	EXPECT_STREQ(text, "1.500 0.25 2.000000e+00");
	EXPECT_EQ(n, 2);
	EXPECT_EQ(a, 2.75);
	EXPECT_EQ(b, 1.5);
}

} // namespace
