#include "platform/Profile.h"
#include "transients/TransientList.h"
#include "transients/VoltageDips.h"

#include "ScriptedServices.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace acs;

namespace {

struct Event
{
	double start;   // s from the list's start
	double angle;   // degrees at the start
	double volts;
	double cycles;  // at the present frequency
	double pauseBefore;
};

// Reads the events back out of a generated list: every second step is a dip.
std::vector<Event> Events(const GeneratedList& list, double frequency)
{
	std::vector<Event> events;
	double t = 0;
	for (int i = 0; i + 1 < list.count; i += 2)
	{
		t += list.durations[i];
		// Rounded to a millionth of a cycle, so that a whole cycle short by rounding counts as 0 degrees.
		const double cycles = std::round(t * frequency * 1e6) / 1e6;
		const double angle = 360.0 * (cycles - std::floor(cycles));
		events.push_back({t, angle, list.volts[i + 1], list.durations[i + 1] * frequency, list.durations[i]});
		t += list.durations[i + 1];
	}
	return events;
}

} // namespace

TEST(VoltageDips, ClassLevels)
{
	const struct
	{
		DipClass dipClass;
		std::vector<DipLevel> levels;
	} cases[] = {
		{DipClass::Class2, {{0, 0.5, 0.5}, {0, 1, 1}, {70, 25, 30}}},
		{DipClass::Class3, {{0, 0.5, 0.5}, {0, 1, 1}, {40, 10, 12}, {70, 25, 30}, {80, 250, 300}}},
		{DipClass::ClassX, {}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.levels, ClassDipLevels(c.dipClass)) << static_cast<int>(c.dipClass);
	EXPECT_EQ((DipLevel{0, 250, 300}), ShortInterruption());
}

// Each level three times at each angle, in order, every dip starting at its angle and lasting its cycles,
// at least the pause at the nominal voltage between dips.
TEST(VoltageDips, ListFollowsTheTable)
{
	const struct
	{
		DipClass dipClass;
		bool interruptions;
		unsigned angles;
		double frequency;
		double voltage;
		std::vector<double> percents, cycles, angleList;
	} cases[] = {
		{DipClass::Class2, true, 0x11, 50, 230, {0, 0, 70, 0}, {0.5, 1, 25, 250}, {0, 180}},
		{DipClass::Class3, true, 0x11, 60, 120, {0, 0, 40, 70, 80, 0}, {0.5, 1, 12, 30, 300, 300}, {0, 180}},
		{DipClass::Class3, false, 0x2C, 50, 230, {0, 0, 40, 70, 80}, {0.5, 1, 10, 25, 250}, {90, 135, 225}},
		{DipClass::Class2, false, 0x80, 60, 100, {0, 0, 70}, {0.5, 1, 30}, {315}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "class " << static_cast<int>(c.dipClass) << " at " << c.frequency);
		ScriptedPrompt prompt;
		DipsParameters p;
		p.dipClass = c.dipClass;
		p.interruptions = c.interruptions;
		p.angles = c.angles;
		uint32_t mask = 0xFFFFFFFF;
		const auto list = GenerateDips(p, c.voltage, c.frequency, mask);
		ASSERT_TRUE(list);
		EXPECT_TRUE(prompt.Requests().empty());
		EXPECT_EQ(2, list->measureStep);
		EXPECT_EQ(0xE07FFFFFu, mask);
		const size_t expectedEvents = c.percents.size() * c.angleList.size() * kDipEventsPerLevel;
		ASSERT_EQ(static_cast<int>(expectedEvents * 2 + 1), list->count);
		EXPECT_EQ(c.voltage, list->volts.back());
		for (double slew : list->voltSlews)
			EXPECT_EQ(SLEW_INFINITE, slew);

		const auto events = Events(*list, c.frequency);
		ASSERT_EQ(expectedEvents, events.size());
		size_t k = 0;
		for (size_t level = 0; level < c.percents.size(); level++)
			for (double angle : c.angleList)
				for (int repeat = 0; repeat < kDipEventsPerLevel; repeat++, k++)
				{
					const Event& e = events[k];
					EXPECT_NEAR(c.voltage * c.percents[level] / 100, e.volts, 1e-9) << k;
					EXPECT_NEAR(c.cycles[level], e.cycles, 1e-5) << k;
					// Durations go to the source with six digits: a 10 s hold to 0.1 ms, about 1 degree.
					EXPECT_NEAR(0, std::remainder(angle - e.angle, 360), 1.1) << k;
					// Never more than one cycle beyond the least hold.
					const double least = k == 0 ? 2.0 / c.frequency : kShortestDipPause;
					EXPECT_GE(e.pauseBefore, least - 1e-6) << k;
					EXPECT_LT(e.pauseBefore, least + 1.0 / c.frequency + 1e-4) << k;
				}
	}
}

TEST(VoltageDips, FirstEventsExactly)
{
	ScriptedPrompt prompt;
	DipsParameters p;
	p.dipClass = DipClass::Class2;
	uint32_t mask = 0;
	const auto list = GenerateDips(p, 230, 50, mask);
	ASSERT_TRUE(list);
	// 2 cycles at 230 V, half a cycle at 0 V (ends at 180 degrees), 500.5 cycles back to 0 degrees; after
	// three events 500 cycles lead to 180 degrees for the next angle.
	const std::vector<double> durations = {0.04, 0.01, 10.01, 0.01, 10.01, 0.01, 10.0, 0.01};
	const std::vector<double> volts = {230, 0, 230, 0, 230, 0, 230, 0};
	for (size_t i = 0; i < durations.size(); i++)
	{
		EXPECT_NEAR(durations[i], list->durations[i], 1e-12) << i;
		EXPECT_EQ(volts[i], list->volts[i]) << i;
	}
}

TEST(VoltageDips, ClassXTakesTheUserLevels)
{
	ScriptedPrompt prompt;
	DipsParameters p;
	p.dipClass = DipClass::ClassX;
	p.userLevels = {{50, 5, 6}};
	p.angles = 0x04;
	p.pause = 12;
	uint32_t mask = 0;
	const auto list = GenerateDips(p, 200, 60, mask);
	ASSERT_TRUE(list);
	ASSERT_EQ(7, list->count);
	const auto events = Events(*list, 60);
	for (const Event& e : events)
	{
		EXPECT_EQ(100, e.volts);
		EXPECT_NEAR(6, e.cycles, 1e-5);
		EXPECT_NEAR(90, e.angle, 1.1);
	}
	EXPECT_GE(events[1].pauseBefore, 12 - 1e-9);
}

TEST(VoltageDips, RefusedSetUps)
{
	const std::string tooLong = "These levels and angles need 289 transient steps; the source holds at most 100. "
								"Choose fewer phase angles or levels.";
	const std::string wrongFrequency = "Voltage dips and interruptions are defined for 50 Hz and 60 Hz. Set the "
									   "output frequency to one of them first.";
	const std::string nothing = "Choose at least one test level and one phase angle.";
	DipsParameters allAngles;
	allAngles.angles = 0xFF;
	DipsParameters noAngles;
	noAngles.angles = 0;
	DipsParameters noLevels;
	noLevels.dipClass = DipClass::ClassX;
	noLevels.userLevels.clear();
	const struct
	{
		DipsParameters p;
		double frequency;
		std::string message;
	} cases[] = {
		{allAngles, 50, tooLong},
		{DipsParameters{}, 55, wrongFrequency},
		{DipsParameters{}, 400, wrongFrequency},
		{noAngles, 50, nothing},
		{noLevels, 60, nothing},
	};
	for (const auto& c : cases)
	{
		ScriptedPrompt prompt;
		uint32_t mask = 7;
		EXPECT_FALSE(GenerateDips(c.p, 230, c.frequency, mask));
		ASSERT_EQ(1u, prompt.Requests().size());
		EXPECT_EQ(c.message, prompt.Requests()[0].text);
		EXPECT_EQ(7u, mask);
	}
	// Below 1 V the dropout test's question; No gives nothing.
	ScriptedPrompt prompt;
	prompt.Script(PromptAnswer::No);
	uint32_t mask = 7;
	EXPECT_FALSE(GenerateDips(DipsParameters{}, 0, 50, mask));
	ASSERT_EQ(1u, prompt.Requests().size());
	EXPECT_EQ(PromptButtons::YesNo, prompt.Requests()[0].buttons);
}

TEST(VoltageDips, LevelsTextAndProfile)
{
	const struct
	{
		std::string text;
		bool valid;
		std::vector<DipLevel> levels;
	} cases[] = {
		{"0:0.5:0.5;40:10:12", true, {{0, 0.5, 0.5}, {40, 10, 12}}},
		{"", true, {}},
		{"70:25:30;", true, {{70, 25, 30}}},
		{"101:1:1", false, {}},
		{"50:0:1", false, {}},
		{"50:1", false, {}},
		{"50:1:", false, {}},
		{"50,5:1:1", false, {}},
		{"a:1:1", false, {}},
	};
	for (const auto& c : cases)
	{
		const auto levels = ParseDipLevels(c.text);
		ASSERT_EQ(c.valid, levels.has_value()) << c.text;
		if (c.valid)
		{
			EXPECT_EQ(c.levels, *levels) << c.text;
		}
	}

	MemoryProfile profile;
	DipsParameters saved;
	saved.dipClass = DipClass::ClassX;
	saved.interruptions = false;
	saved.angles = 0x81;
	saved.pause = 15.5;
	saved.userLevels = {{20, 2.5, 3}};
	saved.Save(profile);
	DipsParameters loaded;
	loaded.Load(profile);
	EXPECT_EQ(DipClass::ClassX, loaded.dipClass);
	EXPECT_FALSE(loaded.interruptions);
	EXPECT_EQ(0x81u, loaded.angles);
	EXPECT_EQ(15.5, loaded.pause);
	EXPECT_EQ(saved.userLevels, loaded.userLevels);

	// Damaged values fall back to the defaults; a pause below the least is raised to it.
	MemoryProfile damaged;
	damaged.Write("Dips", "Angles", "0");
	damaged.Write("Dips", "UserLevels", "junk");
	damaged.Write("Dips", "Pause", "2");
	DipsParameters fallback;
	fallback.Load(damaged);
	EXPECT_EQ(0x11u, fallback.angles);
	EXPECT_EQ(DipsParameters{}.userLevels, fallback.userLevels);
	EXPECT_EQ(kShortestDipPause, fallback.pause);
}
