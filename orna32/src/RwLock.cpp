#include "RwLock.h"

namespace orna {

void RwLock::LockExclusive()
{
	std::unique_lock lock(m_mutex);
	const std::thread::id self = std::this_thread::get_id();
	m_waitingExclusive++;
	m_exclusiveWake.wait(lock, [&] { return m_count == 0 || (m_count < 0 && m_owner == self); });
	m_count--;
	if (m_count == -1)
		m_owner = self;
	m_waitingExclusive--;
}

void RwLock::LockShared()
{
	std::unique_lock lock(m_mutex);
	if (m_count < 0 && m_owner == std::this_thread::get_id())
	{
		m_count--;
		return;
	}
	m_sharedWake.wait(lock, [&] { return m_count >= 0; });
	m_count++;
}

void RwLock::Unlock()
{
	std::lock_guard lock(m_mutex);
	if (m_count < 0)
	{
		if (++m_count == 0)
		{
			m_owner = std::thread::id();
			if (m_waitingExclusive > 0)
				m_exclusiveWake.notify_all();
			m_sharedWake.notify_all();
		}
	}
	else if (m_count > 0)
	{
		if (--m_count == 0 && m_waitingExclusive > 0)
			m_exclusiveWake.notify_all();
	}
}

} // namespace orna
