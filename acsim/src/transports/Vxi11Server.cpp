/*
 * Serves VXI-11 core and abort channels and a small portmapper as ONC RPC on the server's poll
 * loop. Handle reads bytes and Serve gives waiting calls another try; both go through RunCalls,
 * which assembles records, hands each to Call and sends the replies. Call checks the RPC header
 * and passes core procedures to Core. A call that must wait returns an empty reply with wakeAt
 * set, and its record is kept and run again from the start. Links belong to the connection that
 * created them and are destroyed with it.
 */
#include "Vxi11Server.h"

#include "Sockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace acsim {

namespace {

// ONC RPC (RFC 5531) and the portmapper (RFC 1833, version 2).
constexpr uint32_t kRpcVersion = 2;
constexpr uint32_t kCall = 0;
constexpr uint32_t kReply = 1;
constexpr uint32_t kAccepted = 0;
constexpr uint32_t kDenied = 1;
enum AcceptStat : uint32_t { Success = 0, ProgUnavail = 1, ProgMismatch = 2, ProcUnavail = 3, GarbageArgs = 4 };
constexpr uint32_t kPortmapper = 100000;
constexpr uint32_t kPortmapperVersion = 2;
constexpr uint32_t kIpTcp = 6;

// VXI-11 programs, procedures, flags and error numbers.
constexpr uint32_t kCoreProgram = 0x0607AF;
constexpr uint32_t kAbortProgram = 0x0607B0;
constexpr uint32_t kVxiVersion = 1;
enum CoreProc : uint32_t
{
	CreateLink = 10,
	DeviceWrite = 11,
	DeviceRead = 12,
	DeviceReadStb = 13,
	DeviceTrigger = 14,
	DeviceClear = 15,
	DeviceRemote = 16,
	DeviceLocal = 17,
	DeviceLock = 18,
	DeviceUnlock = 19,
	DeviceEnableSrq = 20,
	DeviceDocmd = 22,
	DestroyLink = 23,
	CreateIntrChan = 25,
	DestroyIntrChan = 26
};
constexpr uint32_t kDeviceIntrSrq = 30;
constexpr int32_t kWaitLock = 0x1;
constexpr int32_t kEnd = 0x8;
constexpr int32_t kTermCharSet = 0x80;
constexpr int32_t kReasonRequestCount = 0x1;
constexpr int32_t kReasonChar = 0x2;
constexpr int32_t kReasonEnd = 0x4;
enum VxiError : int32_t
{
	NoError = 0,
	DeviceNotAccessible = 3,
	ChannelNotEstablished = 6,
	InvalidLink = 4,
	NotSupported = 8,
	Locked = 11,
	NoLockHeld = 12,
	IoTimeout = 15,
	Aborted = 23,
	ChannelAlreadyEstablished = 29
};

// Largest write a link takes in one call; longer messages come in several.
constexpr uint32_t kMaxReceiveSize = 1 << 20;
// Longest RPC record kept; a client that sends more is cut off.
constexpr size_t kMaxRecord = 16u << 20;
constexpr size_t kReadChunk = 65536;

// Reads big-endian XDR fields from a record. A failed read clears m_ok for good, so a caller can
// read all its fields and check Ok once at the end.
class XdrIn
{
public:
	explicit XdrIn(std::string_view data) : m_data(data) {}
	uint32_t U32()
	{
		if (m_pos + 4 > m_data.size())
		{
			m_ok = false;
			return 0;
		}
		const auto* p = reinterpret_cast<const unsigned char*>(m_data.data() + m_pos);
		m_pos += 4;
		return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
	}
	int32_t I32() { return static_cast<int32_t>(U32()); }
	// The view returned points into the record, which must outlive it.
	std::string_view Opaque(size_t most)
	{
		const uint32_t length = U32();
		if (!m_ok || length > most || m_pos + length > m_data.size())
		{
			m_ok = false;
			return {};
		}
		const std::string_view bytes = m_data.substr(m_pos, length);
		// XDR pads to a multiple of four, so 5 bytes move the position by 8. The minimum allows
		// for a record that ends without its padding.
		m_pos = std::min(m_data.size(), m_pos + ((length + 3) & ~size_t(3)));
		return bytes;
	}
	std::string_view Rest() const { return m_data.substr(m_pos); }
	bool Ok() const { return m_ok; }

private:
	std::string_view m_data;
	size_t m_pos = 0;
	bool m_ok = true;
};

// Builds XDR text by appending; each method returns the object so that fields can be chained in
// wire order.
struct XdrOut
{
	std::string text;
	XdrOut& U32(uint32_t value)
	{
		const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
		text.append(bytes, 4);
		return *this;
	}
	XdrOut& Opaque(std::string_view bytes)
	{
		U32(static_cast<uint32_t>(bytes.size()));
		text.append(bytes);
		// The outer remainder avoids four needless zeros: 5 bytes get 3 of padding, 8 bytes get
		// none.
		text.append((4 - bytes.size() % 4) % 4, '\0');
		return *this;
	}
};

// The client's interrupt channel; -1 when it cannot be reached soon.
int ConnectTo(uint32_t hostAddress, uint16_t port)
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(port);
	address.sin_addr.s_addr = htonl(hostAddress);
	if (fd < 0)
		return -1;
	int connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
	if (connected != 0 && errno == EINPROGRESS)
	{
		pollfd entry{fd, POLLOUT, 0};
		// The preset error stands when poll times out; otherwise SO_ERROR replaces it with the
		// outcome of the connection attempt. The poll loop stands still meanwhile, for up to 2
		// seconds.
		int error = ETIMEDOUT;
		socklen_t length = sizeof error;
		if (poll(&entry, 1, 2000) == 1)
			getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
		connected = error == 0 ? 0 : -1;
	}
	if (connected != 0)
	{
		close(fd);
		return -1;
	}
	const int one = 1;
	setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
	return fd;
}

} // namespace

// RPC state of one TCP connection. AnswerDatagram also makes one without a descriptor for each
// datagram, to tell Call which channel it came on.
struct Vxi11Server::Connection
{
	int fd = -1;
	Channel channel = Channel::Core;
	std::string in;     // bytes received and not yet taken into a record
	std::string record; // the fragments of the record being assembled
	// Replies with their record marks; the bytes before `sent` have left already.
	std::string out;
	size_t sent = 0;
	// A call that waits (a read for its reply, an operation for the lock), with the time it came.
	std::optional<std::string> pending;
	// Timeouts count from here, so running the call again does not extend them.
	double pendingStart = 0;
	// Set when the last call has to wait. It tells an empty reply that means "later" from one that
	// means "no answer at all".
	double wakeAt = kNoValue;
	bool peerClosed = false;
	// The client's interrupt channel (create_intr_chan): service requests go there as calls.
	int interruptFd = -1;
	uint32_t interruptProgram = 0;
	uint32_t interruptVersion = 0;
	uint32_t interruptXid = 0;
};

// One link: its own SCPI session, whose replies wait here until device_read takes them.
class Vxi11Server::Link final : public ReplySink
{
public:
	Link(Vxi11Server& server, Connection& owner) : owner(&owner), m_server(server) { Renew(); }

	void Deliver(std::string reply) override { m_replies.push_back(std::move(reply)); }
	bool HasUnsent() const override { return !m_replies.empty(); }
	void DiscardUnsent() override
	{
		// Forgetting the position matters as much as the replies: it would otherwise be applied to
		// the next one.
		m_replies.clear();
		m_taken = 0;
	}

	// A device clear: input, waiting query and unread replies go.
	void Renew()
	{
		// The link keeps its id, its lock and its service request settings; just the session and
		// its replies are replaced.
		DiscardUnsent();
		session = std::make_unique<ScpiSession>(m_server.m_instrument, m_server.m_format, *this, Interface::Network);
	}

	// Up to `size` bytes of the reply at hand and why they end there.
	std::string Take(size_t size, std::optional<char> termChar, int32_t& reason)
	{
		// A reply must be waiting, since the front of the queue is read unchecked. For "1.5\n" and
		// a size of 2, the first read gives "1." with the request count reason, the second "5\n"
		// with request count and END together.
		reason = 0;
		const std::string& reply = m_replies.front();
		size_t length = std::min(size, reply.size() - m_taken);
		if (termChar)
		{
			// The termination character ends a read wherever it appears, as on the bus.
			const size_t found = reply.find(*termChar, m_taken);
			// A termination character beyond the requested size does not count in this read. When
			// it counts, it is included: ";" in "1;2\n" gives "1;".
			if (found != std::string::npos && found < m_taken + length)
			{
				length = found + 1 - m_taken;
				reason |= kReasonChar;
			}
		}
		// Copied before pop_front, which destroys the string that `reply` refers to.
		std::string bytes = reply.substr(m_taken, length);
		m_taken += length;
		if (length == size)
			reason |= kReasonRequestCount;
		if (m_taken == reply.size())
		{
			reason |= kReasonEnd;
			m_replies.pop_front();
			m_taken = 0;
		}
		return bytes;
	}

	// Not owned. It stays valid because Drop destroys a connection's links before the connection
	// itself goes.
	Connection* owner;
	std::unique_ptr<ScpiSession> session;
	// Set from the abort channel; the waiting call finds it when it runs again.
	bool abortRequested = false;
	bool srqEnabled = false;
	std::string srqHandle; // given by device_enable_srq, returned with each service request
	// Whether service was requested at the last look, so that a request goes out just once when
	// the condition begins.
	bool requesting = false;

private:
	Vxi11Server& m_server;
	std::deque<std::string> m_replies;
	size_t m_taken = 0;
};

Vxi11Server::Vxi11Server(Instrument& instrument, ReplyFormat& format, const Vxi11Options& options)
	: m_instrument(instrument)
	, m_format(format)
	, m_options(options)
{
}

Vxi11Server::~Vxi11Server()
{
	// Links go first because they point to their connections.
	m_links.clear();
	for (auto& c : m_connections)
		Drop(*c);
	for (int fd : {m_coreListen, m_abortListen, m_portmapperListen, m_portmapperUdp})
		if (fd >= 0)
			close(fd);
}

bool Vxi11Server::Open(std::string& error)
{
	m_coreListen = ListenLoopback(SOCK_STREAM, m_options.corePort, error);
	if (m_coreListen < 0)
		return false;
	m_corePort = PortOf(m_coreListen);
	// Any free port will do, as each client learns the number from the reply to create_link.
	m_abortListen = ListenLoopback(SOCK_STREAM, 0, error);
	if (m_abortListen < 0)
		return false;
	m_abortPort = PortOf(m_abortListen);
	// A negative option means no portmapper; both of its descriptors then stay as they were.
	if (m_options.portmapperPort >= 0)
	{
		m_portmapperListen = ListenLoopback(SOCK_STREAM, m_options.portmapperPort, error);
		if (m_portmapperListen < 0)
			return false;
		m_portmapperPort = PortOf(m_portmapperListen);
		// UDP takes the port number that TCP got, so the two agree even when the system chose it.
		m_portmapperUdp = ListenLoopback(SOCK_DGRAM, m_portmapperPort, error);
		if (m_portmapperUdp < 0)
			return false;
	}
	return true;
}

void Vxi11Server::Watch(std::vector<pollfd>& fds, double& wake)
{
	// Four entries are added even for sockets that are not open, because Handle expects the
	// connections from index 4 on. poll ignores a negative descriptor.
	for (int fd : {m_coreListen, m_abortListen, m_portmapperListen, m_portmapperUdp})
		fds.push_back({fd, static_cast<short>(fd >= 0 ? POLLIN : 0), 0});
	for (auto& c : m_connections)
	{
		const bool unsent = c->sent < c->out.size();
		fds.push_back({c->fd, static_cast<short>((c->peerClosed ? 0 : POLLIN) | (unsent ? POLLOUT : 0)), 0});
		// Lets the loop wake in time to answer a waiting call with its timeout.
		if (c->pending)
			wake = std::min(wake, c->wakeAt);
	}
}

void Vxi11Server::Accept(int listenFd, Channel channel)
{
	for (int fd; (fd = AcceptClient(listenFd)) >= 0;)
	{
		auto c = std::make_unique<Connection>();
		c->fd = fd;
		c->channel = channel;
		m_connections.push_back(std::move(c));
	}
}

void Vxi11Server::AnswerDatagram()
{
	char buffer[9000];
	for (;;)
	{
		sockaddr_in from{};
		socklen_t fromLength = sizeof from;
		const ssize_t n = recvfrom(m_portmapperUdp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
			&fromLength);
		// The socket is non-blocking, so this ends the loop once no datagram is left.
		if (n <= 0)
			return;
		Connection datagram;
		datagram.channel = Channel::Portmapper;
		// A datagram is a whole record without a mark. The start time is 0 because portmapper
		// calls never wait.
		const std::string reply = Call(datagram, std::string_view(buffer, static_cast<size_t>(n)), 0);
		if (!reply.empty())
			sendto(m_portmapperUdp, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
	}
}

void Vxi11Server::Handle(const pollfd* fds, size_t count)
{
	const int listeners[] = {m_coreListen, m_abortListen, m_portmapperListen};
	const Channel channels[] = {Channel::Core, Channel::Abort, Channel::Portmapper};
	for (size_t i = 0; i < 3 && i < count; i++)
		if (fds[i].revents & POLLIN)
			Accept(listeners[i], channels[i]);
	if (count > 3 && (fds[3].revents & POLLIN))
		AnswerDatagram();

	// The connections watched are the first ones of the list: those accepted just now come after them.
	auto it = m_connections.begin();
	// The index and the iterator advance together: erase moves the iterator to the next
	// connection, just as ++it does.
	for (size_t i = 4; i < count && it != m_connections.end(); i++)
	{
		Connection& c = **it;
		bool alive = true;
		if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
		{
			char buffer[kReadChunk];
			const ssize_t n = read(c.fd, buffer, sizeof buffer);
			// End of input does not close at once, so calls already received are still carried
			// out.
			if (n > 0)
				c.in.append(buffer, static_cast<size_t>(n));
			else if (n == 0)
				c.peerClosed = true;
			else if (errno != EAGAIN && errno != EINTR)
				alive = false;
		}
		if (alive)
			alive = RunCalls(c);
		if (alive)
			++it;
		else
		{
			Drop(c);
			it = m_connections.erase(it);
		}
	}
}

void Vxi11Server::Serve()
{
	// Sessions go on first, so a reply made now can end a waiting device_read in the same pass.
	for (auto& [id, link] : m_links)
		link->session->Resume();
	for (auto it = m_connections.begin(); it != m_connections.end();)
	{
		if (RunCalls(**it))
			++it;
		else
		{
			Drop(**it);
			it = m_connections.erase(it);
		}
	}
	// Comes last so that the status reflects the replies and errors of this pass.
	RequestService();
}

int Vxi11Server::StatusByte(const Link& link)
{
	// Bit 2: the error queue holds an error; bit 4 (MAV): a reply waits for this link; bit 6: service
	// is requested.
	const int status = (m_instrument.Errors().Empty() ? 0 : 4) | (link.HasUnsent() ? 16 : 0);
	// With 16 enabled and a reply waiting, the result is 16 + 64 = 80. Bits that are not enabled
	// are reported but do not request service.
	return status | ((status & m_instrument.serviceRequestEnable) != 0 ? 64 : 0);
}

void Vxi11Server::RequestService()
{
	for (auto& [id, link] : m_links)
	{
		Connection& c = *link->owner;
		const bool requesting = link->srqEnabled && (StatusByte(*link) & 64) != 0;
		// A request goes out when it begins, as the SRQ line is asserted.
		if (requesting && !link->requesting && c.interruptFd >= 0)
		{
			char discard[512];
			while (recv(c.interruptFd, discard, sizeof discard, MSG_DONTWAIT) > 0)
			{
				// replies to earlier requests: nothing in them is needed
			}
			XdrOut call;
			// The leading 0 keeps room for the record mark, which is filled in when the length is
			// known.
			call.U32(0).U32(++c.interruptXid).U32(kCall).U32(kRpcVersion);
			call.U32(c.interruptProgram).U32(c.interruptVersion).U32(kDeviceIntrSrq);
			// The four zeros are empty credentials and an empty verifier, each a flavor and a
			// length.
			call.U32(0).U32(0).U32(0).U32(0).Opaque(link->srqHandle);
			// The mark's own 4 bytes are not part of the length; the top bit says that this is the
			// last fragment.
			const uint32_t mark = 0x80000000u | static_cast<uint32_t>(call.text.size() - 4);
			for (int i = 0; i < 4; i++)
				call.text[i] = static_cast<char>(mark >> (24 - 8 * i));
			// The result is not looked at, so a request that cannot be sent now is not repeated.
			send(c.interruptFd, call.text.data(), call.text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
		}
		// Updated even without an interrupt channel, so a channel opened later gets no request for
		// a condition that began earlier.
		link->requesting = requesting;
	}
}

// Closes everything a connection holds but leaves it in the list; the caller erases it.
// Descriptors are set to -1, so a second call closes nothing.
void Vxi11Server::Drop(Connection& c)
{
	DestroyLinksOf(c);
	if (c.interruptFd >= 0)
		close(c.interruptFd);
	c.interruptFd = -1;
	if (c.fd >= 0)
		close(c.fd);
	c.fd = -1;
}

// Returns false when the connection is to be dropped. A waiting call blocks the records behind it,
// which keeps replies in the order of the calls.
bool Vxi11Server::RunCalls(Connection& c)
{
	const auto queue = [&](const std::string& reply) {
		if (reply.empty())
			return;
		if (c.sent == c.out.size())
		{
			c.out.clear();
			c.sent = 0;
		}
		// One fragment, marked as the last of its record.
		XdrOut mark;
		mark.U32(0x80000000u | static_cast<uint32_t>(reply.size()));
		c.out += mark.text;
		c.out += reply;
	};
	if (c.pending)
	{
		// Runs the whole call again with its original start time; an empty reply means that it
		// still waits.
		const std::string reply = Call(c, *c.pending, c.pendingStart);
		if (!reply.empty())
		{
			c.pending.reset();
			queue(reply);
			// An abort that came as the call ended has nothing left to cut short.
			for (auto& [id, link] : m_links)
				if (link->owner == &c)
					link->abortRequested = false;
		}
	}
	while (!c.pending && c.in.size() >= 4)
	{
		const auto* p = reinterpret_cast<const unsigned char*>(c.in.data());
		const uint32_t mark = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
		const size_t length = mark & 0x7FFFFFFFu;
		// The length is known from the mark, so an oversized record is refused before its bytes
		// are collected.
		if (c.record.size() + length > kMaxRecord)
			return false;
		if (c.in.size() < 4 + length)
			break;
		c.record.append(c.in, 4, length);
		c.in.erase(0, 4 + length);
		// A clear top bit means that more fragments follow: marks 0x00000004 and 0x80000002 make
		// one record of 6 bytes.
		if (!(mark & 0x80000000u))
			continue;
		std::string record = std::move(c.record);
		c.record.clear();
		const double now = m_instrument.Time().Now();
		const std::string reply = Call(c, record, now);
		// An empty reply without a wake time belongs to a record that gets no answer, and queue
		// passes over it.
		if (reply.empty() && c.wakeAt != kNoValue)
		{
			c.pending = std::move(record);
			c.pendingStart = now;
		}
		else
			queue(reply);
	}
	if (c.sent < c.out.size())
	{
		const ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
		if (n > 0)
			c.sent += static_cast<size_t>(n);
		else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
			return false;
	}
	// A client that has gone still has its links destroyed; its last replies cannot reach it.
	return !(c.peerClosed && !c.pending && c.sent == c.out.size());
}

// Returns the reply without its record mark, or an empty string when there is none to send, now or
// at all. RPC errors are answered in the order of the header: RPC version, program, program
// version, procedure, arguments.
std::string Vxi11Server::Call(Connection& c, std::string_view record, double started)
{
	// Reset on each run, so that a wake time left from the previous run is not taken for a new
	// wait.
	c.wakeAt = kNoValue;
	XdrIn call(record);
	const uint32_t xid = call.U32();
	const uint32_t type = call.U32();
	if (!call.Ok() || type != kCall)
		return {};
	XdrOut reply;
	reply.U32(xid).U32(kReply);
	if (call.U32() != kRpcVersion)
	{
		// Denied with status 0, a version mismatch, followed by the lowest and highest version
		// supported.
		reply.U32(kDenied).U32(0).U32(kRpcVersion).U32(kRpcVersion);
		return reply.text;
	}
	const uint32_t program = call.U32();
	const uint32_t version = call.U32();
	const uint32_t procedure = call.U32();
	for (int i = 0; i < 2; i++) // credentials and verifier: no authentication is asked for
	{
		call.U32();
		call.Opaque(400);
	}
	if (!call.Ok())
		return {};
	reply.U32(kAccepted).U32(0).U32(0); // verifier: none
	// Each listening port serves one program, so the channel decides which number is right.
	const uint32_t expected = c.channel == Channel::Core ? kCoreProgram
		: c.channel == Channel::Abort                   ? kAbortProgram
														: kPortmapper;
	if (program != expected)
		return reply.U32(ProgUnavail).text;
	const uint32_t expectedVersion = program == kPortmapper ? kPortmapperVersion : kVxiVersion;
	if (version != expectedVersion)
		return reply.U32(ProgMismatch).U32(expectedVersion).U32(expectedVersion).text;

	XdrIn arguments(call.Rest());
	XdrOut results;
	bool garbage = false;
	bool known = true;
	if (procedure == 0)
	{
		// NULL: every program answers it with nothing.
	}
	else if (program == kPortmapper)
	{
		if (procedure == 3) // GETPORT
		{
			const uint32_t wanted = arguments.U32();
			const uint32_t wantedVersion = arguments.U32();
			const uint32_t protocol = arguments.U32();
			arguments.U32();
			garbage = !arguments.Ok();
			const bool core = wanted == kCoreProgram && wantedVersion == kVxiVersion && protocol == kIpTcp;
			// Port 0 is the portmapper's answer for a program that is not registered. That
			// includes the abort program, whose port create_link reports.
			results.U32(core ? static_cast<uint32_t>(m_corePort) : 0);
		}
		else if (procedure == 4) // DUMP
		{
			const uint32_t entries[][4] = {
				{kPortmapper, kPortmapperVersion, kIpTcp, uint32_t(m_portmapperPort)},
				{kPortmapper, kPortmapperVersion, 17, uint32_t(m_portmapperPort)},
				{kCoreProgram, kVxiVersion, kIpTcp, uint32_t(m_corePort)}};
			for (const auto& entry : entries)
			{
				// An XDR list puts 1 before each entry and 0 after the last.
				results.U32(1);
				for (uint32_t word : entry)
					results.U32(word);
			}
			results.U32(0);
		}
		else
			known = false;
	}
	else if (program == kAbortProgram)
	{
		if (procedure == 1) // device_abort
		{
			Link* link = FindLink(arguments.I32());
			garbage = !arguments.Ok();
			// Without a waiting call on the connection the flag is not set, as it would otherwise
			// cut short a later read.
			if (link && link->owner->pending)
				link->abortRequested = true;
			results.U32(link ? NoError : InvalidLink);
		}
		else
			known = false;
	}
	else
	{
		std::string core;
		// The procedure numbers have gaps at 21 and 24.
		known = procedure != 21 && procedure != 24 && procedure <= DestroyIntrChan && procedure >= CreateLink;
		// False means that the call waits; Core has set the wake time by then.
		if (known && !Core(c, procedure, call.Rest(), started, core, garbage))
			return {};
		results.text = std::move(core);
	}
	if (!known)
		return reply.U32(ProcUnavail).text;
	if (garbage)
		return reply.U32(GarbageArgs).text;
	reply.U32(Success);
	reply.text += results.text;
	return reply.text;
}

// Returns true with the results in `out`, or false when the call waits, with c.wakeAt set. A
// waiting call runs again from the top, so nothing may be changed before a return of false: the
// lock check comes ahead of any effect.
bool Vxi11Server::Core(Connection& c, uint32_t procedure, std::string_view data, double started, std::string& out,
	bool& garbage)
{
	XdrIn in(data);
	XdrOut results;
	const double now = m_instrument.Time().Now();
	// 0 when the link may go on, -1 when it waits for the lock, else the error.
	const auto lockGate = [&](int32_t id, int32_t flags, uint32_t lockTimeout) -> int32_t {
		// An owner of 0 means that nobody holds the lock.
		if (m_lockOwner == 0 || m_lockOwner == id)
			return 0;
		// device_abort ends a wait for the lock as it ends a wait for a reply.
		if (Link* link = FindLink(id); link && link->abortRequested)
		{
			link->abortRequested = false;
			return Aborted;
		}
		// A call that came at 10.0 with a timeout of 2500 waits until 12.5, however often it is
		// tried. Without the wait flag a held lock is refused at once.
		const double deadline = started + lockTimeout / 1000.0;
		if (!(flags & kWaitLock) || now >= deadline)
			return Locked;
		c.wakeAt = deadline;
		return -1;
	};
	const auto finish = [&](const XdrOut& r) {
		// Arguments that were cut short turn the answer into GarbageArgs, whatever results were
		// written.
		garbage = !in.Ok();
		out = r.text;
		return true;
	};

	if (procedure == CreateLink)
	{
		in.I32(); // client id
		const bool lockDevice = in.U32() != 0;
		const uint32_t lockTimeout = in.U32();
		const std::string device(in.Opaque(256));
		if (!in.Ok())
			return finish(results);
		// The instrument answers as the LAN instrument "inst0" and as bus address 5 behind a gateway.
		if (strcasecmp(device.c_str(), "inst0") != 0 && strcasecmp(device.c_str(), "gpib0,5") != 0)
			return finish(results.U32(DeviceNotAccessible).U32(0).U32(0).U32(0));
		if (lockDevice)
		{
			// No link exists yet, so the id -1 stands in and matches no owner. The wait flag is
			// passed because create_link carries none of its own.
			const int32_t gate = lockGate(-1, kWaitLock, lockTimeout);
			if (gate < 0)
				return false;
			if (gate > 0)
				return finish(results.U32(gate).U32(0).U32(0).U32(0));
		}
		const int32_t id = m_nextLink++;
		m_links[id] = std::make_unique<Link>(*this, c);
		if (lockDevice)
			m_lockOwner = id;
		return finish(results.U32(NoError).U32(static_cast<uint32_t>(id)).U32(static_cast<uint32_t>(m_abortPort))
						  .U32(kMaxReceiveSize));
	}
	if (procedure == DeviceWrite)
	{
		const int32_t id = in.I32();
		in.U32(); // I/O timeout: a write never waits here
		const uint32_t lockTimeout = in.U32();
		const int32_t flags = in.I32();
		const std::string_view bytes = in.Opaque(kMaxReceiveSize);
		Link* link = FindLink(id);
		if (!in.Ok() || !link)
			return finish(results.U32(InvalidLink).U32(0));
		const int32_t gate = lockGate(id, flags, lockTimeout);
		if (gate < 0)
			return false;
		if (gate > 0)
			return finish(results.U32(gate).U32(0));
		// Lines already complete in these bytes are executed here; a rest without END stays in the
		// session for the next write.
		link->session->Receive(bytes);
		// END ends the message, as a line feed does.
		if ((flags & kEnd) && (bytes.empty() || bytes.back() != '\n'))
			link->session->Receive("\n");
		return finish(results.U32(NoError).U32(static_cast<uint32_t>(bytes.size())));
	}
	if (procedure == DeviceRead)
	{
		const int32_t id = in.I32();
		const uint32_t requestSize = in.U32();
		const uint32_t ioTimeout = in.U32();
		const uint32_t lockTimeout = in.U32();
		const int32_t flags = in.I32();
		const char termChar = static_cast<char>(in.I32());
		Link* link = FindLink(id);
		const auto fail = [&](int32_t error) { return finish(results.U32(error).U32(0).Opaque({})); };
		if (!in.Ok() || !link)
			return fail(InvalidLink);
		// An abort takes precedence over the lock and over a reply that may have arrived, and is
		// used up by this one read.
		if (link->abortRequested)
		{
			link->abortRequested = false;
			return fail(Aborted);
		}
		const int32_t gate = lockGate(id, flags, lockTimeout);
		if (gate < 0)
			return false;
		if (gate > 0)
			return fail(gate);
		// A read of zero bytes is answered at once instead of waiting for a reply.
		if (requestSize == 0)
			return finish(results.U32(NoError).U32(kReasonRequestCount).Opaque({}));
		if (!link->HasUnsent())
		{
			const double deadline = started + ioTimeout / 1000.0;
			// With a timeout of 0, a read that finds no reply fails on its first run.
			if (now >= deadline)
				return fail(IoTimeout);
			c.wakeAt = deadline;
			return false;
		}
		int32_t reason = 0;
		const std::string bytes
			= link->Take(requestSize, (flags & kTermCharSet) ? std::optional<char>(termChar) : std::nullopt, reason);
		return finish(results.U32(NoError).U32(static_cast<uint32_t>(reason)).Opaque(bytes));
	}
	// These five share one argument layout, so they are decoded and gated together.
	if (procedure == DeviceReadStb || procedure == DeviceTrigger || procedure == DeviceClear
		|| procedure == DeviceRemote || procedure == DeviceLocal)
	{
		const int32_t id = in.I32();
		const int32_t flags = in.I32();
		const uint32_t lockTimeout = in.U32();
		in.U32(); // I/O timeout: these never wait for the instrument
		Link* link = FindLink(id);
		const auto fail = [&](int32_t error) {
			results.U32(error);
			// The status byte reply has a second word even when it reports an error.
			if (procedure == DeviceReadStb)
				results.U32(0);
			return finish(results);
		};
		if (!in.Ok() || !link)
			return fail(InvalidLink);
		const int32_t gate = lockGate(id, flags, lockTimeout);
		if (gate < 0)
			return false;
		if (gate > 0)
			return fail(gate);
		results.U32(NoError);
		switch (procedure)
		{
		case DeviceReadStb:
			results.U32(static_cast<uint32_t>(StatusByte(*link)));
			break;
		case DeviceTrigger:
			m_instrument.BusTrigger();
			break;
		case DeviceClear:
			// The other links' sessions are not touched.
			link->Renew();
			break;
		default:
			break; // the front panel is not emulated: remote and local change nothing here
		}
		return finish(results);
	}
	if (procedure == DeviceLock)
	{
		const int32_t id = in.I32();
		const int32_t flags = in.I32();
		const uint32_t lockTimeout = in.U32();
		if (!in.Ok() || !FindLink(id))
			return finish(results.U32(InvalidLink));
		const int32_t gate = lockGate(id, flags, lockTimeout);
		if (gate < 0)
			return false;
		// The holder passes the gate as well, so locking twice succeeds. Locks are not counted:
		// one unlock releases.
		if (gate == 0)
			m_lockOwner = id;
		return finish(results.U32(gate));
	}
	if (procedure == DeviceUnlock || procedure == DestroyLink)
	{
		const int32_t id = in.I32();
		if (!in.Ok() || !FindLink(id))
			return finish(results.U32(InvalidLink));
		const bool held = m_lockOwner == id;
		// Destroying a link gives up its lock too; otherwise the other links would find it held by
		// a link that no longer exists.
		if (held)
			m_lockOwner = 0;
		if (procedure == DestroyLink)
		{
			m_links.erase(id);
			return finish(results.U32(NoError));
		}
		return finish(results.U32(held ? NoError : NoLockHeld));
	}
	if (procedure == DeviceEnableSrq)
	{
		const int32_t id = in.I32();
		const bool enable = in.U32() != 0;
		const std::string_view handle = in.Opaque(40);
		Link* link = FindLink(id);
		if (!in.Ok() || !link)
			return finish(results.U32(InvalidLink));
		link->srqEnabled = enable;
		link->srqHandle = handle;
		// Forgets the last state, so a condition that already holds sends a request on the next
		// look.
		link->requesting = false;
		return finish(results.U32(NoError));
	}
	if (procedure == CreateIntrChan)
	{
		const uint32_t hostAddress = in.U32();
		const uint32_t hostPort = in.U32();
		const uint32_t program = in.U32();
		const uint32_t version = in.U32();
		const uint32_t family = in.U32();
		if (!in.Ok())
			return finish(results);
		// A connection has one interrupt channel, shared by all its links.
		if (c.interruptFd >= 0)
			return finish(results.U32(ChannelAlreadyEstablished));
		// The range check has to come before the port is narrowed to 16 bits below.
		if (family != 0 || hostPort > 0xFFFF) // TCP only
			return finish(results.U32(NotSupported));
		c.interruptFd = ConnectTo(hostAddress, static_cast<uint16_t>(hostPort));
		c.interruptProgram = program;
		c.interruptVersion = version;
		return finish(results.U32(c.interruptFd >= 0 ? NoError : ChannelNotEstablished));
	}
	if (procedure == DestroyIntrChan)
	{
		if (c.interruptFd < 0)
			return finish(results.U32(ChannelNotEstablished));
		close(c.interruptFd);
		c.interruptFd = -1;
		return finish(results.U32(NoError));
	}
	return finish(results.U32(NotSupported).Opaque({})); // device_docmd: no commands of its own
}

Vxi11Server::Link* Vxi11Server::FindLink(int32_t id)
{
	const auto found = m_links.find(id);
	return found == m_links.end() ? nullptr : found->second.get();
}

void Vxi11Server::DestroyLinksOf(const Connection& c)
{
	for (auto it = m_links.begin(); it != m_links.end();)
	{
		if (it->second->owner == &c)
		{
			// The lock must not outlast its link, or calls from other links would wait for it or
			// be refused.
			if (m_lockOwner == it->first)
				m_lockOwner = 0;
			it = m_links.erase(it);
		}
		else
			++it;
	}
}

} // namespace acsim
