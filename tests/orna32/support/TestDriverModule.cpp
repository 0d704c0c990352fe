// The "test" driver module: every entry records its request and answers from TestDriverState.
#include "TestDriver.h"

#include <algorithm>
#include <cstring>

namespace {

TestDriverState& State()
{
	// Outlives every session that the library closes while the process ends.
	static auto* state = new TestDriverState();
	return *state;
}

// The scripted error for an entry, or 0 to go on. It is looked up, not used up, so the entry keeps
// failing until the script changes. The caller holds the state's mutex.
int EntryError(const char* entry)
{
	const auto found = State().entryErrors.find(entry);
	return found == State().entryErrors.end() ? 0 : found->second;
}

// Appends a request for the caller to fill in. The reference points into a vector and is good
// until the next request is added, so the caller must hold the mutex until it is done with it. The
// mutex is not recursive, so this must not lock it again. Entries record before they look for a
// scripted error, which is why failed calls show up too.
TestRequest& Record(const char* entry, intptr_t handle)
{
	TestRequest& request = State().requests.emplace_back();
	request.entry = entry;
	request.handle = handle;
	return request;
}

int SessionType(int primary)
{
	if (primary == ORNA_ADDR_NONE)
		return I_SESS_INTF;
	return primary == ORNA_ADDR_COMMANDER ? I_SESS_CMDR : I_SESS_DEV;
}

// What drvControl later needs to answer questions about a session: the address as drvOpen got it
// and the LU from the interface's configuration.
struct DriverSession
{
	int primary;
	int secondary;
	int lu;
};

// Guarded by the state's mutex, like the state itself.
std::map<intptr_t, DriverSession>& Sessions()
{
	static auto* sessions = new std::map<intptr_t, DriverSession>();
	return *sessions;
}

int Open(const char* intf, int primary, int secondary, int qualifier, const char* deviceName, const char* remote,
	ConfigRecord* config, DriverArea* area)
{
	std::lock_guard lock(State().mutex);
	TestRequest& request = Record("drvOpen", 0);
	request.intf = intf ? intf : "";
	request.primary = primary;
	request.secondary = secondary;
	request.qualifier = qualifier;
	if (deviceName)
		request.deviceName = deviceName;
	if (remote)
		request.remote = remote;
	request.lu = config->lu;
	if (const int error = EntryError("drvOpen"))
		return error;
	// Reset() leaves nextHandle alone, so a handle from an earlier test does not come back for a
	// new session. A request whose open failed above keeps handle 0.
	const intptr_t handle = State().nextHandle++;
	area->handle = handle;
	request.handle = handle;
	State().open[handle] = primary;
	Sessions()[handle] = {primary, secondary, config->lu};
	return 0;
}

// The session's data goes even when an error is scripted: the library sees the failure, but
// OpenCount() no longer counts the session.
int Close(intptr_t handle)
{
	std::lock_guard lock(State().mutex);
	Record("drvClose", handle);
	State().open.erase(handle);
	State().locks.erase(handle);
	State().echoes.erase(handle);
	State().srq.erase(handle);
	State().intr.erase(handle);
	Sessions().erase(handle);
	return EntryError("drvClose");
}

int Write(intptr_t handle, uint32_t flags, int32_t timeout, const char* data, uint32_t count, uint32_t* written)
{
	std::lock_guard lock(State().mutex);
	TestRequest& request = Record("drvWrite", handle);
	request.flags = flags;
	request.timeout = timeout;
	request.size = count;
	// Null data is recorded as empty text, while size still shows the count that was passed.
	request.data.assign(data ? data : "", data ? count : 0);
	if (const int error = EntryError("drvWrite"))
		return error;
	if (State().echo)
	{
		std::deque<TestReply>& queue = State().echoes[handle];
		// A last reply without END is still being gathered, so this write joins it. "AB" without
		// END and then "C" with END make one reply "ABC"; the write after that starts a new one.
		if (queue.empty() || queue.back().reason == I_TERM_END)
			queue.push_back({{}, 0, 0});
		queue.back().data += request.data;
		if (flags & ORNA_FLAG_END)
			queue.back().reason = I_TERM_END;
	}
	*written = count;
	return 0;
}

int Read(intptr_t handle, uint32_t flags, int32_t timeout, int termChar, char* buffer, uint32_t size,
	uint32_t* count, int* reason)
{
	std::lock_guard lock(State().mutex);
	TestRequest& request = Record("drvRead", handle);
	request.flags = flags;
	request.timeout = timeout;
	request.size = size;
	request.termChar = termChar;
	if (const int error = EntryError("drvRead"))
		return error;
	std::deque<TestReply>& echoes = State().echoes[handle];
	// An echo is served once its END has arrived. Until then, reads take the scripted replies,
	// which all sessions share.
	std::deque<TestReply>& queue =
		!echoes.empty() && echoes.front().reason == I_TERM_END ? echoes : State().replies;
	// The timeout is reported at once, without waiting for the time that was passed in.
	if (queue.empty())
		return I_ERR_TIMEOUT;
	TestReply& reply = queue.front();
	// A scripted error is used up by one read, and any data in the same reply is dropped.
	if (reply.error)
	{
		const int error = reply.error;
		queue.pop_front();
		return error;
	}
	const uint32_t taken = std::min<uint32_t>(size, static_cast<uint32_t>(reply.data.size()));
	std::memcpy(buffer, reply.data.data(), taken);
	*count = taken;
	// What does not fit stays at the front for the next read. With a buffer of 4, an 8-byte reply
	// ending in END gives 4 bytes with I_TERM_MAXCNT, then 4 bytes with both END and
	// I_TERM_MAXCNT, because the second read also fills the buffer exactly.
	if (taken < reply.data.size())
	{
		reply.data.erase(0, taken);
		*reason = I_TERM_MAXCNT;
		return 0;
	}
	*reason = reply.reason | (taken == size ? I_TERM_MAXCNT : 0);
	queue.pop_front();
	return 0;
}

int Control(intptr_t handle, uint32_t flags, int32_t timeout, int code, int bufferSize, int itemSize, void* buffer)
{
	std::lock_guard lock(State().mutex);
	TestRequest& request = Record("drvControl", handle);
	request.flags = flags;
	request.timeout = timeout;
	request.code = code;
	request.bufferSize = bufferSize;
	request.itemSize = itemSize;
	if (buffer && bufferSize > 0)
		request.data.assign(static_cast<const char*>(buffer), static_cast<size_t>(bufferSize));
	// Scripted answers come before the built-in ones. Their bytes are copied even when they carry
	// an error, and a short answer leaves the rest of the buffer as it was. Errors for this entry
	// are scripted here by code, not through entryErrors.
	std::deque<TestControlAnswer>& answers = State().controls[code];
	if (!answers.empty())
	{
		const TestControlAnswer answer = answers.front();
		answers.pop_front();
		if (buffer)
			std::memcpy(buffer, answer.bytes.data(), std::min<size_t>(answer.bytes.size(), static_cast<size_t>(bufferSize)));
		return answer.error;
	}
	const DriverSession& session = Sessions()[handle];
	// The built-in answers need room for one 32-bit word, two for ORNA_CTL_DEVADDR, and two 16-bit
	// ones for ORNA_CTL_DRVVERSION.
	const auto words = static_cast<int32_t*>(buffer);
	switch (code)
	{
	case ORNA_CTL_CLEAR:
		// Drops this session's echoes, finished or not. The scripted replies stay.
		State().echoes.erase(handle);
		return 0;
	case ORNA_CTL_INTFTYPE:
		words[0] = I_INTF_GPIB;
		return 0;
	case ORNA_CTL_SESSTYPE:
		words[0] = SessionType(session.primary);
		return 0;
	case ORNA_CTL_DEVADDR:
		words[0] = session.primary;
		words[1] = session.secondary;
		return 0;
	case ORNA_CTL_LU:
		words[0] = session.lu;
		return 0;
	case ORNA_CTL_DRVVERSION:
		static_cast<int16_t*>(buffer)[0] = 1;
		static_cast<int16_t*>(buffer)[1] = 2;
		return 0;
	default:
		return I_ERR_NOTSUPP;
	}
}

int Map(intptr_t handle, uint32_t flags, int32_t timeout, void** address, int space, uint32_t start, uint32_t count)
{
	std::lock_guard lock(State().mutex);
	TestRequest& request = Record("drvMap", handle);
	request.flags = flags;
	request.timeout = timeout;
	request.code = space;
	request.size = count;
	// The start offset travels as decimal text, since a request has no number field for it.
	request.data = std::to_string(start);
	if (const int error = EntryError("drvMap"))
		return error;
	// One block serves every session and outlives drvUnmap, so bytes written through one mapping
	// are seen by the next. Start 16 gives the address of byte 16, and a start of 5000 is capped
	// to the last byte, 4095.
	static char memory[4096];
	*address = memory + std::min<uint32_t>(start, sizeof memory - 1);
	return 0;
}

int Unmap(intptr_t handle, void*, int space, uint32_t start, uint32_t count)
{
	std::lock_guard lock(State().mutex);
	TestRequest& request = Record("drvUnmap", handle);
	request.code = space;
	request.size = count;
	request.data = std::to_string(start);
	return EntryError("drvUnmap");
}

int Lock(intptr_t handle, uint32_t flags, int32_t timeout)
{
	std::lock_guard lock(State().mutex);
	TestRequest& request = Record("drvLock", handle);
	request.flags = flags;
	request.timeout = timeout;
	if (const int error = EntryError("drvLock"))
		return error;
	// Locks are counted, not enforced: two sessions can hold one at the same time, and nothing
	// waits.
	State().locks[handle]++;
	return 0;
}

int Unlock(intptr_t handle)
{
	std::lock_guard lock(State().mutex);
	Record("drvUnlock", handle);
	// A session that has not locked yet gets a count of 0 here, so its unlock reports I_ERR_NOLOCK
	// and the count cannot go negative.
	int& count = State().locks[handle];
	if (count == 0)
		return I_ERR_NOLOCK;
	count--;
	return 0;
}

int OnSrq(intptr_t handle, SrqTrampoline trampoline, void* session)
{
	std::lock_guard lock(State().mutex);
	Record("drvOnSrq", handle).data = trampoline ? "set" : "none";
	if (const int error = EntryError("drvOnSrq"))
		return error;
	// A null trampoline is stored as well, and FireSrq() then treats the session as having none.
	State().srq[handle] = {trampoline, session};
	return 0;
}

int OnIntr(intptr_t handle, IntrTrampoline trampoline, void* session)
{
	std::lock_guard lock(State().mutex);
	Record("drvOnIntr", handle).data = trampoline ? "set" : "none";
	if (const int error = EntryError("drvOnIntr"))
		return error;
	State().intr[handle] = {trampoline, session};
	return 0;
}

int SetIntr(intptr_t handle, int number, int value)
{
	std::lock_guard lock(State().mutex);
	TestRequest& request = Record("drvSetIntr", handle);
	request.code = number;
	// Stored unsigned, so a test that passes -1 finds 4294967295 in size.
	request.size = static_cast<uint32_t>(value);
	return EntryError("drvSetIntr");
}

int SetCallbacks(const LibraryCallbacks* callbacks)
{
	std::lock_guard lock(State().mutex);
	Record("drvSetCallbacks", 0);
	State().callbacks = callbacks;
	return 0;
}

int Abort(intptr_t handle)
{
	std::lock_guard lock(State().mutex);
	Record("drvAbort", handle);
	return EntryError("drvAbort");
}

} // namespace

// TestDriver() finds this by its plain name through dlsym, which needs C linkage and default
// visibility. The caller gets the live object and must go through its mutex.
extern "C" __attribute__((visibility("default"))) TestDriverState* orna_test_driver_state()
{
	return &State();
}

extern "C" __attribute__((visibility("default"))) int test_getentry(DriverArea* area, ConfigRecord*)
{
	std::lock_guard lock(State().mutex);
	DriverTable& table = area->table;
	// Generic because the slots have different function types. A missing entry's slot is left as
	// the library passed it in. The set is read here alone, so a test must fill it before the
	// library asks for the driver's table.
	const auto fill = [&](auto& slot, auto function, const char* name) {
		if (!State().missingEntries.count(name))
			slot = function;
	};
	fill(table.drvOpen, Open, "drvOpen");
	fill(table.drvClose, Close, "drvClose");
	fill(table.drvWrite, Write, "drvWrite");
	fill(table.drvRead, Read, "drvRead");
	fill(table.drvControl, Control, "drvControl");
	fill(table.drvMap, Map, "drvMap");
	fill(table.drvUnmap, Unmap, "drvUnmap");
	fill(table.drvLock, Lock, "drvLock");
	fill(table.drvUnlock, Unlock, "drvUnlock");
	fill(table.drvOnSrq, OnSrq, "drvOnSrq");
	fill(table.drvOnIntr, OnIntr, "drvOnIntr");
	fill(table.drvSetIntr, SetIntr, "drvSetIntr");
	fill(table.drvSetCallbacks, SetCallbacks, "drvSetCallbacks");
	fill(table.drvAbort, Abort, "drvAbort");
	return 0;
}
