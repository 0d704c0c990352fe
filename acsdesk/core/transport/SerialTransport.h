// The serial kind: the source's RS-232 interface on a port (CSerialIO), one line per message.
#pragma once

#include "transport/CSerialIO.h"
#include "transport/Transport.h"

#include <cstdint>

namespace acs {

// What this kind keeps in the connection settings.
struct SerialSettings
{
	int32_t comPort = 1;
	int32_t baudRate = 9600;
	int32_t parity = CSerialIO::ParityNone;
	// Stored in the settings file only: the byte size follows the parity, the stop bits are two.
	int32_t dataBits = 8;
	int32_t stopBits = 1;
};

class SerialTransport final : public Transport
{
public:
	SerialTransport() = default;

	IOType Kind() const override { return IOT_SERIAL; }
	// Opens the port (7 data bits with parity, 8 without; two stop bits) and writes "SYST:REM"; 1 when
	// that write fails (the port stays held).
	IoResult Open(ConnectionSettings& settings) override;
	IoResult Close() override;
	IoResult Write(const std::string& command) override;
	// Waits 150 ms, writes, waits 150 ms and reads up to a newline (kept); 206 when nothing came, or
	// when the line hung up.
	IoResult Query(const std::string& command, std::string& reply, size_t capacity) override;
	int ReadUntil(std::string& buffer, std::string_view delimiters, size_t limit) override;
	IoResult DeviceClear() override;
	// COM1..COM4; the scan ends at the first port that does not open.
	int NextProbe(bool restart, ProbeCandidate& candidate) override;

	CSerialIO& Port() { return m_port; }

protected:
	int ReadChunk(char* buffer, size_t size, size_t& received, bool& ended) override;
	// The input queue is dropped, then whatever arrives until the line has been quiet for a while.
	void DiscardPending() override;

private:
	// The port's code and text become the last error; a hang-up is remembered.
	void TakePortError();

	CSerialIO m_port;
};

} // namespace acs
