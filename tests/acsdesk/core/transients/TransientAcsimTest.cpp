// A list downloaded through the I/O library to the instrument emulator and run there.
#include "instrument/CACPowerSource.h"
#include "platform/Profile.h"
#include "transients/TransientRun.h"
#include "transients/VoltageDips.h"

#include "AcsimSuite.h"
#include "ScriptedServices.h"
#include "SocatPeer.h"
#include "TempDir.h"
#include "VirtualSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace acs;

namespace {

// One emulator and one library configuration for the whole suite: the library reads its configuration
// once per process.
class TransientAcsim : public AcsimSuite
{
protected:
	static void SetUpTestSuite()
	{
		s_acsim = &StartAcsim(7);
		s_relay = SocatPeer::Relay(s_acsim->Port(), RecordPath());
		AddInterface(8, s_relay->Port());
		InstallConfiguration();
		setenv("ACSDESK_ORNA_LIB", ORNA_LIBRARY_FILE, 1);
	}
	static void TearDownTestSuite()
	{
		s_relay.reset();
		AcsimSuite::TearDownTestSuite();
	}

	// Everything that the library sent through "qxib8" reached acsim through the relay and is here.
	static std::string RecordPath() { return Dir().File("sent-to-acsim"); }

	inline static AcsimProcess* s_acsim = nullptr;
	inline static std::unique_ptr<SocatPeer> s_relay;
};

} // namespace

TEST_F(TransientAcsim, ListChangesTheOutputAtItsDwell)
{
	CACPowerSource source;
	ASSERT_EQ(0, source.Open(IOT_QXIB, "qxib7", 5, 10000));
	source.Identify();
	ASSERT_EQ(0, source.SetVoltage(120));
	ASSERT_EQ(0, source.SetOutputState(true));

	CTransientEditorState editor;
	CTransientRun run(editor);
	ScriptedPrompt prompt;
	run.ReadInitialState(source);
	editor.SetStepCount(2);
	editor.RebuildList();
	const double firstDwell = 3;
	const struct
	{
		double duration, volts;
	} steps[] = {{firstDwell, 50}, {60, 150}};
	for (int i = 0; i < 2; i++)
	{
		editor.EditValue(i, TC_DURATION, steps[i].duration, false);
		editor.EditValue(i, TC_VOLTAGE, steps[i].volts, false);
		editor.EditValue(i, TC_VOLT_SLEW, SLEW_INFINITE, false);
	}
	editor.SetMeasurementEnabled(false);

	const auto before = std::chrono::steady_clock::now();
	run.StartTransient(source, 0.000025);
	EXPECT_TRUE(prompt.Requests().empty()) << prompt.Requests()[0].text;
	ASSERT_TRUE(run.IsRunning());

	// Step 2's level may show only once step 1 has dwelt its time; before that, step 1's level shows.
	// An acquisition may straddle the start of the list, so only a level near step 1's counts as seen.
	double reading = 0;
	double switchedAfter = -1;
	bool sawFirstLevel = false;
	while (std::chrono::steady_clock::now() - before < std::chrono::seconds(30))
	{
		reading = source.MeasureVoltageAC();
		const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
		if (reading > 100)
		{
			switchedAfter = elapsed;
			break;
		}
		sawFirstLevel = sawFirstLevel || std::fabs(reading - 50) < 5;
	}
	EXPECT_TRUE(sawFirstLevel);
	ASSERT_GE(switchedAfter, firstDwell) << "step 2 reached in " << switchedAfter << " s";
	reading = source.MeasureVoltageAC();
	EXPECT_NEAR(150, reading, 5);

	run.AbortTransient(source);
	EXPECT_FALSE(run.IsRunning());
	EXPECT_EQ(0, source.ReadErrorQueue());
}

TEST_F(TransientAcsim, RejectedListIsNotStarted)
{
	CACPowerSource source;
	ASSERT_EQ(0, source.Open(IOT_QXIB, "qxib7", 5, 10000));
	source.Identify();
	ASSERT_EQ(0, source.SetOutputState(true));
	CTransientEditorState editor;
	CTransientRun run(editor);
	ScriptedPrompt prompt;
	run.ReadInitialState(source);
	editor.RebuildList();
	// Longer than any dwell the source accepts.
	editor.EditValue(1, TC_DURATION, 1e12, false);
	run.StartTransient(source, 0.000025);

	ASSERT_EQ(1u, prompt.Requests().size());
	EXPECT_EQ(0u, prompt.Requests()[0].text.rfind("Errors occurred during transient download ", 0))
		<< prompt.Requests()[0].text;
	EXPECT_FALSE(run.IsRunning());
}

TEST_F(TransientAcsim, WaveformNameThatBreaksTheRuleNeverReachesTheSource)
{
	// Through the relay, whose record shows what reached acsim.
	CACPowerSource source;
	ASSERT_EQ(0, source.Open(IOT_QXIB, "qxib8", 5, 10000));
	source.Identify();
	ASSERT_EQ(0, source.SetOutputState(false));
	ASSERT_EQ(0, source.SetVoltage(42));
	// A reply on the same connection: acsim has taken the commands before it.
	ASSERT_EQ(42, source.GetVoltage());
	const auto settings = [] {
		return s_acsim->Query("OUTP?") + "|" + s_acsim->Query("VOLT?") + "|" + s_acsim->Query("FUNC?") + "|" +
			s_acsim->Query("LIST:COUN?");
	};
	const std::string before = settings();

	for (const std::string name : {"SQUARE;:OUTP ON", "SQUARE\n*RST", "SINUSOID\r\nOUTP ON"})
	{
		// A shared file with a good first step and the name in step 2.
		CTransientEditorState written;
		written.SetStepCount(2);
		written.RebuildList();
		written.EditText(0, TC_WAVEFORM, "SQUARE", false);
		written.List().GetStep(1)->SetText(TC_WAVEFORM, name);
		const std::string path = Dir().File("shared.tls");
		ASSERT_TRUE(written.SaveFile(path));

		ScriptedPrompt prompt;
		CTransientEditorState editor;
		ASSERT_EQ(CTransientEditorState::OpenResult::Opened, editor.OpenFile(path));
		ASSERT_EQ(name, editor.List().GetStep(1)->GetText(TC_WAVEFORM));
		CTransientRun run(editor);
		const size_t recorded = ReadTextFile(RecordPath()).size();
		run.StartTransient(source, 0.000025);
		EXPECT_EQ(100, run.DownloadList(source));

		ASSERT_EQ(2u, prompt.Texts().size());
		for (const std::string& text : prompt.Texts())
		{
			EXPECT_EQ(0u, text.rfind("Step 2: the waveform name \"", 0)) << text;
			EXPECT_EQ(std::string::npos, text.find('\n')) << text;
		}
		EXPECT_FALSE(run.IsRunning());
		// Nothing at all went out.
		EXPECT_EQ(recorded, ReadTextFile(RecordPath()).size());
	}
	// The record works: a command sent now shows up in it.
	ASSERT_EQ(0, source.SetVoltage(43));
	std::string record;
	for (int i = 0; i < 200 && record.find("43.000") == std::string::npos; i++)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		record = ReadTextFile(RecordPath());
	}
	ASSERT_NE(std::string::npos, record.find("43.000"));
	for (const char* fragment : {"SQUARE", "OUTP ON", "*RST", "LIST:", ";:"})
		EXPECT_EQ(std::string::npos, record.find(fragment)) << fragment;
	ASSERT_EQ(0, source.SetVoltage(42));
	ASSERT_EQ(42, source.GetVoltage());
	EXPECT_EQ(before, settings());
}

namespace {

class CommandTicks : public TrafficSink
{
public:
	CommandTicks() { InstallTrafficSink(this); }
	~CommandTicks() override { InstallTrafficSink(nullptr); }
	void AddTraffic(const std::string& text, bool isCommand) override
	{
		if (isCommand)
			sent.push_back({text, CurrentClock().TickCount()});
	}
	// Milliseconds between the last `command` and the command after it.
	uint32_t GapAfter(const std::string& command) const
	{
		for (size_t i = sent.size(); i-- > 1;)
			if (sent[i - 1].first == command)
				return sent[i].second - sent[i - 1].second;
		ADD_FAILURE() << command << " not sent";
		return 0;
	}
	std::vector<std::pair<std::string, uint32_t>> sent;
};

struct InstalledProfile
{
	explicit InstalledProfile(Profile& profile) { InstallProfile(&profile); }
	~InstalledProfile() { InstallProfile(nullptr); }
};

} // namespace

TEST(TransientSerial, SerialLinkGivesTheSourceTime)
{
	TempDir dir;
	const AcsimProcess acsim({"--pty", dir.File("tty")});
	MemoryProfile profile;
	profile.Write("Serial", "COM1", acsim.PtyPath());
	const InstalledProfile installed(profile);
	VirtualClock clock;

	CACPowerSource source;
	ASSERT_EQ(0, source.Open(IOT_SERIAL, "", 5, 5000, 0, 9600, 0, 1));
	ASSERT_EQ(0, source.SetOutputState(true));
	CTransientEditorState editor;
	CTransientRun run(editor);
	ScriptedPrompt prompt;
	run.ReadInitialState(source);
	editor.RebuildList();
	editor.EditValue(0, TC_VOLTAGE, 100, false);
	editor.SetMeasurementEnabled(false);

	CommandTicks ticks;
	run.StartTransient(source, 0.000025);
	EXPECT_TRUE(prompt.Requests().empty()) << prompt.Requests()[0].text;
	EXPECT_TRUE(run.IsRunning());
	// After the download and after arming, before the error queue is read.
	EXPECT_EQ(2, std::count(clock.Sleeps().begin(), clock.Sleeps().end(), 1500u));
	EXPECT_GE(ticks.GapAfter("LIST:STEP AUTO"), 1500u);
	EXPECT_GE(ticks.GapAfter("TRIG:TRAN:SOUR BUS"), 1500u);
	run.AbortTransient(source);
}

namespace {

struct Dip
{
	double start, end;  // s in the emulator's time
	double level;       // RMS volts during the dip
	double angle;       // degrees at the start
	double cycles;      // between start and end
};

} // namespace

// The dips list as the program sends it, run by the emulator's model on its own clock: the output must
// sit at each level for exactly its cycles, starting at the chosen angle.
TEST_F(TransientAcsim, VoltageDipsFollowTheirLevelsCycleByCycle)
{
	CACPowerSource source;
	ASSERT_EQ(0, source.Open(IOT_QXIB, "qxib7", 5, 10000));
	source.Identify();
	ASSERT_EQ(0, source.SetVoltage(120));
	ASSERT_EQ(0, source.SetFrequency(60));
	ASSERT_EQ(0, source.SetOutputState(true));

	DipsParameters p;
	p.dipClass = DipClass::Class3;
	p.angles = 0x42;  // 45 and 270 degrees
	uint32_t mask = 0;
	ScriptedPrompt prompt;
	const auto list = GenerateDips(p, 120, 60, mask);
	ASSERT_TRUE(list);
	CTransientEditorState editor;
	CTransientRun run(editor);
	run.ReadInitialState(source);
	list->LoadInto(editor);

	CommandTicks sent;
	run.StartTransient(source, 0.000025);
	ASSERT_TRUE(prompt.Requests().empty()) << prompt.Requests()[0].text;
	ASSERT_TRUE(run.IsRunning());
	run.AbortTransient(source);
	EXPECT_EQ(0, source.ReadErrorQueue());

	// The same commands into the model on a clock the test steps.
	acsim::VirtualSource model("3522B", 20);
	model.Send("VOLT 120;:FREQ 60;:OUTP 1");
	model.Pass(1);
	for (const auto& [command, tick] : sent.sent)
	{
		model.Send(command);
		if (command == "TRIG:IMM")
			break;
	}

	const acsim::OutputTimeline& output = model.instrument.Output();
	const auto level = [&](double t) { return output.Level(0, t); };
	// Between two samples that differ, the instant of the change to a microsecond.
	const auto edge = [&](double before, double after) {
		const double from = level(before);
		while (after - before > 1e-6)
		{
			const double middle = (before + after) / 2;
			(level(middle) == from ? before : after) = middle;
		}
		return after;
	};
	// The model keeps only the last seconds of its output: everything is read as the clock passes.
	const auto cyclesAt = [&](double at) { return output.Cycles(at) + output.PhaseDegrees(0, at) / 360; };
	std::vector<Dip> dips;
	double startCycles = 0;
	const double step = 0.001;
	double t = model.clock.Now();
	const double end = t + 420;
	while (t < end)
	{
		model.Pass(step);
		const double now = model.clock.Now();
		if (level(now) != level(t))
		{
			const double at = edge(t, now);
			const double cycles = cyclesAt(at);
			if (level(now) < 119)
			{
				dips.push_back({at, 0, level(now), 360 * (cycles - std::floor(cycles)), 0});
				startCycles = cycles;
			}
			else if (!dips.empty())
			{
				dips.back().end = at;
				dips.back().cycles = cycles - startCycles;
			}
		}
		t = now;
	}

	const struct
	{
		double volts, cycles;
	} levels[] = {{0, 0.5}, {0, 1}, {48, 12}, {84, 30}, {96, 300}, {0, 300}};
	const double angles[] = {45, 270};
	ASSERT_EQ(36u, dips.size());
	size_t k = 0;
	for (const auto& expected : levels)
		for (double expectedAngle : angles)
			for (int repeat = 0; repeat < kDipEventsPerLevel; repeat++, k++)
			{
				const Dip& dip = dips[k];
				EXPECT_NEAR(expected.volts, dip.level, 1e-9) << k;
				EXPECT_NEAR(expected.cycles, dip.cycles, 1e-3) << k;
				// Six-digit dwells: within about a degree.
				EXPECT_NEAR(0, std::remainder(dip.angle - expectedAngle, 360), 1.1) << k << ": " << dip.angle;
				if (k > 0)
				{
					EXPECT_GE(dip.start - dips[k - 1].end, kShortestDipPause - 1e-3) << k;
				}
			}
}
