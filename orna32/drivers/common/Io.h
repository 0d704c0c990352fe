// Waits and sends on a descriptor against a deadline, for the driver modules. Deadlines are steady-clock
// milliseconds; -1 waits without limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/uio.h>

namespace orna::drivers {

// Milliseconds of a steady clock, and the deadline of a timeout (0 = none: -1).
int64_t NowMs();
int64_t DeadlineOf(int32_t timeout);

// Waits for the events until the deadline: 0, or 15 when it passes.
int PollFor(int fd, short events, int64_t deadline);

// Sends all the pieces, each call taking as many of them as the descriptor does, waiting for room until
// the deadline: 0, 15 when the deadline passes, 6 when the peer has gone. A socket is sent to without
// blocking whatever its mode; any other descriptor is non-blocking.
int SendAll(int fd, bool isSocket, std::span<iovec> pieces, int64_t deadline);

} // namespace orna::drivers
