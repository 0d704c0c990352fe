// Driver "tcpip": an instrument that speaks SCPI over a raw TCP socket, presented as the one
// device of an interface. Parameters: Host, Port, and the bus address the instrument answers at.
#include "stream/StreamSession.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace orna::stream;

constexpr int ConnectTimeoutMs = 5000;

// A connected non-blocking socket, or -1 with the error number in *error.
int Connect(const char* host, const char* port, int* error)
{
	addrinfo hints{};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	addrinfo* found = nullptr;
	if (getaddrinfo(host, port, &hints, &found) != 0)
	{
		*error = I_ERR_NODEV;
		return -1;
	}
	*error = I_ERR_NOCONN;
	int fd = -1;
	for (addrinfo* address = found; address && fd < 0; address = address->ai_next)
	{
		fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
		if (fd < 0)
			continue;
		int connected = connect(fd, address->ai_addr, address->ai_addrlen);
		if (connected != 0 && errno == EINPROGRESS)
		{
			pollfd entry{fd, POLLOUT, 0};
			int soError = ETIMEDOUT;
			socklen_t length = sizeof soError;
			if (poll(&entry, 1, ConnectTimeoutMs) == 1)
				getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
			connected = soError == 0 ? 0 : -1;
		}
		if (connected != 0)
		{
			close(fd);
			fd = -1;
		}
	}
	freeaddrinfo(found);
	if (fd >= 0)
	{
		// Queries are small: send them now rather than waiting to gather more.
		const int on = 1;
		setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
		fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	}
	return fd;
}

int Open(const char*, int primary, int secondary, int, const char* deviceName, const char*, ConfigRecord* config,
	DriverArea* area)
{
	const char* host = config->parameters[0];
	const char* port = config->parameters[1];
	if (!host || !*host || !port || !*port)
		return I_ERR_BADCONFIG;
	const auto identity = IdentityFor(primary, secondary, deviceName, *config, I_INTF_LAN);
	// Only the configured address answers; every other one fails at once.
	if (identity.type == 0)
		return I_ERR_NODEV;
	int fd = -1;
	if (identity.type == I_SESS_DEV)
	{
		int error = 0;
		fd = Connect(host, port, &error);
		if (fd < 0)
			return error;
	}
	area->handle = reinterpret_cast<intptr_t>(new StreamSession(identity, fd, true));
	return 0;
}

// LAN timeouts of the sessions by driver handle. A raw socket has no gateway to hand the value
// to: the session keeps it for the application, its own waits follow the I/O timeout.
std::mutex g_lanMutex;
std::map<intptr_t, int32_t> g_lanTimeouts;

int Control(intptr_t handle, uint32_t flags, int32_t timeout, int code, int bufferSize, int itemSize, void* buffer)
{
	if (code != ORNA_CTL_LAN_TIMEOUT && code != ORNA_CTL_LAN_GETTIMEOUT)
		return StreamEntries::Control(handle, flags, timeout, code, bufferSize, itemSize, buffer);
	if (!buffer || bufferSize < 4)
		return I_ERR_PARAM;
	auto* value = static_cast<int32_t*>(buffer);
	std::lock_guard lock(g_lanMutex);
	if (code == ORNA_CTL_LAN_GETTIMEOUT)
	{
		const auto found = g_lanTimeouts.find(handle);
		*value = found == g_lanTimeouts.end() ? 0 : found->second;
		return 0;
	}
	if (*value < 0)
		return I_ERR_PARAM;
	g_lanTimeouts[handle] = *value;
	return 0;
}

int Close(intptr_t handle)
{
	{
		std::lock_guard lock(g_lanMutex);
		g_lanTimeouts.erase(handle);
	}
	return StreamEntries::Close(handle);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int tcpip_getentry(DriverArea* area, ConfigRecord*)
{
	FillStreamTable(area->table, Open, Control, Close);
	return 0;
}
