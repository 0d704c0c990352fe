/*
 * Carries a remote call from encoded arguments to the raw bytes of its results. Call puts a record
 * mark and header before the arguments, sends them, then reads records until one bears its
 * transaction number. ReceiveRecord joins fragments, and Fill tops up m_in, which may already hold
 * the start of the next record. Connect must succeed before Call; the socket stays non-blocking,
 * so waits on it end at the caller's deadline. LookUpPort takes the same path over a short-lived
 * connection.
 */
#include "OncRpc.h"

#include "common/Io.h"
#include "orna32.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace orna::vxi11 {

using drivers::PollFor;
using drivers::SendAll;

namespace {

constexpr uint32_t kRpcVersion = 2;
constexpr uint32_t kAccepted = 0;
constexpr uint32_t kSuccess = 0;
// Longest reply record taken; a server that sends more is not one we understand.
constexpr size_t kMaxRecord = 64u << 20;
constexpr uint16_t kPortmapperPort = 111;
constexpr uint32_t kPortmapper = 100000;
constexpr uint32_t kPortmapperVersion = 2;
constexpr uint32_t kGetPort = 3;
constexpr uint32_t kIpTcp = 6;

uint32_t BigEndian(const char* bytes)
{
	// Unsigned bytes, since a plain char of 0x80 or more could be sign-extended and spoil the
	// higher bits.
	const auto* p = reinterpret_cast<const unsigned char*>(bytes);
	return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

XdrWriter& XdrWriter::U32(uint32_t value)
{
	const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
	m_text.append(bytes, 4);
	return *this;
}

XdrWriter& XdrWriter::Opaque(std::string_view bytes)
{
	U32(static_cast<uint32_t>(bytes.size()));
	m_text.append(bytes);
	// Pads to a multiple of four: 5 bytes get 3 zeros, 8 bytes get none.
	m_text.append((4 - bytes.size() % 4) % 4, '\0');
	return *this;
}

uint32_t XdrReader::U32()
{
	if (!m_ok || m_pos + 4 > m_data.size())
	{
		// Failure sticks and later reads give 0, so a caller can decode several fields and test
		// Ok() once.
		m_ok = false;
		return 0;
	}
	const uint32_t value = BigEndian(m_data.data() + m_pos);
	m_pos += 4;
	return value;
}

std::string_view XdrReader::Opaque()
{
	const uint32_t length = U32();
	// m_pos never passes the end, so the subtraction cannot wrap.
	if (!m_ok || length > m_data.size() - m_pos)
	{
		m_ok = false;
		return {};
	}
	const std::string_view bytes = m_data.substr(m_pos, length);
	// Skips the padding too (length 5 advances 8), but stops at the end if the last padding is
	// absent. The returned view points into the caller's data and must not outlive it.
	m_pos = std::min(m_data.size(), m_pos + ((size_t(length) + 3) & ~size_t(3)));
	return bytes;
}

RpcConnection::~RpcConnection() { Close(); }

void RpcConnection::Close()
{
	if (m_fd >= 0)
		close(m_fd);
	m_fd = -1;
	// Leftover bytes belong to the old stream and would be misread as a record mark on the next
	// one.
	m_in.clear();
}

int RpcConnection::Connect(const std::string& host, uint16_t port, int64_t deadline)
{
	Close();
	addrinfo hints{};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	addrinfo* found = nullptr;
	const std::string service = std::to_string(port);
	if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0)
		return I_ERR_NODEV;
	for (addrinfo* address = found; address && m_fd < 0; address = address->ai_next)
	{
		const int fd
			= socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
		if (fd < 0)
			continue;
		int connected = connect(fd, address->ai_addr, address->ai_addrlen);
		if (connected != 0 && errno == EINPROGRESS)
		{
			// Stays ETIMEDOUT unless the poll succeeds, so an expired deadline counts as a failed
			// address.
			int soError = ETIMEDOUT;
			socklen_t length = sizeof soError;
			if (PollFor(fd, POLLOUT, deadline) == 0)
				getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
			connected = soError == 0 ? 0 : -1;
		}
		if (connected == 0)
			m_fd = fd;
		else
			close(fd);
	}
	freeaddrinfo(found);
	if (m_fd < 0)
		return I_ERR_NOCONN;
	// Calls are small and each waits for its reply: send them now.
	const int on = 1;
	setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
	// Seeded once and kept across reconnections; 0 means not yet seeded.
	if (m_xid == 0)
		m_xid = std::random_device()();
	return 0;
}

int RpcConnection::Fill(size_t bytes, int64_t deadline)
{
	char chunk[65536];
	while (m_in.size() < bytes)
	{
		const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
		if (n > 0)
		{
			m_in.append(chunk, static_cast<size_t>(n));
			continue;
		}
		if (n == 0)
			return I_ERR_NOCONN;
		if (errno == EINTR)
			continue;
		if (errno != EAGAIN && errno != EWOULDBLOCK)
			return I_ERR_NOCONN;
		if (const int result = PollFor(m_fd, POLLIN, deadline))
			return result;
	}
	return 0;
}

int RpcConnection::ReceiveRecord(std::string& record, int64_t deadline)
{
	record.clear();
	for (;;)
	{
		if (const int result = Fill(4, deadline))
			return result;
		const uint32_t mark = BigEndian(m_in.data());
		const size_t length = mark & ~kLastFragment;
		// Tested before the fragment is awaited, so an oversized announcement is refused without
		// buffering it.
		if (record.size() + length > kMaxRecord)
			return I_ERR_IO;
		if (const int result = Fill(4 + length, deadline))
			return result;
		record.append(m_in, 4, length);
		m_in.erase(0, 4 + length);
		if (mark & kLastFragment)
			return 0;
	}
}

int RpcConnection::Call(uint32_t program, uint32_t version, uint32_t procedure, const std::string& arguments,
	std::string& results, int64_t deadline)
{
	results.clear();
	if (m_fd < 0)
		return I_ERR_NOCONN;
	const uint32_t xid = ++m_xid;
	XdrWriter call;
	call.U32(0); // record mark, filled in below
	call.U32(xid).U32(kCall).U32(kRpcVersion).U32(program).U32(version).U32(procedure);
	call.U32(0).U32(0).U32(0).U32(0); // credentials and verifier: none
	std::string message = call.Text() + arguments;
	// The mark does not count its own 4 bytes: with no arguments the message is 44 bytes and the
	// mark 0x80000028.
	const uint32_t mark = kLastFragment | static_cast<uint32_t>(message.size() - 4);
	for (int i = 0; i < 4; i++)
		message[i] = static_cast<char>(mark >> (24 - 8 * i));
	iovec whole{message.data(), message.size()};
	if (const int result = SendAll(m_fd, true, {&whole, 1}, deadline))
	{
		// Part of a record may have left: the stream is out of step for good.
		Close();
		return result;
	}
	std::string record;
	for (;;)
	{
		if (const int result = ReceiveRecord(record, deadline))
		{
			// After a timeout the connection stays open, and the next call skips the late reply by
			// its number.
			if (result != I_ERR_TIMEOUT)
				Close();
			return result;
		}
		XdrReader reply(record);
		if (reply.U32() != xid || reply.U32() != kReply)
			continue; // the late reply of a call that timed out
		if (reply.U32() != kAccepted)
			return I_ERR_IO;
		reply.U32();
		reply.Opaque(); // verifier
		if (reply.U32() != kSuccess || !reply.Ok())
			return I_ERR_IO;
		// With an empty verifier six words precede the results, so they start at byte 24.
		results = record.substr(reply.Position());
		return 0;
	}
}

int LookUpPort(const std::string& host, uint32_t program, uint32_t version, uint16_t& port, int64_t deadline)
{
	port = 0;
	RpcConnection portmapper;
	if (const int result = portmapper.Connect(host, kPortmapperPort, deadline))
		return result;
	XdrWriter mapping;
	mapping.U32(program).U32(version).U32(kIpTcp).U32(0);
	std::string results;
	if (const int result = portmapper.Call(kPortmapper, kPortmapperVersion, kGetPort, mapping.Text(), results, deadline))
		return result;
	XdrReader reply(results);
	const uint32_t found = reply.U32();
	// A port must fit 16 bits; 0 passes through as the answer for an unregistered program.
	if (!reply.Ok() || found > 0xFFFF)
		return I_ERR_IO;
	port = static_cast<uint16_t>(found);
	return 0;
}

} // namespace orna::vxi11
