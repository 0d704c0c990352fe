/*
 * Writes a bus configuration into a temporary directory, runs dbus-daemon on it and publishes the
 * daemon's address in the environment until the destructor stops it.
 */
#include "PrivateBus.h"

#include <cstdlib>

namespace {

std::string BusConfiguration(const std::string& socketDirectory, const std::string& serviceDirectory)
{
	std::string text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
					   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
					   "<busconfig>\n"
					   "  <type>session</type>\n"
					   "  <listen>unix:dir=" +
		socketDirectory + "</listen>\n";
	// Without a service directory the bus has no programs to start on demand.
	if (!serviceDirectory.empty())
		text += "  <servicedir>" + serviceDirectory + "</servicedir>\n";
	text += "  <policy context=\"default\">\n"
			"    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
			"    <allow eavesdrop=\"true\"/>\n"
			"    <allow own=\"*\"/>\n"
			"  </policy>\n"
			"</busconfig>\n";
	return text;
}

} // namespace

PrivateBus::PrivateBus(const std::string& serviceDirectory)
{
	const std::string config = m_dir.Write("bus.conf", BusConfiguration(m_dir.Path(), serviceDirectory));
	// With --nofork the daemon stays the direct child that Stop ends; its address comes on
	// standard output, where ReadLine picks it up.
	m_daemon = std::make_unique<ChildProcess>(
		"/usr/bin/dbus-daemon", std::vector<std::string>{"--config-file=" + config, "--nofork", "--print-address=1"});
	m_address = m_daemon->ReadLine();
	setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
}

PrivateBus::~PrivateBus()
{
	m_daemon->Stop();
}
