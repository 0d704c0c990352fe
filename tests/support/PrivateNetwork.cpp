/*
 * Unshares the network namespace, then raises its loopback through a short-lived socket.
 */
#include "PrivateNetwork.h"

#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

bool EnterPrivateNetwork()
{
	if (unshare(CLONE_NEWNET) != 0)
		return false;
	const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	ifreq request{};
	std::strcpy(request.ifr_name, "lo");
	// SIOCSIFFLAGS replaces the flags, so the current ones are read first and IFF_UP added.
	const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0
		&& (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
	if (fd >= 0)
		close(fd);
	return up;
}
