// The command viewer's hook: every command sent and every reply read, while a viewer exists.
#pragma once

#include <string>

namespace acs {

class TrafficSink
{
public:
	virtual ~TrafficSink() = default;
	// isCommand: true for a command as the caller gave it, false for a reply as read.
	virtual void AddTraffic(const std::string& text, bool isCommand) = 0;
};

// The viewer window installs itself while it exists; nullptr means no viewer (nothing is reported).
TrafficSink* CurrentTrafficSink();
void InstallTrafficSink(TrafficSink* sink);

// Creates and destroys the viewer window; the program installs one, the core only asks.
class CommandViewerHost
{
public:
	virtual ~CommandViewerHost() = default;
	// true creates the viewer when none exists (an open one stays as it is); false destroys it.
	virtual void ShowCommandViewer(bool show) = 0;
};

CommandViewerHost* CurrentCommandViewerHost();
void InstallCommandViewerHost(CommandViewerHost* host);

} // namespace acs
