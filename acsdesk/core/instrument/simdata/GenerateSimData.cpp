// Writes the recorded waveform and harmonic files that the simulated source plays back: a 120 V,
// 60 Hz output driving a load that draws a slightly distorted, lagging 1.6 A. Each file is a run of
// little-endian IEEE-754 doubles. Usage: acs_simdata <output directory>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 4096;
constexpr double kSampleInterval = 25e-6;
constexpr double kFrequency = 60;
constexpr int kHarmonics = 51;   // DC and harmonics 1 to 50

// One harmonic of a spectrum: its order, RMS magnitude and phase in degrees.
struct Harmonic
{
	int order;
	double rms;
	double phaseDegrees;
};

// A nearly clean mains voltage.
const std::vector<Harmonic> kVoltage = {
	{1, 120.0, 0}, {3, 0.72, 175}, {5, 0.48, 12}, {7, 0.24, 190}, {9, 0.12, 8}};

// A rectifier-like load: power factor near 0.9, odd harmonics falling off.
const std::vector<Harmonic> kCurrent = {
	{1, 1.588, -22}, {3, 0.127, 150}, {5, 0.064, -40}, {7, 0.032, 95}, {9, 0.016, -130}, {11, 0.01, 60}};

// The neutral of a balanced three-phase load carries the triplen harmonics of all three phases and
// a small residue of the fundamental.
const std::vector<Harmonic> kNeutralCurrent = {{1, 0.021, -35}, {3, 0.381, 150}, {9, 0.048, -130}};

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

double Synthesise(const std::vector<Harmonic>& spectrum, double t)
{
	double value = 0;
	for (const auto& h : spectrum)
		value += std::numbers::sqrt2 * h.rms * std::sin(2 * std::numbers::pi * kFrequency * h.order * t + Radians(h.phaseDegrees));
	return value;
}

std::vector<double> Sampled(const std::function<double(double)>& signal)
{
	std::vector<double> samples(kSamples);
	for (int i = 0; i < kSamples; ++i)
		samples[i] = signal(i * kSampleInterval);
	return samples;
}

// Scales a whole number of periods' worth of samples to the given RMS value.
std::vector<double> WithRms(std::vector<double> samples, double rms)
{
	const int perPeriod = int(std::lround(1 / (kFrequency * kSampleInterval)));
	const int used = kSamples / perPeriod * perPeriod;
	double sum = 0;
	for (int i = 0; i < used; ++i)
		sum += samples[i] * samples[i];
	const double scale = rms / std::sqrt(sum / used);
	for (auto& s : samples)
		s *= scale;
	return samples;
}

double ClippedSine(double t, double phaseDegrees, double clipFraction)
{
	const double s = std::sin(2 * std::numbers::pi * kFrequency * t + Radians(phaseDegrees));
	return std::clamp(s, -clipFraction, clipFraction);
}

// A square wave with the finite edges of a real output stage.
double SquareWave(double t)
{
	constexpr double kEdgeSharpness = 40;
	return std::tanh(kEdgeSharpness * std::sin(2 * std::numbers::pi * kFrequency * t));
}

std::vector<double> Magnitudes(const std::vector<Harmonic>& spectrum)
{
	std::vector<double> values(kHarmonics, 0.0);
	for (const auto& h : spectrum)
		values[h.order] = h.rms;
	return values;
}

std::vector<double> Phases(const std::vector<Harmonic>& spectrum)
{
	std::vector<double> values(kHarmonics, 0.0);
	for (const auto& h : spectrum)
		values[h.order] = h.phaseDegrees;
	return values;
}

bool WriteDoubles(const std::string& path, const std::vector<double>& values)
{
	std::vector<unsigned char> bytes;
	bytes.reserve(values.size() * 8);
	for (double v : values)
	{
		const uint64_t bits = std::bit_cast<uint64_t>(v);
		for (int b = 0; b < 8; ++b)
			bytes.push_back((unsigned char)(bits >> (8 * b)));
	}
	FILE* file = std::fopen(path.c_str(), "wb");
	if (!file)
		return false;
	const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
		return 2;
	}
	const std::string dir = argv[1];
	const std::vector<std::pair<const char*, std::vector<double>>> files = {
		{"Voltage", Sampled([](double t) { return Synthesise(kVoltage, t); })},
		{"Current", Sampled([](double t) { return Synthesise(kCurrent, t); })},
		{"SqVoltage", WithRms(Sampled(SquareWave), 120)},
		{"CSVoltage", WithRms(Sampled([](double t) { return ClippedSine(t, 0, 0.85); }), 120)},
		{"CSCurrent", WithRms(Sampled([](double t) { return ClippedSine(t, -22, 0.85); }), 1.6)},
		{"Voltage Harmonics", Magnitudes(kVoltage)},
		{"Voltage Harmonics Phase", Phases(kVoltage)},
		{"Current Harmonics", Magnitudes(kCurrent)},
		{"Current Harmonic Phase", Phases(kCurrent)},
		{"Neutral Current Harmonics", Magnitudes(kNeutralCurrent)},
		{"Neutral Current Harmonics Phase", Phases(kNeutralCurrent)},
	};
	for (const auto& [name, values] : files)
	{
		const std::string path = dir + "/" + name;
		if (!WriteDoubles(path, values))
		{
			std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
			return 1;
		}
	}
	return 0;
}
