// Numbers in SCPI texts are C-locale text whatever the user's locale.
#pragma once

#include <string>
#include <string_view>

namespace acs {

// printf-style formatting with the C locale's decimal point.
std::string FormatScpi(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The leading decimal number of a reply, read like atof: leading blanks skipped, 0 when there is none.
double ParseScpiNumber(std::string_view text);
// The leading decimal integer of a reply, read like atoi: leading blanks skipped, 0 when there is none.
int ParseScpiInteger(std::string_view text);
// The field between the first and the second comma ("maker,model,serial,firmware" -> "model"); empty
// when the reply does not have both a first and a second field.
std::string ModelField(std::string_view identification);

} // namespace acs
