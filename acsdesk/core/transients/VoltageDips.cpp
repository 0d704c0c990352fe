/*
 * Builds one transient list that alternates nominal voltage and dips, and keeps the user's test
 * choices in the profile. GenerateDips takes levels from Levels and angles from AngleList, refuses
 * what cannot run, then walks level, angle and event while a running phase count stretches each
 * hold until the next dip meets its angle. Load and Save pass the user levels through
 * ParseDipLevels and DipLevelsText, which must agree on the text form.
 */
#include "transients/VoltageDips.h"

#include "platform/Profile.h"
#include "platform/UserPrompt.h"
#include "transients/TransientList.h"
#include "transients/TransientRun.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace acs {

namespace {

constexpr const char* kSection = "Dips";
// Cycles of nominal voltage before the first dip, as the dropout test leads in.
constexpr double kLeadCycles = 2.0;
// Phase fractions closer than this count as equal, so that rounding never adds a whole cycle.
constexpr double kPhaseTolerance = 1e-9;

// One percent either side passes: 49.5 to 50.5 Hz counts as 50 Hz, 59.4 to 60.6 Hz as 60 Hz.
bool NearFrequency(double frequency, double nominal)
{
	return std::fabs(frequency - nominal) <= nominal * 0.01;
}

std::string Number(double value)
{
	char text[32];
	// to_chars writes the shortest text that reads back as the same double and ignores the locale,
	// so 0.5 is saved with a point.
	const auto result = std::to_chars(text, text + sizeof text, value);
	return std::string(text, result.ptr);
}

} // namespace

std::vector<DipLevel> ClassDipLevels(DipClass dipClass)
{
	switch (dipClass)
	{
	case DipClass::Class2: return {{0, 0.5, 0.5}, {0, 1, 1}, {70, 25, 30}};
	case DipClass::Class3: return {{0, 0.5, 0.5}, {0, 1, 1}, {40, 10, 12}, {70, 25, 30}, {80, 250, 300}};
	case DipClass::ClassX: break;
	}
	return {};
}

DipLevel ShortInterruption()
{
	return {0, 250, 300};
}

std::vector<DipLevel> DipsParameters::Levels() const
{
	if (dipClass == DipClass::ClassX)
		return userLevels;
	std::vector<DipLevel> levels = ClassDipLevels(dipClass);
	if (interruptions)
		levels.push_back(ShortInterruption());
	return levels;
}

std::vector<double> DipsParameters::AngleList() const
{
	// The default mask 0x11 has bits 0 and 4 set, giving 0 and 180 degrees.
	std::vector<double> list;
	for (int k = 0; k < kDipAngleCount; k++)
		if ((angles >> k) & 1u)
			list.push_back(45.0 * k);
	return list;
}

std::string DipLevelsText(const std::vector<DipLevel>& levels)
{
	std::string text;
	for (const DipLevel& level : levels)
	{
		if (!text.empty())
			text += ';';
		text += Number(level.percent) + ':' + Number(level.cycles50) + ':' + Number(level.cycles60);
	}
	return text;
}

// Empty text gives an empty list, not nullopt, and a trailing ';' is accepted.
std::optional<std::vector<DipLevel>> ParseDipLevels(const std::string& text)
{
	std::vector<DipLevel> levels;
	const char* p = text.data();
	const char* end = p + text.size();
	while (p < end)
	{
		double values[3];
		for (int i = 0; i < 3; i++)
		{
			const auto [next, ec] = std::from_chars(p, end, values[i]);
			if (ec != std::errc() || !std::isfinite(values[i]))
				return std::nullopt;
			p = next;
			const char separator = i < 2 ? ':' : ';';
			if (p < end && *p++ != separator)
				return std::nullopt;
			// The first two values need a successor, so "0:0.5" and "0:0.5:" both fail here.
			if (i < 2 && p == end)
				return std::nullopt;
		}
		if (values[0] < 0 || values[0] > 100 || values[1] <= 0 || values[2] <= 0)
			return std::nullopt;
		levels.push_back({values[0], values[1], values[2]});
	}
	return levels;
}

void DipsParameters::Load(Profile& profile)
{
	const DipsParameters defaults;
	const int stored = profile.GetInt(kSection, "Class", static_cast<int>(defaults.dipClass));
	dipClass = stored == 2 ? DipClass::Class2 : stored == 0 ? DipClass::ClassX : DipClass::Class3;
	interruptions = profile.GetInt(kSection, "Interruptions", defaults.interruptions ? 1 : 0) != 0;
	const int mask = profile.GetInt(kSection, "Angles", static_cast<int>(defaults.angles));
	// Valid masks are 1 to 255; an empty selection saved as 0 comes back as the default angles.
	angles = mask > 0 && mask < (1 << kDipAngleCount) ? static_cast<unsigned>(mask) : defaults.angles;
	pause = std::max(kShortestDipPause, profile.GetDouble(kSection, "Pause", defaults.pause));
	const auto levels = ParseDipLevels(profile.GetString(kSection, "UserLevels", DipLevelsText(defaults.userLevels)));
	userLevels = levels && !levels->empty() ? *levels : defaults.userLevels;
}

void DipsParameters::Save(Profile& profile) const
{
	profile.WriteInt(kSection, "Class", static_cast<int>(dipClass));
	profile.WriteInt(kSection, "Interruptions", interruptions ? 1 : 0);
	profile.WriteInt(kSection, "Angles", static_cast<int>(angles));
	profile.Write(kSection, "Pause", Number(pause));
	profile.Write(kSection, "UserLevels", DipLevelsText(userLevels));
}

std::optional<GeneratedList> GenerateDips(const DipsParameters& p, double presentVoltage, double presentFrequency,
	uint32_t& mainMask)
{
	const bool at50 = NearFrequency(presentFrequency, 50);
	if (!at50 && !NearFrequency(presentFrequency, 60))
	{
		CurrentPrompt().Show("Voltage dips and interruptions are defined for 50 Hz and 60 Hz. Set the output "
							 "frequency to one of them first.",
			PromptIcon::Warning);
		return std::nullopt;
	}
	const std::vector<DipLevel> levels = p.Levels();
	const std::vector<double> angles = p.AngleList();
	if (levels.empty() || angles.empty())
	{
		CurrentPrompt().Show("Choose at least one test level and one phase angle.", PromptIcon::Warning);
		return std::nullopt;
	}
	// Two steps per event (the nominal voltage, then the dip) and the nominal voltage at the end.
	const size_t steps = levels.size() * angles.size() * kDipEventsPerLevel * 2 + 1;
	// The default parameters need 6 levels * 2 angles * 3 events * 2 + 1 = 73 steps.
	if (steps > static_cast<size_t>(kTransientMaxSteps))
	{
		char text[256];
		std::snprintf(text, sizeof text,
			"These levels and angles need %zu transient steps; the source holds at most %d. Choose fewer "
			"phase angles or levels.",
			steps, kTransientMaxSteps);
		CurrentPrompt().Show(text, PromptIcon::Warning);
		return std::nullopt;
	}
	if (!ContinueAtLowVoltage(presentVoltage))
		return std::nullopt;

	const double period = 1.0 / presentFrequency;
	// Whole cycles, rounded up: 10 s gives 500 cycles at 50 Hz and 501 at 50.02 Hz. Subtracting
	// the tolerance keeps a product just above a whole number from costing an extra cycle.
	const double pauseCycles = std::ceil(std::max(p.pause, kShortestDipPause) * presentFrequency - kPhaseTolerance);
	GeneratedList list;
	// The phase follows the durations as the source will receive them, so that their rounding never adds
	// up over the events.
	double phase = 0;
	auto add = [&](double volts, double cycles) {
		// Half a cycle at 60 Hz is sent as 0.00833333 s, so the phase advances by 0.4999998
		// cycles, not 0.5.
		const double seconds = AsDownloaded(cycles * period);
		list.volts.push_back(volts);
		list.durations.push_back(seconds);
		list.voltSlews.push_back(SLEW_INFINITE);
		phase += seconds * presentFrequency;
	};
	bool first = true;
	for (const DipLevel& level : levels)
	{
		const double dipCycles = at50 ? level.cycles50 : level.cycles60;
		for (double angle : angles)
		{
			for (int event = 0; event < kDipEventsPerLevel; event++)
			{
				const double least = first ? kLeadCycles : pauseCycles;
				const double reached = phase + least;
				// Example at 50 Hz, 90 degrees, half-cycle dips: the first hold reaches 2.0, adds
				// 0.25 and lasts 2.25 cycles, and the dip ends at 2.75. The next hold reaches
				// 502.75, where 0.25 - 0.75 = -0.5 wraps to 0.5; it lasts 500.5 cycles and the dip
				// again starts at fraction 0.25.
				double toAngle = angle / 360.0 - (reached - std::floor(reached));
				if (toAngle < -kPhaseTolerance)
					toAngle += 1.0;
				// A value within the tolerance below zero means the angle is already met; 0 keeps
				// the hold at its minimum.
				toAngle = std::max(toAngle, 0.0);
				add(presentVoltage, least + toAngle);
				add(presentVoltage * level.percent / 100.0, dipCycles);
				first = false;
			}
		}
	}
	add(presentVoltage, kLeadCycles);
	list.count = static_cast<int>(list.volts.size());
	// Holds and dips alternate from step 1, so step 2 is the first dip.
	list.measureStep = 2;
	// Done after every refusal, so a refused call leaves mainMask as it was.
	SelectWaveformsOnly(mainMask);
	return list;
}

} // namespace acs
