// Reading a driver's configuration parameters.
#pragma once

#include <cstdlib>

namespace orna::drivers {

// Unsigned number of a configuration parameter ("0x" hex, leading "0" octal); fallback when empty.
inline long ParameterNumber(const char* text, long fallback)
{
	if (!text || !*text)
		return fallback;
	char* end = nullptr;
	const long value = std::strtol(text, &end, 0);
	return end == text ? fallback : value;
}

} // namespace orna::drivers
