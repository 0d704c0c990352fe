// The one connection between the program and one instrument, over one of four kinds of connection.
#pragma once

#include "platform/BinaryArchive.h"
#include "transport/CGpibIO.h"
#include "transport/CSerialIO.h"
#include "transport/TrafficSink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace acs {

// Stored as a 32-bit integer in the settings file.
enum IOType : int32_t
{
	IOT_QXIB = 0,        // IEEE-488 through the orna32 library (interface name plus bus address)
	IOT_GPIB = 1,        // IEEE-488 through a NI-488.2 library (board index plus primary address)
	IOT_SERIAL = 2,      // RS-232 port COM1..COM4
	IOT_SIMULATION = 3,  // none: writes succeed, replies are empty
};

// Result of a transport operation or a setter. Library and NI error numbers pass through as well,
// so this is an integer rather than a closed enumeration.
using IoResult = int32_t;

inline constexpr IoResult IO_SUCCESS = 0;
inline constexpr IoResult IO_REMOTE_FAILED = 1;        // serial port open, "SYST:REM" not written
inline constexpr IoResult IO_OUT_OF_LIMITS = 100;      // setter value outside the instrument's limits
inline constexpr IoResult IO_SERIAL_READ_TIMEOUT = 101;
inline constexpr IoResult IO_SERIAL_WRITE_FAILED = 102;
inline constexpr IoResult IO_NOT_OPEN = 200;
inline constexpr IoResult IO_INVALID_TYPE = 202;
inline constexpr IoResult IO_INVALID_ADDRESS = 203;
inline constexpr IoResult IO_OPEN_FAILED = 204;
inline constexpr IoResult IO_WRITE_FAILED = 205;
inline constexpr IoResult IO_READ_FAILED = 206;
inline constexpr IoResult IO_LIBRARY_LOAD_FAILED = 207;
inline constexpr IoResult IO_LIBRARY_CORRUPTED = 208;
inline constexpr IoResult IO_PURGE_FAILED = 209;

inline constexpr int IO_MAX_TIMEOUT_MS = 64000;

struct IoError
{
	int32_t result = 0;
	std::string text;
};

class OrnaBinding;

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
	// 0, 200, 202, 205 or 206. The reply holds at most capacity bytes.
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
	int GetTimeout() const { return m_timeoutMs; }
	// 203 when the stored address is not positive or the new one is above 32.
	IoResult SetAddress(int address);
	IoResult SetInterface(const std::string& name, IOType type);
	IOType GetType() const { return m_type; }
	const std::string& GetInterfaceName() const { return m_interfaceName; }
	int GetAddress() const { return m_address; }
	IoError GetLastError() const { return {m_lastResult, m_lastErrorText}; }

	void ShowCommandViewer(bool show);

	// Auto-detect: continues (or restarts) the scan of the current kind; 0 when a connection was opened
	// at the next responding position (name and address set), else the value that ended the scan.
	int ProbeNext(std::string& interfaceName, int& address, bool restart, int timeoutMs);

	bool IsOpen() const { return m_open; }
	bool IsBusy() const { return m_busy; }
	int GetLibraryHandle() const { return m_libraryHandle; }

	// Parameters of the configuration dialog; they take effect at the next Open.
	void SetType(IOType type) { m_type = type; }
	int GetBoardIndex() const { return m_boardIndex; }
	void SetBoardIndex(int boardIndex) { m_boardIndex = boardIndex; }
	int GetBaudRate() const { return m_baudRate; }
	void SetBaudRate(int baudRate) { m_baudRate = baudRate; }
	int GetParity() const { return m_parity; }
	void SetParity(int parity) { m_parity = parity; }
	int GetComPort() const { return m_comPort; }
	void SetComPort(int comPort) { m_comPort = comPort; }
	int GetDataBits() const { return m_dataBits; }
	void SetDataBits(int dataBits) { m_dataBits = dataBits; }
	int GetStopBits() const { return m_stopBits; }
	void SetStopBits(int stopBits) { m_stopBits = stopBits; }

	CSerialIO& SerialPort() { return m_serial; }
	CGpibIO& GpibDevice() { return m_gpib; }

	// The settings-file record: address, baud rate, data bits, board index, interface name, type, parity,
	// COM port, stop bits, timeout. Reading leaves the connection closed and opens nothing.
	void Serialize(ArchiveWriter& out) const;
	void Deserialize(ArchiveReader& in);

private:
	IoResult OpenLibrarySession(const std::string& address);
	IoResult OpenSerial();
	void SetLastError(int32_t result, std::string text);
	void TakeLibraryError();
	// The common start of Write and Query: refuses a closed connection, reports the command, marks busy.
	IoResult BeginCommand(const std::string& command);
	// Sends the command with END through the library; false (with the library's error taken) on failure.
	bool LibraryWrite(const std::string& command);
	void ReportCommand(const std::string& command) const;
	void ReportReply(const std::string& reply) const;

	CSerialIO m_serial;
	CGpibIO m_gpib;
	int32_t m_lastResult = 0;
	std::string m_lastErrorText;
	bool m_busy = false;
	int32_t m_libraryHandle = 0;
	IOType m_type = IOT_SIMULATION;
	int32_t m_address = 5;
	int32_t m_timeoutMs = 5000;
	int32_t m_boardIndex = 0;
	int32_t m_baudRate = 9600;
	int32_t m_comPort = 1;
	int32_t m_dataBits = 8;
	int32_t m_stopBits = 1;
	int32_t m_parity = 0;
	std::string m_interfaceName = "qxib7";
	bool m_open = false;
	std::unique_ptr<OrnaBinding> m_library;
};

} // namespace acs
