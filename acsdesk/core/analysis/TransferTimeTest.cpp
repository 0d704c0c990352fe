/*
 * Runs a timed voltage dropout in two steps. The first programs the pulse, arms the transient and
 * acquisition and triggers them, then publishes a timer interval; the second, called when that
 * timer fires, reads the threshold crossing and formats the delay. The window time computed in the
 * first step is the time origin for the second, so the second relies on a successful first.
 */
#include "analysis/TransferTimeTest.h"

#include "analysis/EngFormatter.h"
#include "instrument/CACPowerSource.h"
#include "instrument/ScpiText.h"
#include "measurement/MeasurementCycle.h"
#include "platform/Clock.h"
#include "platform/Profile.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace acs {

namespace {

constexpr const char* Section = "Xfertime";
constexpr int LowestOffsetPoints = -4095;
constexpr int HighestOffsetPoints = 1000000;

bool Within(double value, double low, double high)
{
	return value >= low && value <= high;
}

} // namespace

bool TransferTimeSettings::InRange() const
{
	// NaN fails each of these comparisons and so counts as out of range.
	return Within(angle, -360, 360) && Within(duration, 0.0001, 2000) && Within(level, 0, 300) &&
		Within(threshold, 0, 300) && Within(minPulseWidth, 0, 1000000);
}

TransferTimeTest::TransferTimeTest()
{
	Profile& profile = CurrentProfile();
	settings.angle = profile.GetDouble(Section, "Angle", 0.0);
	settings.duration = profile.GetDouble(Section, "Duration", 0.5);
	settings.level = profile.GetDouble(Section, "Level", 0.0);
	settings.threshold = profile.GetDouble(Section, "VThreshold", 100.0);
}

bool TransferTimeTest::RunTest(CACPowerSource& source, const std::string& timeBase, double sampleInterval)
{
	if (!settings.InRange())
		return false;
	// Cleared before any command, so a failure part-way leaves the timer off.
	m_timerActive = false;
	try
	{
		SendFixedModes(source, "PULS");
		source.SendCommand("Trig:Sync:Sour Phas;:Trig:Sour Bus");
		source.SendCommand("Outp:Ttlt:Sour BOT;:Outp:ttlt:stat ON");
		source.SendCommand("Trig:Sync:Phas 0.0;:Trig:Tran:Del 0");
		source.SendCommand("Trig:Acq:Sour TTLT");

		// The leading number is in milliseconds: "10ms/div" gives 0.01 s.
		m_windowTime = ParseScpiNumber(timeBase) * 0.001;
		// One division of the acquisition lies before the trigger.
		const double points = std::clamp(std::trunc(-m_windowTime / sampleInterval), double(LowestOffsetPoints),
			double(HighestOffsetPoints));
		// A window of 0.01 s at 30 µs per sample gives -333 points. A zero interval gives minus
		// infinity, clamped to -4095, while 0 / 0 passes the clamp as NaN and is replaced by 0
		// before the cast.
		const IoResult offset = source.SetSweepOffsetPoints(std::isnan(points) ? 0 : static_cast<int>(points));
		if (offset != 0)
			throw CAcSrcException(offset, source.IO().GetLastError().text);

		source.SendCommand(FormatScpi("Puls:Widt %8.4g;:Volt:Trig %8.4g;:Trig:sync:phas %8.4g", settings.duration,
			settings.level, settings.angle));
		// Both sequences are armed before the bus trigger, so that they are waiting when it comes.
		source.SendCommand("Init:Imm:Seq1");
		source.SendCommand("INIT:IMM:SEQ3");
		CurrentClock().Sleep(500);
		source.SendCommand("TRIG:IMM");
	}
	catch (const std::exception&)
	{
		// The run just does not happen; the window shows no message for it.
		return false;
	}
	m_timerIntervalMs = static_cast<int>(std::clamp(m_windowTime * 1000, 0.0, double(std::numeric_limits<int>::max())));
	m_timerActive = true;
	return true;
}

void TransferTimeTest::OnTimer(CACPowerSource& source, const std::function<void()>& measureInputs)
{
	// One shot: each run has to set the timer again.
	m_timerActive = false;
	try
	{
		measureInputs();
		source.SendCommand("Sens:nsel 2");
		const double crossing = ParseScpiNumber(source.QueryText(FormatScpi("fetch:tvolt:abs? %8.4g, %8.4g, %8.4g",
			settings.threshold, m_windowTime + 0.0005, settings.minPulseWidth)));
		// A crossing at 0.0225 s with a 0.01 s window leaves 0.0125 s, shown as "  12.500msec".
		m_result = crossing >= NO_READING ? "Error" : CEngFormatter(crossing - m_windowTime, 3, "", "sec").Text();
	}
	catch (const std::exception&)
	{
		// The result keeps its previous text; the window shows no message.
	}
	// A separate try, so input 1 is selected again even after the measurement above has failed.
	try
	{
		source.SendCommand("Sens:nsel 1");
	}
	catch (const std::exception&)
	{
	}
}

void TransferTimeTest::SaveProfile() const
{
	Profile& profile = CurrentProfile();
	profile.Write(Section, "Duration", FormatScpi("%8.4g", settings.duration));
	profile.Write(Section, "Angle", FormatScpi("%8.4g", settings.angle));
	profile.Write(Section, "VThreshold", FormatScpi("%8.4g", settings.threshold));
	profile.Write(Section, "Level", FormatScpi("%8.4g", settings.level));
}

} // namespace acs
