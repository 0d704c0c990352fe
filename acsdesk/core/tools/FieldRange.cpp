/*
 * Converts the text of a dialog field to a number and checks its range. Both field readers parse
 * into a local first and write the caller's value only on success; on failure they set the message
 * instead.
 */
#include "tools/FieldRange.h"

#include "instrument/ScpiText.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace acs {

namespace {

// The text without blanks around it and without a leading '+', which from_chars refuses.
std::string_view NumberPart(const std::string& text)
{
	const size_t first = text.find_first_not_of(" \t");
	if (first == std::string::npos)
		return {};
	// A non-blank character was found above, so the search from the end finds one too.
	std::string_view part(text.data() + first, text.find_last_not_of(" \t") - first + 1);
	if (part.starts_with('+'))
		part.remove_prefix(1);
	return part;
}

template <typename Number>
bool ReadWhole(const std::string& text, Number& value)
{
	const std::string_view part = NumberPart(text);
	const auto [stop, error] = std::from_chars(part.data(), part.data() + part.size(), value);
	// Parsing must stop at the very end: "12 V" is refused although 12 was already stored in
	// value, so callers pass a local.
	return !part.empty() && error == std::errc() && stop == part.data() + part.size();
}

} // namespace

std::optional<double> ReadWholeNumber(const std::string& text)
{
	double read = NAN;
	// from_chars also accepts "inf" and "nan", which are no use as field values.
	if (!ReadWhole(text, read) || !std::isfinite(read))
		return std::nullopt;
	return read;
}

bool ReadRangedField(const std::string& text, double min, double max, double& value, std::string& message)
{
	const std::optional<double> number = ReadWholeNumber(text);
	if (!number)
	{
		message = "Please enter a number.";
		return false;
	}
	// Written as a negation so that a NaN limit refuses the number too.
	if (!(*number >= min && *number <= max))
	{
		message = FormatScpi("Please enter a number between %g and %g.", min, max);
		return false;
	}
	value = *number;
	return true;
}

bool ReadIntegerField(const std::string& text, int min, int max, int& value, std::string& message)
{
	// Wider than int, so 3000000000 gets the range message. "2.5" stops at the point and is no
	// integer.
	long long read = 0;
	if (!ReadWhole(text, read))
	{
		message = "Please enter an integer.";
		return false;
	}
	if (read < min || read > max)
	{
		message = FormatScpi("Please enter an integer between %d and %d.", min, max);
		return false;
	}
	value = static_cast<int>(read);
	return true;
}

} // namespace acs
