/*
 * Provides the shared clock through one global pointer, which falls back to the built-in steady
 * clock and so is never null.
 */
#include "Clock.h"

#include <chrono>
#include <thread>

namespace acs {

namespace {

class SteadyClock : public Clock
{
public:
	uint32_t TickCount() override
	{
		using namespace std::chrono;
		// Keeps the low 32 bits, so the count wraps after about 49.7 days.
		return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
	}

	void Sleep(uint32_t milliseconds) override
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
	}
};

SteadyClock g_steadyClock;
Clock* g_clock = &g_steadyClock;

} // namespace

Clock& CurrentClock() { return *g_clock; }
void InstallClock(Clock* clock) { g_clock = clock ? clock : &g_steadyClock; }

} // namespace acs
