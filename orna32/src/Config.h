// The configuration store (an INI file), the interface table built from it once, and the LU list.
#pragma once

#include "orna32.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orna {

// Sections and keys compare without case; values keep theirs. Keys before the first section
// belong to the store itself (BaseDir).
class ConfigStore
{
public:
	static ConfigStore FromText(std::string_view text);
	static ConfigStore FromFile(const std::string& path); // a missing file is an empty store

	// The value, or the default when the value is missing or does not fit a field of fieldSize
	// characters (terminator included); the default is cut to fieldSize - 1 characters.
	std::string Read(std::string_view section, std::string_view key, std::string_view fallback,
		size_t fieldSize) const;

private:
	std::map<std::string, std::map<std::string, std::string>> m_sections;
};

// Blanks and tabs first, then "0x" hexadecimal, "0b" binary, another leading "0" octal, else
// decimal; unsigned 32-bit, stops at the first character that is no digit of the base.
uint32_t ParseConfigNumber(std::string_view text);

// What "Devices" gives for a name that has no entry.
inline constexpr const char* DevicesSentinel = "n o t   f o u n d";

struct InterfaceEntry
{
	ConfigRecord record{};
	std::array<std::string, 16> parameters; // the texts record.parameters points at
};

struct Configuration
{
	ConfigStore store;
	std::string baseDir;
	std::vector<InterfaceEntry> interfaces; // never changes once built
	std::vector<int> luList;                // LUs above 0, ended by -1
};

// $ORNA_CONFIG, else /etc/orna/orna.conf; read on first use and never again.
const Configuration& LibraryConfiguration();

// Builds the interface table and the LU list from a store.
Configuration BuildConfiguration(ConfigStore store);

// The first interface with the LU (interface part with a leading non-zero number) or the exact
// symbolic name; null when none.
const InterfaceEntry* FindInterface(const Configuration& configuration, std::string_view interfacePart);
const InterfaceEntry* FindInterfaceByLu(const Configuration& configuration, int lu);

} // namespace orna
