// The library's readers-writer lock: exclusive is recursive for its owner, shared may be held by
// many threads, and the exclusive owner may also take it shared (one more nested level).
// Every library call takes it at least twice, almost always uncontended: that case is a single
// atomic operation, and only a thread that has to wait touches the mutex.
#pragma once

#include <atomic>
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
	bool TryExclusive(std::thread::id self);
	bool TryShared(std::thread::id self);
	// Waits on m_wake, counted in m_waiting, until the attempt succeeds.
	template <typename Attempt>
	void SleepUntil(Attempt attempt);
	void WakeWaiters();

	std::atomic<int> m_count{0}; // > 0: shared holders; < 0: exclusive nesting depth
	std::atomic<std::thread::id> m_owner{};
	std::atomic<int> m_waiting{0}; // threads asleep on m_wake, or about to be
	std::mutex m_mutex;
	std::condition_variable m_wake;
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
