/*
 * Runs one measurement cycle: it sets up and triggers the source, fetches the selected readings,
 * logs them and shows them. MeasureMain is meant to run before MeasureExternal, because on a
 * source with an analyzer input the two share one log line: the first leaves it open and the
 * second ends it. m_logLineOpen carries that state between them, and m_readings holds the values
 * for both. Failures travel as exceptions, and the external routine completes its log line and
 * selects the main input again before passing them on.
 */
#include "measurement/MeasurementCycle.h"

#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "measurement/LogWriting.h"
#include "platform/Clock.h"
#include "platform/Profile.h"

#include <ctime>

namespace acs {

namespace {

// The order in which selected readings are queried. The total-power bit 0x8000 and the rank bits
// from 0x20000 up are left out because they are read by separate calls.
constexpr uint32_t FetchOrder[] = {0x1, 0x2, 0x8, 0x10, 0x20, 0x40, 0x400, 0x800, 0x1000, 0x100, 0x4, 0x80, 0x200,
	0x4000, 0x2000, 0x10000};
constexpr uint32_t SerialSettleMs = 1500;

// Turns the result code of calls that report failure by return value into an exception carrying
// the source's last error text.
void Raise(CACPowerSource& source, IoResult result)
{
	if (result != 0)
		throw CAcSrcException(result, source.IO().GetLastError().text);
}

double Fetch(CACPowerSource& source, uint32_t bit)
{
	// The table holds one member function per bit. The same function serves both inputs, so the
	// "sens:nSel" command sent beforehand decides which input is read.
	return (source.*ReadingTable()[size_t(BitIndex(bit))].read)();
}

} // namespace

std::string PhaseSuffix(int sourceCaps, int phase)
{
	if ((sourceCaps & CAP_MULTI_PHASE) == 0)
		return {};
	return " (Phase " + std::to_string(phase) + ")";
}

std::string InputPlotTitle(bool external, int sourceCaps, int phase)
{
	return (external ? "Ext Input vs Time" : "Output vs Time") + PhaseSuffix(sourceCaps, phase);
}

double HighRankPercent()
{
	return CurrentProfile().GetDouble("DUAL", "VHighPct", 95);
}

double LowRankPercent()
{
	return CurrentProfile().GetDouble("DUAL", "VLowPct", 5);
}

void SendAcquisitionSetUp(CACPowerSource& source)
{
	// Acquisition is set to trigger from the TTL trigger, which is why that output is switched on
	// here. StartAcquisition relies on this set-up having been sent.
	for (const char* command : {"TRIG:TRAN:SOUR BUS", "OUTP:TTLT:STAT ON", "TRIG:SYNC:SOUR PHASE;PHAS 0.0",
			 "TRIG:TRAN:DEL 0", "TRIG:ACQ:SOUR TTLT"})
		source.SendCommand(command);
}

void SendFixedModes(CACPowerSource& source, const char* voltageMode)
{
	source.SendCommand(std::string("VOLT:MODE ") + voltageMode + ";SLEW:MODE FIX");
	source.SendCommand("FREQ:MODE FIX;SLEW:MODE FIX");
	// Offset and peak-current modes are sent just to sources that have these capabilities.
	if (source.HasCap(CAP_DC_OFFSET))
		source.SendCommand("VOLT:OFFS:MODE FIX;SLEW:MODE FIX");
	if (source.HasCap(CAP_PEAK_CURRENT))
		source.SendCommand("CURR:PEAK:MODE FIX");
	source.SendCommand("PHAS:MODE FIX; :FUNC:MODE FIX");
}

void StartAcquisition(CACPowerSource& source, bool transientEditorOpen, double voltage)
{
	// With the transient editor open, the acquisition is armed and triggered directly, leaving the
	// output modes and the transient set-up untouched.
	if (transientEditorOpen)
	{
		source.SendCommand("INIT:IMM:SEQ3");
		source.SendCommand("TRIG:SEQ3:IMM");
	}
	else
	{
		// Otherwise the trigger comes from a voltage step. Both sequences are armed and the step's
		// voltage is set before TRIG:IMM sets it off; the TTL trigger at the step's beginning then
		// starts the acquisition.
		SendFixedModes(source, "STEP");
		source.SendCommand("OUTP:TTLT:SOUR BOT");
		source.SendCommand("INIT:IMM:SEQ1");
		Raise(source, source.SetSweepOffsetPoints(0));
		source.SendCommand("INIT:IMM:SEQ3");
		Raise(source, source.SetVoltage(voltage, true));
		source.SendCommand("TRIG:IMM");
	}
	// A serial connection gets 1.5 s of rest before the caller can send its next command.
	if (source.IO().GetType() == IOT_SERIAL)
		CurrentClock().Sleep(SerialSettleMs);
}

void SendSampleInterval(CACPowerSource& source, double interval)
{
	Raise(source, source.SetSweepInterval(interval));
}

void FetchMainReadings(CACPowerSource& source, uint32_t mainMask, MeasurementReadings& readings)
{
	if (source.HasCap(CAP_ANALYZER_INPUT))
		source.SendCommand("sens:nSel 1");
	// Cleared first, so that after a failed fetch the remaining readings count as not measured
	// instead of keeping the previous cycle's values.
	readings.ClearMain();
	for (uint32_t bit : FetchOrder)
	{
		if ((mainMask & bit) != 0)
			readings.main[size_t(BitIndex(bit))] = Fetch(source, bit);
	}
	// Total power is read on each multi-phase source, whether or not mainMask selects it.
	if (source.HasCap(CAP_MULTI_PHASE))
		readings.main[size_t(BitIndex(SEL_TOTAL_POWER))] = source.ReadTotalPower();
}

bool HasExternalReadings(uint32_t extMask)
{
	return (extMask & SEL_SCALAR_BITS) != 0;
}

void FetchExternalReadings(CACPowerSource& source, uint32_t extMask, MeasurementReadings& readings)
{
	// Input 2 is selected even when there is nothing to fetch, and stays selected on return;
	// MeasureExternal goes back to input 1.
	source.SendCommand("sens:nSel 2");
	readings.ClearExternal();
	if (!HasExternalReadings(extMask))
		return;
	// Set before the fetches: a failure logs what was fetched, with 9.9e37 for the rest.
	readings.externalMeasured = true;
	for (uint32_t bit : FetchOrder)
	{
		if ((extMask & bit) != 0)
			readings.external[size_t(BitIndex(bit))] = Fetch(source, bit);
	}
	if (source.HasCap(CAP_MULTI_PHASE) && (extMask & SEL_TOTAL_POWER) != 0)
		readings.external[size_t(BitIndex(SEL_TOTAL_POWER))] = source.ReadTotalPower();
	// High, low, maximum and minimum come from one rank query: 100 percent gives the maximum, 0
	// the minimum, and the profile sets the other two.
	const struct
	{
		uint32_t bit;
		double percent;
	} ranks[] = {{0x20000, HighRankPercent()}, {0x40000, LowRankPercent()}, {0x80000, 100}, {0x100000, 0}};
	for (const auto& rank : ranks)
	{
		if ((extMask & rank.bit) != 0)
			readings.external[size_t(BitIndex(rank.bit))] = source.ReadVoltageRank(rank.percent);
	}
}

bool MeasurementRoutines::ShowsDisplay(double programmedFrequency) const
{
	// False just for a simulated source whose programmed frequency is not above 0.
	return programmedFrequency > 0 || !m_document.IsSimulated();
}

void MeasurementRoutines::MeasureMain(uint32_t mainMask, uint32_t extMask, double programmedFrequency)
{
	CACPowerSource* source = m_document.GetSource();
	if (source == nullptr)
		return;
	// Must come before the new record, or that record would be appended to a line still waiting
	// for its external columns. It also leaves no line open if the fetch below throws.
	EndOpenLogLine(mainMask, extMask, programmedFrequency);
	FetchMainReadings(*source, mainMask, m_readings);
	WriteLog(false, mainMask, extMask, programmedFrequency);
	if (ShowsDisplay(programmedFrequency))
		m_display.Display(false);
	source->ReadErrorQueue();
}

void MeasurementRoutines::MeasureExternal(uint32_t mainMask, uint32_t extMask, double programmedFrequency)
{
	CACPowerSource* source = m_document.GetSource();
	if (source == nullptr || !source->HasCap(CAP_ANALYZER_INPUT))
		return;
	// Tells the handler whether the record was already written, so a failure in the display or the
	// error queue does not log it twice.
	bool logged = false;
	try
	{
		FetchExternalReadings(*source, extMask, m_readings);
		WriteLog(true, mainMask, extMask, programmedFrequency);
		logged = true;
		if (ShowsDisplay(programmedFrequency))
			m_display.Display(true);
		source->ReadErrorQueue();
		source->SendCommand("sens:nSel 1");
	}
	catch (...)
	{
		// Every record stays one line: the external columns hold what was fetched.
		if (!logged)
			WriteLog(true, mainMask, extMask, programmedFrequency);
		try
		{
			source->SendCommand("sens:nSel 1");
		}
		catch (const CAcSrcException&)
		{
			// The first failure is the one reported.
		}
		// Rethrows the exception caught by the outer handler; the inner one has ended by now.
		throw;
	}
}

void MeasurementRoutines::EndOpenLogLine(uint32_t mainMask, uint32_t extMask, double programmedFrequency)
{
	if (!m_logLineOpen)
		return;
	// The last main record got no external columns (their routine did not run): blank ones end its line,
	// whatever the masks select now.
	const MeasurementReadings none;
	// The added scalar bits keep WriteMeasLogRecord from returning early on an empty selection,
	// which would leave the line without its end. The time is not written, since this part has no
	// stamp.
	MeasLogRecord record{&none, mainMask, extMask | SEL_SCALAR_BITS, programmedFrequency, 0, std::time(nullptr)};
	if (const CACPowerSource* source = m_document.GetSource())
		record.sourceCaps = source->GetSourceCaps();
	// Cleared before the write, so a failed write is not tried again in the next cycle.
	m_logLineOpen = false;
	WriteMeasLogRecord(true, m_document.GetMeasurementLog(), LOG_LINE_END, record);
}

void MeasurementRoutines::WriteLog(bool external, uint32_t mainMask, uint32_t extMask, double programmedFrequency)
{
	const CACPowerSource* source = m_document.GetSource();
	const int caps = source != nullptr ? source->GetSourceCaps() : 0;
	const bool analyzer = (caps & CAP_ANALYZER_INPUT) != 0;
	MeasLogRecord record;
	record.readings = &m_readings;
	record.mainMask = mainMask;
	record.extMask = extMask;
	record.programmedFrequency = programmedFrequency;
	record.sourceCaps = caps;
	record.time = std::time(nullptr);
	// Each writer closes the file it is given, so the log is fetched anew for every call. The
	// header call does nothing to a file that already has content.
	WriteMeasLogHeader(m_document.GetMeasurementLog(), LOG_WHOLE_LINE, analyzer);
	if (!external)
	{
		// Without an analyzer input no external columns follow, so the main record is a whole
		// line. With one, the line stays open only if its start was written without an error.
		const int part = analyzer ? LOG_LINE_START : LOG_WHOLE_LINE;
		m_logLineOpen = WriteMeasLogRecord(false, m_document.GetMeasurementLog(), part, record) == 0 && analyzer;
		return;
	}
	if (!m_logLineOpen)
	{
		// No main record waits (it failed, or this routine runs on its own): the line gets its own start,
		// with the main readings of this cycle as not measured.
		const MeasurementReadings none;
		MeasLogRecord start = record;
		start.readings = &none;
		// If the start could not be written, the external columns are dropped as well, so they do
		// not stand in the log without a time stamp.
		if (WriteMeasLogRecord(false, m_document.GetMeasurementLog(), LOG_LINE_START, start) != 0)
			return;
	}
	m_logLineOpen = false;
	WriteMeasLogRecord(true, m_document.GetMeasurementLog(), LOG_LINE_END, record);
}

} // namespace acs
