// Tick counts and blocking waits, behind an interface so that tests run them in virtual time.
#pragma once

#include <cstdint>

namespace acs {

class Clock
{
public:
	virtual ~Clock() = default;
	// Milliseconds since an arbitrary start; wraps like the platform's tick count.
	virtual uint32_t TickCount() = 0;
	virtual void Sleep(uint32_t milliseconds) = 0;
};

// The clock every part of the program uses; the steady system clock unless a test installed another.
Clock& CurrentClock();
// nullptr restores the system clock. The caller keeps ownership.
void InstallClock(Clock* clock);

} // namespace acs
