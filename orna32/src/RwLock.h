// The library's readers-writer lock: exclusive is recursive for its owner, shared may be held by
// many threads, and the exclusive owner may also take it shared (one more nested level).
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orna {

class RwLock
{
public:
	void LockExclusive();
	void LockShared();
	void Unlock();

private:
	std::mutex m_mutex;
	std::condition_variable m_exclusiveWake;
	std::condition_variable m_sharedWake;
	int m_count = 0; // > 0: shared holders; < 0: exclusive nesting depth
	std::thread::id m_owner;
	int m_waitingExclusive = 0;
};

class ExclusiveGuard
{
public:
	explicit ExclusiveGuard(RwLock& lock) : m_lock(lock) { m_lock.LockExclusive(); }
	~ExclusiveGuard() { m_lock.Unlock(); }
	ExclusiveGuard(const ExclusiveGuard&) = delete;
	ExclusiveGuard& operator=(const ExclusiveGuard&) = delete;

private:
	RwLock& m_lock;
};

class SharedGuard
{
public:
	explicit SharedGuard(RwLock& lock) : m_lock(lock) { m_lock.LockShared(); }
	~SharedGuard() { m_lock.Unlock(); }
	SharedGuard(const SharedGuard&) = delete;
	SharedGuard& operator=(const SharedGuard&) = delete;

private:
	RwLock& m_lock;
};

} // namespace orna
