// A stand-in for a NI-488.2 library: the five calls and three status words the device uses.
#include "FakeGpibState.h"

#include <algorithm>
#include <cstring>

namespace {

// Every call here records into and takes its answers from this one object. The descriptor argument
// is ignored, so calls for different devices end up in the same record.
FakeGpibState g_state;
constexpr int StatusError = 0x8000;
constexpr int StatusEnd = 0x2000;
constexpr int StatusComplete = 0x0100;
constexpr int DeviceDescriptor = 17;

} // namespace

extern "C" {

__attribute__((visibility("default"))) int ibsta = 0;
__attribute__((visibility("default"))) int iberr = 0;
__attribute__((visibility("default"))) long ibcntl = 0;

__attribute__((visibility("default"))) FakeGpibState* fake_gpib_state()
{
	return &g_state;
}

// Any failWith from 0 up is a failure, because 0 is itself an iberr number; only a negative value
// means success. On success iberr keeps its old value.
static int Finish(int failWith, int okStatus)
{
	if (failWith >= 0)
	{
		iberr = failWith;
		ibsta = StatusError;
	}
	else
		ibsta = okStatus;
	return ibsta;
}

__attribute__((visibility("default"))) int ibdev(int board, int pad, int sad, int tmo, int eot, int eos)
{
	g_state.devices.push_back({board, pad, sad, tmo, eot, eos});
	Finish(g_state.failDeviceWith, StatusComplete);
	// Unlike the other calls, this one returns a descriptor or -1, so the result of Finish shows
	// only in ibsta and iberr.
	return g_state.failDeviceWith >= 0 ? -1 : DeviceDescriptor;
}

__attribute__((visibility("default"))) int ibclr(int)
{
	g_state.clears++;
	return Finish(g_state.failClearWith, StatusComplete);
}

__attribute__((visibility("default"))) int ibonl(int, int)
{
	g_state.offlines++;
	return Finish(g_state.failOfflineWith, StatusComplete);
}

__attribute__((visibility("default"))) int ibwrt(int, const void* buffer, long count)
{
	if (g_state.failWriteWith >= 0)
		return Finish(g_state.failWriteWith, 0);
	g_state.writes.emplace_back(static_cast<const char*>(buffer), static_cast<size_t>(count));
	// The whole text is recorded even when a short count is reported.
	ibcntl = g_state.shortWriteCount >= 0 ? g_state.shortWriteCount : count;
	return Finish(-1, StatusComplete | StatusEnd);
}

__attribute__((visibility("default"))) int ibrd(int, void* buffer, long count)
{
	ibcntl = 0;
	if (g_state.failReadWith >= 0)
		return Finish(g_state.failReadWith, 0);
	// An empty queue acts as a device that stays silent until the timeout.
	if (g_state.replies.empty())
		return Finish(6, 0);
	std::string& reply = g_state.replies.front();
	size_t n = std::min(static_cast<size_t>(count), reply.size());
	std::memcpy(buffer, reply.data(), n);
	// A reply that fits exactly still ends with END: "120\n" read with count 4 is finished, while
	// count 3 leaves "\n" for the next call.
	const bool ended = n == reply.size();
	if (ended)
		g_state.replies.pop_front();
	else
		reply.erase(0, n);
	ibcntl = static_cast<long>(n);
	return Finish(-1, StatusComplete | (ended ? StatusEnd : 0));
}

} // extern "C"
