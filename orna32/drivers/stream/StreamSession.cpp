#include "StreamSession.h"

#include "common/Io.h"
#include "common/Parameters.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace orna::stream {

using drivers::DeadlineOf;
using drivers::NowMs;
using drivers::PollFor;

// ilock belongs to the interface: one owner session at a time, recursive for it.
struct InterfaceLock
{
	std::mutex mutex;
	std::condition_variable released;
	std::atomic<const StreamSession*> owner{nullptr}; // changed only under the mutex
	int depth = 0;
};

namespace {

constexpr size_t ReceiveChunk = 65536;
// A read with at least this much room receives straight into the caller's buffer; a smaller one
// receives a chunk into the pending store, so that a reply read in small pieces costs few calls.
constexpr size_t DirectReceiveRoom = 4096;

InterfaceLock& LockOf(int lu)
{
	struct Registry
	{
		std::mutex mutex;
		std::map<int, InterfaceLock> locks;
	};
	// Kept until the process ends: the library closes sessions while it is unloaded, after us.
	static auto* registry = new Registry();
	std::lock_guard lock(registry->mutex);
	return registry->locks[lu];
}

// Waits on the condition until the predicate holds or the deadline (-1 = none) passes.
template <typename Predicate>
bool WaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, int64_t deadline,
	Predicate predicate)
{
	if (deadline < 0)
	{
		condition.wait(lock, predicate);
		return true;
	}
	const auto until = std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline));
	return condition.wait_until(lock, until, predicate);
}

// Waits, holding the lock's mutex, until the session may use the interface (it owns it, or no session
// does), or fails as the flags say.
int WaitForFree(InterfaceLock& lock, std::unique_lock<std::mutex>& guard, const StreamSession* session, uint32_t flags,
	int32_t timeout)
{
	const auto free = [&] { return lock.owner == nullptr || lock.owner == session; };
	if (free())
		return 0;
	if (!(flags & ORNA_FLAG_LOCKWAIT))
		return I_ERR_LOCKED;
	return WaitUntil(lock.released, guard, DeadlineOf(timeout), free) ? 0 : I_ERR_TIMEOUT;
}

int SessionTypeFor(int primary, int secondary, long deviceAddress)
{
	if (primary == ORNA_ADDR_NONE)
		return I_SESS_INTF;
	if (primary == ORNA_ADDR_COMMANDER)
		return I_SESS_CMDR;
	return primary == deviceAddress && secondary == -1 ? I_SESS_DEV : 0;
}

} // namespace

drivers::SessionIdentity IdentityFor(
	int primary, int secondary, const char* deviceName, const ConfigRecord& config, int interfaceType)
{
	drivers::SessionIdentity identity;
	identity.primary = primary;
	identity.secondary = secondary;
	identity.lu = config.lu;
	identity.interfaceType = interfaceType;
	identity.type
		= deviceName ? 0 : SessionTypeFor(primary, secondary, drivers::ParameterNumber(config.parameters[2], 0));
	return identity;
}

bool ReplyScanner::Take(unsigned char c)
{
	switch (m_state)
	{
	case State::Text:
		if (c == '"')
			m_state = State::Quote;
		else if (c == '#')
			m_state = State::Hash;
		return c == '\n';
	case State::Quote:
		// A doubled quote leaves and re-enters the string: the same as staying in it.
		if (c == '"')
			m_state = State::Text;
		return false;
	case State::Hash:
		if (c >= '1' && c <= '9')
		{
			m_digitsLeft = c - '0';
			m_dataLeft = 0;
			m_state = State::LengthDigits;
			return false;
		}
		// "#0" (runs to END) and "#H", "#Q", "#B" numbers are text.
		m_state = State::Text;
		return c == '\n';
	case State::LengthDigits:
		if (c < '0' || c > '9')
		{
			m_state = State::Text; // not a block header after all
			return Take(c);
		}
		m_dataLeft = m_dataLeft * 10 + (c - '0');
		if (--m_digitsLeft == 0)
			m_state = m_dataLeft > 0 ? State::Data : State::Text;
		return false;
	case State::Data:
		if (--m_dataLeft == 0)
			m_state = State::Text;
		return false;
	}
	return false;
}

size_t ReplyScanner::TakeQuietRun(const char* data, size_t count, int termChar)
{
	switch (m_state)
	{
	case State::Text:
	{
		// Each search stops where an earlier one found its byte: the first of them ends the run.
		size_t run = count;
		for (const int c : {int('\n'), int('"'), int('#'), termChar})
		{
			if (c < 0 || run == 0)
				continue;
			if (const void* found = std::memchr(data, c, run))
				run = static_cast<size_t>(static_cast<const char*>(found) - data);
		}
		return run;
	}
	case State::Quote:
	{
		const void* found = std::memchr(data, '"', count);
		return found ? static_cast<size_t>(static_cast<const char*>(found) - data) : count;
	}
	case State::Data:
	{
		const size_t run = static_cast<size_t>(std::min<uint64_t>(count, m_dataLeft));
		m_dataLeft -= run;
		if (m_dataLeft == 0)
			m_state = State::Text;
		return run;
	}
	case State::Hash:
	case State::LengthDigits:
		break;
	}
	return 0;
}

size_t ReplyScanner::Scan(const char* data, size_t count, int termChar, int& reason)
{
	reason = 0;
	size_t taken = 0;
	while (taken < count)
	{
		if (const size_t quiet = TakeQuietRun(data + taken, count - taken, termChar); quiet > 0)
		{
			taken += quiet;
			continue;
		}
		const unsigned char c = static_cast<unsigned char>(data[taken++]);
		const bool wasText = InText();
		const bool end = Take(c);
		// The termination character counts only in message text, like END.
		const bool termination = termChar >= 0 && wasText && c == static_cast<unsigned char>(termChar);
		if (end || termination)
		{
			reason = (end ? I_TERM_END : 0) | (termination ? I_TERM_CHR : 0);
			break;
		}
	}
	return taken;
}

size_t ReplyScanner::Frame(const char* from, size_t available, char* to, size_t room, int termChar, int& reason)
{
	const size_t moved = Scan(from, std::min(available, room), termChar, reason);
	if (moved > 0)
		std::memcpy(to, from, moved);
	return moved;
}

StreamSession::StreamSession(drivers::SessionIdentity identity, int fd, bool isSocket)
	: m_identity(identity), m_interfaceLock(LockOf(identity.lu)), m_fd(fd), m_isSocket(isSocket)
{
}

StreamSession::~StreamSession()
{
	InterfaceLock& lock = m_interfaceLock;
	{
		std::lock_guard guard(lock.mutex);
		if (lock.owner == this)
		{
			lock.owner = nullptr;
			lock.depth = 0;
			lock.released.notify_all();
		}
	}
	if (m_fd >= 0)
		close(m_fd);
}

int StreamSession::WaitForInterface(uint32_t flags, int32_t timeout)
{
	// Free or ours needs no mutex: it is let go before the I/O anyway, so it would hold nothing longer.
	if (const StreamSession* owner = m_interfaceLock.owner.load(); owner == nullptr || owner == this)
		return 0;
	std::unique_lock guard(m_interfaceLock.mutex);
	return WaitForFree(m_interfaceLock, guard, this, flags, timeout);
}

int StreamSession::Lock(uint32_t flags, int32_t timeout)
{
	InterfaceLock& lock = m_interfaceLock;
	std::unique_lock guard(lock.mutex);
	if (const int result = WaitForFree(lock, guard, this, flags, timeout))
		return result;
	lock.owner = this;
	lock.depth++;
	return 0;
}

int StreamSession::Unlock()
{
	InterfaceLock& lock = m_interfaceLock;
	std::lock_guard guard(lock.mutex);
	if (lock.owner != this)
		return I_ERR_NOLOCK;
	if (--lock.depth == 0)
	{
		lock.owner = nullptr;
		lock.released.notify_all();
	}
	return 0;
}

int StreamSession::Write(uint32_t flags, int32_t timeout, const char* data, uint32_t count, uint32_t* written)
{
	*written = 0;
	if (m_fd < 0)
		return I_ERR_NOTSUPP;
	if (const int result = WaitForInterface(flags, timeout))
		return result;
	// A new message with nothing of the last reply left: that reply is over, whatever it opened.
	if (m_pendingStart == m_pendingEnd)
		m_scanner.Reset();
	// END is a line feed at the end of the message.
	const bool addLineFeed = (flags & ORNA_FLAG_END) && (count == 0 || data[count - 1] != '\n');
	// Message and END line feed leave in one call: one segment for the peer to wake up to.
	char lineFeed = '\n';
	iovec pieces[2] = {{const_cast<char*>(data), count}, {&lineFeed, addLineFeed ? 1u : 0u}};
	if (const int result = drivers::SendAll(m_fd, m_isSocket, pieces, DeadlineOf(timeout)))
		return result;
	*written = count;
	return 0;
}

int StreamSession::SetReceiveTimeout(int64_t wait)
{
	if (wait == m_receiveTimeout)
		return 0;
	timeval value{};
	value.tv_sec = static_cast<time_t>(wait / 1000);
	value.tv_usec = static_cast<suseconds_t>((wait % 1000) * 1000);
	if (setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0)
		return I_ERR_IO;
	m_receiveTimeout = wait;
	return 0;
}

int StreamSession::Receive(char* target, size_t size, size_t& received, int64_t deadline, int32_t wait)
{
	received = 0;
	for (;;)
	{
		ssize_t n;
		if (m_isSocket)
		{
			// A blocking receive with the socket's own timeout: one call per reply.
			if (const int result = SetReceiveTimeout(wait))
				return result;
			n = recv(m_fd, target, size, 0);
		}
		else
		{
			if (const int result = PollFor(m_fd, POLLIN, deadline))
				return result;
			n = read(m_fd, target, size);
		}
		if (n > 0)
		{
			received = static_cast<size_t>(n);
			return 0;
		}
		if (n == 0)
			return I_ERR_NOCONN; // the peer closed the connection
		if (errno == EINTR)
			continue;
		if (m_isSocket && (errno == EAGAIN || errno == EWOULDBLOCK))
			return I_ERR_TIMEOUT;
		if (errno != EAGAIN && errno != EWOULDBLOCK)
			return I_ERR_NOCONN;
	}
}

void StreamSession::KeepPending(const char* data, size_t count)
{
	if (!m_pending)
		m_pending = std::make_unique_for_overwrite<char[]>(ReceiveChunk);
	std::memcpy(m_pending.get(), data, count);
	m_pendingStart = 0;
	m_pendingEnd = count;
}

int StreamSession::Read(uint32_t flags, int32_t timeout, int termChar, char* buffer, uint32_t size, uint32_t* count,
	int* reason)
{
	*count = 0;
	*reason = 0;
	if (m_fd < 0)
		return I_ERR_NOTSUPP;
	if (const int result = WaitForInterface(flags, timeout))
		return result;
	const int64_t deadline = DeadlineOf(timeout);
	const bool termEnabled = (flags & ORNA_FLAG_TERMCHR) != 0;
	const int term = termEnabled ? static_cast<unsigned char>(termChar & 0xFF) : -1;
	uint32_t taken = 0;
	// The message ended (END, CHR) or the count is reached (0): the read is done.
	const auto done = [&](int ended) {
		*count = taken;
		*reason = ended | (taken == size ? I_TERM_MAXCNT : 0);
		return 0;
	};
	int32_t wait = timeout > 0 ? timeout : 0;
	for (;;)
	{
		if (taken < size && m_pendingStart < m_pendingEnd)
		{
			int ended = 0;
			const size_t moved = m_scanner.Frame(m_pending.get() + m_pendingStart, m_pendingEnd - m_pendingStart,
				buffer + taken, size - taken, term, ended);
			m_pendingStart += moved;
			taken += static_cast<uint32_t>(moved);
			if (ended != 0)
				return done(ended);
		}
		// The count is reached.
		if (taken == size)
			return done(0);
		if (wait > 0 && deadline - NowMs() <= 0)
		{
			*count = taken;
			// A reply that did not end in time may have opened a quote or a block that never closes:
			// the next reply is read from message text again.
			m_scanner.Reset();
			return I_ERR_TIMEOUT;
		}
		// The pending bytes are used up here. A large read receives where the bytes go (the caller's
		// buffer past the count may be written); what came beyond the end of the read waits in the
		// pending store for the next one.
		const size_t room = size - taken;
		const bool direct = room >= DirectReceiveRoom;
		if (!direct && !m_pending)
			m_pending = std::make_unique_for_overwrite<char[]>(ReceiveChunk);
		char* const target = direct ? buffer + taken : m_pending.get();
		size_t received = 0;
		if (const int result = Receive(target, direct ? std::min(room, ReceiveChunk) : ReceiveChunk, received, deadline, wait))
		{
			// What arrived before the timeout or the hang-up is delivered with the error.
			*count = taken;
			m_scanner.Reset();
			return result;
		}
		if (direct)
		{
			int ended = 0;
			const size_t used = m_scanner.Scan(target, received, term, ended);
			taken += static_cast<uint32_t>(used);
			if (used < received)
				KeepPending(target + used, received - used);
			if (ended != 0)
				return done(ended);
		}
		else
		{
			m_pendingStart = 0;
			m_pendingEnd = received;
		}
		if (wait > 0)
			wait = static_cast<int32_t>(std::max<int64_t>(1, deadline - NowMs()));
	}
}

void StreamSession::DiscardInput()
{
	m_pendingStart = 0;
	m_pendingEnd = 0;
	m_scanner.Reset();
	if (m_fd < 0)
		return;
	if (!m_isSocket)
		tcflush(m_fd, TCIFLUSH);
	char chunk[4096];
	const auto drain = [&] {
		return m_isSocket ? recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT) : read(m_fd, chunk, sizeof chunk);
	};
	while (drain() > 0)
	{
	}
}

int StreamSession::Control(uint32_t, int32_t, int code, int bufferSize, void* buffer)
{
	if (drivers::AnswerIdentity(m_identity, code, bufferSize, buffer))
		return 0;
	if (code != ORNA_CTL_CLEAR)
		return I_ERR_NOTSUPP;
	DiscardInput();
	return 0;
}

void FillStreamTable(DriverTable& table, decltype(DriverTable::drvOpen) open,
	decltype(DriverTable::drvControl) control, decltype(DriverTable::drvClose) close)
{
	StreamEntries::Fill(table);
	table.drvOpen = open;
	table.drvControl = control;
	table.drvClose = close;
}

} // namespace orna::stream
