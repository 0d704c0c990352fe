/*
 * Times one identification query two ways: in process on the benchmark's own clock, and through a
 * child program that times itself and prints its seconds.
 */
#include "IdnLoops.h"

#include "orna32.h"

#include <cstdio>

void QueryIdnThroughOrna32(benchmark::State& state)
{
	const int handle = iopen("bench,5");
	if (handle == 0)
	{
		state.SkipWithError(igeterrstr(igeterrno()));
		return;
	}
	itimeout(handle, 5000);
	char reply[256];
	for (auto _ : state)
	{
		uint32_t count = 0;
		int reason = 0;
		if (iwrite(handle, "*IDN?", 5, 1, &count) != 0 || iread(handle, reply, sizeof reply, &reason, &count) != 0)
		{
			state.SkipWithError("query failed");
			break;
		}
		benchmark::DoNotOptimize(reply);
	}
	iclose(handle);
}

void TimePyvisaLoop(benchmark::State& state, const std::string& command, int queries)
{
	for (auto _ : state)
	{
		FILE* pipe = popen(command.c_str(), "r");
		double seconds = 0;
		const bool read = pipe && std::fscanf(pipe, "%lf", &seconds) == 1;
		if (pipe)
			pclose(pipe);
		if (!read)
		{
			state.SkipWithError("pyvisa-py did not run");
			return;
		}
		// Counts only for benchmarks registered with UseManualTime, and leaves out the child's
		// start-up: 2 s printed for 2000 queries records 0.001 s.
		state.SetIterationTime(seconds / queries);
	}
}
