// The output as a function of time: a history of segments, each starting when a setting or a transient
// step changed what the output is heading for. Levels move towards their targets at the slew rates, the
// phase accumulator integrates the frequency, so a sample can be taken at any past time.
#pragma once

#include "Waveshape.h"

#include <array>
#include <deque>
#include <memory>

namespace acsim {

constexpr int kMaxPhases = 3;

struct PhaseTarget
{
	double voltage = 0;        // RMS volts
	double voltageSlew = 0;    // volts per second; >= 9.9e37 jumps
	double offset = 0;
	double offsetSlew = 0;
	double phaseDegrees = 0;
	double nominal = 0;        // the programmed (non-transient) voltage, what a unit under test regulates to
	double peakCurrent = 0;
	std::shared_ptr<const Waveshape> shape = Waveshape::Sine();
};

struct OutputTarget
{
	std::array<PhaseTarget, kMaxPhases> phases;
	double frequency = 60;
	double frequencySlew = 0;
	bool outputOn = false;
	bool dcCoupled = true;
	bool fmOn = false;
	double fmFrequency = 0;
	double fmDeviation = 0;
};

class OutputTimeline
{
public:
	explicit OutputTimeline(const OutputTarget& initial);

	// From time t on the output heads for the new target. t must not lie before the last change.
	void Change(double t, const OutputTarget& target);
	// Forgets the history before t (the segment in force at t stays).
	void Forget(double t);

	// Instantaneous voltage of a phase (0-based) at the output terminals, before the load's effect.
	double Voltage(int phase, double t) const;
	// RMS level the phase is at (0 when the output is off).
	double Level(int phase, double t) const;
	double Nominal(int phase, double t) const;
	double PeakCurrent(int phase, double t) const;
	double CrestFactor(int phase, double t) const;
	double PhaseDegrees(int phase, double t) const;
	// Cycles of phase 1 since start (the phase accumulator) and the instantaneous frequency.
	double Cycles(double t) const;
	double Frequency(double t) const;
	// Start of the latest stretch before t during which the phase's level stayed below the given level.
	double LowSince(int phase, double t, double fractionOfNominal) const;

private:
	struct Segment
	{
		double start = 0;
		double cycles = 0;
		double frequency = 0;
		std::array<double, kMaxPhases> voltage{};
		std::array<double, kMaxPhases> offset{};
		OutputTarget target;
	};

	const Segment& At(double t) const;
	static double LevelIn(const Segment& s, int phase, double t);
	static double OffsetIn(const Segment& s, int phase, double t);
	static double FrequencyIn(const Segment& s, double t);
	static double CyclesIn(const Segment& s, double t);

	std::deque<Segment> m_segments;
};

} // namespace acsim
