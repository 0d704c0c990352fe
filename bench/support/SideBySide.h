// Benchmarks that compare the system with its floor or its peer. The machine's speed swings between
// minutes, so every pair runs in the same rounds, interleaved at random, and is judged by its medians.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Two registered benchmarks by name as Google Benchmark prints them without suffixes ("Fetch/Binary",
// "PaintNewPoints/65536"), and the ratio the comparison must stay within.
struct Pair
{
	std::string title;
	std::string ours;
	std::string floor;
	double target = 0;  // 0: no target, the ratio is only printed
};

// Runs the registered benchmarks in several randomly interleaved rounds (unless the command line asks
// otherwise), prints the usual report and then each pair's medians side by side with their ratio.
// `before` runs once after initialisation and before the first benchmark (starting peers, warming up).
int RunSideBySide(int argc, char** argv, const std::vector<Pair>& pairs, void (*before)() = nullptr);

} // namespace bench
