// The two measured loops of the "*IDN?" benchmarks: through orna32 on the interface "bench", and
// pyvisa-py's own loop run as a separate program.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

// "*IDN?" written and read back through orna32 at "bench,5" once per iteration.
void QueryIdnThroughOrna32(benchmark::State& state);
// Runs `command`, which prints the seconds its `queries` queries took; the iteration time is one query's.
void TimePyvisaLoop(benchmark::State& state, const std::string& command, int queries);
