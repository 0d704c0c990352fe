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
