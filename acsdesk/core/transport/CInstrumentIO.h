// The one connection between the program and one instrument, over one of four kinds of connection.
#pragma once

#include "platform/BinaryArchive.h"
#include "transport/GpibTransport.h"
#include "transport/SerialTransport.h"
#include "transport/TrafficSink.h"
#include "transport/Transport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace acs {

// The parameters of a connection as the settings file keeps them.
struct ConnectionSettings
{
	IOType type = IOT_SIMULATION;
	std::string interfaceName = "qxib7";
	int32_t address = 5;
	int32_t timeoutMs = 5000;
	GpibSettings gpib;
	SerialSettings serial;
};

// The one connection between the program and one instrument: the settings record, the open and busy
// flags, the last error and the command viewer's traffic are kept here; the transfers are the
// Transport's of the configured kind.
class CInstrumentIO
{
public:
	CInstrumentIO();
	~CInstrumentIO();
	CInstrumentIO(const CInstrumentIO&) = delete;
	CInstrumentIO& operator=(const CInstrumentIO&) = delete;

	// Returns 0, 1, 202, 204, 207 or 208.
	IoResult Open();
	IoResult Open(IOType type, const std::string& interfaceName, int address, int timeoutMs);
	IoResult Open(IOType type, const std::string& interfaceName, int address, int timeoutMs, int boardIndex,
		int baudRate, int parity, int comPort);
	IoResult Close();

	// The command without terminator; 0, 200, 202 or 205.
	IoResult Write(const std::string& command);
	// 0, 200, 202, 205 or 206. The reply holds at most capacity bytes; the rest of a longer one is read
	// and dropped, so that every reply answers its own query.
	IoResult Query(const std::string& command, std::string& reply, size_t capacity);
	// Library or NI error number, 0 on success; other kinds receive nothing.
	int ReadRaw(uint8_t* buffer, size_t size, size_t& received);
	// Serial kind only: appends up to limit bytes, ending after any delimiter character. Sets the last
	// result to the port's (0, or 101 on a timeout). Returns the number of bytes read.
	int ReadSerialUntil(std::string& buffer, std::string_view delimiters, size_t limit);
	// 0 (1 for the simulation kind); throws CAcSrcException on failure.
	int DeviceClear();

	// 0..64000 ms; other values are ignored. Applied at once to an open library session.
	IoResult SetTimeout(int milliseconds);
	int GetTimeout() const { return m_settings.timeoutMs; }
	// 203 when the new address is outside 0..32.
	IoResult SetAddress(int address);
	IoResult SetInterface(const std::string& name, IOType type);
	IOType GetType() const { return m_settings.type; }
	const std::string& GetInterfaceName() const { return m_settings.interfaceName; }
	int GetAddress() const { return m_settings.address; }
	IoError GetLastError() const { return {m_lastResult, m_lastErrorText}; }

	void ShowCommandViewer(bool show);

	// Auto-detect: continues (or restarts) the scan of the current kind; 0 when a connection was opened
	// at the next responding position (name and address set), 1 when a serial port opened without
	// taking "SYST:REM", else the value that ended the scan.
	int ProbeNext(std::string& interfaceName, int& address, bool restart, int timeoutMs);

	// False also after the peer hung up.
	bool IsOpen() const { return m_open; }
	bool IsBusy() const { return m_busy; }
	// The kind that carried the last Open or Close; nullptr before the first.
	Transport* CurrentTransport() { return m_transport.get(); }

	// Parameters of the configuration dialog; they take effect at the next Open.
	void SetType(IOType type) { m_settings.type = type; }
	int GetBoardIndex() const { return m_settings.gpib.boardIndex; }
	void SetBoardIndex(int boardIndex) { m_settings.gpib.boardIndex = boardIndex; }
	int GetBaudRate() const { return m_settings.serial.baudRate; }
	void SetBaudRate(int baudRate) { m_settings.serial.baudRate = baudRate; }
	int GetParity() const { return m_settings.serial.parity; }
	void SetParity(int parity) { m_settings.serial.parity = parity; }
	int GetComPort() const { return m_settings.serial.comPort; }
	void SetComPort(int comPort) { m_settings.serial.comPort = comPort; }
	int GetDataBits() const { return m_settings.serial.dataBits; }
	void SetDataBits(int dataBits) { m_settings.serial.dataBits = dataBits; }
	int GetStopBits() const { return m_settings.serial.stopBits; }
	void SetStopBits(int stopBits) { m_settings.serial.stopBits = stopBits; }

	// The settings-file record: address, baud rate, data bits, board index, interface name, type, parity,
	// COM port, stop bits, timeout. Reading leaves the connection closed and opens nothing.
	void Serialize(ArchiveWriter& out) const;
	void Deserialize(ArchiveReader& in);

private:
	// The transport of the configured type, made afresh when the type changed; nullptr for an unknown type.
	Transport* TransportOfType();
	void SetLastError(int32_t result, std::string text);
	void TakeTransportError();
	// The common start of Write and Query: refuses a closed connection, reports the command, marks busy.
	IoResult BeginCommand(const std::string& command);
	// The common end of a transfer: takes a failure's error, notes a hang-up, clears busy.
	IoResult EndTransfer(IoResult result);
	void ReportCommand(const std::string& command) const;
	void ReportReply(const std::string& reply) const;

	ConnectionSettings m_settings;
	std::unique_ptr<Transport> m_transport;
	int32_t m_lastResult = 0;
	std::string m_lastErrorText;
	bool m_busy = false;
	bool m_open = false;
};

} // namespace acs
