// What the fake orna32 library saw and what it answers; the test reaches it through fake_orna_state().
#pragma once

#include <deque>
#include <string>
#include <vector>

struct FakeOrnaState
{
	std::vector<std::string> opened;   // address texts given to iopen
	std::vector<std::string> writes;   // bytes of each iwrite
	std::vector<int> writeEnds;        // END flag of each iwrite
	std::deque<std::string> replies;   // each iread takes the front one (or its first size bytes, without END)
	// Like a device, the fake answers only after it was written to: queued replies are held back from
	// the moment a read finds nothing (or fails) until the next write.
	bool answering = false;
	std::vector<int> timeouts;         // itimeout values
	std::vector<int> termchrs;         // itermchr values
	int clears = 0;
	int closes = 0;
	int failOpenWith = 0;              // iopen fails with this error number
	int failWriteWith = 0;             // iwrite fails with this error number
	int failReadWith = 0;              // iread fails with this error number
	int failCloseWith = 0;
	int lastError = 0;

	void Reset() { *this = FakeOrnaState{}; }
};

using FakeOrnaStateFn = FakeOrnaState* (*)();
