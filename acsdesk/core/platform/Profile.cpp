/*
 * Builds typed access to settings on the virtual Read and Write, which deal in text only, and
 * supplies a map-backed profile for use until another is installed. The typed getters tell a
 * missing key from a present one by the empty optional that Read returns.
 */
#include "Profile.h"

#include <charconv>
#include <cstdlib>

namespace acs {

std::string Profile::GetString(const std::string& section, const std::string& key, const std::string& fallback)
{
	// A key present with an empty text returns that text, not the fallback.
	return Read(section, key).value_or(fallback);
}

int Profile::GetInt(const std::string& section, const std::string& key, int fallback)
{
	auto text = Read(section, key);
	// A present text without a leading number gives 0, not the fallback.
	return text ? std::atoi(text->c_str()) : fallback;
}

double Profile::GetDouble(const std::string& section, const std::string& key, double fallback)
{
	auto text = Read(section, key);
	if (!text)
		return fallback;
	// from_chars accepts neither leading blanks nor a plus sign, so both are skipped first.
	const char* first = text->c_str();
	while (*first == ' ' || *first == '\t')
		first++;
	if (*first == '+')
		first++;
	double value;
	auto [end, ec] = std::from_chars(first, text->c_str() + text->size(), value);
	// Only the start has to be a number: "1.5 V" gives 1.5, while "V" gives the fallback.
	return ec == std::errc() ? value : fallback;
}

void Profile::WriteInt(const std::string& section, const std::string& key, int value)
{
	Write(section, key, std::to_string(value));
}

std::optional<std::string> MemoryProfile::Read(const std::string& section, const std::string& key)
{
	auto it = m_entries.find({section, key});
	if (it == m_entries.end())
		return std::nullopt;
	return it->second;
}

void MemoryProfile::Write(const std::string& section, const std::string& key, const std::string& value)
{
	m_entries[{section, key}] = value;
}

namespace {
MemoryProfile g_memoryProfile;
Profile* g_profile = &g_memoryProfile;
} // namespace

Profile& CurrentProfile() { return *g_profile; }
void InstallProfile(Profile* profile) { g_profile = profile ? profile : &g_memoryProfile; }

} // namespace acs
