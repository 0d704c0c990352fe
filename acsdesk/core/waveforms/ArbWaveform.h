// A user waveshape of one period: 1024 samples or 50 harmonics, with scale, clipping and noise, and its
// ".wfm" and text files.
#pragma once

#include <array>
#include <random>
#include <string>

namespace acs {

constexpr int WAVE_SAMPLES = 1024;
constexpr int WAVE_HARMONICS = 50;

// The order of the "New Arbitrary Waveform" list.
enum class WaveShapeKind { Sine = 0, Triangle = 1, Square = 2, Pulse = 3, SteppedSine = 4 };

// Which of the two representations is the master (edit mode) or is shown (display mode).
enum WaveMode { WaveModeVoltage = 0, WaveModeHarmonics = 1 };

class ArbWaveform
{
public:
	ArbWaveform();

	// p is the duty cycle in percent for Pulse and the number of steps for Stepped Sine.
	void MakeStandardSamples(WaveShapeKind kind, double p = 25);
	void MakeStandardHarmonics(WaveShapeKind kind);
	// Samples from the harmonics, scaled so that no partial sum of a sample exceeds ±1.
	void SynthesizeSamples();
	// Harmonics of the processed samples (scale, noise, clipping applied).
	void AnalyzeHarmonics();

	// A fresh noise sequence for the next redisplay.
	void ReseedNoise();
	// Sample display: the scaled, noisy and clipped sample i. Harmonic display: the scaled amplitude i.
	double ProcessedValue(int i);

	// File operations report their failures to the user and then leave the data set unchanged.
	bool SaveWfm(const std::string& path) const;
	bool LoadWfm(const std::string& path);
	// harmonics selects the 50 amplitude/phase lines instead of the 1024 samples; tab selects a tab
	// separator instead of a comma.
	bool ExportText(const std::string& path, bool harmonics, bool tab) const;
	bool ImportText(const std::string& path, bool harmonics, bool tab);

	std::string name = "Untitled";
	std::array<double, WAVE_SAMPLES> samples{};
	std::array<double, WAVE_HARMONICS> amplitudes{};
	std::array<double, WAVE_HARMONICS> phases{};  // degrees
	double scale = 100;       // percent, 0..200
	double clipLevel = 100;   // percent of the scaled full scale, 0..150
	double noise = 0;         // percent of full scale, 0..100
	int editMode = WaveModeVoltage;
	int displayMode = WaveModeVoltage;

private:
	double ClipLimit() const { return scale / 100 * clipLevel / 100; }

	std::minstd_rand m_random;
};

} // namespace acs
