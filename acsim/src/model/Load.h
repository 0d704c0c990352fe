// What the output drives (the load) and what feeds the external analyzer input (a unit under test).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace acsim {

struct LoadSpec
{
	enum class Kind { Open, Resistive, Inductive, Rectifier };
	Kind kind = Kind::Resistive;
	double resistance = 100; // ohms
	double inductance = 0;   // henries (Inductive: in series with the resistance)
};

// "open", "r:OHMS", "rl:OHMS,HENRIES", "rect:OHMS"; nullopt when malformed.
std::optional<LoadSpec> ParseLoad(const std::string& text);

// A transfer switch or an uninterruptible supply between the output and the analyzer input: it follows
// the output with a phase lag, and when the output drops it is dead for the transfer time, then feeds
// its own sine at the programmed voltage until the output returns.
struct EutSpec
{
	bool present = false;    // without one the analyzer input sees the output itself
	double transferTime = 0; // seconds
	double lagDegrees = 0;
};

// "SECONDS,DEGREES"; nullopt when malformed.
std::optional<EutSpec> ParseEut(const std::string& text);

struct OutputImpedance
{
	bool enabled = false;
	double resistance = 0;
	double inductance = 0;
};

// Samples the source voltage from t0 on and fills the terminal voltage and the load current. `peakVoltage`
// gives the waveform's peak at a time (the rectifier conducts near it); the current is held within
// ±peakCurrentLimit as the source's limiter does.
void LoadResponse(const LoadSpec& load, const OutputImpedance& impedance,
	const std::function<double(double)>& sourceVoltage, const std::function<double(double)>& peakVoltage,
	double peakCurrentLimit, double t0, double dt, size_t count, std::vector<double>& voltage,
	std::vector<double>& current);

} // namespace acsim
