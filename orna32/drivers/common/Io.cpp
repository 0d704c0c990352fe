/*
 * Waits and sends against one absolute deadline, fixed once from the timeout, so that repeats
 * after a signal or a partial send do not lengthen the total wait. SendAll tries to send first and
 * turns to PollFor only when the descriptor has no room.
 */
#include "common/Io.h"

#include "orna32drv.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>

namespace orna::drivers {

int64_t NowMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

int64_t DeadlineOf(int32_t timeout) { return timeout > 0 ? NowMs() + timeout : -1; }

int PollFor(int fd, short events, int64_t deadline)
{
	for (;;)
	{
		// A deadline already past gives 0, a single look without waiting; a negative value would
		// make poll wait forever.
		const int wait = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
		pollfd entry{fd, events, 0};
		const int ready = poll(&entry, 1, wait);
		if (ready > 0)
			return 0;
		if (ready == 0)
			return I_ERR_TIMEOUT;
		if (errno != EINTR)
			return I_ERR_IO;
	}
}

int SendAll(int fd, bool isSocket, std::span<iovec> pieces, int64_t deadline)
{
	size_t first = 0;
	while (first < pieces.size())
	{
		// Sending nothing but empty pieces could return 0, which would end below as I_ERR_NOCONN.
		if (pieces[first].iov_len == 0)
		{
			first++;
			continue;
		}
		ssize_t n;
		if (isSocket)
		{
			msghdr message{};
			message.msg_iov = pieces.data() + first;
			message.msg_iovlen = pieces.size() - first;
			n = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
		}
		else
			n = writev(fd, pieces.data() + first, static_cast<int>(pieces.size() - first));
		if (n > 0)
		{
			// Uses up the n sent bytes in the caller's own pieces: with pieces of 10 and 1 bytes,
			// n = 4 leaves 6 and 1, and n = 10 moves on to the second.
			for (size_t left = static_cast<size_t>(n); left > 0 && first < pieces.size();)
			{
				const size_t used = std::min(left, pieces[first].iov_len);
				pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + used;
				pieces[first].iov_len -= used;
				left -= used;
				if (pieces[first].iov_len == 0)
					first++;
			}
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
		{
			if (const int result = PollFor(fd, POLLOUT, deadline))
				return result;
			continue;
		}
		return I_ERR_NOCONN;
	}
	return 0;
}

} // namespace orna::drivers
