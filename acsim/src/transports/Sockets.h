// The loopback sockets that acsim's transports serve on.
#pragma once

#include <string>

namespace acsim {

// A non-blocking socket of the type (SOCK_STREAM listening, or SOCK_DGRAM) bound to 127.0.0.1:port
// (0 picks a free port); -1, with the reason in error, when that cannot be done.
int ListenLoopback(int type, int port, std::string& error);

// The port a socket is bound to.
int PortOf(int fd);

// The next waiting client of a listening socket, non-blocking and set up for replies; -1 when none waits.
int AcceptClient(int listenFd);

} // namespace acsim
