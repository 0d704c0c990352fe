// One kind of connection to an instrument behind the interface that CInstrumentIO delegates to, and
// the bookkeeping that keeps every reply with its own query.
#pragma once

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

// Far beyond any reply of the source (a 4096-point ASCII array is about 64 KiB): a reply that has not
// ended after this many bytes comes from a faulty peer and is given up with an error.
inline constexpr size_t IO_LONGEST_REPLY = size_t(1) << 22;

struct IoError
{
	int32_t result = 0;
	std::string text;
};

struct ConnectionSettings;

// The next place an auto-detect scan tries, as a kind hands it out.
struct ProbeCandidate
{
	std::string interfaceName;  // empty: the interface name and address stay as they are
	int address = 0;
	int boardIndex = -1;        // -1: unchanged
	int comPort = 0;            // 0: unchanged
	int openTimeoutMs = 0;      // 0: the probe's timeout
	// A short opening timeout is only for finding the device: the probe's timeout follows.
	bool probeTimeoutAfterOpen = false;
	// The serial scan ends at the first port that does not open; the bus scans go on.
	bool endOnFailure = false;
};

class Transport
{
public:
	virtual ~Transport() = default;
	Transport(const Transport&) = delete;
	Transport& operator=(const Transport&) = delete;

	virtual IOType Kind() const = 0;

	// Opens with the stored settings (a kind may round its timeout in them). 0 or the IoResult of the
	// failure, with LastError describing it.
	virtual IoResult Open(ConnectionSettings& settings) = 0;
	// 0 or the failing layer's result; also releases what a failed Open left behind.
	virtual IoResult Close() = 0;

	// The command without terminator; 0 or 205.
	virtual IoResult Write(const std::string& command) = 0;
	// 0, 205 or 206. A reply longer than capacity is cut there and the rest of it read and dropped, so
	// that the next query gets its own reply.
	virtual IoResult Query(const std::string& command, std::string& reply, size_t capacity) = 0;
	// The library or NI error number, 0 on success; kinds without raw reads receive nothing.
	virtual int ReadRaw(uint8_t* buffer, size_t size, size_t& received);
	// Serial kind only: appends up to limit bytes, ending after any delimiter character.
	virtual int ReadUntil(std::string& buffer, std::string_view delimiters, size_t limit);
	// 0 or the failing layer's result (1 for the simulation kind, which has nothing to clear).
	virtual IoResult DeviceClear() = 0;
	// Applied at once where the kind can (the library kind); the others take it at their next Open.
	virtual void SetTimeout(int milliseconds);

	// The next position of the kind's auto-detect scan: 0 with the candidate filled, else the value that
	// ends the scan (-1 when it is exhausted).
	virtual int NextProbe(bool restart, ProbeCandidate& candidate);

	// The peer hung up: the connection is gone until it is opened again.
	bool HungUp() const { return m_hungUp; }
	const IoError& LastError() const { return m_error; }
	void ClearError() { m_error = {}; }

protected:
	Transport() = default;

	void SetError(int32_t result, std::string text);

	// Keeping replies in step, for the kinds that talk to a device. A reply read that did not reach the
	// end of its message leaves the rest unfinished; a read that failed (timeout, error) leaves the
	// exchange out of step, with a late reply possibly still on its way.

	// One read of at most size bytes; ended when the end of the message came with the last byte. 0 or
	// an error number, with LastError set.
	virtual int ReadChunk(char* buffer, size_t size, size_t& received, bool& ended);
	// Drops whatever a failed exchange may still deliver (a device clear, or input discarded until the
	// line has been quiet for a while).
	virtual void DiscardPending();

	// Before anything is sent: an unfinished reply is read to its end, an exchange out of step is cleared.
	void Resync();
	// After a reply read: notes how it ended.
	void NoteRead(int result, bool ended);
	// Reads an unfinished reply to its end; false (with LastError set) when it does not end, in which
	// case the exchange is out of step.
	bool FinishReply();
	// How long the line must stay quiet before a failed exchange counts as over.
	static int QuietPeriodMs(int timeoutMs);

	void NoteHangUp() { m_hungUp = true; }
	void ResetState();

private:
	enum class Step { InStep, Unfinished, OutOfStep };
	Step m_step = Step::InStep;
	bool m_hungUp = false;
	IoError m_error;
};

// The one factory: the kind of connection the type names; nullptr for an unknown type.
std::unique_ptr<Transport> MakeTransport(IOType type);

} // namespace acs
