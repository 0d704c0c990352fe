#include "Analysis.h"

#include "Fft.h"
#include "ModelCatalog.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace acsim {

namespace {

double Mean(const std::vector<double>& x, size_t n)
{
	return n == 0 ? 0 : std::accumulate(x.begin(), x.begin() + static_cast<long>(n), 0.0) / static_cast<double>(n);
}

double MeanSquare(const std::vector<double>& x, size_t n)
{
	double sum = 0;
	for (size_t k = 0; k < n; k++)
		sum += x[k] * x[k];
	return n == 0 ? 0 : sum / static_cast<double>(n);
}

double Wrap(double degrees)
{
	degrees = std::fmod(degrees, 360);
	if (degrees > 180)
		degrees -= 360;
	if (degrees <= -180)
		degrees += 360;
	return degrees;
}

} // namespace

PeriodWindow FindPeriods(const std::vector<double>& x, double dt)
{
	PeriodWindow window;
	window.samples = x.size();
	if (x.size() < 4)
		return window;
	const double mean = Mean(x, x.size());
	const auto [low, high] = std::minmax_element(x.begin(), x.end());
	const double hysteresis = 0.1 * (*high - *low) / 2;
	if (hysteresis <= 1e-9)
		return window;
	// Rising crossings of the mean, each only after the signal went clearly below it.
	bool armed = false;
	double first = 0, last = 0;
	int crossings = 0;
	for (size_t k = 1; k < x.size(); k++)
	{
		const double a = x[k - 1] - mean;
		const double b = x[k] - mean;
		if (b < -hysteresis)
			armed = true;
		if (armed && a < 0 && b >= 0)
		{
			const double t = (static_cast<double>(k - 1) + a / (a - b)) * dt;
			if (crossings == 0)
				first = t;
			last = t;
			crossings++;
			armed = false;
		}
	}
	if (crossings < 2)
		return window;
	window.frequency = (crossings - 1) / (last - first);
	window.periods = static_cast<int>(static_cast<double>(x.size()) * dt * window.frequency);
	if (window.periods < 1)
		return window;
	const double samples = std::round(window.periods / (window.frequency * dt));
	window.samples = std::min(x.size(), static_cast<size_t>(samples));
	return window;
}

Spectrum Harmonics(const std::vector<double>& x, const PeriodWindow& window)
{
	Spectrum s;
	const size_t n = window.samples;
	s.amplitude[0] = std::abs(Mean(x, n));
	if (window.periods < 1)
		return s;
	const auto bins = Fft(std::vector<std::complex<double>>(x.begin(), x.begin() + static_cast<long>(n)));
	for (int h = 1; h < kHarmonicCount; h++)
	{
		const size_t bin = static_cast<size_t>(h) * static_cast<size_t>(window.periods);
		if (bin >= n / 2)
			break;
		s.amplitude[h] = std::abs(bins[bin]) * 2 / static_cast<double>(n) / std::numbers::sqrt2;
		s.phase[h] = std::arg(bins[bin]) * 180 / std::numbers::pi;
	}
	return s;
}

double Thd(const Spectrum& s)
{
	if (s.amplitude[1] <= 0)
		return 0;
	double sum = 0;
	for (int h = 2; h < kHarmonicCount; h++)
		sum += s.amplitude[h] * s.amplitude[h];
	return 100 * std::sqrt(sum) / s.amplitude[1];
}

Readings Analyse(const std::vector<double>& v, const std::vector<double>& i, double dt)
{
	Readings r;
	// The voltage sets the periods; a dead output leaves the current to find them.
	PeriodWindow window = FindPeriods(v, dt);
	if (window.periods < 1)
		window = FindPeriods(i, dt);
	const size_t n = window.samples;
	r.frequency = window.periods >= 1 ? window.frequency : kNoValue;

	r.voltageDc = Mean(v, n);
	r.voltageAcdc = std::sqrt(MeanSquare(v, n));
	r.voltageAc = std::sqrt(std::max(0.0, r.voltageAcdc * r.voltageAcdc - r.voltageDc * r.voltageDc));
	r.currentDc = Mean(i, n);
	r.currentAcdc = std::sqrt(MeanSquare(i, n));
	r.currentAc = std::sqrt(std::max(0.0, r.currentAcdc * r.currentAcdc - r.currentDc * r.currentDc));
	for (double value : i)
		r.currentPeak = std::max(r.currentPeak, std::abs(value));
	r.crestFactor = r.currentAcdc > 0 ? r.currentPeak / r.currentAcdc : 0;

	double product = 0;
	for (size_t k = 0; k < n; k++)
		product += (v[k] - r.voltageDc) * (i[k] - r.currentDc);
	r.realPower = n == 0 ? 0 : product / static_cast<double>(n);
	r.dcPower = r.voltageDc * r.currentDc;
	r.apparentPower = r.voltageAc * r.currentAc;
	r.powerFactor = r.apparentPower > 0 ? r.realPower / r.apparentPower : 0;

	r.voltage = Harmonics(v, window);
	r.current = Harmonics(i, window);
	r.voltageThd = Thd(r.voltage);
	r.currentThd = Thd(r.current);
	// Reactive power is positive when the current lags the voltage (an inductive load).
	const double reactive = std::sqrt(std::max(0.0, r.apparentPower * r.apparentPower - r.realPower * r.realPower));
	const double lag = Wrap(r.voltage.phase[1] - r.current.phase[1]);
	r.reactivePower = lag < 0 ? -reactive : reactive;
	return r;
}

std::array<double, kHarmonicCount> RelativePhases(const Spectrum& s, double voltageFundamentalPhase)
{
	std::array<double, kHarmonicCount> phases{};
	// The phase of a harmonic lost in the converter's noise means nothing; it reads 0.
	const double floor = 1e-7 * std::max(s.amplitude[1], 1e-9);
	for (int h = 1; h < kHarmonicCount; h++)
		if (s.amplitude[h] > floor)
			phases[h] = Wrap(s.phase[h] - h * voltageFundamentalPhase);
	return phases;
}

double RisingCrossing(const std::vector<double>& x, double dt, double threshold, int n)
{
	int found = 0;
	for (size_t k = 1; k < x.size(); k++)
	{
		if (x[k - 1] < threshold && x[k] >= threshold && ++found == n)
		{
			const double fraction = (threshold - x[k - 1]) / (x[k] - x[k - 1]);
			return (static_cast<double>(k - 1) + fraction) * dt;
		}
	}
	return kNoValue;
}

double AbsoluteCrossing(const std::vector<double>& x, double dt, double threshold, double from, double minWidth)
{
	for (size_t k = 1; k < x.size(); k++)
	{
		if (static_cast<double>(k) * dt < from || !(std::abs(x[k - 1]) < threshold && std::abs(x[k]) >= threshold))
			continue;
		size_t end = k;
		while (end < x.size() && std::abs(x[end]) >= threshold)
			end++;
		// A pulse cut off by the end of the record counts when it already lasted long enough.
		if (static_cast<double>(end - k) * dt >= minWidth)
		{
			const double a = std::abs(x[k - 1]);
			const double b = std::abs(x[k]);
			return (static_cast<double>(k - 1) + (threshold - a) / (b - a)) * dt;
		}
	}
	return kNoValue;
}

double Rank(std::vector<double> x, double percent)
{
	if (x.empty())
		return kNoValue;
	std::sort(x.begin(), x.end());
	const double position = std::clamp(percent, 0.0, 100.0) / 100 * static_cast<double>(x.size() - 1);
	const size_t below = static_cast<size_t>(position);
	if (below + 1 >= x.size())
		return x.back();
	return x[below] + (x[below + 1] - x[below]) * (position - static_cast<double>(below));
}

} // namespace acsim
