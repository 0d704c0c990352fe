/*
 * Turns INI text into an interface table and answers lookups on it. FromText fills a case-folded
 * section map, and BuildConfiguration reads that map section by section into records, parameter
 * texts and the LU list. LibraryConfiguration does this once per process and hands out the same
 * constant object afterwards, so lookups need no lock. The records hold raw pointers into strings
 * stored beside them, which is why the table must not be changed or copied once those pointers are
 * set.
 */
#include "Config.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace orna {

namespace {

std::string Lower(std::string_view text)
{
	std::string result(text);
	for (char& c : result)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return result;
}

std::string_view Trim(std::string_view text)
{
	const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
	while (!text.empty() && blank(text.front()))
		text.remove_prefix(1);
	while (!text.empty() && blank(text.back()))
		text.remove_suffix(1);
	return text;
}

// Field widths of the parameter keys: 1st, 2nd, 4th and 5th 40; 6th to 21st 20.
size_t ParameterField(size_t index) { return index < 5 ? 40 : 20; }

// Runs of separators yield no empty keys, so "a,,b" puts b at index 1, not 2. The index matters:
// BuildConfiguration gives each position its own meaning.
std::vector<std::string> SplitKeys(std::string_view list)
{
	std::vector<std::string> keys;
	size_t start = 0;
	while (start < list.size())
	{
		const size_t end = list.find_first_of(", \t\r\n", start);
		const size_t stop = end == std::string_view::npos ? list.size() : end;
		if (stop > start)
			keys.emplace_back(list.substr(start, stop - start));
		start = stop + 1;
	}
	return keys;
}

// A text of 32 or more characters fills the field and leaves no terminator, so readers must bound
// the length with strnlen.
void CopyName(char (&field)[32], const std::string& text)
{
	const size_t n = std::min(text.size(), sizeof field);
	std::fill(std::begin(field), std::end(field), '\0');
	text.copy(field, n);
}

} // namespace

ConfigStore ConfigStore::FromText(std::string_view text)
{
	ConfigStore store;
	std::string section;
	size_t start = 0;
	// "<=" lets the last line through when it has no newline; start then becomes size + 1 and ends
	// the loop.
	while (start <= text.size())
	{
		const size_t end = text.find('\n', start);
		const size_t stop = end == std::string_view::npos ? text.size() : end;
		const std::string_view line = Trim(text.substr(start, stop - start));
		start = stop + 1;
		if (line.empty() || line.front() == ';' || line.front() == '#')
			continue;
		if (line.front() == '[')
		{
			const size_t close = line.find(']');
			// For "[INTF7]" close is 6, so 5 characters from index 1 give "INTF7". Without a "]"
			// the rest of the line is the name.
			section = Lower(Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)));
			continue;
		}
		const size_t equals = line.find('=');
		if (equals == std::string_view::npos)
			continue;
		std::string_view value = Trim(line.substr(equals + 1));
		// Quotes keep blanks that a value starts or ends with.
		if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
			value = value.substr(1, value.size() - 2);
		// A section that appears twice is merged, and a repeated key keeps its last value.
		store.m_sections[section][Lower(Trim(line.substr(0, equals)))] = std::string(value);
	}
	return store;
}

ConfigStore ConfigStore::FromFile(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	if (!file)
		return ConfigStore();
	std::ostringstream text;
	text << file.rdbuf();
	return FromText(text.str());
}

std::string ConfigStore::Read(std::string_view section, std::string_view key, std::string_view fallback,
	size_t fieldSize) const
{
	const auto found = m_sections.find(Lower(section));
	if (found != m_sections.end())
	{
		const auto value = found->second.find(Lower(key));
		// A value that is too long is treated as missing rather than cut: with fieldSize 20, 19
		// characters pass and 20 give the fallback.
		if (value != found->second.end() && value->second.size() < fieldSize)
			return value->second;
	}
	return std::string(fallback.substr(0, fieldSize - 1));
}

// Examples: "0x1F" gives 31, "0b101" gives 5, "017" gives 15, and "08" gives 0 because 8 is no
// octal digit. Text without digits gives 0, and larger numbers wrap modulo 2^32.
uint32_t ParseConfigNumber(std::string_view text)
{
	size_t i = 0;
	while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
		i++;
	uint32_t base = 10;
	if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
	{
		base = 16;
		i += 2;
	}
	else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'b' || text[i + 1] == 'B'))
	{
		base = 2;
		i += 2;
	}
	else if (i < text.size() && text[i] == '0')
	{
		base = 8;
		i++;
	}
	uint32_t value = 0;
	for (; i < text.size(); i++)
	{
		const char c = text[i];
		uint32_t digit;
		if (c >= '0' && c <= '9')
			digit = static_cast<uint32_t>(c - '0');
		else if (c >= 'a' && c <= 'f')
			digit = static_cast<uint32_t>(c - 'a' + 10);
		else if (c >= 'A' && c <= 'F')
			digit = static_cast<uint32_t>(c - 'A' + 10);
		else
			break;
		// Letters are decoded for every base, so this test is what ends a decimal number such as
		// "12a" at 12.
		if (digit >= base)
			break;
		value = value * base + digit;
	}
	return value;
}

// Tries INTF0 to INTF299 and skips sections without an interface type or without an LU that starts
// with a digit. The type is mapped through "Aliases" to a driver, whose "Params" line names the
// keys to read, by position.
Configuration BuildConfiguration(ConfigStore store)
{
	Configuration configuration;
	configuration.baseDir = store.Read("", "BaseDir", ".", 260);
	for (int n = 0; n < 300; n++)
	{
		const std::string section = "INTF" + std::to_string(n);
		const std::string type = store.Read(section, "Interface", "", 20);
		if (type.empty())
			continue;
		const std::string driver = store.Read("Aliases", type, type, 20);
		// The list must stay below 256 characters; a longer one reads as empty, which leaves no LU
		// key and drops the interface.
		const std::vector<std::string> keys = SplitKeys(store.Read("Params", driver, "", 256));
		const auto value = [&](size_t index) {
			return index < keys.size() ? store.Read(section, keys[index], "", ParameterField(index)) : std::string();
		};
		const std::string lu = value(0);
		if (lu.empty() || !std::isdigit(static_cast<unsigned char>(lu.front())))
			continue;
		InterfaceEntry entry;
		entry.record.lu = static_cast<int32_t>(ParseConfigNumber(lu));
		CopyName(entry.record.symbolicName, value(1));
		CopyName(entry.record.driverName, driver);
		entry.record.interfaceNumber1 = static_cast<int32_t>(ParseConfigNumber(value(3)));
		entry.record.interfaceNumber2 = static_cast<int32_t>(ParseConfigNumber(value(4)));
		// Keys 6 to 21 fill the 16 driver parameters; positions past the end of the list give
		// empty texts.
		for (size_t k = 0; k < entry.parameters.size(); k++)
			entry.parameters[k] = value(5 + k);
		configuration.interfaces.push_back(std::move(entry));
	}
	// The texts are in place for good now: point the records at them.
	for (InterfaceEntry& entry : configuration.interfaces)
	{
		// Setting these pointers inside the first loop would fail: push_back may move the entries,
		// and short strings keep their characters inside the string object itself. Returning the
		// configuration is fine, since moving a vector keeps its elements where they are.
		for (size_t k = 0; k < entry.parameters.size(); k++)
			entry.record.parameters[k] = entry.parameters[k].c_str();
		// LU 0 stays in the table but is left out of the list.
		if (entry.record.lu > 0)
			configuration.luList.push_back(entry.record.lu);
	}
	configuration.luList.push_back(-1);
	// Moved last, because every read above, including those in the lambda, uses the local store.
	configuration.store = std::move(store);
	return configuration;
}

namespace {

std::once_flag g_configurationOnce;
std::unique_ptr<const Configuration> g_configuration;

} // namespace

const Configuration& LibraryConfiguration()
{
	// If building throws, call_once stays unset and the next caller tries again. An empty
	// ORNA_CONFIG counts as unset.
	std::call_once(g_configurationOnce, [] {
		const char* path = std::getenv("ORNA_CONFIG");
		g_configuration = std::make_unique<const Configuration>(
			BuildConfiguration(ConfigStore::FromFile(path && *path ? path : "/etc/orna/orna.conf")));
	});
	return *g_configuration;
}

const InterfaceEntry* FindInterfaceByLu(const Configuration& configuration, int lu)
{
	for (const InterfaceEntry& entry : configuration.interfaces)
		if (entry.record.lu == lu)
			return &entry;
	return nullptr;
}

// Leading digits decide: "7" or "7x" looks for LU 7. A number of 0 falls through to the name
// search, so LU 0 can be reached here only by its symbolic name.
const InterfaceEntry* FindInterface(const Configuration& configuration, std::string_view interfacePart)
{
	long lu = 0;
	// Clamping at each step makes a long run of digits end at 2147483647 instead of overflowing.
	for (size_t i = 0; i < interfacePart.size() && std::isdigit(static_cast<unsigned char>(interfacePart[i])); i++)
		lu = std::min(lu * 10 + (interfacePart[i] - '0'), 0x7FFFFFFFL);
	if (lu != 0)
		return FindInterfaceByLu(configuration, static_cast<int>(lu));
	for (const InterfaceEntry& entry : configuration.interfaces)
	{
		const std::string_view name(entry.record.symbolicName, strnlen(entry.record.symbolicName, 32));
		if (name == interfacePart)
			return &entry;
	}
	return nullptr;
}

} // namespace orna
