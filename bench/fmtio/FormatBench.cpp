// The formatted-I/O engine against the plain C++ and C routines over the same text, and a 4096-point
// ASCII fetch through the library against acsim (pyvisa-py's figure comes from acsim_pyvisa_bench).
// Goals: isscanf within 1.5x of a from_chars loop, isprintf within 1.5x of an snprintf loop.
#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "orna32.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Points = 4096;

const std::vector<double>& Waveform()
{
	static const std::vector<double> values = []
	{
		std::vector<double> v(Points);
		for (int i = 0; i < Points; ++i)
			v[i] = 169.7 * std::sin(i * 2 * M_PI / 512.0) + 1e-3 * i;
		return v;
	}();
	return values;
}

// The reply text an instrument sends for the waveform.
const std::string& WaveformText()
{
	static const std::string text = []
	{
		std::string t;
		char item[32];
		for (const double v : Waveform())
		{
			std::snprintf(item, sizeof item, "%s%.6e", t.empty() ? "" : ",", v);
			t += item;
		}
		return t;
	}();
	return text;
}

void IsscanfList(benchmark::State& state)
{
	std::vector<double> values(Points);
	for (auto _ : state)
	{
		int count = Points;
		if (isscanf(WaveformText().c_str(), "%,#lf", &count, values.data()) != 1 || count != Points)
			state.SkipWithError("isscanf failed");
		benchmark::DoNotOptimize(values.data());
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(WaveformText().size()));
}
BENCHMARK(IsscanfList);

void FromCharsLoop(benchmark::State& state)
{
	std::vector<double> values(Points);
	const std::string& text = WaveformText();
	for (auto _ : state)
	{
		const char* p = text.data();
		const char* end = p + text.size();
		for (int i = 0; i < Points && p < end; ++i)
		{
			p = std::from_chars(p, end, values[i]).ptr;
			if (p < end && *p == ',')
				++p;
		}
		benchmark::DoNotOptimize(values.data());
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(FromCharsLoop);

void IsprintfList(benchmark::State& state)
{
	std::vector<char> text(Points * 32);
	for (auto _ : state)
	{
		isprintf(text.data(), "%,4096lf", Waveform().data());
		benchmark::DoNotOptimize(text.data());
	}
}
BENCHMARK(IsprintfList);

void SnprintfLoop(benchmark::State& state)
{
	std::vector<char> text(Points * 32);
	for (auto _ : state)
	{
		char* p = text.data();
		for (int i = 0; i < Points; ++i)
			p += std::snprintf(p, 32, i == 0 ? "%f" : ",%f", Waveform()[i]);
		benchmark::DoNotOptimize(text.data());
	}
}
BENCHMARK(SnprintfLoop);

// One emulator and one session for every run of the benchmark: the library reads its configuration
// once per process.
struct AcsimSession
{
	AcsimProcess acsim;
	TempDir dir;
	int id = 0;

	AcsimSession()
	{
		OrnaConfig().Interface(0, "tcpip", "7", "qxib7", {"127.0.0.1", std::to_string(acsim.Port()), "5"}).Install(dir);
		id = iopen("qxib7,5");
		itimeout(id, 20000);
		iprintf(id, "VOLT 120\nOUTP ON\nFORM ASC\n");
		std::vector<double> values(Points);
		int count = Points;
		ipromptf(id, "MEAS:ARR:VOLT?\n", "%,#lf", &count, values.data());
	}
};

// ipromptf of the fetch against acsim through tcpip32.so.
void PromptFetchAgainstAcsim(benchmark::State& state)
{
	static AcsimSession session;
	if (session.id == 0)
	{
		state.SkipWithError("iopen failed");
		return;
	}
	std::vector<double> values(Points);
	for (auto _ : state)
	{
		int count = Points;
		if (ipromptf(session.id, "FETCH:ARR:VOLT?\n", "%,#lf", &count, values.data()) != 1 || count != Points)
		{
			state.SkipWithError("fetch failed");
			break;
		}
	}
}
BENCHMARK(PromptFetchAgainstAcsim)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
