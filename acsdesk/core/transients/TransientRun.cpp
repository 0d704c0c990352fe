/*
 * Turns the edited list into instrument commands, starts it and follows the run by the clock.
 * ReadInitialState loads the source's settings and limits into the list, where the editing rules
 * use them. StartTransient checks the entries, downloads the list, arms the acquisition and then
 * the transient, and triggers last; this order lets the measured step's trigger find the
 * acquisition waiting. It leaves two due times behind, which OnRunTimer compares with the tick
 * count to start the measurement and end the run. AbortTransient cancels both, and SetRunning
 * passes changes of state to the owner.
 */
#include "TransientRun.h"

#include "instrument/CACPowerSource.h"
#include "instrument/ScpiText.h"
#include "platform/Clock.h"
#include "platform/UserPrompt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace acs {

namespace {

// Serial links need time to take in a long list before the error queue is asked.
constexpr uint32_t kSerialSettleMs = 1500;
// Milliseconds of waiting per second of negative offset, half as much again as the offset itself:
// -2 s waits 3000 ms.
constexpr double kPreTriggerWaitFactor = 1500.0;
// The largest signed 32-bit value, about 24.8 days. Longer spans would break the signed tick
// comparisons in OnRunTimer.
constexpr double kLongestRunMs = 2147483647.0;
// Serves just to estimate the run time, which it drives to kLongestRunMs for lists longer than
// about 1.1 ms; the source itself is sent a count of 1 in this mode.
constexpr int32_t kSynchronousRepeatCount = 2000000000;
// The measurement may lie this much beyond the list before the source is busy for too long.
constexpr double kOffsetAllowance = 3.0;

// The list keyword and the mode prefix are separate because they differ for some columns, such as
// CURR and CURR:PEAK.
struct ListCommand
{
	const char* keyword;  // after "LIST:"
	const char* mode;     // before ":MODE LIST" / ":MODE FIX"
	int requiredCap;      // 0: every source
};

// Indexed by column number - TC_DURATION.
constexpr ListCommand kListCommands[] = {
	{"DWEL", "", 0},
	{"VOLT", "VOLT", 0},
	{"VOLT:SLEW", "VOLT:SLEW", 0},
	{"FREQ", "FREQ", 0},
	{"FREQ:SLEW", "FREQ:SLEW", 0},
	{"VOLT:OFFS", "VOLT:OFFS", CAP_DC_OFFSET},
	{"VOLT:OFFS:SLEW", "VOLT:OFFS:SLEW", CAP_DC_OFFSET},
	{"PHAS", "PHAS", 0},
	{"CURR", "CURR:PEAK", CAP_PEAK_CURRENT},
	{"SHAP", "FUNC", 0},
};

// Six significant digits, padded to eight characters. AsDownloaded uses the same format, so both
// round alike.
constexpr const char* kListNumberFormat = "%8.6g";

std::string ListValue(const char* separator, double value)
{
	// Infinity and NaN would print as words, so the largest slew value is sent in their place.
	if (!std::isfinite(value))
		value = SLEW_INFINITE;
	char number[64];
	std::snprintf(number, sizeof number, kListNumberFormat, value);
	return std::string(separator) + " " + number;
}

// Joins one column over all steps into a single command, with a comma before each value but the
// first. Waveform names go in unquoted, so WaveformNamesAreValid must have passed before.
std::string BuildList(const CTransientList& list, int column, const ListCommand& command)
{
	std::string text = std::string("LIST:") + command.keyword;
	for (int j = 0; j < list.Count(); j++)
	{
		const char* separator = j == 0 ? "" : ",";
		const CTransientListStep& step = *list.GetStep(j);
		if (column == TC_WAVEFORM)
			text += std::string(separator) + " " + step.GetText(column);
		else
			text += ListValue(separator, step.Get(column));
	}
	return text;
}

// The name as a person can read it: a line end or another control character shows as an escape.
std::string Printable(const std::string& name)
{
	std::string text;
	for (const char c : name)
	{
		// The unsigned cast below matters where char is signed: bytes from 0x80 up would otherwise
		// be negative and be taken for control characters. A byte of 0x07 shows as \x07.
		if (c == '\n')
			text += "\\n";
		else if (c == '\r')
			text += "\\r";
		else if (c == '\t')
			text += "\\t";
		else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
			text += FormatScpi("\\x%02X", static_cast<unsigned char>(c));
		else
			text += c;
	}
	return text;
}

void ReportDownloadErrors(CACPowerSource& source, int16_t error)
{
	CurrentPrompt().Show("Errors occurred during transient download " + source.ErrorText(error));
}

} // namespace

// Gives the value the source will receive after rounding in the command text: 123.4567 comes back
// as 123.457.
double AsDownloaded(double value)
{
	char text[64];
	std::snprintf(text, sizeof text, kListNumberFormat, value);
	const char* first = text;
	// from_chars does not skip the blanks that the field width puts in front.
	while (*first == ' ')
		first++;
	// Stays in force if the text cannot be parsed.
	double sent = value;
	std::from_chars(first, text + std::strlen(text), sent);
	return sent;
}

// The readings share one try block: a failure reports once, keeps what was read before it and
// leaves the rest at its former values.
void CTransientRun::ReadInitialState(CACPowerSource& source)
{
	ScopedWaitCursor wait;
	CTransientList& list = m_editor.List();
	CTransientListStep& now = list.InitialState();
	CTransientListStep& lower = list.LowerLimit();
	CTransientListStep& upper = list.UpperLimit();
	try
	{
		now.Set(TC_VOLTAGE, source.GetVoltage());
		now.Set(TC_FREQUENCY, source.GetFrequency());
		now.Set(TC_PHASE, source.GetPhase());
		// Without the capability these columns are not queried and keep their present values.
		if (source.HasCap(CAP_DC_OFFSET))
		{
			now.Set(TC_DC_OFFSET, source.GetDcOffset());
			now.Set(TC_DC_SLEW, source.GetDcOffsetSlew());
		}
		if (source.HasCap(CAP_PEAK_CURRENT))
		{
			now.Set(TC_PEAK_CURRENT, source.GetPeakCurrentLimit());
			lower.Set(TC_PEAK_CURRENT, source.PeakCurrentMin());
			upper.Set(TC_PEAK_CURRENT, source.PeakCurrentMax());
		}
		now.Set(TC_VOLT_SLEW, source.GetVoltageSlew());
		now.Set(TC_FREQ_SLEW, source.GetFrequencySlew());
		std::string shape;
		// The shape arrives with a status, so a failed query leaves the old waveform name in
		// place.
		if (source.GetWaveShape(shape) == IO_SUCCESS)
			now.SetText(TC_WAVEFORM, shape);
		source.ReadWaveformCatalog(m_editor.WaveformNames());
		lower.Set(TC_VOLTAGE, source.VoltageMin());
		lower.Set(TC_DC_OFFSET, source.DcOffsetMin());
		lower.Set(TC_FREQUENCY, source.FrequencyMin());
		lower.Set(TC_PHASE, source.PhaseMin());
		upper.Set(TC_VOLTAGE, source.VoltageMax());
		upper.Set(TC_DC_OFFSET, source.DcOffsetMax());
		upper.Set(TC_FREQUENCY, source.FrequencyMax());
		upper.Set(TC_PHASE, source.PhaseMax());
	}
	catch (const std::exception& e)
	{
		ToAcSrcException(e, "Error retrieving settings from the AC Source.\n").ReportError();
	}
}

// Runs before the first command in both StartTransient and DownloadList; the message's promise
// that nothing was sent depends on that.
bool CTransientRun::WaveformNamesAreValid() const
{
	const CTransientList& list = m_editor.List();
	// Only a waveform list puts the names into a command.
	if (!list.IsListMode(TC_WAVEFORM))
		return true;
	for (int j = 0; j < list.Count(); j++)
	{
		const std::string& name = list.GetStep(j)->GetText(TC_WAVEFORM);
		if (!CACPowerSource::IsValidWaveformName(name))
		{
			CurrentPrompt().Show(FormatScpi("Step %d: the waveform name \"%s\" is not one the AC source accepts (a "
											"letter, then letters and digits, at most %zu characters). Nothing "
											"was sent; correct the name in the table.",
									 j + 1, Printable(name).c_str(), CACPowerSource::MaxWaveformNameLength),
				PromptIcon::Warning);
			return false;
		}
	}
	return true;
}

// Returns 0 on success or the error code, and expects the caller to report it, except for an
// invalid name or lack of memory, which have been shown by then.
int16_t CTransientRun::DownloadList(CACPowerSource& source)
{
	const CTransientList& list = m_editor.List();
	bool anyList = false;
	for (int column = TC_DURATION; column <= TC_WAVEFORM; column++)
		anyList = anyList || list.IsListMode(column);
	// With no column from duration to waveform in list mode there is nothing to download, and that
	// counts as success.
	if (!anyList)
		return 0;
	if (!WaveformNamesAreValid())
		return static_cast<int16_t>(IO_OUT_OF_LIMITS);

	CInstrumentIO& io = source.IO();
	try
	{
		for (int column = TC_DURATION; column <= TC_WAVEFORM; column++)
		{
			// The table starts at the duration column, so voltage, column 3, finds entry 1.
			const ListCommand& command = kListCommands[column - TC_DURATION];
			std::string text;
			if (list.IsListMode(column))
			{
				// The mode goes out even where the list itself is held back below.
				if (column != TC_DURATION)
					io.Write(std::string(command.mode) + ":MODE LIST");
				text = BuildList(list, column, command);
			}
			else
				text = std::string(command.mode) + ":MODE FIX";
			if (command.requiredCap == 0 || source.HasCap(command.requiredCap))
				io.Write(text);
		}

		// Marks the step whose trigger pulse starts the acquisition: with three steps and
		// measurement step 2 the command is "LIST:TTLT OFF,ON,OFF". Without a measurement a single
		// OFF is sent.
		std::string trigger = "LIST:TTLT ";
		if (m_editor.MeasurementEnabled())
			for (int j = 0; j < list.Count(); j++)
			{
				trigger += j == 0 ? "" : ",";
				trigger += j + 1 == m_editor.MeasurementStep() ? "ON" : "OFF";
			}
		else
			trigger += "OFF";
		io.Write(trigger);
	}
	catch (const std::bad_alloc& e)
	{
		// Just a lack of memory is handled here; communication errors pass through to the caller.
		CAcSrcException error = ToAcSrcException(e, "Error while building transient list for download:");
		error.ReportError();
		return static_cast<int16_t>(error.ErrorCode);
	}
	io.Write("LIST:STEP AUTO");
	if (io.GetType() == IOT_SERIAL)
		CurrentClock().Sleep(kSerialSettleMs);
	return source.ReadErrorQueue();
}

// Shows the first failing check only. The measurement step is tested even when measuring is off,
// and against the general maximum, not the present step count.
bool CTransientRun::ValuesAreValid() const
{
	const auto inRange = [](int32_t value, int32_t min, int32_t max) { return value >= min && value <= max; };
	const char* message = nullptr;
	if (!inRange(m_editor.StepCount(), 1, kTransientMaxSteps) || !inRange(m_editor.MeasurementStep(), 1, kTransientMaxSteps))
		message = "Please enter an integer between 1 and 100.";
	else if (!inRange(m_editor.RepeatTimes(), 1, kMaxRepeatTimes))
		message = "Please enter an integer between 1 and 200000000.";
	if (message)
		CurrentPrompt().Show(message, PromptIcon::Warning);
	return message == nullptr;
}

void CTransientRun::StartTransient(CACPowerSource& source, double sampleInterval)
{
	ScopedWaitCursor wait;
	try
	{
		// Bad entries are turned away before any question is asked or command sent.
		if (!ValuesAreValid() || !WaveformNamesAreValid())
			return;
		CTransientList& list = m_editor.List();
		// With a 2 s list the question appears once the offset exceeds 5 s.
		if (list.GetTotalDuration() + kOffsetAllowance < m_editor.OffsetTime()
			&& CurrentPrompt().Ask({"Warning: You have setup a measurement offset time that exceeds the transient "
									"list duration. \nIf you execute this transient list, the AC source will not "
									"respond to  any commands until the measurement is complete. Do you want to "
									"execute this transient?",
				   {}, PromptButtons::YesNo, PromptIcon::Warning})
				!= PromptAnswer::Yes)
			return;
		if (!source.GetOutputState()
			&& CurrentPrompt().Ask({"The AC Source output is OFF, no output changes will occur.  Do you still want "
									"to start a transient?",
				   {}, PromptButtons::YesNo, PromptIcon::Question})
				!= PromptAnswer::Yes)
			return;
		// The result is dropped on purpose: errors from earlier commands do not belong to this
		// download.
		source.ReadErrorQueue();

		const TransientExecutionMode mode = m_editor.ExecutionMode();
		list.SetRepeatCount(mode == TransientExecutionMode::SynchronousRepeat ? kSynchronousRepeatCount
			: mode == TransientExecutionMode::Repeat                          ? m_editor.RepeatTimes()
																			  : 1);
		// Bus triggering and the abort come first, because an earlier synchronous run or abort
		// leaves the trigger source at IMM and the list must not start while it is being sent.
		source.SendCommand("TRIG:TRAN:SOUR BUS");
		source.SendCommand("ABORT");
		int16_t error = DownloadList(source);
		if (error != 0)
		{
			ReportDownloadErrors(source, error);
			return;
		}
		for (const char* command :
			{"OUTP:TTLT:STAT ON", "OUTP:TTLT:SOUR LIST", "TRIG:SYNC:SOUR PHASE", "TRIG:SYNC:PHAS 0.0", "TRIG:TRAN:DEL 0"})
			source.SendCommand(command);

		if (m_editor.MeasurementEnabled())
		{
			// Must precede the uses of the offset below, so that the points sent and the waiting
			// time rest on the same normalized value.
			m_editor.NormalizeOffset(sampleInterval);
			source.SetSweepOffsetPoints(m_editor.OffsetPoints());
			source.SendCommand("TRIG:ACQ:SOUR TTLT");
			source.SendCommand("INIT:IMM:SEQ3");
			// The acquisition needs the time to collect its pre-trigger points.
			if (m_editor.OffsetTime() < 0.0)
				CurrentClock().Sleep(static_cast<uint32_t>(
					std::min(-kPreTriggerWaitFactor * m_editor.OffsetTime(), kLongestRunMs)));
		}

		if (mode == TransientExecutionMode::SynchronousRepeat)
		{
			// Repetition comes from continuous initiation here, with each pass playing the list
			// once.
			source.SendCommand("LIST:COUN 1");
			source.SendCommand("INIT:CONT:SEQ1 1");
			source.SendCommand("TRIG:TRAN:SOUR IMM");
		}
		else
		{
			char count[32];
			std::snprintf(count, sizeof count, "LIST:COUN %d", static_cast<int>(list.RepeatCount()));
			source.SendCommand(count);
			source.SendCommand("INIT:IMM:SEQ1");
			source.SendCommand("TRIG:TRAN:SOUR BUS");
		}
		if (source.GetIOType() == IOT_SERIAL)
			CurrentClock().Sleep(kSerialSettleMs);
		// A second check before triggering: an error in the arming commands ends here, with no run
		// marked as started.
		error = source.ReadErrorQueue();
		if (error != 0)
		{
			ReportDownloadErrors(source, error);
			return;
		}

		SetRunning(true);
		// The product is formed in double, so large counts cannot overflow: 10 passes of 1.6 s
		// give 16000 ms. The cap keeps the result within the tick arithmetic.
		const double runMs = std::min(list.RepeatCount() * list.GetTotalDuration() * 1000.0, kLongestRunMs);
		m_runEndTick = CurrentClock().TickCount() + static_cast<uint32_t>(runMs);
		m_runEndPending = true;
		m_measurementDue = false;
		source.SendCommand("TRIG:IMM");

		// The step number is 1-based and at least 1 here, so this cannot reach the initial state.
		// A number beyond the list gives null, and no measurement is scheduled.
		const CTransientListStep* measured = list.GetStep(m_editor.MeasurementStep() - 1);
		if (m_editor.MeasurementEnabled() && measured)
		{
			// A step at 1.5 s with an offset of -0.5 s is due after 1000 ms. A step at 0 with the
			// same offset gives -500, a time already past, so the next timer tick measures.
			const double delayMs = std::clamp(std::trunc((measured->Get(TC_START) + m_editor.OffsetTime()) * 1000.0),
				-kLongestRunMs, kLongestRunMs);
			// The detour through int32_t is needed because converting a negative double straight
			// to unsigned is undefined; from int32_t it wraps, and the addition then subtracts.
			m_measurementDueTick = CurrentClock().TickCount() + static_cast<uint32_t>(static_cast<int32_t>(delayMs));
			m_measurementDue = true;
		}
	}
	catch (const std::exception& e)
	{
		ToAcSrcException(e, "").ReportError(PromptButtons::Ok, PromptIcon::Error);
	}
}

void CTransientRun::AbortTransient(CACPowerSource& source)
{
	// State is cleared before sending, so no measurement or run end is left pending even if
	// communication fails.
	SetRunning(false);
	m_measurementDue = false;
	m_runEndPending = false;
	try
	{
		source.SendCommand("ABORT");
		// Ends the continuous initiation that a synchronous repeat switches on.
		source.SendCommand("INIT:CONT:SEQ1 0");
		source.SendCommand("TRIG:TRAN:SOUR IMM");
	}
	catch (const std::exception& e)
	{
		ToAcSrcException(e, "").ReportError(PromptButtons::Ok, PromptIcon::Error);
	}
}

void CTransientRun::OnRunTimer()
{
	const uint32_t now = CurrentClock().TickCount();
	// The signed difference survives the tick counter's wrap: due at 0xFFFFFFF0 and now 0x10 gives
	// 32, which is past.
	if (m_measurementDue && static_cast<int32_t>(now - m_measurementDueTick) > 0)
	{
		// Cleared before the callback, so a timer tick arriving during the measurement cannot
		// start a second one.
		m_measurementDue = false;
		if (m_measure)
			m_measure();
	}
	// The clock is read afresh, since the measurement may have taken a while.
	if (m_runEndPending && static_cast<int32_t>(CurrentClock().TickCount() - m_runEndTick) < 0)
		return;
	m_runEndPending = false;
	// A measurement still due keeps the timer for one more tick.
	if (!m_measurementDue)
		SetRunning(false);
}

// Repeated calls with the same state do not notify. The member is updated before the callback,
// which therefore already sees the new state.
void CTransientRun::SetRunning(bool running)
{
	const bool changed = running != m_running;
	m_running = running;
	if (changed && m_runningChanged)
		m_runningChanged(running);
}

} // namespace acs
