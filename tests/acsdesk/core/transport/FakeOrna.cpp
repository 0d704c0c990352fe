// A stand-in for liborna32.so with the nine entry points the connection binds, recording every call.
// Built three times: complete, without iclear, and without igeterrstr.
#include "FakeOrnaState.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

FakeOrnaState g_state;
constexpr int SessionHandle = 1;
// Error numbers as the real library has them; the texts only need to be recognisable.
constexpr int NoTextError = 99;

// Returns the number it stores, so a failing call can pass it straight on while igeterrno reports
// the same one later. Successful calls leave lastError as it was.
int Fail(int error)
{
	g_state.lastError = error;
	return error;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) FakeOrnaState* fake_orna_state()
{
	return &g_state;
}

__attribute__((visibility("default"))) int iopen(const char* address)
{
	// The address is recorded before the failure check, so refused opens show up in the list too.
	g_state.opened.emplace_back(address);
	if (g_state.failOpenWith != 0)
	{
		Fail(g_state.failOpenWith);
		// The return value is a session handle, so 0 means failure and the error number can be had
		// only through igeterrno.
		return 0;
	}
	return SessionHandle;
}

__attribute__((visibility("default"))) int iclose(int)
{
	g_state.closes++;
	return g_state.failCloseWith != 0 ? Fail(g_state.failCloseWith) : 0;
}

__attribute__((visibility("default"))) int iwrite(int, const char* data, uint32_t count, int end, uint32_t* written)
{
	// A failed write returns before anything is recorded and does not release held-back replies.
	if (g_state.failWriteWith != 0)
		return Fail(g_state.failWriteWith);
	g_state.writes.emplace_back(data, count);
	g_state.answering = true;
	g_state.writeEnds.push_back(end);
	if (written)
		*written = count;
	return 0;
}

__attribute__((visibility("default"))) int iread(int, char* buffer, uint32_t size, int* reason, uint32_t* count)
{
	if (count)
		*count = 0;
	// An empty queue or a silent device gives 15, the timeout number. Clearing answering here
	// means that a reply queued after this point waits for the next iwrite.
	if (g_state.failReadWith != 0 || g_state.replies.empty() || !g_state.answering)
	{
		g_state.answering = false;
		return Fail(g_state.failReadWith != 0 ? g_state.failReadWith : 15);
	}
	std::string& reply = g_state.replies.front();
	uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(reply.size()));
	std::memcpy(buffer, reply.data(), n);
	// With size 4, the reply "0123456789" gives "0123" and reason 1, and "456789" stays at the
	// front. The read that takes the last byte gives reason 4.
	const bool ended = n == reply.size();
	if (ended)
		g_state.replies.pop_front();
	else
		reply.erase(0, n);
	if (reason)
		*reason = ended ? 4 : 1;
	if (count)
		*count = n;
	return 0;
}

__attribute__((visibility("default"))) int itermchr(int, int character)
{
	g_state.termchrs.push_back(character);
	return 0;
}

__attribute__((visibility("default"))) int itimeout(int, int32_t timeout)
{
	g_state.timeouts.push_back(timeout);
	return 0;
}

#ifndef FAKE_ORNA_WITHOUT_ICLEAR
__attribute__((visibility("default"))) int iclear(int)
{
	g_state.clears++;
	return 0;
}
#endif

__attribute__((visibility("default"))) int igeterrno()
{
	return g_state.lastError;
}

#ifndef FAKE_ORNA_WITHOUT_IGETERRSTR
__attribute__((visibility("default"))) const char* igeterrstr(int error)
{
	switch (error)
	{
	case 3: return "No such interface";
	case 12: return "I/O operation failed";
	case 15: return "Timeout occurred";
	// Returns null so that a test can meet an error number that has no text.
	case NoTextError: return nullptr;
	default: return "Fake error";
	}
}
#endif

} // extern "C"
