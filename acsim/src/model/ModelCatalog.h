// The source models the emulator can be, with what each can do and its output limits.
#pragma once

#include <optional>
#include <string>

namespace acsim {

// The instrument's own number for "no reading", "no crossing" and "no slew limit".
constexpr double kNoValue = 9.9e37;

struct ModelInfo
{
	std::string name;         // as given, e.g. "3522B"
	std::string serial = "KV00001";
	std::string firmware = "A.01.04";
	int number = 0;
	bool binaryTransfer = false;
	bool voltageRanges = false;
	bool dcOffset = false;
	bool peakCurrent = false;
	bool impedance = false;
	bool systemConfig = false;
	bool analyzerInput = false; // options 20 and 22
	int phases = 1;
	int option = 0;
	double currentMax = 13.13;  // RMS amps in the high (or only) voltage range
	double peakCurrentMax = 80.8;
	double frequencyMin = 0.001;
	double frequencyMax = 1000;
};

// nullopt for a model or option the emulator does not know.
std::optional<ModelInfo> LookupModel(const std::string& model, int option);

constexpr double kHighRangeVoltageMax = 300.517;
constexpr double kLowRangeVoltageMax = 150.259;
constexpr double kDcOffsetLimit = 425;
constexpr double kPhaseLimit = 360;

} // namespace acsim
