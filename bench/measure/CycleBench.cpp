// Continuous measurement as the main view runs it: the measurement area of the program, offscreen, against
// acsim through the real orna32 and its tcpip driver, for the default selection (acquisition trigger,
// scalar readings, voltage and current waveforms, error queue, readouts and plots drawn). Side by side: a
// bare socket sending the commands recorded from one such measurement and reading the same replies (the
// cycle's floor), and continuous mode at its shortest interval, where the view waits a whole second after
// each measurement.
#include "measure/MeasurementArea.h"
#include "measure/MeasurementHost.h"

#include "document/AcsdeskDoc.h"
#include "document/DocumentSettings.h"
#include "instrument/CACPowerSource.h"
#include "measconfig/MeasurementSettings.h"
#include "measurement/MeasurementCycle.h"
#include "transport/TrafficSink.h"

#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "SideBySide.h"
#include "TempDir.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double Voltage = 120;
constexpr double Frequency = 60;

// The main view's side: the panel as the bench set the source.
class PanelHost : public CMeasurementHost
{
public:
	PanelHost()
	{
		m_panel.values.voltage = Voltage;
		m_panel.values.frequency = Frequency;
		m_panel.voltageRange = 150;
	}

	PanelReadout ReadPanel() override { return m_panel; }
	PanelReadout Panel() const override { return m_panel; }
	bool IsEditing() const override { return false; }
	void CancelEdits() override {}
	void ReportViewError(const QString& prefix, const std::exception& error) override
	{
		std::fprintf(stderr, "%s %s\n", qPrintable(prefix), error.what());
		std::abort();
	}
	void SetStatusText(const QString&) override {}
	bool IsTransientEditorOpen() const override { return false; }

private:
	PanelReadout m_panel;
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

// The program's measurement area on a document connected to acsim, shown offscreen at the size of the
// default window's.
class Program
{
public:
	Program()
	{
		if (!m_document.OpenLiveSource(acs::IOT_QXIB, "qxib7", 5, 10000))
			throw std::runtime_error("cannot open the library connection: " +
				m_document.GetSource()->IO().GetLastError().text);
		acs::CACPowerSource& source = *m_document.GetSource();
		source.Identify();
		source.SetVoltage(Voltage);
		source.SetFrequency(Frequency);
		source.SetOutputState(true);
		acs::SendAcquisitionSetUp(source);
		m_area = std::make_unique<CMeasurementArea>(m_document, m_host);
		m_area->resize(560, 520);
		m_area->show();
		m_area->SelectTimeBase(m_document.Settings().timeBaseIndex);
		QApplication::processEvents();
	}
	~Program() { m_document.GetSource()->Close(); }

	// One measurement as the Measure button makes it, drawn as the event loop draws it.
	void Measure()
	{
		if (m_area->TriggerAcquisition() == 1)
			m_area->MeasureNow();
		QApplication::processEvents();
	}

	acs::CAcsdeskDoc& Document() { return m_document; }
	CMeasurementArea& Area() { return *m_area; }

private:
	acs::CAcsdeskDoc m_document;
	PanelHost m_host;
	std::unique_ptr<CMeasurementArea> m_area;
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
		Program program;
		program.Measure();
		CommandRecorder recorder;
		program.Measure();
		m_commands = recorder.commands;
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

void Measure(benchmark::State& state)
{
	TheBench();
	Program program;
	for (auto _ : state)
		program.Measure();
	SetRate(state);
}
BENCHMARK(Measure)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start in continuous mode at the shortest interval the configuration accepts; an iteration ends with
// each measurement.
void Continuous(benchmark::State& state)
{
	TheBench();
	Program program;
	acs::DocumentSettings& settings = program.Document().Settings();
	settings.continuous = true;
	settings.updateInterval = acs::MinUpdateInterval;
	CMeasurementArea& area = program.Area();
	area.TakeDocumentSettings();
	QEventLoop loop;
	QObject::connect(&area, &CMeasurementArea::Measured, &loop, &QEventLoop::quit);
	area.MeasureButton()->click();
	for (auto _ : state)
		loop.exec();
	area.MeasureButton()->click();
	SetRate(state);
}
BENCHMARK(Continuous)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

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
	const int fd = ConnectLoopback(TheBench().Port());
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
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	QApplication app(argc, argv);
	if (std::getenv("CYCLE_BENCH_COMMANDS") != nullptr)
	{
		for (const std::string& command : TheBench().Commands())
			std::printf("%s\n", command.c_str());
		return 0;
	}
	return bench::RunSideBySide(argc, argv,
		{{"one measurement, drawn", "Measure", "BareSocket"},
			{"continuous at the shortest interval", "Continuous", "BareSocket"}},
		[] { TheBench(); });
}
