// The library kind: IEEE-488 through orna32, loaded by name at each Open and unloaded at Close.
#pragma once

#include "transport/OrnaBinding.h"
#include "transport/Transport.h"

namespace acs {

class LibraryTransport final : public Transport
{
public:
	LibraryTransport() = default;
	~LibraryTransport() override;

	IOType Kind() const override { return IOT_QXIB; }
	// Loads the library (207 or 208 with the message shown when it cannot be used), opens a session on
	// "<interface>,<address>", applies the timeout and sends one newline with END.
	IoResult Open(ConnectionSettings& settings) override;
	IoResult Close() override;
	IoResult Write(const std::string& command) override;
	// No termination character: the reply ends with END or at the capacity; newlines become blanks.
	IoResult Query(const std::string& command, std::string& reply, size_t capacity) override;
	int ReadRaw(uint8_t* buffer, size_t size, size_t& received) override;
	IoResult DeviceClear() override;
	void SetTimeout(int milliseconds) override;
	// The interfaces the library has, each at addresses 0..30, opened with a 100 ms timeout.
	int NextProbe(bool restart, ProbeCandidate& candidate) override;

	int Handle() const { return m_handle; }

protected:
	int ReadChunk(char* buffer, size_t size, size_t& received, bool& ended) override;
	// iclear where the library has it, then input dropped until the line has been quiet for a while.
	void DiscardPending() override;

private:
	bool Send(const std::string& command);
	void TakeLibraryError(int error);
	// Records a hang-up when the library says the connection is gone.
	int Checked(int error);

	OrnaBinding m_library;
	int m_handle = 0;
	int m_timeoutMs = 5000;
};

} // namespace acs
