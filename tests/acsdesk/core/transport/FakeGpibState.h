// What the fake NI-488.2 library saw and what it answers; the test reaches it through fake_gpib_state().
#pragma once

#include <deque>
#include <string>
#include <vector>

struct FakeGpibState
{
	struct DeviceCall
	{
		int board, pad, sad, tmo, eot, eos;
	};
	std::vector<DeviceCall> devices;  // ibdev calls
	std::vector<std::string> writes;  // bytes of each ibwrt
	std::deque<std::string> replies;  // each ibrd takes the front one (or its first count bytes, without END)
	int clears = 0;
	int offlines = 0;
	// An iberr value makes the call fail; -1 lets it succeed.
	int failDeviceWith = -1;
	int failClearWith = -1;
	int failOfflineWith = -1;
	int failWriteWith = -1;
	int failReadWith = -1;
	long shortWriteCount = -1;        // when >= 0, ibwrt reports only this many bytes

	void Reset() { *this = FakeGpibState{}; }
};

using FakeGpibStateFn = FakeGpibState* (*)();
