/*
 * Starts socat as a child process and hands it out once it can be reached. The factories choose a
 * port or path, start the process, then poll until it answers. If polling gives up, the exception
 * destroys the peer, and its ChildProcess with it.
 */
#include "SocatPeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The probe is a real connection, closed at once. The listeners run with "fork", so socat serves
// it and goes on listening for the test's own connections.
bool Accepts(int port)
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
	close(fd);
	return connected;
}

// Polls until the condition holds; throws after five seconds.
template <typename Condition>
void AwaitReady(Condition condition, const char* what)
{
	for (int i = 0; i < 500; i++)
	{
		if (condition())
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	throw std::runtime_error(std::string("socat did not come up: ") + what);
}

} // namespace

int FreeLoopbackPort()
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
	// The port was left at 0, so bind picked a free one, and getsockname tells which.
	getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
	close(fd);
	return ntohs(address.sin_port);
}

SocatPeer::SocatPeer(std::vector<std::string> args, int port, std::string ptyPath)
	: m_process("/usr/bin/socat", args), m_port(port), m_ptyPath(std::move(ptyPath))
{
}

SocatPeer::~SocatPeer() = default;

std::unique_ptr<SocatPeer> SocatPeer::Tcp(const std::string& service)
{
	const int port = FreeLoopbackPort();
	std::unique_ptr<SocatPeer> peer(new SocatPeer(
		{"TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", service}, port, ""));
	AwaitReady([&] { return Accepts(port); }, "tcp");
	return peer;
}

std::unique_ptr<SocatPeer> SocatPeer::Relay(int target, const std::string& recordPath)
{
	const int port = FreeLoopbackPort();
	// The listener is the left address, so "-r" records what flows from the client to the target.
	std::unique_ptr<SocatPeer> peer(new SocatPeer({"-r", recordPath,
		"TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
		"TCP:127.0.0.1:" + std::to_string(target)}, port, ""));
	AwaitReady([&] { return Accepts(port); }, "relay");
	return peer;
}

std::unique_ptr<SocatPeer> SocatPeer::Pty(const std::string& service)
{
	// Short: a serial interface's device parameter holds at most 19 characters.
	const std::string path = "/tmp/or" + std::to_string(getpid() % 1000000);
	// The path has at most 13 characters: process 4194304 gives "/tmp/or194304". It depends on the
	// process id alone, so a process can have one such peer at a time. Raw mode without echo keeps
	// the terminal from altering bytes or sending them back.
	std::unique_ptr<SocatPeer> peer(new SocatPeer({"PTY,link=" + path + ",raw,echo=0", service}, 0, path));
	AwaitReady([&] { return access(path.c_str(), F_OK) == 0; }, "pty");
	return peer;
}
