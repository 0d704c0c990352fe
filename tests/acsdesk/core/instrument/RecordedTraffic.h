// Records the commands a connection reports to the command viewer, for the life of the object.
#pragma once

#include "transport/TrafficSink.h"

#include <string>
#include <utility>
#include <vector>

class RecordedTraffic : public acs::TrafficSink
{
public:
	RecordedTraffic() { acs::InstallTrafficSink(this); }
	~RecordedTraffic() override { acs::InstallTrafficSink(nullptr); }
	RecordedTraffic(const RecordedTraffic&) = delete;
	RecordedTraffic& operator=(const RecordedTraffic&) = delete;

	void AddTraffic(const std::string& text, bool isCommand) override
	{
		if (isCommand)
			m_commands.push_back(text);
	}

	// The commands since the last call.
	std::vector<std::string> Take() { return std::exchange(m_commands, {}); }

private:
	std::vector<std::string> m_commands;
};
