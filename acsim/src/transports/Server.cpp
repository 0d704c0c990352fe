/*
 * Moves bytes between the clients and their SCPI sessions in one poll loop. Each pass of Run lists
 * the descriptors anew, sleeps until the next model event or held reply, feeds what was read to
 * the sessions, then advances the instrument and lets waiting queries go on. Replies come back
 * through Connection, the session's sink, which applies the fault options, sends what the peer
 * takes and keeps the rest for a later pass. The terminal is served like a TCP client, but after a
 * hang-up it is opened anew.
 */
#include "Server.h"

#include "Sockets.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace acsim {

namespace {

constexpr size_t kReadChunk = 65536;
// The loop wakes at least this often so that the model keeps up with long-running transients.
constexpr double kLongestSleep = 1.0;

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The text has the length of the reply it replaces and ends in a line feed, so a client reading by
// lines still gets a complete one.
std::string Garbage(size_t length)
{
	static const char kNoise[] = "\x7f#?~\x15Zq%!";
	std::string text(length, '\0');
	for (size_t i = 0; i < length; i++)
		text[i] = kNoise[i % (sizeof kNoise - 1)];
	if (length > 0)
		text.back() = '\n';
	return text;
}

} // namespace

// One client: a TCP connection or the pseudo-terminal.
class Server::Connection final : public ReplySink
{
public:
	// The session is built before the other members are set, which works because it merely stores
	// the reference to its sink.
	Connection(Server& server, int fd, Interface kind)
		: session(server.m_instrument, server.m_format, *this, kind)
		, m_server(server)
		, m_fd(fd)
		, m_kind(kind)
	{
	}

	void Deliver(std::string reply) override
	{
		const FaultOptions& faults = m_server.m_options.faults;
		// Counting up first makes the first reply number 1, so an option left at 0 never matches.
		m_replies++;
		if (faults.garbageEvery > 0 && m_replies % faults.garbageEvery == 0)
			reply = Garbage(reply.size());
		// One release time covers the whole buffer, so a new reply also holds back older bytes
		// that are still unsent.
		if (faults.replyDelayMs > 0)
			m_releaseAt = m_server.m_instrument.Time().Now() + faults.replyDelayMs / 1000.0;
		if (m_replies == faults.openQuoteReply)
			reply.insert(0, "\"");
		if (m_replies == faults.strayBlockReply)
			reply.insert(0, "#9000065536");
		// The cut is a position in the connection's whole output: with 100 bytes sent, 20 waiting
		// and a reply of 10, it falls at 125.
		if (m_replies == faults.hangUpInReply)
			m_dropAt = m_total + static_cast<long>(Unsent() + reply.size() / 2);
		if (m_replies == faults.lateReply)
		{
			m_releaseAt = m_server.m_instrument.Time().Now() + faults.lateReplyMs / 1000.0;
			m_heldLate = true;
		}
		if (m_sent == m_out.size())
		{
			m_out = std::move(reply);
			m_sent = 0;
		}
		else
			m_out += reply;
		// The result can be ignored, because m_dropped stays set and the loop's next Flush reports
		// it.
		Flush();
	}

	void DeliverLine(std::shared_ptr<const std::string> text) override
	{
		// Without faults and with nothing queued, a kept reply goes out from where it is: only what the
		// peer does not take at once is copied.
		if (!Faultless() || Unsent() > 0)
			return Deliver(*text + '\n');
		m_replies++;
		char lineEnd = '\n';
		iovec parts[] = {{const_cast<char*>(text->data()), text->size()}, {&lineEnd, 1}};
		msghdr message{};
		message.msg_iov = parts;
		message.msg_iovlen = 2;
		// Text and line end leave in one call. MSG_NOSIGNAL keeps a closed peer from raising
		// SIGPIPE; the terminal is not a socket and takes writev instead.
		const ssize_t n = m_kind == Interface::Network ? sendmsg(m_fd, &message, MSG_NOSIGNAL) : writev(m_fd, parts, 2);
		// An error counts as nothing sent: the whole reply is queued, and a later Flush deals with
		// the failure.
		const size_t sent = n > 0 ? static_cast<size_t>(n) : 0;
		m_total += static_cast<long>(sent);
		m_sent = 0;
		if (sent > text->size())
			m_out.clear();
		else
		{
			// Of a 10-byte text with 4 bytes sent, the last 6 and the line end are queued. With
			// all 10 sent, just the line end remains.
			m_out.assign(*text, sent);
			m_out += lineEnd;
		}
	}

	// A reply held back late is not the session's to interrupt.
	bool HasUnsent() const override { return Unsent() > 0 && !m_heldLate; }

	void DiscardUnsent() override
	{
		// Bytes that have already left stay counted in m_total, which the drop position is
		// measured against.
		m_out.clear();
		m_sent = 0;
	}

	// Sends what the peer takes now; false when the connection is to be closed.
	bool Flush()
	{
		// A peer that stopped sending still gets the replies it asked for.
		if (peerClosed && !session.Waiting() && Unsent() == 0)
			return false;
		if (Unsent() == 0 || m_server.m_instrument.Time().Now() < m_releaseAt)
			return !m_dropped;
		// The length is capped so that the output stops exactly at the drop position; at that
		// point nothing more is sent and m_dropped is set below.
		size_t length = Unsent();
		if (m_dropAt >= 0)
			length = std::min<size_t>(length, static_cast<size_t>(std::max(0L, m_dropAt - m_total)));
		if (length > 0)
		{
			const ssize_t n = m_kind == Interface::Network ? send(m_fd, m_out.data() + m_sent, length, MSG_NOSIGNAL)
														   : write(m_fd, m_out.data() + m_sent, length);
			// A full buffer or an interrupted call is no failure: the bytes stay queued until the
			// loop finds the descriptor writable.
			if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
				return m_kind == Interface::Serial; // the terminal lives on without a reader
			if (n > 0)
			{
				m_sent += static_cast<size_t>(n);
				m_total += n;
			}
		}
		if (Unsent() == 0)
			m_heldLate = false;
		if (m_dropAt >= 0 && m_total >= m_dropAt)
			m_dropped = true;
		return !m_dropped;
	}

	int Fd() const { return m_fd; }
	double ReleaseAt() const { return Unsent() > 0 ? m_releaseAt : kNoValue; }
	// A held reply does not ask for POLLOUT, which would be reported at once and keep the loop
	// spinning until the release time.
	bool WantsToWrite() const { return Unsent() > 0 && m_server.m_instrument.Time().Now() >= m_releaseAt; }
	long Replies() const { return m_replies; }
	void ContinueCount(long replies) { m_replies = replies; }

	ScpiSession session;
	bool peerClosed = false;

private:
	size_t Unsent() const { return m_out.size() - m_sent; }
	bool Faultless() const { return m_dropAt < 0 && !m_server.m_options.faults.AltersReplies(); }

	// These two must be declared ahead of m_dropAt, whose initializer reads them.
	Server& m_server;
	int m_fd;
	Interface m_kind;
	std::string m_out;
	size_t m_sent = 0;
	long m_total = 0;
	// The connection ends once this many reply bytes have left (-1 = never).
	long m_dropAt = m_kind == Interface::Network ? m_server.m_options.faults.dropAfterBytes : -1;
	bool m_heldLate = false;
	long m_replies = 0;
	double m_releaseAt = 0;
	bool m_dropped = false;
};

Server::Server(Instrument& instrument, const ServerOptions& options)
	: m_instrument(instrument)
	, m_options(options)
{
}

Server::~Server()
{
	m_clients.clear();
	m_pty.reset();
	for (int fd : {m_listenFd, m_ptyMaster, m_ptySlave})
		if (fd >= 0)
			close(fd);
	// Without a link made by OpenPty, whatever is at the path stays.
	if (m_linked)
		unlink(m_options.ptyPath.c_str());
}

bool Server::Open(std::string& error)
{
	if (m_options.tcp)
	{
		m_listenFd = ListenLoopback(SOCK_STREAM, m_options.port, error);
		if (m_listenFd < 0)
			return false;
		// Asked back from the socket, because port 0 lets the system choose.
		m_port = PortOf(m_listenFd);
	}
	return m_options.ptyPath.empty() || OpenPty(error);
}

bool Server::OpenPty(std::string& error)
{
	m_ptyMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	const char* slaveName = m_ptyMaster >= 0 && grantpt(m_ptyMaster) == 0 && unlockpt(m_ptyMaster) == 0 ? ptsname(m_ptyMaster) : nullptr;
	if (!slaveName)
	{
		error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
		return false;
	}
	m_ptySlave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
	termios raw{};
	if (m_ptySlave < 0 || tcgetattr(m_ptySlave, &raw) != 0)
	{
		error = std::string("cannot open ") + slaveName + ": " + std::strerror(errno);
		return false;
	}
	// Raw until a client sets its own line (a serial port does not echo).
	cfmakeraw(&raw);
	tcsetattr(m_ptySlave, TCSANOW, &raw);
	SetNonBlocking(m_ptyMaster);
	// Replace an old link of ours, never anything else.
	struct stat existing{};
	// lstat looks at the link itself, so one whose terminal is gone is found and replaced as well.
	if (lstat(m_options.ptyPath.c_str(), &existing) == 0)
	{
		if (!S_ISLNK(existing.st_mode))
		{
			error = m_options.ptyPath + " exists and is not a symbolic link";
			return false;
		}
		unlink(m_options.ptyPath.c_str());
	}
	if (symlink(slaveName, m_options.ptyPath.c_str()) != 0)
	{
		error = "cannot link " + m_options.ptyPath + ": " + std::strerror(errno);
		return false;
	}
	m_linked = true;
	m_pty = std::make_unique<Connection>(*this, m_ptyMaster, Interface::Serial);
	return true;
}

// If no new terminal can be opened, m_pty stays empty and the loop goes on serving the other
// interfaces.
void Server::HangUpPty()
{
	// The faults count the replies of the terminal, not of each terminal.
	const long replies = m_pty->Replies();
	m_pty.reset();
	for (int* fd : {&m_ptyMaster, &m_ptySlave})
	{
		close(*fd);
		*fd = -1;
	}
	std::string error;
	if (!OpenPty(error))
		std::fprintf(stderr, "acsim: %s\n", error.c_str());
	else
		m_pty->ContinueCount(replies);
}

void Server::Accept()
{
	for (int fd; (fd = AcceptClient(m_listenFd)) >= 0;)
		m_clients.push_back(std::make_unique<Connection>(*this, fd, Interface::Network));
}

void Server::Run(int stopFd)
{
	std::vector<pollfd> fds;
	std::vector<Connection*> owners;
	char buffer[kReadChunk];
	for (;;)
	{
		// The two lists run in parallel: an owner is null where the descriptor belongs to no
		// Connection.
		fds.clear();
		owners.clear();
		fds.push_back({stopFd, POLLIN, 0});
		owners.push_back(nullptr);
		if (m_listenFd >= 0)
		{
			fds.push_back({m_listenFd, POLLIN, 0});
			owners.push_back(nullptr);
		}
		double wake = m_instrument.NextEvent();
		const auto watch = [&](Connection& c) {
			// Once the peer has closed, POLLIN is left out, since end of file stays readable and
			// poll would never sleep.
			fds.push_back({c.Fd(), static_cast<short>((c.peerClosed ? 0 : POLLIN) | (c.WantsToWrite() ? POLLOUT : 0)), 0});
			owners.push_back(&c);
			wake = std::min(wake, c.ReleaseAt());
		};
		if (m_pty)
			watch(*m_pty);
		for (auto& c : m_clients)
			watch(*c);
		const size_t serviceFirst = fds.size();
		if (m_service)
			m_service->Watch(fds, wake);
		// The service's descriptors come last and get null owners, so the loop below passes over
		// them.
		owners.resize(fds.size(), nullptr);

		const double now = m_instrument.Time().Now();
		const double sleep = std::clamp(wake - now, 0.0, kLongestSleep);
		// Rounded up so that the loop does not wake just before the event and spin: 0.4 ms becomes
		// 1 ms.
		const int timeoutMs = static_cast<int>(std::ceil(sleep * 1000));
		if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
			return;
		if (fds[0].revents != 0)
			return;
		if (m_listenFd >= 0 && (fds[1].revents & POLLIN))
			Accept();
		if (m_service)
			m_service->Handle(fds.data() + serviceFirst, fds.size() - serviceFirst);

		// Closing waits until the loop is over, because owners holds plain pointers to the
		// connections.
		std::vector<Connection*> closed;
		for (size_t i = 0; i < fds.size(); i++)
		{
			Connection* c = owners[i];
			if (!c || fds[i].revents == 0)
				continue;
			bool alive = true;
			if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
			{
				const ssize_t n = read(c->Fd(), buffer, sizeof buffer);
				// End of input marks a TCP client as closed, but its replies still go out; for the
				// terminal, neither end of input nor a read error ends the connection.
				if (n > 0)
					c->session.Receive(std::string_view(buffer, static_cast<size_t>(n)));
				else if (c != m_pty.get() && n == 0)
					c->peerClosed = true;
				else if (c != m_pty.get() && errno != EAGAIN && errno != EINTR)
					alive = false;
			}
			if (alive && !c->Flush())
				alive = false;
			if (!alive)
				closed.push_back(c);
		}
		// A client that goes leaves the instrument as it is.
		for (Connection* c : closed)
		{
			if (c == m_pty.get())
			{
				HangUpPty();
				continue;
			}
			close(c->Fd());
			m_clients.remove_if([c](const std::unique_ptr<Connection>& owned) { return owned.get() == c; });
		}

		// Time has passed: acquisitions may have ended, waiting queries may go on, delayed replies may leave.
		m_instrument.Advance();
		const auto serve = [&](Connection& c) {
			// Resuming comes first so that a reply made now leaves in this same pass.
			c.session.Resume();
			return c.Flush();
		};
		if (m_pty && !serve(*m_pty))
			HangUpPty();
		for (auto it = m_clients.begin(); it != m_clients.end();)
		{
			if (serve(**it))
				++it;
			else
			{
				close((*it)->Fd());
				it = m_clients.erase(it);
			}
		}
		if (m_service)
			m_service->Serve();
	}
}

} // namespace acsim
