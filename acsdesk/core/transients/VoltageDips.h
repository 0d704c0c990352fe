// Voltage dips and short interruptions: each test level is applied three times at each chosen phase
// angle, with the nominal voltage held in between, as one transient list for the editor.
#pragma once

#include "transients/TestGenerators.h"

#include <optional>
#include <string>
#include <vector>

namespace acs {

class Profile;

enum class DipClass { Class2 = 2, Class3 = 3, ClassX = 0 };

struct DipLevel
{
	double percent;   // of the nominal voltage
	double cycles50;  // duration in cycles at 50 Hz
	double cycles60;  // and at 60 Hz
	bool operator==(const DipLevel&) const = default;
};

// The class's dip levels; class X has none of its own (the user gives them).
std::vector<DipLevel> ClassDipLevels(DipClass dipClass);
// The short interruption that follows the dips of classes 2 and 3.
DipLevel ShortInterruption();

constexpr int kDipEventsPerLevel = 3;
constexpr double kShortestDipPause = 10.0;  // s between events
constexpr int kDipAngleCount = 8;           // 0, 45, ... 315 degrees

struct DipsParameters
{
	DipClass dipClass = DipClass::Class3;
	bool interruptions = true;
	// Class X: level and duration in cycles, the same count at 50 and 60 Hz.
	std::vector<DipLevel> userLevels = {{0, 0.5, 0.5}, {40, 10, 12}, {70, 25, 30}};
	// Bit k set: start at k * 45 degrees.
	unsigned angles = 0x11;
	double pause = kShortestDipPause;

	// The levels the test applies, in order.
	std::vector<DipLevel> Levels() const;
	std::vector<double> AngleList() const;
	void Load(Profile& profile);
	void Save(Profile& profile) const;
};

// "0:0.5:0.5;40:10:12" and back; nullopt for text that is not such a list with percentages 0..100 and
// positive durations.
std::string DipLevelsText(const std::vector<DipLevel>& levels);
std::optional<std::vector<DipLevel>> ParseDipLevels(const std::string& text);

// Starts from phase 0 (the list runs phase-synchronous) and tracks the phase so that each dip begins at
// its angle after at least `pause` at the nominal voltage. Refuses (with a message) frequencies other than
// 50 and 60 Hz, an empty test and a list longer than the source holds; asks like the dropout test when the
// present voltage is below 1 V. Measures at the first dip and selects the waveforms for it.
std::optional<GeneratedList> GenerateDips(const DipsParameters& p, double presentVoltage, double presentFrequency,
	uint32_t& mainMask);

} // namespace acs
