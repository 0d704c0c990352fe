/*
 * Drives a transient run against simulated, scripted and closed AC sources and checks what it
 * sends, asks and reports. A test builds an editor with a known step list, hands it to the run,
 * then compares the recorded command text with the expected sequence. Prompts are answered from a
 * script and time comes from a virtual clock, so waits, run end and measurement due times can be
 * checked to the millisecond. The sink is installed process-wide and records for as long as it is
 * in scope, so where it is declared decides what a test sees. The last tests go the other way and
 * read the source's settings into the list.
 */
#include "instrument/CACPowerSource.h"
#include "instrument/CACPowerSourceSimulator.h"
#include "transients/TransientRun.h"

#include "ScriptedServices.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace acs;

namespace {

// Every command and query the connection sends, with the tick at which it went out.
class RecordingSink : public TrafficSink
{
public:
	// Installing is global and the destructor installs null rather than the sink that was there
	// before, so two sinks must not overlap: the inner one's end would stop the outer one's
	// recording too.
	RecordingSink() { InstallTrafficSink(this); }
	~RecordingSink() override { InstallTrafficSink(nullptr); }

	void AddTraffic(const std::string& text, bool isCommand) override
	{
		// Queries pass this test as well, which is why OUTP:STAT? and SYST:ERR? stand among the
		// expected commands.
		if (isCommand)
		{
			commands.push_back(text);
			ticks.push_back(CurrentClock().TickCount());
		}
	}

	// Filled in step with ticks: the same index in both gives a command and the time it was sent.
	std::vector<std::string> commands;
	std::vector<uint32_t> ticks;
};

// A source on the simulation connection: every command is taken, every reply is empty.
class SimulatedSource : public CACPowerSource
{
public:
	explicit SimulatedSource(int caps = CAP_DC_OFFSET | CAP_PEAK_CURRENT)
	{
		// The capability bits decide which optional settings a download mentions, so a test can
		// take the DC offset or peak current commands away by passing fewer bits.
		m_sourceCaps = caps;
		IO().Open(IOT_SIMULATION, "qxib7", 5, 1000);
	}
};

// Ranges for the edited columns. The lower limits of voltage and frequency are not set here, but
// the DC offset needs its own because it runs to both sides of zero.
void SetLimits(CTransientList& list)
{
	list.UpperLimit().Set(TC_VOLTAGE, 300);
	list.UpperLimit().Set(TC_FREQUENCY, 1000);
	list.UpperLimit().Set(TC_DC_OFFSET, 425);
	list.LowerLimit().Set(TC_DC_OFFSET, -425);
}

// An editor whose list has the given durations and voltages edited, nothing else.
CTransientEditorState EditedEditor(const std::vector<double>& durations, const std::vector<double>& volts)
{
	CTransientEditorState editor;
	SetLimits(editor.List());
	// The list must be built at its full length before the edits below, which address steps by a
	// zero-based index. The two vectors must be equally long, since volts is read with the index
	// of durations.
	editor.SetStepCount(static_cast<int>(durations.size()));
	editor.RebuildList();
	for (size_t i = 0; i < durations.size(); i++)
	{
		editor.EditValue(static_cast<int>(i), TC_DURATION, durations[i], false);
		editor.EditValue(static_cast<int>(i), TC_VOLTAGE, volts[i], false);
	}
	// Voltage jumps at every step start.
	for (size_t i = 0; i < durations.size(); i++)
		editor.EditValue(static_cast<int>(i), TC_VOLT_SLEW, SLEW_INFINITE, false);
	// With the measurement off, a download sends the single LIST:TTLT OFF and a start sends no
	// acquisition commands. Tests that need either switch it on again afterwards.
	editor.SetMeasurementEnabled(false);
	return editor;
}

// Sent by a start between the download's closing SYST:ERR? and the list count. With a measurement
// enabled, the acquisition commands follow the last of these.
const std::vector<std::string> kArming = {"OUTP:TTLT:STAT ON", "OUTP:TTLT:SOUR LIST", "TRIG:SYNC:SOUR PHASE",
	"TRIG:SYNC:PHAS 0.0", "TRIG:TRAN:DEL 0"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
	std::vector<std::string> all;
	for (const auto& part : parts)
		all.insert(all.end(), part.begin(), part.end());
	return all;
}

} // namespace

// Columns that were edited go out as a LIST mode followed by their values, and the rest are set to
// FIX. A source without a capability must not be sent the matching commands: without CAP_DC_OFFSET
// both VOLT:OFFS lines vanish, and with no bits CURR:PEAK goes too.
TEST(TransientDownload, DurationsAndVoltagesEdited)
{
	// Values are padded on the left to eight characters and separated by a comma and a space, so
	// the spaces in these strings matter. An infinite slew is written as 9.9e+37.
	const std::vector<std::string> voltageLists = {"LIST:DWEL      0.5,        1,      2.5", "VOLT:MODE LIST",
		"LIST:VOLT      120,      130,    127.5", "VOLT:SLEW:MODE LIST", "LIST:VOLT:SLEW  9.9e+37,  9.9e+37,  9.9e+37"};
	const struct
	{
		int caps;
		std::vector<std::string> fixed;
	} cases[] = {
		{CAP_DC_OFFSET | CAP_PEAK_CURRENT,
			{"FREQ:MODE FIX", "FREQ:SLEW:MODE FIX", "VOLT:OFFS:MODE FIX", "VOLT:OFFS:SLEW:MODE FIX", "PHAS:MODE FIX",
				"CURR:PEAK:MODE FIX", "FUNC:MODE FIX"}},
		{CAP_PEAK_CURRENT, {"FREQ:MODE FIX", "FREQ:SLEW:MODE FIX", "PHAS:MODE FIX", "CURR:PEAK:MODE FIX", "FUNC:MODE FIX"}},
		{0, {"FREQ:MODE FIX", "FREQ:SLEW:MODE FIX", "PHAS:MODE FIX", "FUNC:MODE FIX"}},
	};
	for (const auto& c : cases)
	{
		CTransientEditorState editor = EditedEditor({0.5, 1, 2.5}, {120, 130, 127.5});
		CTransientRun run(editor);
		SimulatedSource source(c.caps);
		// Declared after the source, so that only traffic from the download itself can be
		// recorded.
		RecordingSink sink;
		EXPECT_EQ(0, run.DownloadList(source));
		EXPECT_EQ(Join({voltageLists, c.fixed, {"LIST:TTLT OFF", "LIST:STEP AUTO", "SYST:ERR?"}}), sink.commands)
			<< c.caps;
	}
}

TEST(TransientDownload, ValueFormatsAndTriggerOutput)
{
	// Six significant digits: 0.0001234567 becomes 0.000123457, which is longer than the
	// eight-character field and so gets no padding. Infinity of either sign and NaN all become
	// 9.9e+37, so the sign of a negative infinity is lost.
	const struct
	{
		double value;
		const char* text;
	} values[] = {
		{0.0001234567, "LIST:PHAS 0.000123457"},
		{2.5e6, "LIST:PHAS  2.5e+06"},
		{-45, "LIST:PHAS      -45"},
		{HUGE_VAL, "LIST:PHAS  9.9e+37"},
		{-HUGE_VAL, "LIST:PHAS  9.9e+37"},
		{std::nan(""), "LIST:PHAS  9.9e+37"},
	};
	for (const auto& c : values)
	{
		CTransientEditorState editor = EditedEditor({1}, {100});
		// The value goes straight into the step and not through EditValue, so list mode is set by
		// hand. An unedited phase column would be sent as PHAS:MODE FIX with no values to check.
		editor.List().GetStep(0)->Set(TC_PHASE, c.value);
		editor.List().SetListMode(TC_PHASE, true);
		CTransientRun run(editor);
		SimulatedSource source;
		RecordingSink sink;
		run.DownloadList(source);
		const auto it = std::find(sink.commands.begin(), sink.commands.end(), "PHAS:MODE LIST");
		ASSERT_NE(sink.commands.end(), it) << c.text;
		// The value list directly follows its mode command.
		EXPECT_EQ(c.text, *(it + 1));
	}

	// The measurement step counts from 1: step 2 of 4 puts ON in second place. A step past the
	// end, 3 of 2, leaves every entry OFF, while a disabled measurement sends one OFF whatever the
	// step count.
	const struct
	{
		int steps;
		bool enabled;
		int step;
		const char* command;
	} triggers[] = {
		{4, true, 2, "LIST:TTLT OFF,ON,OFF,OFF"},
		{4, false, 2, "LIST:TTLT OFF"},
		{1, true, 1, "LIST:TTLT ON"},
		{2, true, 3, "LIST:TTLT OFF,OFF"},
	};
	for (const auto& c : triggers)
	{
		CTransientEditorState editor = EditedEditor(std::vector<double>(static_cast<size_t>(c.steps), 1.0),
			std::vector<double>(static_cast<size_t>(c.steps), 100.0));
		editor.SetMeasurementEnabled(c.enabled);
		editor.SetMeasurementStep(c.step);
		CTransientRun run(editor);
		SimulatedSource source;
		RecordingSink sink;
		run.DownloadList(source);
		// Guards the subscript below. A download ends with LIST:TTLT, LIST:STEP AUTO and
		// SYST:ERR?, so the trigger list is third from the end.
		ASSERT_GE(sink.commands.size(), 3u);
		EXPECT_EQ(c.command, sink.commands[sink.commands.size() - 3]) << c.command;
	}
}

TEST(TransientDownload, WaveformsAndNothingToSend)
{
	CTransientEditorState editor = EditedEditor({1, 1}, {100, 100});
	editor.EditText(1, TC_WAVEFORM, "SQUARE", false);
	CTransientRun run(editor);
	SimulatedSource source;
	{
		// The block uninstalls this sink before the next one is installed, so the second download
		// is recorded on its own.
		RecordingSink sink;
		run.DownloadList(source);
		const auto it = std::find(sink.commands.begin(), sink.commands.end(), "FUNC:MODE LIST");
		ASSERT_NE(sink.commands.end(), it);
		// Only the second step was edited, yet the list has an entry for both: the first keeps
		// SINUSOID.
		EXPECT_EQ("LIST:SHAP SINUSOID, SQUARE", *(it + 1));
	}
	// Clears list mode from TC_DURATION to TC_WAVEFORM and sets it on the columns outside that
	// range. Those flags alone must not cause a download: the call returns 0 and sends nothing,
	// not even the closing SYST:ERR?.
	for (int column = 0; column < kTransientListFlagCount; column++)
		editor.List().SetListMode(column, column < TC_DURATION || column > TC_WAVEFORM);
	RecordingSink sink;
	EXPECT_EQ(0, run.DownloadList(source));
	EXPECT_TRUE(sink.commands.empty());
}

// A start asks for the output state, sets the trigger source and aborts what was running,
// downloads the list, arms the trigger, sets count and initiation, checks for errors and only then
// sends TRIG:IMM.
TEST(TransientStart, CommandOrderAndRunEnd)
{
	const std::vector<std::string> download = {"LIST:DWEL        1,        1", "VOLT:MODE LIST",
		"LIST:VOLT      100,      110", "VOLT:SLEW:MODE LIST", "LIST:VOLT:SLEW  9.9e+37,  9.9e+37", "FREQ:MODE FIX",
		"FREQ:SLEW:MODE FIX", "VOLT:OFFS:MODE FIX", "VOLT:OFFS:SLEW:MODE FIX", "PHAS:MODE FIX", "CURR:PEAK:MODE FIX",
		"FUNC:MODE FIX"};
	const std::vector<std::string> prologue = {"OUTP:STAT?", "SYST:ERR?", "TRIG:TRAN:SOUR BUS", "ABORT"};
	// The list lasts 2 s. Once ignores the repeat count of 5 and ends after 2000 ms, while Repeat
	// sends it and ends after 5 x 2000 = 10000 ms. Synchronous repeat has no end of its own, so
	// its end is put 2147483647 ms ahead, the largest signed 32-bit distance between ticks.
	const struct
	{
		const char* name;
		TransientExecutionMode mode;
		int32_t times;
		std::vector<std::string> ending;
		uint32_t runMs;
	} cases[] = {
		{"once", TransientExecutionMode::Once, 5, {"LIST:COUN 1", "INIT:IMM:SEQ1", "TRIG:TRAN:SOUR BUS"}, 2000},
		{"repeat", TransientExecutionMode::Repeat, 5, {"LIST:COUN 5", "INIT:IMM:SEQ1", "TRIG:TRAN:SOUR BUS"}, 10000},
		{"synchronous", TransientExecutionMode::SynchronousRepeat, 5,
			{"LIST:COUN 1", "INIT:CONT:SEQ1 1", "TRIG:TRAN:SOUR IMM"}, 2147483647},
	};
	for (const auto& c : cases)
	{
		CTransientEditorState editor = EditedEditor({1, 1}, {100, 110});
		editor.SetExecutionMode(c.mode);
		editor.SetRepeatTimes(c.times);
		CTransientRun run(editor);
		std::vector<bool> changes;
		run.SetRunningChanged([&](bool running) { changes.push_back(running); });
		SimulatedSource source;
		ScriptedPrompt prompt;
		prompt.Script(PromptAnswer::Yes);  // the simulated output reads as off
		VirtualClock clock;
		RecordingSink sink;
		// The clock moves only when advanced or slept on, and no sleep happens in this test, so
		// this is also the tick at which the run starts.
		const uint32_t now = clock.TickCount();
		run.StartTransient(source, 0.000025);

		EXPECT_EQ(Join({prologue, download, {"LIST:TTLT OFF", "LIST:STEP AUTO", "SYST:ERR?"}, kArming, c.ending,
					  {"SYST:ERR?", "TRIG:IMM"}}),
			sink.commands)
			<< c.name;
		ASSERT_EQ(1u, prompt.Requests().size()) << c.name;
		EXPECT_EQ("The AC Source output is OFF, no output changes will occur.  Do you still want to start a transient?",
			prompt.Requests()[0].text);
		EXPECT_TRUE(run.IsRunning()) << c.name;
		EXPECT_STREQ("ABORT", run.Caption());
		EXPECT_EQ(std::vector<bool>{true}, changes) << c.name;
		EXPECT_EQ(now + c.runMs, run.RunEndTick()) << c.name;
		EXPECT_FALSE(run.IsMeasurementDue());
		EXPECT_TRUE(clock.Sleeps().empty());
	}
}

TEST(TransientStart, MeasurementOffsets)
{
	// The points are offset / interval: 1.0 / 0.000025 = 40000. A negative offset is limited to
	// 4095 points, so -0.2 / 0.000025 = -8000 becomes -4095, which covers 102.375 ms. The wait is
	// 1.5 times the covered time, cut to whole milliseconds: 200 ms gives 300 and 102.375 ms gives
	// 153. The due time shrinks likewise, 1000 - 102.375 giving 897.
	const struct
	{
		double offset, interval;
		const char* points;
		std::vector<uint32_t> sleeps;
		int32_t dueMs;  // after the trigger, for a measurement on step 2 starting at 1 s
	} cases[] = {
		{1.0, 0.000025, "Sens:Swe:Offs:Poin 40000", {}, 2000},
		{-0.2, 0.0001, "Sens:Swe:Offs:Poin -2000", {300}, 800},
		{-0.2, 0.000025, "Sens:Swe:Offs:Poin -4095", {153}, 897},
		{0.0, 0.000025, "Sens:Swe:Offs:Poin 0", {}, 1000},
	};
	for (const auto& c : cases)
	{
		// The first step's 1 s puts the start of step 2, where the measurement triggers, 1000 ms
		// after the run's trigger.
		CTransientEditorState editor = EditedEditor({1, 4}, {100, 110});
		editor.SetMeasurementEnabled(true);
		editor.SetMeasurementStep(2);
		editor.SetOffsetTime(c.offset);
		CTransientRun run(editor);
		SimulatedSource source;
		ScriptedPrompt prompt;
		prompt.Script(PromptAnswer::Yes);
		VirtualClock clock;
		RecordingSink sink;
		run.StartTransient(source, c.interval);

		EXPECT_EQ(1u, prompt.Requests().size()) << c.offset;  // only the output question
		EXPECT_EQ(c.sleeps, clock.Sleeps()) << c.offset;
		const auto arming = std::find(sink.commands.begin(), sink.commands.end(), "TRIG:TRAN:DEL 0");
		ASSERT_NE(sink.commands.end(), arming);
		const std::vector<std::string> expected = {c.points, "TRIG:ACQ:SOUR TTLT", "INIT:IMM:SEQ3", "LIST:COUN 1"};
		EXPECT_EQ(expected, std::vector<std::string>(arming + 1, arming + 5)) << c.offset;
		// The pre-trigger wait lies between the acquisition's start and the list count.
		const size_t seq3 = static_cast<size_t>(arming - sink.commands.begin()) + 3;
		const uint32_t waited = c.sleeps.empty() ? 0 : c.sleeps[0];
		EXPECT_EQ(sink.ticks[seq3] + waited, sink.ticks[seq3 + 1]) << c.offset;
		// The last command is TRIG:IMM, so its tick is the zero point. The wait came before it and
		// does not count towards the due time.
		EXPECT_EQ(c.dueMs, static_cast<int32_t>(run.MeasurementDueTick() - sink.ticks.back())) << c.offset;
		EXPECT_TRUE(run.IsMeasurementDue());
	}
}

TEST(TransientStart, QuestionsAndRefusals)
{
	// Shows how far each refusal lets the start get. The offset warning and the step count check
	// come before any traffic, while the output question needs the OUTP:STAT? reply first.
	const struct
	{
		const char* name;
		int stepCount;
		double offset;
		std::vector<PromptAnswer> answers;
		std::vector<std::string> sent;
		std::string firstText;
	} cases[] = {
		{"offset far beyond the list", 2, 10.0, {PromptAnswer::No}, {},
			"Warning: You have setup a measurement offset time that exceeds the transient list duration. \nIf you "
			"execute this transient list, the AC source will not respond to  any commands until the measurement is "
			"complete. Do you want to execute this transient?"},
		{"output off", 2, 0.0, {PromptAnswer::No}, {"OUTP:STAT?"},
			"The AC Source output is OFF, no output changes will occur.  Do you still want to start a transient?"},
		{"step count out of range", 0, 0.0, {}, {}, "Please enter an integer between 1 and 100."},
	};
	for (const auto& c : cases)
	{
		CTransientEditorState editor = EditedEditor({1, 4}, {100, 110});
		editor.SetOffsetTime(c.offset);
		// Changes the entered count after the two-step list was built, so that 0 reaches the
		// start's own check.
		editor.SetStepCount(c.stepCount);
		CTransientRun run(editor);
		SimulatedSource source;
		ScriptedPrompt prompt;
		for (PromptAnswer answer : c.answers)
			prompt.Script(answer);
		VirtualClock clock;
		RecordingSink sink;
		run.StartTransient(source, 0.000025);
		EXPECT_EQ(c.sent, sink.commands) << c.name;
		ASSERT_EQ(1u, prompt.Requests().size()) << c.name;
		EXPECT_EQ(c.firstText, prompt.Requests()[0].text) << c.name;
		EXPECT_FALSE(run.IsRunning()) << c.name;
		// A start that is given up must still release each wait cursor it took.
		EXPECT_EQ(0, prompt.WaitCursorDepth());
	}
}

TEST(TransientStart, TransportFailureEndsTheStart)
{
	CTransientEditorState editor = EditedEditor({1, 4}, {100, 110});
	CTransientRun run(editor);
	CACPowerSource closed;  // never opened: every command fails
	ScriptedPrompt prompt;
	run.StartTransient(closed, 0.000025);
	ASSERT_EQ(1u, prompt.Requests().size());
	EXPECT_EQ(PromptIcon::Error, prompt.Requests()[0].icon);
	EXPECT_FALSE(run.IsRunning());
}

// The run lasts 2 s and step 2 starts at 1 s. With offset 0 the measurement falls due at 1000 ms
// and is taken by the tick at 1100. With offset 3 it falls due at 4000 ms, so the run stays on
// past its own end and stops at the 4100 tick, once the measurement is taken. The tick at 4600
// must not measure again.
TEST(TransientRunTimer, RunEndAndMeasurement)
{
	const struct
	{
		const char* name;
		double offset;
		bool abortFirst;
		// Milliseconds after the start at which the timer fires, and what each tick should leave.
		std::vector<uint32_t> ticks;
		std::vector<int> measurementsAfter;
		std::vector<bool> runningAfter;
	} cases[] = {
		{"measurement inside the run", 0.0, false, {500, 1100, 2100}, {0, 1, 1}, {true, true, false}},
		{"measurement after the run end", 3.0, false, {2100, 3600, 4100, 4600}, {0, 0, 1, 1}, {true, true, false, false}},
		{"abort drops the measurement", 0.0, true, {1100, 2100}, {0, 0}, {false, false}},
	};
	for (const auto& c : cases)
	{
		CTransientEditorState editor = EditedEditor({1, 1}, {100, 110});
		editor.SetMeasurementEnabled(true);
		editor.SetMeasurementStep(2);
		editor.SetOffsetTime(c.offset);
		CTransientRun run(editor);
		int measurements = 0;
		run.SetMeasure([&] { measurements++; });
		std::vector<bool> changes;
		run.SetRunningChanged([&](bool running) { changes.push_back(running); });
		SimulatedSource source;
		ScriptedPrompt prompt;
		prompt.Script(PromptAnswer::Yes);
		VirtualClock clock;
		const uint32_t start = clock.TickCount();
		run.StartTransient(source, 0.000025);
		ASSERT_TRUE(run.IsRunning()) << c.name;
		if (c.abortFirst)
		{
			RecordingSink sink;
			run.AbortTransient(source);
			// INIT:CONT:SEQ1 0 takes back the continuous initiation that a synchronous start
			// switches on.
			EXPECT_EQ((std::vector<std::string>{"ABORT", "INIT:CONT:SEQ1 0", "TRIG:TRAN:SOUR IMM"}), sink.commands);
			EXPECT_STREQ("Start Transient", run.Caption());
		}
		for (size_t i = 0; i < c.ticks.size(); i++)
		{
			// The case gives times from the start but Advance takes a step, so the time already
			// passed is subtracted.
			clock.Advance(start + c.ticks[i] - clock.TickCount());
			run.OnRunTimer();
			EXPECT_EQ(c.measurementsAfter[i], measurements) << c.name << " " << c.ticks[i];
			EXPECT_EQ(c.runningAfter[i], run.IsRunning()) << c.name << " " << c.ticks[i];
		}
		// Exactly one change each way: later timer ticks must not report the end again.
		EXPECT_EQ((std::vector<bool>{true, false}), changes) << c.name;
	}
}

// The start tick is 2^32 - 501, so the end 2000 ms later wraps round to 1499. Comparing the raw
// values would find the start already past the end and stop at once; the difference between ticks
// has to be used.
TEST(TransientRunTimer, TickWrapDoesNotEndTheRun)
{
	CTransientEditorState editor = EditedEditor({1, 1}, {100, 110});
	CTransientRun run(editor);
	SimulatedSource source;
	ScriptedPrompt prompt;
	prompt.Script(PromptAnswer::Yes);
	VirtualClock clock;
	clock.Advance(0xFFFFFFFFu - clock.TickCount() - 500);  // the tick count wraps 500 ms into the run
	run.StartTransient(source, 0.000025);
	// These ticks fall 1000 and 1500 ms into the run, both after the wrap and before the end. The
	// 600 ms that follow lead to 2100.
	for (uint32_t step : {1000u, 500u})
	{
		clock.Advance(step);
		run.OnRunTimer();
		EXPECT_TRUE(run.IsRunning());
	}
	clock.Advance(600);
	run.OnRunTimer();
	EXPECT_FALSE(run.IsRunning());
}

TEST(TransientInitialState, ReadFromTheSource)
{
	// This simulator gives its settings back when read, which the empty replies of SimulatedSource
	// could not do.
	CACPowerSourceSimulator source;
	source.Open(IOT_SIMULATION, "qxib7", 5, 1000);
	source.SetVoltage(115);
	source.SetFrequency(50);
	source.SetPhase(-30);
	source.SetDcOffset(-2.5);
	source.SetDcOffsetSlew(40);
	source.SetVoltageSlew(-1);  // a negative slew is kept as 0
	source.SetFrequencySlew(5);
	source.SetWaveShape("square");
	CTransientEditorState editor;
	CTransientRun run(editor);
	ScriptedPrompt prompt;
	run.ReadInitialState(source);
	EXPECT_TRUE(prompt.Requests().empty());
	EXPECT_EQ(0, prompt.WaitCursorDepth());

	// A reference, so it also shows the steps rebuilt at the end of the test.
	const CTransientList& list = editor.List();
	// Limits are read for the five settings that have a range on the source; the slew columns keep
	// 0 for both.
	const struct
	{
		int column;
		double now, min, max;
	} cases[] = {
		{TC_VOLTAGE, 115, source.VoltageMin(), source.VoltageMax()},
		{TC_FREQUENCY, 50, source.FrequencyMin(), source.FrequencyMax()},
		{TC_PHASE, -30, source.PhaseMin(), source.PhaseMax()},
		{TC_DC_OFFSET, -2.5, source.DcOffsetMin(), source.DcOffsetMax()},
		{TC_PEAK_CURRENT, source.GetPeakCurrentLimit(), source.PeakCurrentMin(), source.PeakCurrentMax()},
		{TC_DC_SLEW, 40, 0, 0},
		{TC_VOLT_SLEW, 0, 0, 0},
		{TC_FREQ_SLEW, 5, 0, 0},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.now, list.InitialState().Get(c.column)) << c.column;
		EXPECT_EQ(c.min, list.LowerLimit().Get(c.column)) << c.column;
		EXPECT_EQ(c.max, list.UpperLimit().Get(c.column)) << c.column;
	}
	std::string shape;
	source.GetWaveShape(shape);
	EXPECT_EQ(shape, list.InitialState().GetText(TC_WAVEFORM));
	EXPECT_FALSE(editor.WaveformNames().empty());

	// New steps continue from the present settings.
	editor.RebuildList();
	// No step was edited, so the third one takes its voltage from the initial state.
	EXPECT_EQ(115, list.GetStep(2)->Get(TC_VOLTAGE));
}

TEST(TransientInitialState, FailureIsReported)
{
	CACPowerSource closed;
	CTransientEditorState editor;
	CTransientRun run(editor);
	ScriptedPrompt prompt;
	run.ReadInitialState(closed);
	ASSERT_EQ(1u, prompt.Requests().size());
	// Searching backwards from position 0 can match only at the very start, so this checks the
	// prefix and leaves the error detail after it open.
	EXPECT_EQ(0u, prompt.Requests()[0].text.rfind("Error retrieving settings from the AC Source.\n", 0));
	// A failed read leaves the initial voltage at its default of 0.
	EXPECT_EQ(0, editor.List().InitialState().Get(TC_VOLTAGE));
}
