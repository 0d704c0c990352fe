// The library's readers-writer lock, driven from several threads.
#include "RwLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using orna::ExclusiveGuard;
using orna::RwLock;
using orna::SharedGuard;

// Several threads contend for one lock, and each test reads the outcome from counters and flags.
// Atomics report what a thread has reached, while plain ints rely on the lock alone. Every take,
// shared or exclusive, is paired with one call of the same Unlock, and the threads are joined
// before the final checks.
TEST(RwLockTest, ExclusiveIsRecursiveAndMayAlsoBeTakenShared)
{
	RwLock lock;
	lock.LockExclusive();
	lock.LockExclusive();
	lock.LockShared();
	std::atomic<bool> entered{false};
	std::thread other([&] {
		lock.LockShared();
		entered = true;
		// One Unlock serves both modes.
		lock.Unlock();
	});
	EXPECT_FALSE(entered.load());
	lock.Unlock();
	lock.Unlock();
	EXPECT_FALSE(entered.load()) << "one exclusive level is still held";
	// Two exclusive takes and one shared take need three Unlocks. The other thread gets in only
	// after this one, and without it the join below would hang.
	lock.Unlock();
	other.join();
	EXPECT_TRUE(entered.load());
}

TEST(RwLockTest, SharedHoldersShareAndAWaitingExclusiveTakerIsWoken)
{
	RwLock lock;
	constexpr int Readers = 4;
	std::atomic<int> inside{0};
	std::atomic<bool> release{false};
	std::vector<std::thread> readers;
	for (int i = 0; i < Readers; i++)
		readers.emplace_back([&] {
			lock.LockShared();
			inside++;
			while (!release)
				std::this_thread::yield();
			// Counted down before Unlock, so a writer that gets in reads 0.
			inside--;
			lock.Unlock();
		});
	// Ends only when all four readers hold the lock at once.
	while (inside < Readers)
		std::this_thread::yield();

	std::atomic<bool> writerIn{false};
	std::atomic<int> seenInside{-1};
	std::thread writer([&] {
		lock.LockExclusive();
		seenInside = inside.load();
		writerIn = true;
		lock.Unlock();
	});
	EXPECT_FALSE(writerIn.load());
	release = true;
	for (std::thread& reader : readers)
		reader.join();
	writer.join();
	EXPECT_TRUE(writerIn.load());
	EXPECT_EQ(seenInside.load(), 0) << "the exclusive taker ran only after every shared holder left";
}

TEST(RwLockTest, ExclusiveHoldersExcludeEachOther)
{
	RwLock lock;
	int counter = 0; // guarded by the lock only: a missing exclusion shows as a lost update (and to TSan)
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back([&] {
			for (int i = 0; i < 2000; i++)
			{
				lock.LockExclusive();
				// The nested shared take must leave the exclusive hold intact.
				lock.LockShared();
				counter++;
				lock.Unlock();
				lock.Unlock();
			}
		});
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(counter, 8000);
}

TEST(RwLockTest, SharedHoldersNeverSeeAnExclusiveHolderHalfway)
{
	RwLock lock;
	int first = 0;
	int second = 0; // both guarded by the lock: a reader that sees them differ came in halfway
	std::atomic<int> mismatches{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 2; t++)
	{
		threads.emplace_back([&] {
			for (int i = 0; i < 5000; i++)
			{
				ExclusiveGuard guard(lock);
				first++;
				// Yielding between the two increments widens the window in which a wrongly
				// admitted reader would see them differ.
				std::this_thread::yield();
				second++;
			}
		});
		threads.emplace_back([&] {
			for (int i = 0; i < 5000; i++)
			{
				SharedGuard guard(lock);
				if (first != second)
					mismatches++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(mismatches.load(), 0);
	EXPECT_EQ(first, 10000);
}

} // namespace
