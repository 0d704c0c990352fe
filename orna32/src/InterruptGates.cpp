/*
 * Keeps the list of gates and an atomic count of holds, and passes the resulting state to the
 * gates. Registration changes the list under the exclusive lock, while CallInterruptGates walks it
 * under the shared one. Changing the count does not notify the gates; that takes a separate
 * CallInterruptGates.
 */
#include "InterruptGates.h"

#include "RwLock.h"

#include <algorithm>
#include <atomic>
#include <forward_list>

namespace orna {

namespace {

RwLock g_gateLock;
std::forward_list<InterruptGate> g_gates;

RwLock& GateLock() { return g_gateLock; }
std::forward_list<InterruptGate>& Gates() { return g_gates; }

std::atomic<int> g_interruptOffCount{0};

} // namespace

void RegisterInterruptGate(InterruptGate gate, int add)
{
	ExclusiveGuard guard(GateLock());
	std::forward_list<InterruptGate>& gates = Gates();
	const bool known = std::find(gates.begin(), gates.end(), gate) != gates.end();
	if (add == 1)
	{
		if (known)
		{
			orna_put_log("Internal MARSH driver error, 69");
			return;
		}
		gates.push_front(gate);
		// A new gate is told the current state at once, still under the exclusive lock, so it need
		// not wait for the next change.
		gate(g_interruptOffCount.load() == 0 ? 1 : 0);
	}
	else if (!known)
		orna_put_log("Internal MARSH driver error, 42");
	else
		gates.remove(gate);
}

void QueryHandlersEnabled(int* enabled)
{
	if (enabled)
		*enabled = g_interruptOffCount.load() == 0 ? 1 : 0;
}

void CallInterruptGates(int allowed)
{
	SharedGuard guard(GateLock());
	for (InterruptGate gate : Gates())
		gate(allowed);
}

int InterruptOffCount() { return g_interruptOffCount.load(); }
// fetch_add returns the old count, so delta is added again: from 2 with delta -1 the result is 1.
int AddInterruptOff(int delta) { return g_interruptOffCount.fetch_add(delta) + delta; }

} // namespace orna
