// The user settings that the settings document keeps, with their defaults.
#pragma once

#include <cstdint>
#include <string>

namespace acs {

struct WindowRect
{
	int32_t left = 0;
	int32_t top = 0;
	int32_t right = 0;
	int32_t bottom = 0;

	bool operator==(const WindowRect&) const = default;
};

struct DocumentSettings
{
	// Stored in the ".set" file.
	int32_t updateInterval = 5;  // seconds between continuous measurements
	double voltageStep = 0.1;
	double currentStep = 0.1;
	double frequencyStep = 0.1;
	double reservedStep = 0.1;
	double peakCurrentStep = 0.1;
	double sampleInterval = 0.000025;  // seconds per waveform sample
	uint32_t mainMask = 0x600433;
	int32_t waveformPoints = 666;
	int32_t selectedPhase = 1;  // 1-based
	std::string measurementLogPath;
	std::string waveformLogPath;
	WindowRect transientTableRect;
	WindowRect commandViewerRect;
	double userVoltageMax = 300;
	double userVoltageMin = 0;
	double userDcVoltageMax = 425;
	double userDcVoltageMin = -425;
	double userFrequencyMax = 5000;
	double userFrequencyMin = 0;
	double reservedValue = 100;
	std::string lastTransientFile;
	std::string lastWaveformFile;
	int32_t timeBaseIndex = 2;
	uint32_t extMask = 0;

	// Kept for the session only.
	bool continuous = false;
	int32_t harmonicLabelMode = 1;

	bool operator==(const DocumentSettings&) const = default;
};

} // namespace acs
