// The NI-488.2 kind: one device on an IEEE-488 bus through a NI-488.2-compatible library (CGpibIO).
#pragma once

#include "transport/CGpibIO.h"
#include "transport/Transport.h"

#include <cstdint>

namespace acs {

// What this kind keeps in the connection settings.
struct GpibSettings
{
	int32_t boardIndex = 0;  // 0..3
};

class GpibTransport final : public Transport
{
public:
	GpibTransport() = default;

	IOType Kind() const override { return IOT_GPIB; }
	// ibdev and a device clear; the stored timeout becomes the NI step it was rounded to.
	IoResult Open(ConnectionSettings& settings) override;
	IoResult Close() override;
	IoResult Write(const std::string& command) override;
	IoResult Query(const std::string& command, std::string& reply, size_t capacity) override;
	int ReadRaw(uint8_t* buffer, size_t size, size_t& received) override;
	IoResult DeviceClear() override;
	// Boards 0..3, each at addresses 0..30.
	int NextProbe(bool restart, ProbeCandidate& candidate) override;

protected:
	int ReadChunk(char* buffer, size_t size, size_t& received, bool& ended) override;
	// A device clear: the device drops its output queue.
	void DiscardPending() override;

private:
	void TakeDeviceError();

	CGpibIO m_device;
};

} // namespace acs
