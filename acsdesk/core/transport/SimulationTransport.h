// The simulation kind: no device behind it; every command is taken, every reply is empty.
#pragma once

#include "transport/Transport.h"

namespace acs {

class SimulationTransport final : public Transport
{
public:
	SimulationTransport() = default;

	IOType Kind() const override { return IOT_SIMULATION; }
	IoResult Open(ConnectionSettings& settings) override;
	IoResult Close() override;
	IoResult Write(const std::string& command) override;
	IoResult Query(const std::string& command, std::string& reply, size_t capacity) override;
	IoResult DeviceClear() override;
};

} // namespace acs
