/*
 * Listens on a loopback port the kernel picks and answers each line feed with one fixed line,
 * using a thread per connection. The port is known before the accepting thread starts. Destruction
 * stops accepting, then waits for the connection threads, and each of those reads until its client
 * hangs up, so clients must close first.
 */
#include "IdnServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char Identification[] = "KORVANE,3522B,KV00001,1.0\n";

} // namespace

IdnServer::IdnServer()
{
	m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
	listen(m_listener, 8);
	getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
	m_port = ntohs(address.sin_port);
	m_acceptor = std::thread([this] {
		for (;;)
		{
			const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
			if (fd < 0 || m_stopping)
			{
				if (fd >= 0)
					close(fd);
				return;
			}
			const int on = 1;
			setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
			m_connections.emplace_back([this, fd] { Serve(fd); });
		}
	});
}

IdnServer::~IdnServer()
{
	m_stopping = true;
	shutdown(m_listener, SHUT_RDWR);
	// After this join nothing adds to m_connections, so the loop below needs no lock.
	m_acceptor.join();
	close(m_listener);
	for (std::thread& connection : m_connections)
		connection.join();
}

void IdnServer::Serve(int fd)
{
	std::string pending;
	char buffer[4096];
	for (;;)
	{
		const ssize_t n = read(fd, buffer, sizeof buffer);
		if (n <= 0)
			break;
		pending.append(buffer, static_cast<size_t>(n));
		// One read may hold several lines or part of one; an unfinished line stays in pending.
		for (size_t end; (end = pending.find('\n')) != std::string::npos;)
		{
			pending.erase(0, end + 1);
			if (send(fd, Identification, sizeof Identification - 1, MSG_NOSIGNAL) < 0)
				break;
		}
	}
	close(fd);
}
