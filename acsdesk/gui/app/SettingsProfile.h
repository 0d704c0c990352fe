// The application profile in an INI file: $XDG_CONFIG_HOME/acsdesk/acsdesk.conf.
#pragma once

#include "platform/Profile.h"

#include <QSettings>

class CSettingsProfile : public acs::Profile
{
public:
	// Installs itself as the program's profile for its lifetime.
	CSettingsProfile();
	// A profile kept in the given INI file (tests).
	explicit CSettingsProfile(const QString& fileName);
	~CSettingsProfile() override;
	CSettingsProfile(const CSettingsProfile&) = delete;
	CSettingsProfile& operator=(const CSettingsProfile&) = delete;

	std::optional<std::string> Read(const std::string& section, const std::string& key) override;
	void Write(const std::string& section, const std::string& key, const std::string& value) override;

	QString FileName() const { return m_settings.fileName(); }

	static QString DefaultFileName();

private:
	QSettings m_settings;
};
