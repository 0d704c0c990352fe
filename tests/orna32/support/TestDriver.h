// The scripted driver module "test" (test32.so): records every request the library makes and
// answers as the test scripts it. The module and the tests share this header; the tests reach the
// module's one state object through TestDriver().
#pragma once

#include "orna32drv.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct TestRequest
{
	std::string entry; // "drvOpen", "drvWrite", "drvControl", ...
	intptr_t handle = 0;
	uint32_t flags = 0;
	int32_t timeout = 0;
	int code = 0;        // drvControl
	int bufferSize = 0;  // drvControl
	int itemSize = 0;    // drvControl
	uint32_t size = 0;   // drvRead buffer size, drvWrite count
	int termChar = 0;    // drvRead
	std::string data;    // drvWrite bytes, drvControl buffer as it came in
	// drvOpen
	std::string intf;
	int primary = 0;
	int secondary = 0;
	int qualifier = 0;
	std::optional<std::string> deviceName;
	std::optional<std::string> remote;
	int lu = 0;
};

struct TestReply
{
	std::string data;
	int reason = I_TERM_END;
	int error = 0;
};

struct TestControlAnswer
{
	int error = 0;
	std::string bytes; // copied into the request's buffer (at most its size)
};

struct TestDriverState
{
	std::mutex mutex;
	std::vector<TestRequest> requests;
	// Entries that getentry leaves empty ("drvAbort", "drvMap", ...).
	std::set<std::string> missingEntries;
	// Error numbers that an entry returns instead of doing its work.
	std::map<std::string, int> entryErrors;
	// Replies of drvRead, in order, whatever the session; none left is a timeout (15).
	std::deque<TestReply> replies;
	// Writes of a session come back as its replies (the END write as one reply with reason 4).
	bool echo = false;
	std::map<intptr_t, std::deque<TestReply>> echoes;
	// Answers to drvControl by code, used once each in order; without one the driver answers
	// 6, 7, 8, 9 and 15 from the session and 8 for every other code.
	std::map<int, std::deque<TestControlAnswer>> controls;
	// Open driver sessions (driver handle -> primary address) and their lock counts.
	std::map<intptr_t, int> open;
	std::map<intptr_t, int> locks;
	std::map<intptr_t, std::pair<SrqTrampoline, void*>> srq;
	std::map<intptr_t, std::pair<IntrTrampoline, void*>> intr;
	const LibraryCallbacks* callbacks = nullptr;
	intptr_t nextHandle = 1;

	void Reset()
	{
		std::lock_guard lock(mutex);
		requests.clear();
		missingEntries.clear();
		entryErrors.clear();
		replies.clear();
		echo = false;
		echoes.clear();
		controls.clear();
	}

	std::vector<TestRequest> Requests(const std::string& entry = {})
	{
		std::lock_guard lock(mutex);
		std::vector<TestRequest> found;
		for (const TestRequest& request : requests)
			if (entry.empty() || request.entry == entry)
				found.push_back(request);
		return found;
	}

	void AddReply(TestReply reply)
	{
		std::lock_guard lock(mutex);
		replies.push_back(std::move(reply));
	}

	void AddControl(int code, TestControlAnswer answer)
	{
		std::lock_guard lock(mutex);
		controls[code].push_back(std::move(answer));
	}

	void SetEntryError(const std::string& entry, int error)
	{
		std::lock_guard lock(mutex);
		entryErrors[entry] = error;
	}

	// Calls the trampoline that the library handed to the driver session, as a driver thread would;
	// false when none is installed.
	bool FireSrq(intptr_t handle)
	{
		std::pair<SrqTrampoline, void*> target{nullptr, nullptr};
		{
			std::lock_guard lock(mutex);
			if (const auto found = srq.find(handle); found != srq.end())
				target = found->second;
		}
		if (!target.first)
			return false;
		target.first(target.second);
		return true;
	}

	bool FireIntr(intptr_t handle, int reason, int value)
	{
		std::pair<IntrTrampoline, void*> target{nullptr, nullptr};
		{
			std::lock_guard lock(mutex);
			if (const auto found = intr.find(handle); found != intr.end())
				target = found->second;
		}
		if (!target.first)
			return false;
		target.first(target.second, reason, value);
		return true;
	}

	size_t OpenCount()
	{
		std::lock_guard lock(mutex);
		return open.size();
	}
};

// The module's state (loads test32.so from the build's driver folder if nobody has yet).
TestDriverState& TestDriver();
