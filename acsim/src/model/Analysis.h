// Readings computed from acquired samples, as the source's analyzer computes them.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace acsim {

constexpr int kHarmonicCount = 51; // DC and harmonics 1..50

struct Spectrum
{
	std::array<double, kHarmonicCount> amplitude{}; // RMS; [0] is the DC magnitude
	std::array<double, kHarmonicCount> phase{};     // degrees, absolute (cosine reference)
};

// The stretch of a record that holds a whole number of periods of its fundamental.
struct PeriodWindow
{
	double frequency = 0; // 0 when no period was found
	size_t samples = 0;   // whole periods' worth of samples (all of them when no period was found)
	int periods = 0;
};

PeriodWindow FindPeriods(const std::vector<double>& x, double dt);
Spectrum Harmonics(const std::vector<double>& x, const PeriodWindow& window);
// Total harmonic distortion in percent from a spectrum.
double Thd(const Spectrum& s);

// Scalar readings of one voltage/current pair.
struct Readings
{
	double frequency = 0;
	double voltageAc = 0, voltageAcdc = 0, voltageDc = 0, voltageThd = 0;
	double currentAc = 0, currentAcdc = 0, currentDc = 0, currentThd = 0;
	double currentPeak = 0, crestFactor = 0;
	double realPower = 0, apparentPower = 0, reactivePower = 0, powerFactor = 0, dcPower = 0;
	Spectrum voltage, current;
};

Readings Analyse(const std::vector<double>& v, const std::vector<double>& i, double dt);

// Harmonic phases as reported: each relative to the voltage fundamental, wrapped to (-180, 180].
std::array<double, kHarmonicCount> RelativePhases(const Spectrum& s, double voltageFundamentalPhase);

// Time from the record's first sample of the n-th (1-based) rising crossing of the threshold; 9.9e37 if none.
double RisingCrossing(const std::vector<double>& x, double dt, double threshold, int n);
// First time at or after `from` at which |x| rises through the threshold and stays above it for at
// least `minWidth` seconds; 9.9e37 if none.
double AbsoluteCrossing(const std::vector<double>& x, double dt, double threshold, double from, double minWidth);
// The value below which `percent` of the samples lie (0 the minimum, 100 the maximum).
double Rank(std::vector<double> x, double percent);

} // namespace acsim
