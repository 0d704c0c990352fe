/*
 * Opens loopback sockets and accepts clients on them, with every descriptor non-blocking for use
 * in a poll loop and closed on exec.
 */
#include "Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace acsim {

int ListenLoopback(int type, int port, std::string& error)
{
	const int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	const int one = 1;
	// Lets a restarted server bind its port while connections of the previous run are still in
	// TIME_WAIT.
	if (fd >= 0)
		setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
		|| (type == SOCK_STREAM && listen(fd, 16) != 0))
	{
		// The message is built before close, which could overwrite errno.
		error = std::string("cannot ") + (type == SOCK_STREAM ? "listen" : "bind") + " on 127.0.0.1:"
			+ std::to_string(port) + ": " + std::strerror(errno);
		if (fd >= 0)
			close(fd);
		return -1;
	}
	return fd;
}

int PortOf(int fd)
{
	sockaddr_in address{};
	socklen_t length = sizeof address;
	getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
	// The address holds the port in network byte order.
	return ntohs(address.sin_port);
}

int AcceptClient(int listenFd)
{
	const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
	if (fd < 0)
		return -1;
	// Without this, a short reply could be held back until the peer acknowledges earlier data.
	const int one = 1;
	setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
	// Room for a whole array reply, so that it leaves in one call rather than in rounds of the loop.
	const int sendBuffer = 1 << 20;
	setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
	return fd;
}

} // namespace acsim
