/*
 * Keeps the program's profile strings in an INI file through QSettings, installed as the active
 * profile from construction to destruction.
 */
#include "app/SettingsProfile.h"

#include <QStandardPaths>

namespace {

// QSettings takes the part before the slash as the INI group: section "View" and key "Font" give
// "View/Font", stored as Font under [View].
QString KeyPath(const std::string& section, const std::string& key)
{
	return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

} // namespace

QString CSettingsProfile::DefaultFileName()
{
	// GenericConfigLocation is $XDG_CONFIG_HOME, else ~/.config.
	return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
		QStringLiteral("/acsdesk/acsdesk.conf");
}

CSettingsProfile::CSettingsProfile() : CSettingsProfile(DefaultFileName()) {}

CSettingsProfile::CSettingsProfile(const QString& fileName) : m_settings(fileName, QSettings::IniFormat)
{
	acs::InstallProfile(this);
}

CSettingsProfile::~CSettingsProfile()
{
	acs::InstallProfile(nullptr);
	m_settings.sync();
}

std::optional<std::string> CSettingsProfile::Read(const std::string& section, const std::string& key)
{
	const QVariant value = m_settings.value(KeyPath(section, key));
	// Only a missing key gives nullopt; a stored empty string comes back as an empty string.
	if (!value.isValid())
		return std::nullopt;
	return value.toString().toStdString();
}

void CSettingsProfile::Write(const std::string& section, const std::string& key, const std::string& value)
{
	// This changes the copy in memory; QSettings writes the file later, from the event loop or at
	// the destructor's sync().
	m_settings.setValue(KeyPath(section, key), QString::fromStdString(value));
}
