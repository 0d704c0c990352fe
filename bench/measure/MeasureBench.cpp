// Array replies: decoding a 4096-point ASCII reply against a bare from_chars loop, and whole 4096-point
// fetches from acsim through CACPowerSource over orna32 (compare with measure_pyvisa.py on the same acsim).
#include "instrument/ArrayReplies.h"
#include "instrument/CACPowerSource.h"

#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "SideBySide.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPoints = 4096;
// "#516384" before a 4096-point block.
constexpr size_t kBlockHeader = 7;

// A reply as the source sends it: 4096 samples of a 120 V sine, "%g", comma-separated.
std::string AsciiReply()
{
	std::string text;
	char number[32];
	for (int i = 0; i < kPoints; ++i)
	{
		std::snprintf(number, sizeof number, "%g", 169.7 * std::sin(i * 0.0094));
		text += number;
		text += i + 1 < kPoints ? ',' : '\n';
	}
	return text;
}

void ParseReply(benchmark::State& state)
{
	const std::string text = AsciiReply();
	std::vector<double> values(kPoints);
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(acs::ParseAsciiArray(text, values.data(), values.size()));
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(ParseReply);

// The floor: from_chars over the same text, knowing it is well formed.
void FromCharsLoop(benchmark::State& state)
{
	const std::string text = AsciiReply();
	std::vector<double> values(kPoints);
	for (auto _ : state)
	{
		const char* p = text.data();
		const char* const end = p + text.size();
		size_t count = 0;
		while (p < end && count < values.size())
		{
			p = std::from_chars(p, end, values[count++]).ptr + 1;
		}
		benchmark::DoNotOptimize(count);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(FromCharsLoop);

// One acsim of the given model, reached through the real library's tcpip driver, output on at 120 V.
class AcsimSource
{
public:
	explicit AcsimSource(const char* model) : m_acsim({"--model", model})
	{
		OrnaConfig().Interface(0, "tcpip", "7", "qxib7", {"127.0.0.1", std::to_string(m_acsim.Port()), "5"}).Install(m_dir);
		setenv("ACSDESK_ORNA_LIB", BuiltLibrary("liborna32.so").c_str(), 1);
		if (m_source.Open(acs::IOT_QXIB, "qxib7", 5, 10000) != 0)
			throw std::runtime_error("cannot open the library connection: " + m_source.IO().GetLastError().text);
		m_source.Identify();
		m_source.SetVoltage(120);
		m_source.SetOutputState(true);
		m_source.MeasureVoltageAC();
	}
	~AcsimSource() { m_source.Close(); }

	acs::CACPowerSource& Source() { return m_source; }

private:
	AcsimProcess m_acsim;
	TempDir m_dir;
	acs::CACPowerSource m_source;
};

void Fetch(benchmark::State& state, const char* model)
{
	AcsimSource acsim(model);
	std::vector<double> values(kPoints);
	for (auto _ : state)
	{
		if (acsim.Source().FetchVoltageWaveform(values.data(), kPoints) != kPoints)
		{
			state.SkipWithError("short fetch");
			break;
		}
	}
}
BENCHMARK_CAPTURE(Fetch, Ascii, "3522")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Fetch, Binary, "3522B")->Unit(benchmark::kMicrosecond);

// The floor that acsim itself sets: the same commands over a bare socket, reading until the reply's size
// (0: until a read ends with the line feed of an ASCII reply). The last `afterReply` commands are sent
// once the reply has been read; `widen` then widens a binary block's singles as a fetch does.
void BareSocket(benchmark::State& state, const char* model, std::vector<std::string> commands, size_t replyBytes,
	size_t afterReply = 0, bool widen = false)
{
	AcsimProcess acsim({"--model", model});
	acsim.Send("volt 120");
	acsim.Send("OUTP:STAT 1");
	acsim.Query("Meas:Volt:AC?");
	const int fd = ConnectLoopback(acsim.Port());
	for (auto& command : commands)
		command += '\n';
	const bool untilLineFeed = replyBytes == 0;
	std::vector<char> reply(untilLineFeed ? 1 << 20 : replyBytes);
	std::vector<double> values(kPoints);
	const auto send = [&](auto first, auto last) {
		for (auto command = first; command != last; ++command)
		{
			if (write(fd, command->data(), command->size()) != ssize_t(command->size()))
				state.SkipWithError("write failed");
		}
	};
	const auto replyAt = commands.end() - std::ptrdiff_t(afterReply);
	for (auto _ : state)
	{
		send(commands.begin(), replyAt);
		size_t have = 0;
		while (have < reply.size())
		{
			const ssize_t got = read(fd, reply.data() + have, reply.size() - have);
			if (got <= 0)
				break;
			have += size_t(got);
			if (untilLineFeed && reply[have - 1] == '\n')
				break;
		}
		send(replyAt, commands.end());
		if (widen)
			acs::DecodeSingles({reinterpret_cast<const uint8_t*>(reply.data()) + kBlockHeader, 4 * kPoints}, values.data(),
				values.size());
	}
	close(fd);
}
BENCHMARK_CAPTURE(BareSocket, Ascii, "3522", {"Fetch:arr:volt?"}, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BareSocket, Binary, "3522B", {"form:data real;bord swap", "Fetch:arr:volt?"}, 16392)
	->Unit(benchmark::kMicrosecond);
// With the return to ASCII that every binary fetch ends with, sent ahead of reading the reply: acsim
// takes it once the reply is on its way, but an IEEE 488.2 source drops a reply that a new message
// overtakes ("Query interrupted"), so no client may do this.
BENCHMARK_CAPTURE(BareSocket, BinaryAndBack, "3522B", {"form:data real;bord swap", "Fetch:arr:volt?", "form:data ascii"},
	16392)
	->Unit(benchmark::kMicrosecond);
// The same with the return to ASCII after the reply, in the order a fetch must keep.
BENCHMARK_CAPTURE(BareSocket, BinaryReplyThenBack, "3522B",
	{"form:data real;bord swap", "Fetch:arr:volt?", "form:data ascii"}, 16392, 1)
	->Unit(benchmark::kMicrosecond);
// The same, widening the singles as a fetch does: what is left beyond it is the program's layers.
BENCHMARK_CAPTURE(BareSocket, BinaryReplyThenBackWidened, "3522B",
	{"form:data real;bord swap", "Fetch:arr:volt?", "form:data ascii"}, 16392, 1, true)
	->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
	return bench::RunSideBySide(argc, argv,
		{{"4096-point ASCII reply decoded", "ParseReply", "FromCharsLoop"},
			{"4096-point ASCII fetch", "Fetch/Ascii", "BareSocket/Ascii"},
			{"4096-point binary fetch", "Fetch/Binary", "BareSocket/BinaryReplyThenBack", 1.1},
			{"4096-point binary fetch against the floor that also widens the singles", "Fetch/Binary",
				"BareSocket/BinaryReplyThenBackWidened"},
			{"4096-point binary fetch against a floor that sends ahead of the reply", "Fetch/Binary",
				"BareSocket/BinaryAndBack"}});
}
