/*
 * Formats commands and parses replies with a decimal point whatever locale the program runs in.
 * Formatting switches the calling thread to the "C" locale for the duration; parsing uses
 * from_chars, which ignores locales.
 */
#include "ScpiText.h"

#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace acs {

namespace {

locale_t CLocale()
{
	// Created on first use and kept for the life of the program, so calls share one object.
	static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
	return locale;
}

std::string_view SkipLeadingBlanks(std::string_view text)
{
	size_t start = text.find_first_not_of(" \t\r\n\f\v");
	return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

// from_chars refuses the leading '+' that atof accepts.
std::string_view SkipPlus(std::string_view text)
{
	if (!text.empty() && text.front() == '+')
		text.remove_prefix(1);
	return text;
}

} // namespace

std::string FormatScpi(const char* format, ...)
{
	// uselocale changes this thread only, so the program's and other threads' locales stay as they are.
	locale_t previous = uselocale(CLocale());
	va_list args;
	va_start(args, format);
	va_list copy;
	va_copy(copy, args);
	// This pass measures the length and uses up its argument list, hence the copy; args stays
	// fresh for the second pass.
	int length = std::vsnprintf(nullptr, 0, format, copy);
	va_end(copy);
	std::string text;
	if (length > 0)
	{
		std::vector<char> buffer(static_cast<size_t>(length) + 1);
		std::vsnprintf(buffer.data(), buffer.size(), format, args);
		text.assign(buffer.data(), static_cast<size_t>(length));
	}
	va_end(args);
	uselocale(previous);
	return text;
}

// Text after the number is ignored: " +1.25E+01\n" gives 12.5. Empty, non-numeric or out-of-range
// text gives 0.
double ParseScpiNumber(std::string_view text)
{
	text = SkipPlus(SkipLeadingBlanks(text));
	double value = 0;
	if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{})
		return 0;
	return value;
}

// Stops at the first non-digit, so "1.9" gives 1.
int ParseScpiInteger(std::string_view text)
{
	text = SkipPlus(SkipLeadingBlanks(text));
	int value = 0;
	if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{})
		return 0;
	return value;
}

std::string ModelField(std::string_view identification)
{
	size_t first = identification.find(',');
	if (first == 0 || first == std::string_view::npos)
		return {};
	std::string_view rest = identification.substr(first + 1);
	// Without a second comma, find returns npos and the rest of the text is taken;
	// "KORVANE,3522B,0" gives "3522B".
	return std::string(rest.substr(0, rest.find(',')));
}

} // namespace acs
