#include "RwLock.h"

namespace orna {

// While the count is negative only its owner changes it, so the owner's nesting needs no exchange.
// The count and the waiting number are changed and read in sequentially consistent order: a waiter
// counts itself before it looks at the count, and a releaser looks at the waiting number after it
// changed the count, so at least one of them sees the other.

bool RwLock::TryExclusive(std::thread::id self)
{
	int count = m_count.load();
	if (count < 0 && m_owner.load(std::memory_order_relaxed) == self)
	{
		m_count.store(count - 1, std::memory_order_relaxed);
		return true;
	}
	count = 0;
	if (!m_count.compare_exchange_strong(count, -1))
		return false;
	m_owner.store(self, std::memory_order_relaxed);
	return true;
}

bool RwLock::TryShared(std::thread::id self)
{
	int count = m_count.load();
	for (;;)
	{
		if (count < 0)
		{
			if (m_owner.load(std::memory_order_relaxed) != self)
				return false;
			m_count.store(count - 1, std::memory_order_relaxed);
			return true;
		}
		if (m_count.compare_exchange_weak(count, count + 1))
			return true;
	}
}

template <typename Attempt>
void RwLock::SleepUntil(Attempt attempt)
{
	std::unique_lock lock(m_mutex);
	m_waiting++;
	m_wake.wait(lock, attempt);
	m_waiting--;
}

void RwLock::LockExclusive()
{
	const std::thread::id self = std::this_thread::get_id();
	if (!TryExclusive(self))
		SleepUntil([&] { return TryExclusive(self); });
}

void RwLock::LockShared()
{
	const std::thread::id self = std::this_thread::get_id();
	if (!TryShared(self))
		SleepUntil([&] { return TryShared(self); });
}

void RwLock::Unlock()
{
	const int count = m_count.load(std::memory_order_relaxed);
	if (count < -1)
		m_count.store(count + 1, std::memory_order_relaxed);
	else if (count == -1)
	{
		m_owner.store(std::thread::id(), std::memory_order_relaxed);
		m_count.store(0);
		WakeWaiters();
	}
	else if (count > 0 && m_count.fetch_sub(1) == 1)
		WakeWaiters();
}

void RwLock::WakeWaiters()
{
	if (m_waiting.load() == 0)
		return;
	// Taken so that a waiter between its last look and its sleep is asleep before the call.
	std::lock_guard lock(m_mutex);
	m_wake.notify_all();
}

} // namespace orna
