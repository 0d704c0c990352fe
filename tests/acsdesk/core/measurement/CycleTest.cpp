// The instrument side of a measurement: the acquisition trigger, the reading fetches and the two
// measurement routines, over the simulation connection (what is sent) and the simulated source.
#include "measurement/MeasurementCycle.h"

#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "platform/BinaryArchive.h"
#include "platform/Profile.h"
#include "transport/TrafficSink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

using namespace acs;

namespace {

using Commands = std::vector<std::string>;

// Lets a test choose the capability bits directly, without identifying an instrument, and make one
// reading fail on demand.
class TestSource : public CACPowerSource
{
public:
	void SetCaps(int caps) { m_sourceCaps = caps; }
	// The fault injected: the third reading of the fetch order fails.
	bool failThd = false;
	double ReadVoltageTHD() override
	{
		// Throwing before the base class is reached means that the THD query is never sent.
		if (failThd)
			throw CAcSrcException(IO_READ_FAILED, "THD failed");
		return CACPowerSource::ReadVoltageTHD();
	}
};

// Registers itself as the traffic sink for as long as it lives. The destructor installs nullptr,
// not an earlier sink, so two of these must not overlap.
class RecordedCommands : public TrafficSink
{
public:
	RecordedCommands() { InstallTrafficSink(this); }
	~RecordedCommands() override { InstallTrafficSink(nullptr); }

	void AddTraffic(const std::string& text, bool isCommand) override
	{
		// Replies are dropped, which lets the tests compare the sent commands alone.
		if (isCommand)
			m_commands.push_back(text);
	}

	// Emptying the list on each call means a comparison covers only the commands sent since the
	// previous Take.
	Commands Take() { return std::exchange(m_commands, {}); }

private:
	Commands m_commands;
};

class CycleTest : public testing::Test
{
protected:
	// Open without arguments uses the simulation connection. The fatal assertion keeps the test
	// body from running on a source that did not open.
	void SetUp() override { ASSERT_EQ(m_source.Open(), 0); }

	// Members are destroyed in reverse order: the sink goes first, then the source, while the
	// prompt and the clock outlive both.
	ScriptedPrompt m_prompt;
	VirtualClock m_clock;
	TestSource m_source;
	RecordedCommands m_traffic;
};

// Keeps the order of the display calls, with false for the main input and true for the external
// one.
class RecordingDisplay : public MeasurementDisplay
{
public:
	void Display(bool external) override { shown.push_back(external); }

	std::vector<bool> shown;
};

} // namespace

// Each capability adds one step: CAP_DC_OFFSET the VOLT:OFFS line and CAP_PEAK_CURRENT the
// CURR:PEAK line. The modes are fixed first, then both sequences are initiated, and TRIG:IMM comes
// last, when the new voltage level is already set.
TEST_F(CycleTest, TriggerStepsTheTransientSystemToThePresentVoltage)
{
	const struct
	{
		int caps;
		bool editorOpen;
		Commands expected;
	} cases[] = {
		{CAP_DC_OFFSET | CAP_PEAK_CURRENT, false,
			{"VOLT:MODE STEP;SLEW:MODE FIX", "FREQ:MODE FIX;SLEW:MODE FIX", "VOLT:OFFS:MODE FIX;SLEW:MODE FIX",
				"CURR:PEAK:MODE FIX", "PHAS:MODE FIX; :FUNC:MODE FIX", "OUTP:TTLT:SOUR BOT", "INIT:IMM:SEQ1",
				"Sens:Swe:Offs:Poin 0", "INIT:IMM:SEQ3", "volt:trig   120.500", "TRIG:IMM"}},
		{0, false,
			{"VOLT:MODE STEP;SLEW:MODE FIX", "FREQ:MODE FIX;SLEW:MODE FIX", "PHAS:MODE FIX; :FUNC:MODE FIX",
				"OUTP:TTLT:SOUR BOT", "INIT:IMM:SEQ1", "Sens:Swe:Offs:Poin 0", "INIT:IMM:SEQ3", "volt:trig   120.500",
				"TRIG:IMM"}},
		// With the transient editor open only an immediate acquisition starts.
		{CAP_DC_OFFSET | CAP_PEAK_CURRENT, true, {"INIT:IMM:SEQ3", "TRIG:SEQ3:IMM"}},
	};
	for (const auto& c : cases)
	{
		m_source.SetCaps(c.caps);
		StartAcquisition(m_source, c.editorOpen, 120.5);
		EXPECT_EQ(m_traffic.Take(), c.expected) << c.caps << " " << c.editorOpen;
	}
	// Only a serial connection waits for the source afterwards.
	EXPECT_TRUE(m_clock.Sleeps().empty());
}

TEST(SerialTrigger, WaitsForTheSourceAfterTheSequence)
{
	TempDir dir;
	const std::string pty = dir.File("tty");
	const AcsimProcess acsim({"--pty", pty});
	MemoryProfile profile;
	InstallProfile(&profile);
	// The port name leads to the simulator's pseudo-terminal through the profile, so the entry is
	// written before the source is opened.
	profile.Write("Serial", "COM1", acsim.PtyPath());
	ScriptedPrompt prompt;
	VirtualClock clock;
	CACPowerSource source;
	ASSERT_EQ(source.Open(IOT_SERIAL, "", 5, 2000, 0, 9600, 0, 1), 0) << source.IO().GetLastError().text;
	StartAcquisition(source, true, 0);
	ASSERT_FALSE(clock.Sleeps().empty());
	// Other waits may be recorded during the serial exchange, so only the last one, after the
	// trigger commands, is compared.
	EXPECT_EQ(clock.Sleeps().back(), 1500u);
	source.Close();
	// The installed pointer refers to a local object, so it is withdrawn before that object goes
	// out of scope.
	InstallProfile(nullptr);
}

TEST_F(CycleTest, FailedTriggerRaises)
{
	// A closed source must make both paths throw, the full step sequence as well as the immediate
	// acquisition.
	m_source.Close();
	EXPECT_THROW(StartAcquisition(m_source, false, 120), CAcSrcException);
	EXPECT_THROW(StartAcquisition(m_source, true, 120), CAcSrcException);
}

// The mask 0x1ffff selects bits 0 to 16. The fetch order is not the bit order: THD has bit 3 but
// is asked for third, before the reading of bit 2. The sensor selection precedes the first query,
// because the queries do not name an input themselves.
TEST_F(CycleTest, MainReadingsFetchedInTheirOrder)
{
	m_source.SetCaps(CAP_ANALYZER_INPUT | CAP_MULTI_PHASE);
	MeasurementReadings readings;
	FetchMainReadings(m_source, 0x1ffff, readings);
	EXPECT_EQ(m_traffic.Take(),
		(Commands{"sens:nSel 1", "Fetch:Volt:AC?", "Fetch:Volt:ACDC?", "Fetch:Volt:harm:THD?", "Fetch:Curr:AC?",
			"Fetch:Curr:ACDC?", "Fetch:Curr:Harm:THD?", "Fetch:Power:AC?", "Fetch:Power:AC:App?",
			"Fetch:Power:AC:PFactor?", "Fetch:Curr:Ampl:Max?", "Fetch:Volt:DC?", "Fetch:Curr:DC?", "Fetch:Curr:Cres?",
			"Fetch:Power?", "Fetch:Pow:AC:reac?", "Fetch:Freq?", "Fetch:Pow:AC:tot?"}));
	for (double value : readings.main)
		EXPECT_EQ(value, 0);

	// Unselected readings stay unmeasured; a multi-phase source always gives its total power.
	FetchMainReadings(m_source, 0x1, readings);
	EXPECT_EQ(m_traffic.Take(), (Commands{"sens:nSel 1", "Fetch:Volt:AC?", "Fetch:Pow:AC:tot?"}));
	// This entry held 0 from the first fetch, so the value shows that a new fetch resets old
	// readings instead of leaving them to look current.
	EXPECT_EQ(readings.main[1], NO_READING);

	// Without the capabilities neither the sensor selection nor the total power query is sent,
	// even though bit 15 is selected.
	m_source.SetCaps(0);
	FetchMainReadings(m_source, 0x8000, readings);
	EXPECT_EQ(m_traffic.Take(), Commands{});
	EXPECT_EQ(readings.main[15], NO_READING);
}

// With 0x1f the two voltage readings of bits 0 and 1 arrive before THD throws. They must survive
// the exception, while THD itself and the current of bit 4 stay at NO_READING and are shown as
// dashes.
TEST_F(CycleTest, FailedReadingKeepsThoseFetchedBefore)
{
	m_source.failThd = true;
	MeasurementReadings readings;
	EXPECT_THROW(FetchMainReadings(m_source, 0x1f, readings), CAcSrcException);
	EXPECT_EQ(readings.main[0], 0);
	EXPECT_EQ(readings.main[1], 0);
	EXPECT_EQ(readings.main[3], NO_READING);
	EXPECT_EQ(readings.main[4], NO_READING);
	EXPECT_EQ(ReadoutTexts(readings, 0x8, 0), std::vector<std::string>{"Vthd ------ %"});
}

TEST_F(CycleTest, ExternalReadingsWithTheProfilePercentiles)
{
	MemoryProfile profile;
	InstallProfile(&profile);
	// Only one percentile is stored. The other three rank queries show the defaults of 5, 100 and
	// 0.
	profile.Write("DUAL", "VHighPct", "90");
	m_source.SetCaps(CAP_ANALYZER_INPUT);
	MeasurementReadings readings;
	// Bit 0 is the AC voltage and bits 17 to 20 are the four rank readings, which exist for the
	// external input only.
	FetchExternalReadings(m_source, 0x1e0001, readings);
	EXPECT_EQ(m_traffic.Take(), (Commands{"sens:nSel 2", "Fetch:Volt:AC?", "Fetch:Volt:Rank? 90", "Fetch:Volt:Rank? 5",
									"Fetch:Volt:Rank? 100", "Fetch:Volt:Rank? 0"}));
	EXPECT_TRUE(readings.externalMeasured);
	EXPECT_EQ(readings.external[0], 0);
	EXPECT_EQ(readings.external[1], NO_READING);

	// Nothing selected: only the sensor is switched, and the log columns stay blank.
	FetchExternalReadings(m_source, SEL_VOLTAGE_WAVEFORM, readings);
	EXPECT_EQ(m_traffic.Take(), Commands{"sens:nSel 2"});
	EXPECT_FALSE(readings.externalMeasured);
	InstallProfile(nullptr);
}

TEST(MeasurementRoutines, SimulationAtZeroHertzShowsNothingButReads)
{
	ScriptedPrompt prompt;
	CAcsdeskDoc document;
	ASSERT_TRUE(document.NewConfiguration(true));
	CACPowerSource& source = *document.GetSource();
	ASSERT_EQ(source.Open(), 0);
	source.Identify();
	ASSERT_TRUE(source.HasCap(CAP_ANALYZER_INPUT));
	ASSERT_EQ(source.SetVoltage(120), 0);
	RecordingDisplay display;
	MeasurementRoutines routines(document, display);

	// The last argument is the frequency. At 0 the display is skipped for both inputs, yet the
	// readings are still fetched, as the NO_READING checks below confirm.
	routines.MeasureMain(0x600001, 0x200001, 0);
	routines.MeasureExternal(0x600001, 0x200001, 0);
	EXPECT_TRUE(display.shown.empty());
	EXPECT_NE(routines.Readings().main[0], NO_READING);
	EXPECT_NE(routines.Readings().external[0], NO_READING);

	routines.MeasureMain(0x600001, 0x200001, 60);
	routines.MeasureExternal(0x600001, 0x200001, 60);
	// One call for each routine, main input first. The two calls at zero hertz have added nothing.
	EXPECT_EQ(display.shown, (std::vector<bool>{false, true}));
	EXPECT_TRUE(prompt.Requests().empty());
}

TEST(MeasurementRoutines, SimulationLogKeepsOnlyTheLastOpening)
{
	ScriptedPrompt prompt;
	TempDir dir;
	CAcsdeskDoc document;
	ASSERT_TRUE(document.NewConfiguration(true));
	ASSERT_EQ(document.GetSource()->Open(), 0);
	document.Settings().measurementLogPath = dir.File("sim.mlg");
	document.SetMeasurementLogOn(true);
	RecordingDisplay display;
	MeasurementRoutines routines(document, display);
	routines.MeasureMain(0x1, 0, 60);
	// Without the analyzer input the record is one whole line, written at the last opening.
	const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("sim.mlg"));
	const std::string text(bytes.begin(), bytes.end());
	// A time stamp of 19 characters, 17 columns of 13 and the line end make 242 characters. The
	// header is missing because opening the log again in simulation replaces what was written
	// before.
	EXPECT_EQ(text.size(), 19u + 13 * 17 + 2);
	EXPECT_EQ(text.find("<  date and time  >"), std::string::npos);
	EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// Runs against a simulator process over a network connection, so that the log is appended to as
// with a real instrument. The main routine starts a log line and the external routine completes
// it, which is why their order matters here.
TEST(MeasurementRoutines, LiveLogHasOneLinePerMeasurementOnBothInputs)
{
	// Option 20: the external analyzer input.
	const AcsimProcess acsim({"--model", "3522B", "--options", "20"});
	TempDir dir;
	// The interface name qxib7 is mapped to the simulator's port, and the library path is set
	// below, both before Open needs them.
	OrnaConfig().Interface(0, "tcpip", "7", "qxib7", {"127.0.0.1", std::to_string(acsim.Port()), "5"}).Install(dir);
	setenv("ACSDESK_ORNA_LIB", BuiltLibrary("liborna32.so").c_str(), 1);
	ScriptedPrompt prompt;
	CAcsdeskDoc document;
	document.NewConfiguration(false);
	CACPowerSource& source = *document.GetSource();
	ASSERT_EQ(source.Open(IOT_QXIB, "qxib7", 5, 5000), 0) << source.IO().GetLastError().text;
	source.Identify();
	ASSERT_TRUE(source.HasCap(CAP_ANALYZER_INPUT));
	// The voltage is set and the output switched on before the acquisition, so that the main
	// reading can be expected within 0.12 V of 120.
	ASSERT_EQ(source.SetVoltage(120), 0);
	ASSERT_EQ(source.SetOutputState(true), 0);
	SendAcquisitionSetUp(source);
	document.Settings().measurementLogPath = dir.File("live.mlg");
	document.SetMeasurementLogOn(true);
	RecordingDisplay display;
	MeasurementRoutines routines(document, display);

	StartAcquisition(source, false, 120);
	routines.MeasureMain(0x1, 0x1, 60);
	routines.MeasureExternal(0x1, 0x1, 60);
	EXPECT_NEAR(routines.Readings().main[0], 120, 0.12);
	EXPECT_NE(routines.Readings().external[0], NO_READING);
	// A main measurement whose external routine never ran still ends up on a line of its own.
	routines.MeasureMain(0x1, 0x1, 60);
	// This second main measurement in a row has to end the line left open by the one before it,
	// before starting its own.
	routines.MeasureMain(0x1, 0x1, 60);
	routines.MeasureExternal(0x1, 0x1, 60);
	EXPECT_TRUE(prompt.Requests().empty()) << prompt.Texts().front();

	const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("live.mlg"));
	const std::string text(bytes.begin(), bytes.end());
	std::vector<std::string> lines;
	// Collects only text that ends in CR LF, so a last line left unfinished would be missing from
	// the count. Four lines are the header and one for each of the three main measurements.
	for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
		lines.push_back(text.substr(start, end - start));
	ASSERT_EQ(lines.size(), 4u) << text;
	// A line has 38 columns of 13 characters after the time stamp, 17 for the main input and 21
	// for the external one. The header is cut to that length to leave out its line end.
	EXPECT_EQ(lines[0], MeasLogHeader(true).substr(0, 19 + 13 * 38));
	for (size_t i = 1; i < lines.size(); ++i)
	{
		EXPECT_EQ(lines[i].size(), 19u + 13 * 38) << i;
		// A slash at index 4 shows that the line begins with a date, and so that no record was
		// joined to the end of another.
		EXPECT_EQ(lines[i][4], '/') << i;
	}
	// The external Vac column.
	const size_t extVac = 19 + 17 * 13 + 13;
	EXPECT_NE(lines[1].substr(extVac, 13), ",            ");
	EXPECT_EQ(lines[2].substr(extVac, 13), ",            ");
	EXPECT_NE(lines[3].substr(extVac, 13), ",            ");
}
