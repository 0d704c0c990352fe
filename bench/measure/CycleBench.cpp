// Continuous measurement with no wait between measurements: one measurement of the main view for the
// default selection (acquisition trigger, scalar readings, voltage and current waveforms, error queue)
// against acsim through the real orna32 and its tcpip driver, side by side with a bare socket sending the
// same commands recorded from one such measurement and reading the same replies: the cycle's floor.
// Run with random interleaving and several rounds; the medians and their ratio are printed at the end.
#include "document/AcsdeskDoc.h"
#include "document/DocumentSettings.h"
#include "instrument/CACPowerSource.h"
#include "measurement/MeasurementCycle.h"
#include "measurement/Readings.h"
#include "transport/TrafficSink.h"

#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "SideBySide.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double Voltage = 120;
constexpr double Frequency = 60;

// The array side of the main view's display, with the same instrument calls in the same order; the
// plotting itself is left out.
class FetchingDisplay : public acs::MeasurementDisplay
{
public:
	FetchingDisplay(acs::CAcsdeskDoc& document, uint32_t mainMask, uint32_t extMask)
		: m_document(document), m_mainMask(mainMask), m_extMask(extMask)
	{
	}

	void Display(bool external) override
	{
		acs::CACPowerSource& source = *m_document.GetSource();
		const uint32_t mask = external ? m_extMask : m_mainMask;
		const int n = m_document.Settings().waveformPoints;
		m_buffer.resize(size_t(n));
		benchmark::DoNotOptimize(source.GetSweepInterval());
		if ((mask & acs::SEL_VOLTAGE_WAVEFORM) != 0)
		{
			benchmark::DoNotOptimize(source.FetchVoltageWaveform(m_buffer.data(), n));
			source.ReadErrorQueue();
		}
		if ((mask & acs::SEL_CURRENT_WAVEFORM) != 0)
			benchmark::DoNotOptimize(source.FetchCurrentWaveform(m_buffer.data(), n));
	}

private:
	acs::CAcsdeskDoc& m_document;
	uint32_t m_mainMask;
	uint32_t m_extMask;
	std::vector<double> m_buffer;
};

// One measurement as the main view makes it.
class Cycle
{
public:
	explicit Cycle(acs::CAcsdeskDoc& document)
		: m_document(document),
		  m_mainMask(document.Settings().mainMask),
		  m_extMask(document.GetSource()->HasCap(acs::CAP_ANALYZER_INPUT) ? document.Settings().extMask : 0),
		  m_display(document, m_mainMask, m_extMask),
		  m_routines(document, m_display)
	{
	}

	void Run()
	{
		acs::StartAcquisition(*m_document.GetSource(), false, Voltage);
		m_routines.MeasureMain(m_mainMask, m_extMask, Frequency);
		m_routines.MeasureExternal(m_mainMask, m_extMask, Frequency);
	}

private:
	acs::CAcsdeskDoc& m_document;
	uint32_t m_mainMask;
	uint32_t m_extMask;
	FetchingDisplay m_display;
	acs::MeasurementRoutines m_routines;
};

class CommandRecorder : public acs::TrafficSink
{
public:
	CommandRecorder() { acs::InstallTrafficSink(this); }
	~CommandRecorder() override { acs::InstallTrafficSink(nullptr); }

	void AddTraffic(const std::string& text, bool isCommand) override
	{
		if (isCommand)
			commands.push_back(text);
	}

	std::vector<std::string> commands;
};

// The acsim of the whole run, the library configuration that reaches it, and the commands of one
// measurement.
class Bench
{
public:
	Bench()
	{
		OrnaConfig().Interface(0, "tcpip", "7", "qxib7", {"127.0.0.1", std::to_string(m_acsim.Port()), "5"}).Install(m_dir);
		setenv("ACSDESK_ORNA_LIB", BuiltLibrary("liborna32.so").c_str(), 1);
		auto document = OpenDocument();
		acs::CACPowerSource& source = *document->GetSource();
		source.SetVoltage(Voltage);
		source.SetFrequency(Frequency);
		source.SetOutputState(true);
		acs::SendAcquisitionSetUp(source);
		acs::SendSampleInterval(source, document->Settings().sampleInterval);
		Cycle cycle(*document);
		cycle.Run();
		CommandRecorder recorder;
		cycle.Run();
		m_commands = recorder.commands;
	}

	std::unique_ptr<acs::CAcsdeskDoc> OpenDocument() const
	{
		auto document = std::make_unique<acs::CAcsdeskDoc>();
		if (!document->OpenLiveSource(acs::IOT_QXIB, "qxib7", 5, 10000))
			throw std::runtime_error("cannot open the library connection: " +
				document->GetSource()->IO().GetLastError().text);
		document->GetSource()->Identify();
		return document;
	}

	int Port() const { return m_acsim.Port(); }
	const std::vector<std::string>& Commands() const { return m_commands; }

private:
	AcsimProcess m_acsim;
	TempDir m_dir;
	std::vector<std::string> m_commands;
};

Bench& TheBench()
{
	static Bench bench;
	return bench;
}

void SetRate(benchmark::State& state)
{
	state.counters["measurements/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Program(benchmark::State& state)
{
	auto document = TheBench().OpenDocument();
	Cycle cycle(*document);
	for (auto _ : state)
		cycle.Run();
	SetRate(state);
	document->GetSource()->Close();
}
BENCHMARK(Program)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads one reply: a definite-length block ("#<digits><length><data>" and its line feed) or a line.
bool ReadReply(int fd, std::vector<char>& reply)
{
	size_t have = 0;
	size_t whole = 0;  // 0: not known yet
	while (whole == 0 ? have == 0 || reply[have - 1] != '\n' || reply[0] == '#' : have < whole)
	{
		const ssize_t got = recv(fd, reply.data() + have, reply.size() - have, 0);
		if (got <= 0)
			return false;
		have += size_t(got);
		if (whole == 0 && reply[0] == '#' && have >= 2)
		{
			const size_t digits = size_t(reply[1] - '0');
			if (have >= 2 + digits)
			{
				const size_t length = size_t(std::strtoul(std::string(&reply[2], digits).c_str(), nullptr, 10));
				whole = 2 + digits + length + 1;
				if (whole > reply.size())
					return false;
			}
		}
	}
	return true;
}

void BareSocket(benchmark::State& state)
{
	struct Step
	{
		std::string bytes;
		bool reply;
	};
	std::vector<Step> steps;
	for (const std::string& command : TheBench().Commands())
		steps.push_back({command + '\n', command.find('?') != std::string::npos});
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(uint16_t(TheBench().Port()));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	const int one = 1;
	setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
	if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
	{
		state.SkipWithError("cannot connect");
		close(fd);
		return;
	}
	std::vector<char> reply(1 << 20);
	for (auto _ : state)
	{
		for (const Step& step : steps)
		{
			if (send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) != ssize_t(step.bytes.size()))
			{
				state.SkipWithError("write failed");
				break;
			}
			if (step.reply && !ReadReply(fd, reply))
			{
				state.SkipWithError("connection lost");
				break;
			}
		}
	}
	SetRate(state);
	close(fd);
}
BENCHMARK(BareSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
	if (std::getenv("CYCLE_BENCH_COMMANDS") != nullptr)
	{
		for (const std::string& command : TheBench().Commands())
			std::printf("%s\n", command.c_str());
		return 0;
	}
	return bench::RunSideBySide(argc, argv, {{"one measurement", "Program", "BareSocket"}},
		[] { TheBench(); });
}
