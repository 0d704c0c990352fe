// Driver sessions over a byte stream (a TCP socket or a serial line), shared by the tcpip and
// serial drivers. A stream has no END line: END travels as a line feed, and a line feed inside an
// IEEE 488.2 definite-length block or a double-quoted string is data.
#pragma once

#include "common/SessionEntries.h"
#include "common/SessionIdentity.h"
#include "orna32drv.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orna::stream {

// Follows quotes and block headers of the bytes received, to tell a line feed that ends a message.
class ReplyScanner
{
public:
	// Takes the next byte; true when it is a line feed that ends the message.
	bool Take(unsigned char c);
	// Takes at once the leading bytes of `data` that change nothing Take would tell: neither a line feed
	// that ends the message, nor the termination character (-1 = none) in message text, nor a byte that
	// starts or ends a quoted string or a block header. Returns how many it took.
	size_t TakeQuietRun(const char* data, size_t count, int termChar);
	// True while the bytes are message text (not inside a quoted string or a block).
	bool InText() const { return m_state == State::Text; }
	void Reset() { m_state = State::Text; }

	// Takes the bytes of one read, up to and including the byte that ends it: a line feed that ends the
	// message (reason END) or the termination character in message text (reason CHR, when termChar is
	// not -1). Returns how many bytes it took; reason is 0 when neither came.
	size_t Scan(const char* data, size_t count, int termChar, int& reason);
	// Scan over `from` (available bytes received), moving what it took to `to` (room bytes left in the
	// caller's buffer). Returns how many bytes it moved.
	size_t Frame(const char* from, size_t available, char* to, size_t room, int termChar, int& reason);

private:
	enum class State
	{
		Text,
		Quote,
		Hash,
		LengthDigits,
		Data
	};
	State m_state = State::Text;
	int m_digitsLeft = 0;
	uint64_t m_dataLeft = 0;
};

// The ilock state of one interface.
struct InterfaceLock;

// One driver session. Interface and commander sessions have no stream: their I/O gives 8.
class StreamSession
{
public:
	// Takes ownership of fd (-1 for none). A socket is in blocking mode (sends use MSG_DONTWAIT, receives
	// SO_RCVTIMEO); a serial line is non-blocking and waits with poll.
	StreamSession(drivers::SessionIdentity identity, int fd, bool isSocket);
	~StreamSession();
	StreamSession(const StreamSession&) = delete;
	StreamSession& operator=(const StreamSession&) = delete;

	int Write(uint32_t flags, int32_t timeout, const char* data, uint32_t count, uint32_t* written);
	int Read(uint32_t flags, int32_t timeout, int termChar, char* buffer, uint32_t size, uint32_t* count, int* reason);
	// A stream session answers at once: the flags and the timeout are not needed.
	int Control(uint32_t flags, int32_t timeout, int code, int bufferSize, void* buffer);
	int Lock(uint32_t flags, int32_t timeout);
	int Unlock();

private:
	// Waits until the interface is not locked by another session (or fails as the flags say).
	int WaitForInterface(uint32_t flags, int32_t timeout);
	// Receives at most `size` bytes into `target`, setting received; 15 when the deadline passes, 6 when
	// the peer has gone. A socket waits at most `wait` milliseconds (0 = no limit), a serial line until
	// the deadline.
	int Receive(char* target, size_t size, size_t& received, int64_t deadline, int32_t wait);
	// Keeps bytes received beyond the end of a read for the next one; the pending store is used up.
	void KeepPending(const char* data, size_t count);
	int SetReceiveTimeout(int64_t wait);
	void DiscardInput();

	drivers::SessionIdentity m_identity;
	InterfaceLock& m_interfaceLock; // looked up once: the registry keeps it for the process
	int m_fd;
	bool m_isSocket;
	int64_t m_receiveTimeout = 0; // SO_RCVTIMEO of a socket as last set (0 = none)
	std::unique_ptr<char[]> m_pending; // bytes received and not yet read: [m_pendingStart, m_pendingEnd)
	size_t m_pendingStart = 0;
	size_t m_pendingEnd = 0;
	ReplyScanner m_scanner;
};

// The identity of a session opened at the address on a stream interface of the type. Its one device
// answers at the bus address of the configuration's third parameter; type 0 for any other address.
drivers::SessionIdentity IdentityFor(
	int primary, int secondary, const char* deviceName, const ConfigRecord& config, int interfaceType);

// The driver entries of the stream sessions, for a driver's own Control and Close to pass on to.
using StreamEntries = drivers::SessionEntries<StreamSession>;
// Fills a stream driver's table: the stream entries, and the driver's own Open, Control and Close.
void FillStreamTable(DriverTable& table, decltype(DriverTable::drvOpen) open,
	decltype(DriverTable::drvControl) control, decltype(DriverTable::drvClose) close);

} // namespace orna::stream
