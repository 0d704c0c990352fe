// The vxi11 driver against the instrument emulator's VXI-11 service: queries, a binary block in one
// read, timeouts, device clear, status byte, locks between links, abort, and threads on their own links.
#include "ChildProcess.h"
#include "OrnaInstanceTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

class Vxi11DriverTest : public OrnaInstanceTest
{
protected:
	// Host, device, core port (empty: portmapper), bus address.
	void Load(const std::vector<std::string>& parameters)
	{
		OrnaInstanceTest::Load(OrnaConfig().Interface(0, "vxi11", "9", "vxi9", parameters));
	}
	void LoadFor(const AcsimProcess& acsim) { Load({"127.0.0.1", "inst0", std::to_string(acsim.Vxi11Port()), "5"}); }
	std::string Query(int handle, const std::string& text)
	{
		EXPECT_EQ(Send(handle, text), 0);
		const Reply reply = Receive(handle);
		EXPECT_EQ(reply.error, 0) << text;
		return reply.data;
	}
	template <typename Function>
	Function* Get(const char* name)
	{
		return m_instance->Get<Function>(name);
	}
};

TEST_F(Vxi11DriverTest, QueriesAndAWholeBinaryBlock)
{
	const AcsimProcess acsim({"--vxi11", "0"});
	LoadFor(acsim);
	const int handle = Open("vxi9,5", 10000);
	int type = 0;
	EXPECT_EQ(m_api->igetsesstype(handle, &type), 0);
	EXPECT_EQ(type, I_SESS_DEV);

	// The END flag ends the message: no line feed is sent.
	ASSERT_EQ(Send(handle, "*IDN?"), 0);
	Reply reply = Receive(handle);
	EXPECT_EQ(reply.error, 0);
	EXPECT_EQ(reply.data.rfind("KORVANE,3522B,", 0), 0u) << reply.data;
	EXPECT_EQ(reply.reason, I_TERM_END);

	ExpectWholeBlockWithLineFeeds(handle);
	ASSERT_FALSE(HasFatalFailure());

	// Read rules: the count, the termination character, END.
	ASSERT_EQ(Send(handle, "FORM ASC;*IDN?"), 0);
	reply = Receive(handle, 8);
	EXPECT_EQ(reply.data, "KORVANE,");
	EXPECT_EQ(reply.reason, I_TERM_MAXCNT);
	ASSERT_EQ(m_api->itermchr(handle, ','), 0);
	reply = Receive(handle);
	EXPECT_EQ(reply.data, "3522B,");
	EXPECT_EQ(reply.reason, I_TERM_CHR);
	ASSERT_EQ(m_api->itermchr(handle, -1), 0);
	reply = Receive(handle);
	EXPECT_EQ(reply.data.back(), '\n');
	EXPECT_EQ(reply.reason, I_TERM_END);

	// A message in several writes: only the last one carries END.
	uint32_t written = 0;
	ASSERT_EQ(m_api->iwrite(handle, "*OPT", 4, 0, &written), 0);
	ASSERT_EQ(m_api->iwrite(handle, "?", 1, 1, &written), 0);
	EXPECT_EQ(Receive(handle).data, "0\n");
}

TEST_F(Vxi11DriverTest, AddressesAndDeviceNames)
{
	const AcsimProcess acsim({"--vxi11", "0"});
	LoadFor(acsim);
	// Another bus address fails at once; a device the instrument does not have fails at the link.
	EXPECT_EQ(m_api->iopen("vxi9,6"), 0);
	EXPECT_EQ(m_api->igeterrno(), I_ERR_NODEV);
	EXPECT_EQ(m_api->iopen("vxi9,inst7"), 0);
	EXPECT_EQ(m_api->igeterrno(), I_ERR_NODEV);
	// The device behind a gateway, named in the address.
	const int gateway = Open("vxi9[gpib0,5]", 5000);
	EXPECT_EQ(Query(gateway, "*OPT?"), "0\n");
	// The interface session has no link.
	const int intf = m_api->iopen("vxi9");
	ASSERT_NE(intf, 0);
	uint32_t written = 0;
	EXPECT_EQ(m_api->iwrite(intf, "*CLS", 4, 1, &written), I_ERR_NOTSUPP);
	m_api->iclose(intf);
	m_api->iclose(gateway);
}

TEST_F(Vxi11DriverTest, TimeoutClearAndStatusByte)
{
	const AcsimProcess acsim({"--vxi11", "0"});
	LoadFor(acsim);
	const int handle = Open("vxi9,5", 300);

	// No reply comes: the device's own timeout ends the read, and the next query has its own reply.
	ASSERT_EQ(Send(handle, "*CLS"), 0);
	EXPECT_EQ(Receive(handle).error, I_ERR_TIMEOUT);
	EXPECT_EQ(Query(handle, "*OPT?"), "0\n");
	// A reply that is late (a one-second acquisition): the next query still has its own, and the late
	// one never turns up.
	ASSERT_EQ(Send(handle, "OUTP 1;:VOLT 100;:SENS:SWE:TINT 250e-6"), 0);
	ASSERT_EQ(Send(handle, "MEAS:VOLT:AC?"), 0);
	EXPECT_EQ(Receive(handle).error, I_ERR_TIMEOUT);
	EXPECT_EQ(Query(handle, "*OPT?"), "0\n");
	std::this_thread::sleep_for(std::chrono::milliseconds(1200));
	EXPECT_EQ(Receive(handle).error, I_ERR_TIMEOUT);
	ASSERT_EQ(Send(handle, "*CLS"), 0);

	// The status byte: bit 2 for an error in the queue, MAV while a reply waits.
	unsigned char status = 0xFF;
	ASSERT_EQ(m_api->ireadstb(handle, &status), 0);
	EXPECT_EQ(status, 0);
	ASSERT_EQ(Send(handle, "NOSUCH:COMMAND"), 0);
	ASSERT_EQ(Send(handle, "*IDN?"), 0);
	ASSERT_EQ(m_api->ireadstb(handle, &status), 0);
	EXPECT_EQ(status, 4 | 16);

	// A device clear drops the unread reply.
	ASSERT_EQ(m_api->iclear(handle), 0);
	ASSERT_EQ(m_api->ireadstb(handle, &status), 0);
	EXPECT_EQ(status, 4);
	EXPECT_EQ(Receive(handle).error, I_ERR_TIMEOUT);
	EXPECT_EQ(Query(handle, "SYST:ERR?").rfind("-1", 0), 0u);

	EXPECT_EQ(m_api->itrigger(handle), 0);
	EXPECT_EQ(Get<decltype(::ilocal)>("ilocal")(handle), 0);
	EXPECT_EQ(Get<decltype(::iremote)>("iremote")(handle), 0);

	// The LAN timeout is the session's own.
	int32_t lanTimeout = -1;
	EXPECT_EQ(Get<decltype(::ilantimeout)>("ilantimeout")(handle, 700), 0);
	EXPECT_EQ(Get<decltype(::ilangettimeout)>("ilangettimeout")(handle, &lanTimeout), 0);
	EXPECT_EQ(lanTimeout, 700);
}

std::atomic<int> g_requests{0};
std::atomic<int> g_requestingSession{0};

TEST_F(Vxi11DriverTest, ServiceRequestsThroughTheInterruptChannel)
{
	const AcsimProcess acsim({"--vxi11", "0"});
	LoadFor(acsim);
	const auto ionsrq = Get<decltype(::ionsrq)>("ionsrq");
	const auto iwaithdlr = Get<decltype(::iwaithdlr)>("iwaithdlr");
	const auto iintroff = Get<decltype(::iintroff)>("iintroff");
	const auto iintron = Get<decltype(::iintron)>("iintron");
	const int handle = Open("vxi9,5", 5000);
	g_requests = 0;
	ASSERT_EQ(ionsrq(handle, [](int id) {
		g_requestingSession = id;
		g_requests++;
	}),
		0);

	// Service is requested when a reply is there (MAV enabled). Handlers are held off until the wait
	// begins, so that the handler cannot run before it.
	ASSERT_EQ(Send(handle, "*SRE 16"), 0);
	EXPECT_EQ(g_requests, 0);
	iintroff();
	ASSERT_EQ(Send(handle, "*IDN?"), 0);
	ASSERT_EQ(iwaithdlr(5000), 0);
	ASSERT_EQ(iintron(), 0);
	EXPECT_EQ(g_requests, 1);
	EXPECT_EQ(g_requestingSession, handle);
	unsigned char status = 0;
	ASSERT_EQ(m_api->ireadstb(handle, &status), 0);
	EXPECT_EQ(status, 16 | 64);
	EXPECT_EQ(Receive(handle).data.rfind("KORVANE,", 0), 0u);

	// Held off, a request waits for the handlers to be let run again.
	iintroff();
	ASSERT_EQ(Send(handle, "*OPT?"), 0);
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	EXPECT_EQ(g_requests, 1);
	ASSERT_EQ(iintron(), 0);
	for (int i = 0; i < 100 && g_requests < 2; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(g_requests, 2);
	EXPECT_EQ(Receive(handle).data, "0\n");

	// Without a handler the device is told to stop.
	ASSERT_EQ(ionsrq(handle, nullptr), 0);
	ASSERT_EQ(Send(handle, "*OPT?"), 0);
	EXPECT_EQ(iwaithdlr(300), I_ERR_TIMEOUT);
	EXPECT_EQ(g_requests, 2);
	m_api->iclose(handle);
}

TEST_F(Vxi11DriverTest, LocksBetweenLinks)
{
	const AcsimProcess acsim({"--vxi11", "0"});
	LoadFor(acsim);
	const int owner = Open("vxi9,5", 2000);
	const int other = Open("vxi9,5", 300);

	EXPECT_EQ(m_api->iunlock(owner), I_ERR_NOLOCK);
	ASSERT_EQ(m_api->ilock(owner), 0);
	ASSERT_EQ(m_api->ilock(owner), 0); // nests
	EXPECT_EQ(Query(owner, "*OPT?"), "0\n");
	ASSERT_EQ(m_api->isetlockwait(other, 0), 0);
	EXPECT_EQ(Send(other, "*IDN?"), I_ERR_LOCKED);
	// Waiting for the lock ends when the session's timeout has passed.
	ASSERT_EQ(m_api->isetlockwait(other, 1), 0);
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(Send(other, "*IDN?"), I_ERR_LOCKED);
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));

	// A waiting write goes on once the owner lets go.
	m_api->itimeout(other, 5000);
	auto waiting = std::async(std::launch::async, [&] { return Send(other, "*OPT?"); });
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	ASSERT_EQ(m_api->iunlock(owner), 0);
	EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "still locked once";
	ASSERT_EQ(m_api->iunlock(owner), 0);
	EXPECT_EQ(waiting.get(), 0);
	EXPECT_EQ(Receive(other).data, "0\n");
	EXPECT_EQ(m_api->iunlock(owner), I_ERR_NOLOCK);

	// iclose lets go of the locks the session holds.
	ASSERT_EQ(m_api->ilock(owner), 0);
	m_api->iclose(owner);
	EXPECT_EQ(Query(other, "*OPT?"), "0\n");
}

TEST_F(Vxi11DriverTest, AbortCutsAWaitingReadShort)
{
	const AcsimProcess acsim({"--vxi11", "0"});
	LoadFor(acsim);
	const int handle = Open("vxi9,5", 0); // no timeout: only the abort can end the read
	auto read = std::async(std::launch::async, [&] { return Receive(handle).error; });
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	ASSERT_EQ(Get<decltype(::iabort)>("iabort")(handle), 0);
	ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
	EXPECT_EQ(read.get(), I_ERR_ABORTED);
	EXPECT_EQ(Query(handle, "*OPT?"), "0\n");
}

TEST_F(Vxi11DriverTest, ThreadsOnTheirOwnSessionsGetTheirOwnReplies)
{
	const AcsimProcess acsim({"--vxi11", "0"});
	LoadFor(acsim);
	const auto run = [&](const std::string& query, const std::string& expected) {
		const int handle = Open("vxi9,5", 10000);
		int wrong = 0;
		for (int i = 0; i < 200; i++)
		{
			uint32_t written = 0;
			char buffer[256];
			uint32_t count = 0;
			int reason = 0;
			if (m_api->iwrite(handle, query.data(), static_cast<uint32_t>(query.size()), 1, &written) != 0
				|| m_api->iread(handle, buffer, sizeof buffer, &reason, &count) != 0
				|| std::string(buffer, count).rfind(expected, 0) != 0)
				wrong++;
		}
		m_api->iclose(handle);
		return wrong;
	};
	auto first = std::async(std::launch::async, run, "*IDN?", "KORVANE,");
	auto second = std::async(std::launch::async, run, "*OPT?", "0\n");
	EXPECT_EQ(first.get(), 0);
	EXPECT_EQ(second.get(), 0);
}

TEST_F(Vxi11DriverTest, NoCoreChannelFailsTheOpen)
{
	Load({"127.0.0.1", "inst0", "1", "5"}); // nothing listens on port 1
	EXPECT_EQ(m_api->iopen("vxi9,5"), 0);
	EXPECT_EQ(m_api->igeterrno(), I_ERR_NOCONN);
}

} // namespace
