/*
 * Reads load and EUT descriptions from text and computes the voltage and current a load shows over
 * a run of samples. Both parsers share ParseNumbers and return nullopt for text that does not fit.
 * LoadResponse works out open, resistive and rectifier loads sample by sample, while an inductive
 * load carries its current from step to step and needs a run-up first.
 */
#include "Load.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace acsim {

namespace {

// Comma-separated non-negative numbers; nullopt on anything else.
std::optional<std::vector<double>> ParseNumbers(const std::string& text)
{
	std::vector<double> values;
	const char* p = text.data();
	const char* end = p + text.size();
	// Empty text gives an empty list and a trailing comma is accepted, so callers check the count
	// themselves. The finite check is needed because from_chars also reads "inf" and "nan".
	while (p < end)
	{
		double value = 0;
		const auto [next, ec] = std::from_chars(p, end, value);
		if (ec != std::errc() || value < 0 || !std::isfinite(value))
			return std::nullopt;
		values.push_back(value);
		p = next;
		if (p < end && *p++ != ',')
			return std::nullopt;
	}
	return values;
}

} // namespace

std::optional<LoadSpec> ParseLoad(const std::string& text)
{
	if (text == "open")
		return LoadSpec{LoadSpec::Kind::Open, 0, 0};
	const auto colon = text.find(':');
	if (colon == std::string::npos)
		return std::nullopt;
	const std::string kind = text.substr(0, colon);
	const auto numbers = ParseNumbers(text.substr(colon + 1));
	// The first number is used as a divisor in LoadResponse, so zero is refused. Accepted forms
	// are "r:10", "rl:10,0.05" and "rect:50".
	if (!numbers || numbers->empty() || (*numbers)[0] <= 0)
		return std::nullopt;
	if (kind == "r" && numbers->size() == 1)
		return LoadSpec{LoadSpec::Kind::Resistive, (*numbers)[0], 0};
	if (kind == "rl" && numbers->size() == 2 && (*numbers)[1] > 0)
		return LoadSpec{LoadSpec::Kind::Inductive, (*numbers)[0], (*numbers)[1]};
	if (kind == "rect" && numbers->size() == 1)
		return LoadSpec{LoadSpec::Kind::Rectifier, (*numbers)[0], 0};
	return std::nullopt;
}

std::optional<EutSpec> ParseEut(const std::string& text)
{
	const auto numbers = ParseNumbers(text);
	if (!numbers || numbers->size() != 2 || (*numbers)[1] >= 360)
		return std::nullopt;
	return EutSpec{true, (*numbers)[0], (*numbers)[1]};
}

void LoadResponse(const LoadSpec& load, const OutputImpedance& impedance,
	const std::function<double(double)>& sourceVoltage, const std::function<double(double)>& peakVoltage,
	double peakCurrentLimit, double t0, double dt, size_t count, std::vector<double>& voltage,
	std::vector<double>& current)
{
	voltage.assign(count, 0);
	current.assign(count, 0);
	const double seriesR = impedance.enabled ? impedance.resistance : 0;
	const double seriesL = impedance.enabled ? impedance.inductance : 0;
	const auto limit = [&](double i) { return std::clamp(i, -peakCurrentLimit, peakCurrentLimit); };
	switch (load.kind)
	{
	case LoadSpec::Kind::Open:
		for (size_t k = 0; k < count; k++)
			voltage[k] = sourceVoltage(t0 + static_cast<double>(k) * dt);
		return;
	case LoadSpec::Kind::Resistive:
		for (size_t k = 0; k < count; k++)
		{
			// Load and series resistance divide the voltage: 120 V over 10 + 2 ohms gives 10 A and
			// 100 V at the load. When the limit cuts the current, the voltage falls with it.
			current[k] = limit(sourceVoltage(t0 + static_cast<double>(k) * dt) / (load.resistance + seriesR));
			voltage[k] = current[k] * load.resistance;
		}
		return;
	case LoadSpec::Kind::Rectifier:
		// A capacitor-input rectifier draws current only near the peaks, when the line rises above the
		// capacitor's voltage (taken as 85 % of the peak).
		for (size_t k = 0; k < count; k++)
		{
			const double t = t0 + static_cast<double>(k) * dt;
			const double v = sourceVoltage(t);
			const double knee = 0.85 * peakVoltage(t);
			// With a 170 V peak the knee is 144.5 V, so 160 V across 10 ohms draws 1.55 A.
			const double i = std::abs(v) > knee ? (v > 0 ? v - knee : v + knee) / load.resistance : 0;
			current[k] = limit(i);
			voltage[k] = v - seriesR * current[k];
		}
		return;
	case LoadSpec::Kind::Inductive:
		break;
	}
	// L di/dt = v - R i, integrated exactly over each sample step (the voltage taken at the step's
	// middle, which keeps the phase right) from a settled start well before t0.
	const double r = load.resistance + seriesR;
	const double l = load.inductance + seriesL;
	const double decay = std::exp(-r * dt / l);
	// Five time constants leave under 1 % of the error from starting at zero current. For 0.1 H,
	// 10 ohms and 25 us that is 50 ms, or 2001 steps; the cap bounds the work. The source must be
	// able to answer for times before t0.
	const size_t settle = std::min<size_t>(static_cast<size_t>(5 * l / r / dt) + 1, 200000);
	double i = 0;
	for (size_t k = 0; k < settle + count; k++)
	{
		const double t = t0 + (static_cast<double>(k) - static_cast<double>(settle)) * dt;
		const double v = sourceVoltage(t);
		// The next current is computed before the sample is stored because the drop across the
		// series inductance depends on the change over the step.
		const double next = limit(i * decay + (1 - decay) * sourceVoltage(t + dt / 2) / r);
		if (k >= settle)
		{
			const size_t n = k - settle;
			current[n] = i;
			voltage[n] = v - seriesR * i - seriesL * (next - i) / dt;
		}
		i = next;
	}
}

} // namespace acsim
