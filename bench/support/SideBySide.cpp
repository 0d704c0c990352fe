/*
 * Runs the registered benchmarks in repeated, interleaved rounds, prints the usual console table,
 * then compares the medians of chosen pairs. Medians are collected while runs are reported and
 * looked up by name once all have finished, so a pair's names must match the registered ones
 * exactly.
 */
#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <unistd.h>

namespace bench {
namespace {

// Leaves out suffixes such as "/real_time" that a full run name carries: PaintPoints with argument
// 1000 gives "PaintPoints/1000".
std::string KeyOf(const benchmark::BenchmarkReporter::Run& run)
{
	const auto& name = run.run_name;
	return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

class SideBySideReporter : public benchmark::ConsoleReporter
{
public:
	// Colours only on a terminal.
	explicit SideBySideReporter(const std::vector<Pair>& pairs)
		: ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), m_pairs(pairs)
	{
	}

	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs)
		{
			// The library computes medians only for repeated runs, so with a single repetition the
			// map stays empty and no pair is printed.
			if (run.aggregate_name == "median")
				m_medians[KeyOf(run)] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(),
					benchmark::GetTimeUnitString(run.time_unit)};
		}
	}

	void Finalize() override
	{
		ConsoleReporter::Finalize();
		std::printf("\nMedians of the interleaved rounds, wall time:\n");
		for (const Pair& pair : m_pairs)
		{
			const auto ours = m_medians.find(pair.ours);
			const auto floor = m_medians.find(pair.floor);
			if (ours == m_medians.end() || floor == m_medians.end())
				continue;
			// Both times are already scaled to their own benchmark's unit, so a pair must share
			// one unit: 30 us against 20 us gives 1.50.
			const double ratio = ours->second.time / floor->second.time;
			std::printf("  %s: %.3f %s (%s) against %.3f %s (%s): %.2f x", pair.title.c_str(), ours->second.time,
				ours->second.unit, pair.ours.c_str(), floor->second.time, floor->second.unit, pair.floor.c_str(), ratio);
			if (pair.target > 0)
				std::printf(", target %.2f x %s", pair.target, ratio <= pair.target ? "met" : "NOT MET");
			std::printf("; CPU %.3f %s against %.3f %s\n", ours->second.cpu, ours->second.unit, floor->second.cpu,
				floor->second.unit);
		}
	}

private:
	struct Median
	{
		double time;
		double cpu;  // of the benchmark's thread: what the program itself spends
		const char* unit;
	};

	std::vector<Pair> m_pairs;
	std::map<std::string, Median> m_medians;
};

} // namespace

int RunSideBySide(int argc, char** argv, const std::vector<Pair>& pairs, void (*before)())
{
	// The defaults come first so that the command line overrides them.
	std::vector<char*> args(argv, argv + argc);
	char repetitions[] = "--benchmark_repetitions=7";
	char interleaving[] = "--benchmark_enable_random_interleaving=true";
	char aggregates[] = "--benchmark_report_aggregates_only=true";
	args.insert(args.begin() + 1, {repetitions, interleaving, aggregates});
	int count = int(args.size());
	benchmark::Initialize(&count, args.data());
	if (benchmark::ReportUnrecognizedArguments(count, args.data()))
		return 2;
	// Runs once the flags are accepted and before any timing, so set-up done here stays out of the
	// measurements.
	if (before != nullptr)
		before();
	SideBySideReporter reporter(pairs);
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return 0;
}

} // namespace bench
