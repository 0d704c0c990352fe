// Locale-free number text for the formatted-I/O engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orna {

// Digits of a non-negative finite value. The engine's rounding rule: add half a unit of the last kept
// digit (for fewer than 20 digits after the point), then cut. The text is `body`, then `trailingZeros`
// zeros, then `suffix` (the exponent); `body` holds the digits actually known.
struct FloatText
{
	static constexpr size_t Capacity = 400;
	char body[Capacity];
	size_t bodyLength = 0;
	size_t trailingZeros = 0;
	char suffix[8];
	size_t suffixLength = 0;

	// Removes zeros after the point and then a point left at the end of the mantissa.
	void StripZeros();
};

void FixedText(double magnitude, int digits, FloatText& text);
void ExponentText(double magnitude, int digits, char exponentChar, FloatText& text);
// Integer part of a value (truncated toward zero), decimal.
void IntegerPartText(double magnitude, FloatText& text);

// 10 to the power k, exactly as a decimal literal would read; 0 / infinity beyond the range of double.
double PowerOfTen(int k);

// Digits of `value` in `radix` (2..16) into `out` (at least 64 bytes); returns the count.
size_t UnsignedDigits(uint64_t value, unsigned radix, bool upper, char* out);

// The short unsigned decimals that instruments send ("169.706", "1.2e-05") at the start of [p, limit),
// read as from_chars reads them: a mantissa of at most 15 digits and a power of ten up to 1e22 are both
// exact doubles, so one multiplication or division rounds exactly as the general algorithm does.
// Returns the end of the number, or nullptr for anything else (the caller then takes from_chars).
inline const char* ShortDecimal(const char* p, const char* limit, double& magnitude)
{
	static constexpr double Powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
		1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
	constexpr int MostDigits = 15;
	constexpr int LargestPower = 22;
	uint64_t mantissa = 0;
	int digits = 0;
	int scale = 0;
	for (; p < limit && *p >= '0' && *p <= '9'; ++p, ++digits)
		mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
	if (p < limit && *p == '.')
	{
		for (++p; p < limit && *p >= '0' && *p <= '9'; ++p, ++digits, --scale)
			mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
	}
	if (digits == 0 || digits > MostDigits)
		return nullptr;
	if (p < limit && (*p == 'e' || *p == 'E'))
	{
		++p;
		const bool negative = p < limit && *p == '-';
		if (p < limit && (*p == '-' || *p == '+'))
			++p;
		int exponent = 0;
		int exponentDigits = 0;
		for (; p < limit && *p >= '0' && *p <= '9'; ++p, ++exponentDigits)
		{
			if (exponentDigits == 4)
				return nullptr;
			exponent = exponent * 10 + (*p - '0');
		}
		if (exponentDigits == 0)
			return nullptr;
		scale += negative ? -exponent : exponent;
	}
	if (scale > LargestPower || scale < -LargestPower)
		return nullptr;
	const double value = static_cast<double>(mantissa);
	magnitude = scale >= 0 ? value * Powers[scale] : value / Powers[-scale];
	return p;
}

enum class ParseStatus
{
	Ok,
	NoDigits,
	Overflow
};

// Parses sign, digits, optional point and fraction, optional exponent from the start of `text`
// (characters after the number are ignored).
ParseStatus ParseDecimal(const char* text, size_t length, double& value);

} // namespace orna
