// A session bus of the test's own: dbus-daemon on a private socket, named by DBUS_SESSION_BUS_ADDRESS
// for this process and every program it starts. Made before the first use of the session bus.
#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>

class PrivateBus
{
public:
	// With a service directory the bus starts the programs that its ".service" files name.
	explicit PrivateBus(const std::string& serviceDirectory = {});
	~PrivateBus();
	PrivateBus(const PrivateBus&) = delete;
	PrivateBus& operator=(const PrivateBus&) = delete;

	const std::string& Address() const { return m_address; }

private:
	TempDir m_dir;
	std::unique_ptr<ChildProcess> m_daemon;
	std::string m_address;
};
