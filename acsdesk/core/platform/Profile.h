// The application profile: named sections of keys with text values, read and written by the tools.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace acs {

class Profile
{
public:
	virtual ~Profile() = default;

	virtual std::optional<std::string> Read(const std::string& section, const std::string& key) = 0;
	virtual void Write(const std::string& section, const std::string& key, const std::string& value) = 0;

	std::string GetString(const std::string& section, const std::string& key, const std::string& fallback);
	// A missing key gives the fallback; a present one is read like atoi (leading blanks, sign, digits).
	int GetInt(const std::string& section, const std::string& key, int fallback);
	// C-locale number; a missing or unreadable value gives the fallback.
	double GetDouble(const std::string& section, const std::string& key, double fallback);
	void WriteInt(const std::string& section, const std::string& key, int value);
};

// Keeps everything in memory; the default until the program installs its settings file, and the tests'.
class MemoryProfile : public Profile
{
public:
	std::optional<std::string> Read(const std::string& section, const std::string& key) override;
	void Write(const std::string& section, const std::string& key, const std::string& value) override;

	const std::map<std::pair<std::string, std::string>, std::string>& Entries() const { return m_entries; }

private:
	std::map<std::pair<std::string, std::string>, std::string> m_entries;
};

Profile& CurrentProfile();
// nullptr restores the built-in memory profile. The caller keeps ownership.
void InstallProfile(Profile* profile);

} // namespace acs
