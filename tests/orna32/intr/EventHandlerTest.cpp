// Service-request and interrupt handlers, fired by the scripted "test" driver from its own thread,
// and the hold switch as the drivers' gates see it.
#include "OrnaConfig.h"
#include "TestDriver.h"
#include "orna32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// GoogleTest runs this once before the first test, so the configuration and the log path are in
// place before a test opens a session. The directory is a member so that both files outlive the
// individual tests.
class OrnaEnvironment : public ::testing::Environment
{
public:
	void SetUp() override
	{
		OrnaConfig().Interface(0, "test", "7", "gpib7").Install(m_dir);
		// The 1 replaces a value inherited from the shell; LogText() and the fixture's SetUp()
		// find the log through this same variable.
		setenv("ORNA_LOG_FILE", m_dir.File("log").c_str(), 1);
	}

private:
	TempDir m_dir;
};

// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it, so nothing here may.
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new OrnaEnvironment);

// Gives an empty string when the log does not exist, which is the state SetUp() leaves behind.
std::string LogText()
{
	std::ifstream file(std::getenv("ORNA_LOG_FILE"));
	std::ostringstream text;
	text << file.rdbuf();
	return text.str();
}

// What the gates were told, in order; gates are plain functions, so they share one record.
std::mutex g_gateMutex;
std::vector<int> g_gateCalls;

void RecordingGate(int allowed)
{
	std::lock_guard lock(g_gateMutex);
	g_gateCalls.push_back(allowed);
}

void OtherGate(int) {}

// Returns a copy made under the lock, so a test can compare it while other threads still call the
// gate.
std::vector<int> GateCalls()
{
	std::lock_guard lock(g_gateMutex);
	return g_gateCalls;
}

// Atomic because the handlers write these on the driver's thread while the test thread reads them.
std::atomic<int> g_srqCount{0};
std::atomic<int> g_srqSessionType{0};
std::atomic<int> g_intrWords[3];

void CountingSrq(int id)
{
	// Handlers may call the library from the driver's thread.
	int type = 0;
	igetsesstype(id, &type);
	// Stored before the count goes up, so whoever sees the new count also sees a session type.
	g_srqSessionType = type;
	g_srqCount++;
}

void OtherSrq(int) {}

void RecordingIntr(int id, int reason, int value)
{
	g_intrWords[0] = id;
	g_intrWords[1] = reason;
	g_intrWords[2] = value;
}

class EventHandlerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		TestDriver().Reset();
		// Each test searches only its own log lines, since those of earlier tests are removed
		// here.
		std::remove(std::getenv("ORNA_LOG_FILE"));
		std::lock_guard lock(g_gateMutex);
		g_gateCalls.clear();
	}
	// Runs after a failed ASSERT as well, so sessions opened through Open() are closed on that
	// path too.
	void TearDown() override
	{
		for (int handle : m_open)
			iclose(handle);
	}
	// Opens the session and returns its handle; its driver handle goes to driverHandle.
	int Open(const char* address, intptr_t* driverHandle = nullptr)
	{
		const int handle = iopen(address);
		EXPECT_NE(handle, 0) << address;
		m_open.push_back(handle);
		// Read straight after iopen(), while the newest drvOpen request is still this session's.
		// Library calls take the returned id, whereas the driver's Fire functions take this other
		// handle.
		if (driverHandle)
			*driverHandle = TestDriver().Requests("drvOpen").back().handle;
		return handle;
	}
	static const LibraryCallbacks& Callbacks() { return *TestDriver().callbacks; }
	static int HandlersEnabled()
	{
		// Starts at -1 so that a callback that writes nothing cannot pass for 0 or 1.
		int enabled = -1;
		Callbacks().handlersEnabled(&enabled);
		return enabled;
	}

	std::vector<int> m_open;
};

TEST_F(EventHandlerTest, NestedHoldsReachTheGatesOnlyAtTheOutermostLevel)
{
	Open("gpib7");
	Callbacks().registerGate(RecordingGate, 1);
	// Registering tells the gate the current state at once, here 1 because nothing is held off.
	EXPECT_EQ(GateCalls(), (std::vector<int>{1}));

	struct Step
	{
		int (*call)();
		int result;
		std::vector<int> gateCalls;
		int enabled;
	};
	// Each row lists the whole gate history so far. The first iintroff adds 0, the second only
	// deepens the hold, the first iintron leaves one level, and the second ends it and adds 1. The
	// fifth call has no hold to end, so it fails and changes nothing.
	const Step steps[] = {
		{iintroff, 0, {1, 0}, 0},
		{iintroff, 0, {1, 0}, 0},
		{iintron, 0, {1, 0}, 0},
		{iintron, 0, {1, 0, 1}, 1},
		{iintron, I_ERR_PARAM, {1, 0, 1}, 1},
	};
	for (size_t i = 0; i < std::size(steps); i++)
	{
		EXPECT_EQ(steps[i].call(), steps[i].result) << "step " << i;
		EXPECT_EQ(GateCalls(), steps[i].gateCalls) << "step " << i;
		EXPECT_EQ(HandlersEnabled(), steps[i].enabled) << "step " << i;
	}
	EXPECT_EQ(igeterrno(), I_ERR_PARAM);
	// Pairs with the registration above: a gate that is still registered would get no opening call
	// when registered again.
	Callbacks().registerGate(RecordingGate, 0);
}

TEST_F(EventHandlerTest, GateRegistrationWhileHeldOffAndItsMistakes)
{
	Open("gpib7");
	ASSERT_EQ(iintroff(), 0);
	Callbacks().registerGate(RecordingGate, 1);
	// The hold came first, so the gate's opening word is 0 instead of 1.
	EXPECT_EQ(GateCalls(), (std::vector<int>{0}));

	Callbacks().registerGate(RecordingGate, 1);
	EXPECT_EQ(GateCalls(), (std::vector<int>{0})) << "a second registration is only logged";
	Callbacks().registerGate(OtherGate, 0);
	EXPECT_NE(LogText().find("Internal MARSH driver error, 69"), std::string::npos);
	EXPECT_NE(LogText().find("Internal MARSH driver error, 42"), std::string::npos);

	// A removed gate is told nothing more.
	Callbacks().registerGate(RecordingGate, 0);
	// Ends the hold taken at the start; a gate still registered would have added a 1 to the list
	// here.
	ASSERT_EQ(iintron(), 0);
	EXPECT_EQ(GateCalls(), (std::vector<int>{0}));
}

TEST_F(EventHandlerTest, WaitLetsHeldOffHandlersRunAndHoldsThemAgain)
{
	Open("gpib7");
	Callbacks().registerGate(RecordingGate, 1);
	ASSERT_EQ(iintroff(), 0);
	EXPECT_EQ(iwaithdlr(0), I_ERR_TIMEOUT);
	EXPECT_EQ(igeterrno(), I_ERR_TIMEOUT);
	// Traced in order: 1 on registration, 0 from iintroff, 1 as the wait lets handlers run, and 0
	// as it restores the hold before returning, even on a timeout.
	EXPECT_EQ(GateCalls(), (std::vector<int>{1, 0, 1, 0}));
	ASSERT_EQ(iintron(), 0);
	Callbacks().registerGate(RecordingGate, 0);
}

TEST_F(EventHandlerTest, DriverIsToldOnlyWhenAHandlerComesOrGoes)
{
	intptr_t driver = 0;
	const int id = Open("gpib7,9", &driver);
	struct Case
	{
		SrqHandler handler;
		std::vector<std::string> driverCalls;
	};
	// The driver calls are cumulative. Only going from no handler to one sends "set" and from one
	// to none sends "none"; repeating or swapping a handler sends nothing, because the driver's
	// side stays the same.
	const Case cases[] = {
		{CountingSrq, {"set"}},
		{CountingSrq, {"set"}},
		{OtherSrq, {"set"}},
		{nullptr, {"set", "none"}},
		{nullptr, {"set", "none"}},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(ionsrq(id, c.handler), 0);
		std::vector<std::string> calls;
		for (const TestRequest& request : TestDriver().Requests("drvOnSrq"))
		{
			EXPECT_EQ(request.handle, driver);
			calls.push_back(request.data);
		}
		EXPECT_EQ(calls, c.driverCalls);
		// Preset to a real handler, so the rows expecting OtherSrq or null pass only if
		// igetonsrq() writes the value.
		SrqHandler stored = CountingSrq;
		EXPECT_EQ(igetonsrq(id, &stored), 0);
		EXPECT_EQ(stored, c.handler);
	}
	EXPECT_EQ(igetonsrq(id, nullptr), I_ERR_PARAM);
}

TEST_F(EventHandlerTest, DriverRefusalLeavesTheTrampolineUninstalled)
{
	const int id = Open("gpib7");
	TestDriver().SetEntryError("drvOnIntr", I_ERR_NOTSUPP);
	EXPECT_EQ(ionintr(id, RecordingIntr), I_ERR_NOTSUPP);
	IntrHandler stored = nullptr;
	// The handler is stored although the driver refused, so the error code does not mean that the
	// session was left unchanged.
	EXPECT_EQ(igetonintr(id, &stored), 0);
	EXPECT_EQ(stored, RecordingIntr);
	// Still not installed, so the library asks again.
	TestDriver().SetEntryError("drvOnIntr", 0);
	EXPECT_EQ(ionintr(id, RecordingIntr), 0);
	// One request for the refused attempt and one for the retry; had the refusal counted as
	// installed, the same handler would have caused no second request.
	EXPECT_EQ(TestDriver().Requests("drvOnIntr").size(), 2u);
	EXPECT_EQ(ionintr(id, nullptr), 0);
	EXPECT_EQ(igetonintr(id, nullptr), I_ERR_PARAM);
}

TEST_F(EventHandlerTest, ServiceRequestsOnlyOnInterfaceAndDeviceSessions)
{
	const int commander = Open("gpib7,cmdr");
	EXPECT_EQ(ionsrq(commander, CountingSrq), I_ERR_NOTSUPP);
	SrqHandler stored = nullptr;
	EXPECT_EQ(igetonsrq(commander, &stored), I_ERR_NOTSUPP);
	// The refusal comes from the library itself, before the driver is asked.
	EXPECT_TRUE(TestDriver().Requests("drvOnSrq").empty());
	EXPECT_EQ(ionsrq(0, CountingSrq), I_ERR_BADID);
	EXPECT_EQ(ionintr(300, RecordingIntr), I_ERR_BADID);
}

TEST_F(EventHandlerTest, SetIntrTakesNumbersZeroToThirtyOne)
{
	const int id = Open("gpib7");
	struct Case
	{
		int number;
		int result;
	};
	// Both ends of the range and the first number beyond each. Only 0 and 31 may reach the driver,
	// hence two requests below, the second carrying 31 as code and 77 as size.
	const Case cases[] = {{0, 0}, {31, 0}, {-1, I_ERR_PARAM}, {32, I_ERR_PARAM}};
	for (const Case& c : cases)
		EXPECT_EQ(isetintr(id, c.number, 77), c.result) << c.number;
	const std::vector<TestRequest> requests = TestDriver().Requests("drvSetIntr");
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[1].code, 31);
	EXPECT_EQ(requests[1].size, 77u);
}

// The driver's thread fires until the waiting thread has returned (bounded by the wait's timeout).
void FireUntil(const std::atomic<bool>& done, const std::function<void()>& fire)
{
	// Firing repeats because a single shot could be over before the other thread has begun to
	// wait.
	while (!done)
	{
		fire();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

TEST_F(EventHandlerTest, HandlerOnTheDriverThreadEndsAWait)
{
	intptr_t driver = 0;
	const int id = Open("gpib7,9", &driver);
	ASSERT_EQ(ionsrq(id, CountingSrq), 0);
	std::atomic<bool> done{false};
	// std::thread copies its arguments and an atomic cannot be copied, hence std::cref; done must
	// therefore outlive the thread.
	std::thread driverThread(FireUntil, std::cref(done), [driver] { TestDriver().FireSrq(driver); });
	const int result = iwaithdlr(20000);
	// Has to come before join(), since the firing loop ends on nothing else. The result is checked
	// after the join, so no early exit can destroy a running thread.
	done = true;
	driverThread.join();
	EXPECT_EQ(result, 0);
	EXPECT_GE(g_srqCount.load(), 1);
	EXPECT_EQ(g_srqSessionType.load(), I_SESS_DEV);
}

TEST_F(EventHandlerTest, InterruptHandlerGetsReasonAndValueAndEndsAWait)
{
	intptr_t driver = 0;
	const int id = Open("gpib7", &driver);
	ASSERT_EQ(ionintr(id, RecordingIntr), 0);
	std::atomic<bool> done{false};
	std::thread driverThread(FireUntil, std::cref(done), [driver] { TestDriver().FireIntr(driver, 3, -7); });
	const int result = iwaithdlr(20000);
	done = true;
	driverThread.join();
	EXPECT_EQ(result, 0);
	// The driver fired with its own handle, yet the handler receives the library's session id.
	EXPECT_EQ(g_intrWords[0].load(), id);
	EXPECT_EQ(g_intrWords[1].load(), 3);
	EXPECT_EQ(g_intrWords[2].load(), -7);
}

TEST_F(EventHandlerTest, HandlersReplacedAndHeldOffWhileTheDriverFires)
{
	intptr_t driver = 0;
	const int id = Open("gpib7,9", &driver);
	Callbacks().registerGate(RecordingGate, 1);
	ASSERT_EQ(ionsrq(id, CountingSrq), 0);
	std::atomic<bool> done{false};
	std::thread driverThread(FireUntil, std::cref(done), [driver] { TestDriver().FireSrq(driver); });
	// A second thread takes and releases holds in pairs, so its share of the nesting is back to
	// zero once it is joined.
	std::thread holder([&done] {
		while (!done)
		{
			iintroff();
			iintron();
		}
	});
	for (int round = 0; round < 200; round++)
	{
		// Alternates between two handlers and never passes null, so the driver should see just the
		// first installation.
		EXPECT_EQ(ionsrq(id, round % 2 ? OtherSrq : CountingSrq), 0);
		iintroff();
		// Cannot fail for lack of a hold: this thread has just added one, and the other thread
		// releases only its own.
		EXPECT_EQ(iintron(), 0);
	}
	done = true;
	driverThread.join();
	holder.join();
	EXPECT_EQ(TestDriver().Requests("drvOnSrq").size(), 1u) << "a handler was present throughout";
	EXPECT_EQ(HandlersEnabled(), 1);
	// Read after both joins, when no thread is left to add a call.
	const std::vector<int> calls = GateCalls();
	ASSERT_FALSE(calls.empty());
	EXPECT_EQ(calls.back(), 1) << "the last word a gate hears after the holds end is 1";
	Callbacks().registerGate(RecordingGate, 0);
}

TEST_F(EventHandlerTest, TrampolineWithoutHandlerDoesNothing)
{
	intptr_t driver = 0;
	const int id = Open("gpib7", &driver);
	ASSERT_EQ(ionintr(id, RecordingIntr), 0);
	// Set only after the installation has succeeded, so the refusal hits the removal alone.
	TestDriver().SetEntryError("drvOnIntr", I_ERR_NOTSUPP);
	// The driver refuses to drop the trampoline, so it still fires after the handler is gone.
	EXPECT_EQ(ionintr(id, nullptr), I_ERR_NOTSUPP);
	// Cleared so that a stray call of the old handler would show as reason 5.
	g_intrWords[1] = 0;
	EXPECT_TRUE(TestDriver().FireIntr(driver, 5, 5));
	EXPECT_EQ(g_intrWords[1].load(), 0);
	// A firing that found no handler does not count as a handler run, so the wait still times out.
	EXPECT_EQ(iwaithdlr(0), I_ERR_TIMEOUT);
}

} // namespace
