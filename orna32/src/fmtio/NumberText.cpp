/*
 * Turns doubles and integers into digit text and decimal text into doubles, independent of the
 * locale in force. FixedText and ExponentText add half a unit of the last kept digit, taken from
 * PowerOfTen, let to_chars write the shortest text of the sum, and cut it. They fill a FloatText,
 * which StripZeros can then shorten. ParseDecimal goes the other way: it tries ShortDecimal, then
 * from_chars, and asks the C library only about values out of range.
 */
#include "NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace orna {

namespace {

constexpr int PowerRange = 330;

// Shortest text of `value` in scientific form; returns the decimal exponent and the mantissa digits
// (first digit, then the digits after the point).
int ScientificDigits(double value, char* digits, size_t& count)
{
	char text[64];
	const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
	const char* e = std::find(text, result.ptr, 'e');
	count = 0;
	for (const char* p = text; p != e; ++p)
	{
		if (*p != '.')
			digits[count++] = *p;
	}
	// from_chars rejects a leading plus, so it is skipped: 1.5e+02 gives the digits 15 and the
	// exponent 2.
	const char* exponentStart = e + 1;
	if (*exponentStart == '+')
		++exponentStart;
	int exponent = 0;
	std::from_chars(exponentStart, result.ptr, exponent);
	return exponent;
}

} // namespace

double PowerOfTen(int k)
{
	// Built once, on the first call. Literals that from_chars finds out of range become infinity
	// for positive exponents and 0 for negative ones.
	static const auto table = []
	{
		std::array<double, 2 * PowerRange + 1> powers{};
		for (int i = -PowerRange; i <= PowerRange; ++i)
		{
			char literal[16] = "1e";
			const auto end = std::to_chars(literal + 2, literal + sizeof literal, i).ptr;
			double value = 0;
			if (std::from_chars(literal, end, value).ec != std::errc())
				value = i > 0 ? std::numeric_limits<double>::infinity() : 0.0;
			powers[static_cast<size_t>(i + PowerRange)] = value;
		}
		return powers;
	}();
	if (k < -PowerRange)
		return 0.0;
	if (k > PowerRange)
		return std::numeric_limits<double>::infinity();
	return table[static_cast<size_t>(k + PowerRange)];
}

void FloatText::StripZeros()
{
	const char* point = std::find(body, body + bodyLength, '.');
	if (point == body + bodyLength)
		return;
	// Zeros not yet written out are dropped with those in body. The loop halts at the point, so
	// 100.00 becomes 100 and keeps its integer zeros.
	trailingZeros = 0;
	while (bodyLength > 0 && body[bodyLength - 1] == '0')
		--bodyLength;
	if (bodyLength > 0 && body[bodyLength - 1] == '.')
		--bodyLength;
}

void FixedText(double magnitude, int digits, FloatText& text)
{
	// Rounds by adding and cutting: 0.126 with 2 digits becomes about 0.131 and is cut to 0.13.
	const double rounded = digits < 20 ? magnitude + 0.5 * PowerOfTen(-digits) : magnitude;
	char shortest[FloatText::Capacity];
	const auto result = std::to_chars(shortest, shortest + sizeof shortest, rounded, std::chars_format::fixed);
	const char* point = std::find(shortest, result.ptr, '.');
	const size_t integerLength = static_cast<size_t>(point - shortest);
	std::memcpy(text.body, shortest, integerLength);
	text.bodyLength = integerLength;
	text.trailingZeros = 0;
	text.suffixLength = 0;
	if (digits <= 0)
		return;
	text.body[text.bodyLength++] = '.';
	const size_t known = point == result.ptr ? 0 : static_cast<size_t>(result.ptr - point - 1);
	const size_t taken = std::min(known, static_cast<size_t>(digits));
	std::memcpy(text.body + text.bodyLength, point + 1, taken);
	text.bodyLength += taken;
	// Digits beyond the known ones are counted, not stored, so a large precision cannot overrun
	// body: 1.5 with 20 digits keeps one digit and 19 zeros.
	text.trailingZeros = static_cast<size_t>(digits) - taken;
}

void ExponentText(double magnitude, int digits, char exponentChar, FloatText& text)
{
	char mantissa[32] = {'0'};
	size_t mantissaLength = 1;
	int exponent = 0;
	if (magnitude != 0.0)
	{
		exponent = ScientificDigits(magnitude, mantissa, mantissaLength);
		if (digits < 20)
		{
			// The exponent is read again because rounding can carry: 9.96 with 1 digit becomes
			// about 10.01, so the exponent goes from 0 to 1 and the text is 1.0E+01.
			const double rounded = magnitude + 0.5 * PowerOfTen(exponent - digits);
			exponent = ScientificDigits(rounded, mantissa, mantissaLength);
		}
	}
	text.body[0] = mantissa[0];
	text.bodyLength = 1;
	text.trailingZeros = 0;
	if (digits > 0)
	{
		text.body[text.bodyLength++] = '.';
		const size_t taken = std::min(mantissaLength - 1, static_cast<size_t>(digits));
		std::memcpy(text.body + text.bodyLength, mantissa + 1, taken);
		text.bodyLength += taken;
		text.trailingZeros = static_cast<size_t>(digits) - taken;
	}
	text.suffix[0] = exponentChar;
	text.suffix[1] = exponent < 0 ? '-' : '+';
	const int exponentMagnitude = exponent < 0 ? -exponent : exponent;
	size_t length = 2;
	// The exponent has at least two digits, as in E+05; larger ones keep three, as in E+120.
	if (exponentMagnitude < 10)
		text.suffix[length++] = '0';
	length = static_cast<size_t>(
		std::to_chars(text.suffix + length, text.suffix + sizeof text.suffix, exponentMagnitude).ptr - text.suffix);
	text.suffixLength = length;
}

void IntegerPartText(double magnitude, FloatText& text)
{
	const auto result =
		std::to_chars(text.body, text.body + FloatText::Capacity, std::trunc(magnitude), std::chars_format::fixed);
	text.bodyLength = static_cast<size_t>(result.ptr - text.body);
	text.trailingZeros = 0;
	text.suffixLength = 0;
}

size_t UnsignedDigits(uint64_t value, unsigned radix, bool upper, char* out)
{
	const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
	char reversed[64];
	size_t count = 0;
	// The loop body runs once even for 0, which gives one digit. Digits come out lowest first, 64
	// at most in base 2.
	do
	{
		reversed[count++] = symbols[value % radix];
		value /= radix;
	} while (value != 0);
	for (size_t i = 0; i < count; ++i)
		out[i] = reversed[count - 1 - i];
	return count;
}

ParseStatus ParseDecimal(const char* text, size_t length, double& value)
{
	const char* p = text;
	const char* end = text + length;
	bool negative = false;
	if (p < end && (*p == '+' || *p == '-'))
		negative = *p++ == '-';
	// from_chars takes digits, an optional point and fraction and an optional exponent, and nothing
	// that is not a number; only a second sign must be kept from it.
	if (p == end || *p == '-')
		return ParseStatus::NoDigits;
	double magnitude = 0;
	if (ShortDecimal(p, end, magnitude) != nullptr)
	{
		value = negative ? -magnitude : magnitude;
		return ParseStatus::Ok;
	}
	const auto result = std::from_chars(p, end, magnitude);
	if (result.ec == std::errc::invalid_argument)
		return ParseStatus::NoDigits;
	if (result.ec == std::errc::result_out_of_range)
	{
		// Either too large or too small for a double: let the C library say which, in the C locale.
		static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
		// strtod_l needs a terminated string, hence the copy. 1e400 comes back infinite and is an
		// overflow; 1e-400 comes back as 0 and is accepted.
		char copy[512];
		const size_t copyLength = std::min(static_cast<size_t>(result.ptr - p), sizeof copy - 1);
		std::memcpy(copy, p, copyLength);
		copy[copyLength] = '\0';
		magnitude = strtod_l(copy, nullptr, cLocale);
		if (std::isinf(magnitude))
			return ParseStatus::Overflow;
	}
	value = negative ? -magnitude : magnitude;
	return ParseStatus::Ok;
}

} // namespace orna
