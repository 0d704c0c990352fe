/*
 * Keeps the output's past as a deque of segments ordered by start time and works out voltage,
 * level, frequency and phase at a given time from the segment in force then. Each segment holds
 * the values at its start and the target they head for, so nothing is stepped or stored per
 * sample. Change() evaluates the last segment at the new start, which keeps levels and the cycle
 * count continuous across changes. Queries before the oldest remaining segment are answered from
 * that segment.
 */
#include "OutputTimeline.h"

#include "ModelCatalog.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace acsim {

namespace {

// A value moving from `from` towards `to` at `slew` per second, `elapsed` seconds after it set off.
double Ramp(double from, double to, double slew, double elapsed)
{
	// A slew of kNoValue or more is a jump: at elapsed 0 the value is still `from`, at any later
	// time it is `to`.
	if (slew >= kNoValue || elapsed <= 0)
		return elapsed <= 0 ? from : to;
	const double step = slew * elapsed;
	// From 100 to 120 at 50 per second: after 0.2 s the step is 10, giving 110; after 0.4 s it is
	// 20 and the target is reached, so the ramp cannot overshoot.
	if (std::abs(to - from) <= step)
		return to;
	return from + (to > from ? step : -step);
}

// Integral of the ramp above over [0, elapsed].
double RampIntegral(double from, double to, double slew, double elapsed)
{
	if (elapsed <= 0)
		return 0;
	// A slew of 0 never leaves `from`, a jump is at `to` throughout. Handling them here also keeps
	// a zero slew out of the division below.
	if (slew >= kNoValue || slew <= 0 || from == to)
		return (slew <= 0 && slew < kNoValue ? from : to) * elapsed;
	const double rampTime = std::abs(to - from) / slew;
	const double signedSlew = to > from ? slew : -slew;
	if (elapsed <= rampTime)
		return from * elapsed + 0.5 * signedSlew * elapsed * elapsed;
	// Ramp part plus flat part. From 50 to 60 at 10 per second over 3 s: 50 + 5 + 60 * 2 = 175.
	return from * rampTime + 0.5 * signedSlew * rampTime * rampTime + to * (elapsed - rampTime);
}

} // namespace

OutputTimeline::OutputTimeline(const OutputTarget& initial)
{
	Segment first;
	first.target = initial;
	first.frequency = initial.frequency;
	for (int p = 0; p < kMaxPhases; p++)
	{
		first.voltage[p] = initial.phases[p].voltage;
		first.offset[p] = initial.phases[p].offset;
	}
	m_segments.push_back(first);
}

const OutputTimeline::Segment& OutputTimeline::At(double t) const
{
	// Finds the first segment starting after t, so the one before it is in force; at a time equal
	// to a start the newer segment counts.
	auto it = std::upper_bound(m_segments.begin(), m_segments.end(), t,
		[](double time, const Segment& s) { return time < s.start; });
	return it == m_segments.begin() ? *it : *std::prev(it);
}

double OutputTimeline::LevelIn(const Segment& s, int phase, double t)
{
	const PhaseTarget& target = s.target.phases[phase];
	return Ramp(s.voltage[phase], target.voltage, target.voltageSlew, t - s.start);
}

double OutputTimeline::OffsetIn(const Segment& s, int phase, double t)
{
	const PhaseTarget& target = s.target.phases[phase];
	return Ramp(s.offset[phase], target.offset, target.offsetSlew, t - s.start);
}

double OutputTimeline::FrequencyIn(const Segment& s, double t)
{
	double f = Ramp(s.frequency, s.target.frequency, s.target.frequencySlew, t - s.start);
	// The modulation runs on absolute time, not on time since the segment's start, so a change of
	// target does not restart it.
	if (s.target.fmOn && s.target.fmFrequency > 0)
		f += s.target.fmDeviation * std::sin(2 * std::numbers::pi * s.target.fmFrequency * t);
	return f;
}

double OutputTimeline::CyclesIn(const Segment& s, double t)
{
	double cycles = s.cycles + RampIntegral(s.frequency, s.target.frequency, s.target.frequencySlew, t - s.start);
	if (s.target.fmOn && s.target.fmFrequency > 0)
	{
		const double w = 2 * std::numbers::pi * s.target.fmFrequency;
		// The integral of the sine term from the segment's start to t, so that Cycles() agrees
		// with Frequency() under modulation.
		cycles -= s.target.fmDeviation / w * (std::cos(w * t) - std::cos(w * s.start));
	}
	return cycles;
}

void OutputTimeline::Change(double t, const OutputTarget& target)
{
	const Segment& last = m_segments.back();
	t = std::max(t, last.start);
	Segment next;
	next.start = t;
	next.cycles = CyclesIn(last, t);
	// Uses the bare ramp, not FrequencyIn(): the momentary modulation must not become part of the
	// new ramp's starting point.
	next.frequency = Ramp(last.frequency, last.target.frequency, last.target.frequencySlew, t - last.start);
	for (int p = 0; p < kMaxPhases; p++)
	{
		next.voltage[p] = LevelIn(last, p, t);
		next.offset[p] = OffsetIn(last, p, t);
	}
	next.target = target;
	// A second change at the same time replaces the first, so no segment has zero length and
	// starts stay strictly increasing.
	if (m_segments.back().start == t)
		m_segments.back() = next;
	else
		m_segments.push_back(next);
}

void OutputTimeline::Forget(double t)
{
	// The first segment can go once the second has started by t; the last one always stays, as
	// At() needs one.
	while (m_segments.size() > 1 && m_segments[1].start <= t)
		m_segments.pop_front();
}

double OutputTimeline::Voltage(int phase, double t) const
{
	const Segment& s = At(t);
	if (!s.target.outputOn)
		return 0;
	const PhaseTarget& target = s.target.phases[phase];
	// The phase setting shifts the period: 90 degrees adds 0.25 cycles.
	const double cycles = CyclesIn(s, t) + target.phaseDegrees / 360;
	double v = LevelIn(s, phase, t) * target.shape->At(cycles);
	if (s.target.dcCoupled)
		v += OffsetIn(s, phase, t);
	return v;
}

double OutputTimeline::Level(int phase, double t) const
{
	const Segment& s = At(t);
	return s.target.outputOn ? LevelIn(s, phase, t) : 0;
}

double OutputTimeline::Nominal(int phase, double t) const { return At(t).target.phases[phase].nominal; }

double OutputTimeline::PeakCurrent(int phase, double t) const { return At(t).target.phases[phase].peakCurrent; }

double OutputTimeline::CrestFactor(int phase, double t) const { return At(t).target.phases[phase].shape->CrestFactor(); }

double OutputTimeline::PhaseDegrees(int phase, double t) const { return At(t).target.phases[phase].phaseDegrees; }

double OutputTimeline::Cycles(double t) const { return CyclesIn(At(t), t); }

double OutputTimeline::Frequency(double t) const { return FrequencyIn(At(t), t); }

double OutputTimeline::LowSince(int phase, double t, double fractionOfNominal) const
{
	auto it = std::upper_bound(m_segments.begin(), m_segments.end(), t,
		[](double time, const Segment& s) { return time < s.start; });
	if (it != m_segments.begin())
		--it;
	double since = it->start;
	// Walk back while the segment before also ended low; a slewing drop counts from its segment's start.
	while (it != m_segments.begin())
	{
		const Segment& previous = *std::prev(it);
		// An output that is off counts as level 0. The segment in force at t is itself taken as
		// low without a test.
		const double endLevel = previous.target.outputOn ? LevelIn(previous, phase, it->start) : 0;
		if (endLevel >= fractionOfNominal * previous.target.phases[phase].nominal)
			break;
		--it;
		since = it->start;
	}
	return since;
}

} // namespace acsim
