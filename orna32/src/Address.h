// Address texts: "<interface>[,<primary>[,<secondary>]|,<name>|,cmdr][;<qualifier>][[<name>]][:<remote>]".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orna {

struct ParsedAddress
{
	std::string interfacePart;
	int primary = -1;
	int secondary = -1;
	int qualifier = 0;
	std::optional<std::string> deviceName;
	std::optional<std::string> remote;
};

// Throws LibraryError(1) on a syntax error.
ParsedAddress ParseAddress(std::string_view address);

// A letter, then letters, digits, "_", "-" or ".", ending with a letter or digit.
bool IsPlainName(std::string_view text);

// Replaces a plain name that has a "Devices" entry by that entry's address.
std::string ResolveDeviceName(std::string_view address);

} // namespace orna
