// Threads opening, querying and closing their own sessions while they share one more, through the
// tcpip driver to an echo peer: every reply must be the answer to its own query.
#include "OrnaConfig.h"
#include "SocatPeer.h"
#include "orna32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Threads = 4;
constexpr int Rounds = 6;
constexpr int QueriesPerRound = 15;

// One query and its reply; an empty text on success, else what went wrong.
std::string Query(int handle, const std::string& text)
{
	uint32_t written = 0;
	if (const int error = iwrite(handle, text.data(), static_cast<uint32_t>(text.size()), 1, &written))
		return "write " + std::to_string(error);
	char buffer[256];
	uint32_t count = 0;
	int reason = 0;
	if (const int error = iread(handle, buffer, sizeof buffer, &reason, &count))
		return "read " + std::to_string(error);
	const std::string reply(buffer, count);
	if (reply != text + "\n" || reason != I_TERM_END)
		return "\"" + text + "\" answered by \"" + reply + "\"";
	return {};
}

TEST(StressTest, ConcurrentSessionsKeepTheirReplies)
{
	const auto peer = SocatPeer::Tcp("PIPE");
	TempDir dir;
	OrnaConfig().Interface(0, "tcpip", "8", "lan", {"127.0.0.1", std::to_string(peer->Port()), "5"}).Install(dir);

	const int shared = iopen("lan,5");
	ASSERT_NE(shared, 0) << igeterrno();
	ASSERT_EQ(itimeout(shared, 10000), 0);
	std::mutex sharedQuery; // a query on one session is a write and a read with nothing between
	std::mutex failuresMutex;
	std::vector<std::string> failures;
	std::atomic<int> queries{0};
	const auto fail = [&](const std::string& what) {
		std::lock_guard lock(failuresMutex);
		failures.push_back(what);
	};

	std::vector<std::thread> threads;
	for (int t = 0; t < Threads; t++)
		threads.emplace_back([&, t] {
			for (int round = 0; round < Rounds; round++)
			{
				const int own = iopen("lan,5");
				if (own == 0)
				{
					fail("iopen " + std::to_string(igeterrno()));
					continue;
				}
				itimeout(own, 10000);
				for (int q = 0; q < QueriesPerRound; q++)
				{
					const std::string tag = std::to_string(t) + ":" + std::to_string(round) + ":" + std::to_string(q);
					if (std::string error = Query(own, "OWN " + tag); !error.empty())
						fail(error);
					std::lock_guard lock(sharedQuery);
					if (std::string error = Query(shared, "SHARED " + tag); !error.empty())
						fail(error);
					queries += 2;
				}
				if (const int error = iclose(own))
					fail("iclose " + std::to_string(error));
			}
		});
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(iclose(shared), 0);
	EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
	EXPECT_EQ(queries.load(), Threads * Rounds * QueriesPerRound * 2);
}

} // namespace
