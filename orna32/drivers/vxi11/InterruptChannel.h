// Where a device's service requests arrive: the VXI-11 interrupt channel. The driver listens on the
// address its core channel uses, the device connects there (create_intr_chan) and sends each service
// request as a device_intr_srq call; a thread of the channel's own calls the library's trampoline.
#pragma once

#include "orna32drv.h"

#include <cstdint>
#include <memory>
#include <thread>

namespace orna::vxi11 {

class InterruptChannel
{
public:
	InterruptChannel() = default;
	~InterruptChannel();
	InterruptChannel(const InterruptChannel&) = delete;
	InterruptChannel& operator=(const InterruptChannel&) = delete;

	// Listens beside the core channel's socket; the IPv4 address and port to give the device.
	// An error number when that cannot be done (8 for a core channel that is not IPv4).
	int Start(int coreFd, uint32_t& address, uint16_t& port);
	// The trampoline to call for each request, or none to let requests go.
	void SetTarget(SrqTrampoline trampoline, void* session);

	// The library's interrupt gate: 1 lets handlers run, 0 holds requests until it opens again.
	static void Gate(int allowed);

private:
	struct State;
	static void Serve(std::shared_ptr<State> state);
	void Stop();

	std::shared_ptr<State> m_state;
	std::thread m_thread;
};

} // namespace orna::vxi11
