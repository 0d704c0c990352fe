/*
 * Checks the rules by which a transient list keeps its steps consistent: limits on typed values,
 * slews that fit level changes and ramp ends, and start times that follow the durations. Most list
 * tests build their list with MakeList, change one thing through the list and then read the
 * affected step and its neighbours. The later tests go through CTransientEditorState, which wraps
 * such a list and adds refusal of bad edits, the modified mark, repainting, the measurement offset
 * and the loading of generated lists. Tables of cases mostly work on a fresh copy, so one case
 * does not influence the next.
 */
#include "transients/TransientEditorState.h"
#include "transients/TransientList.h"

#include <gtest/gtest.h>

using namespace acs;

namespace {

// Limits of a 300 V source with DC offset, as ReadInitialState fills them.
void SetWideLimits(CTransientList& list)
{
	// Slew and time columns get no limits here. ClampValue still holds slews between 0 and
	// SLEW_INFINITE without them.
	const struct
	{
		int column;
		double min, max;
	} limits[] = {{TC_VOLTAGE, 0, 300}, {TC_FREQUENCY, 0.001, 1000}, {TC_DC_OFFSET, -425, 425},
		{TC_PHASE, -360, 360}, {TC_PEAK_CURRENT, 0, 80}};
	for (const auto& l : limits)
	{
		list.LowerLimit().Set(l.column, l.min);
		list.UpperLimit().Set(l.column, l.max);
	}
}

// Steps with the given durations, all other values from an initial state at 120 V, 60 Hz.
CTransientList MakeList(std::initializer_list<double> durations)
{
	// The initial state has to be filled before SetStepCount, because the first steps of an empty
	// list take their levels from it. The durations come last; each change moves the starts of the
	// steps behind it.
	CTransientList list;
	SetWideLimits(list);
	list.InitialState().Set(TC_VOLTAGE, 120);
	list.InitialState().Set(TC_FREQUENCY, 60);
	list.SetStepCount(static_cast<int>(durations.size()));
	int i = 0;
	for (double d : durations)
		list.ChangeValue(TC_DURATION, i++, d);
	return list;
}

} // namespace

// Column numbers outside the table, such as 15 and -1, give empty strings rather than null
// pointers. The ramp end columns have a unit but no title.
TEST(TransientColumn, TitlesAndUnits)
{
	const struct
	{
		int column;
		const char* title;
		const char* unit;
	} cases[] = {
		{TC_STEP, "Step#", ""}, {TC_START, "Elaspsed Time (s)", "s"}, {TC_DURATION, "Step Duration (s)", "s"},
		{TC_VOLTAGE, "Volts (V)", "V"}, {TC_VOLT_SLEW, "V Slew (V/s)", "V/s"}, {TC_FREQUENCY, "Freq (Hz)", "Hz"},
		{TC_FREQ_SLEW, "Freq Slew (Hz/s)", "Hz/s"}, {TC_DC_OFFSET, "DC Offset (V)", "Vdc"},
		{TC_DC_SLEW, "DC Slew (V/s)", "V/s"}, {TC_PHASE, "Phase (deg)", "Deg"},
		{TC_PEAK_CURRENT, "Peak Curr (A)", "A"}, {TC_WAVEFORM, "Waveform", ""}, {TC_VOLT_RAMP_END, "", "s"},
		{TC_FREQ_RAMP_END, "", "s"}, {TC_DC_RAMP_END, "", "s"}, {15, "", ""}, {-1, "", ""},
	};
	for (const auto& c : cases)
	{
		EXPECT_STREQ(c.title, TransientColumnTitle(c.column)) << c.column;
		EXPECT_STREQ(c.unit, TransientColumnUnit(c.column)) << c.column;
	}
}

TEST(TransientListStep, SetKeepsNegativesOnlyInSignedColumns)
{
	const struct
	{
		int column;
		double stored;  // what Get gives after Set(column, -2.5)
	} cases[] = {
		{TC_STEP, 0}, {TC_START, 0}, {TC_DURATION, 0}, {TC_VOLTAGE, -2.5}, {TC_VOLT_SLEW, 0}, {TC_FREQUENCY, 0},
		{TC_FREQ_SLEW, 0}, {TC_DC_OFFSET, -2.5}, {TC_DC_SLEW, 0}, {TC_PHASE, -2.5}, {TC_PEAK_CURRENT, -2.5},
		{TC_WAVEFORM, 0}, {TC_VOLT_RAMP_END, 0}, {TC_FREQ_RAMP_END, 0}, {TC_DC_RAMP_END, 0}, {15, 0},
	};
	for (const auto& c : cases)
	{
		CTransientListStep step;
		// The 7 goes in first so that a 0 afterwards shows that the negative value was stored as
		// 0, not that the call was ignored and the old value kept.
		step.Set(c.column, 7.0);
		step.Set(c.column, -2.5);
		EXPECT_EQ(c.stored, step.Get(c.column)) << c.column;
	}
}

TEST(TransientListStep, ColumnsAreIndependentAndCopied)
{
	CTransientListStep step;
	// Each column gets a value of its own, 10 to 140, so two columns sharing storage would show.
	// The waveform column holds only text and reads as 0, and the voltage column in turn drops
	// text.
	for (int column = 1; column <= 14; column++)
		step.Set(column, column * 10.0);
	step.SetText(TC_WAVEFORM, "SQUARE");
	step.SetText(TC_VOLTAGE, "ignored");
	for (int column = 1; column <= 14; column++)
		EXPECT_EQ(column == TC_WAVEFORM ? 0.0 : column * 10.0, step.Get(column)) << column;
	EXPECT_EQ("SQUARE", step.GetText(TC_WAVEFORM));
	EXPECT_EQ("", step.GetText(TC_VOLTAGE));

	CTransientListStep copy;
	copy.CopyFrom(step);
	EXPECT_EQ(step, copy);
}

// Voltage and DC offset share a peak of 425 V, so the limit of one depends on the other value in
// the same step. With 100 V of offset, 325 V remain, times 0.7072 is 229.84 V. In the other
// direction, 20 V takes 20 * 1.414 = 28.28 V and leaves 396.72 V for the offset, in both signs.
// The two factors are inverses of each other. Durations pass unchanged, even negative ones.
TEST(TransientList, ClampValueLimits)
{
	const struct
	{
		int column;
		double voltage, dcOffset;  // the step's own levels
		double value, expected;
	} cases[] = {
		{TC_VOLTAGE, 0, 100, 300, (425 - 100) * 0.7072135785007072},  // 229.84441301...
		{TC_VOLTAGE, 0, -100, 300, (425 - 100) * 0.7072135785007072},
		{TC_VOLTAGE, 0, 0, 300, 300.0},  // the upper limit comes first
		{TC_VOLTAGE, 0, 0, -5, 0.0},
		{TC_DC_OFFSET, 20, 0, -400, -(425 - 20 * 1.414)},  // -396.72
		{TC_DC_OFFSET, 20, 0, 400, 425 - 20 * 1.414},
		{TC_DC_OFFSET, 20, 0, 100, 100},
		{TC_DC_OFFSET, 0, 0, -500, -425},
		{TC_FREQUENCY, 0, 0, 5000, 1000},
		{TC_PHASE, 0, 0, -720, -360},
		{TC_PEAK_CURRENT, 0, 0, -1, 0},
		{TC_VOLT_SLEW, 0, 0, -1, 0},
		{TC_FREQ_SLEW, 0, 0, 1e40, SLEW_INFINITE},
		{TC_DC_SLEW, 0, 0, 12, 12},
		{TC_DURATION, 0, 0, -3, -3},
	};
	CTransientList list;
	SetWideLimits(list);
	for (const auto& c : cases)
	{
		CTransientListStep step;
		step.Set(TC_VOLTAGE, c.voltage);
		step.Set(TC_DC_OFFSET, c.dcOffset);
		double value = c.value;
		// The value is corrected in place; the step is only read for its other level.
		list.ClampValue(c.column, step, value);
		EXPECT_DOUBLE_EQ(c.expected, value) << c.column << " " << c.value;
	}

	// Without a stricter upper limit the 425 V peak rule alone gives the ceiling at DC offset 0.
	list.UpperLimit().Set(TC_VOLTAGE, 1000);
	CTransientListStep step;
	// 425 * 0.7072 is 300.57, just under 310, so the peak rule now decides where the limit of 300
	// did before.
	double value = 310;
	list.ClampValue(TC_VOLTAGE, step, value);
	EXPECT_NEAR(300.56577086, value, 1e-8);
	step.Set(TC_DC_OFFSET, 100);
	value = 310;
	list.ClampValue(TC_VOLTAGE, step, value);
	EXPECT_NEAR(229.84441301, value, 1e-8);
}

TEST(TransientList, SlewIsNeverTooSlowForTheStep)
{
	// Step 2 rises from 100 V to 200 V within 2 s: anything below 50 V/s could not complete.
	CTransientList list = MakeList({1, 2});
	list.ChangeValue(TC_VOLTAGE, 0, 100);
	list.ChangeValue(TC_VOLTAGE, 1, 200);
	const struct
	{
		// The slowest slew allowed is the level change over the duration, 100 V / 2 s = 50 V/s.
		// Lower or negative entries are raised to it, faster ones are kept, and huge ones end at
		// SLEW_INFINITE.
		double typed, stored;
	} cases[] = {{1, 50}, {-3, 50}, {80, 80}, {1e39, SLEW_INFINITE}};
	for (const auto& c : cases)
	{
		list.ChangeValue(TC_VOLT_SLEW, 1, c.typed);
		EXPECT_DOUBLE_EQ(c.stored, list.GetStep(1)->Get(TC_VOLT_SLEW)) << c.typed;
	}
	// A step without duration needs at least the change over 1e-6 s.
	list.ChangeValue(TC_DURATION, 1, 0);
	list.ChangeValue(TC_VOLT_SLEW, 1, 1);
	// The 1e-6 s stands in for the missing duration, which avoids a division by zero: 100 V / 1e-6
	// s is 1e8 V/s.
	EXPECT_DOUBLE_EQ(100 / 1e-6, list.GetStep(1)->Get(TC_VOLT_SLEW));
}

TEST(TransientList, LevelChangeKeepsTheNextRampEnd)
{
	CTransientList list = MakeList({2, 4, 3});
	// Step 2 (index 1) starts at 2 s and ramps 100 V -> 200 V until 5.2 s.
	list.GetStep(0)->Set(TC_VOLTAGE, 100);
	// The values are set on the steps themselves, so no slew is adjusted yet. The ramp end then
	// follows from the slew: 2 s + 100 V / 31.25 V/s = 5.2 s.
	list.GetStep(1)->Set(TC_VOLTAGE, 200);
	list.GetStep(1)->Set(TC_VOLT_SLEW, 100 / 3.2);
	ASSERT_DOUBLE_EQ(5.2, list.GetRampEnd(TC_VOLTAGE, 1));

	// Step 1's own ramp end lies at its start (SetStepCount), so its change is a jump.
	EXPECT_EQ(SLEW_INFINITE, list.ChangeLevel(TC_VOLTAGE, 0, 150));
	EXPECT_EQ(SLEW_INFINITE, list.GetStep(0)->Get(TC_VOLT_SLEW));
	EXPECT_DOUBLE_EQ(150, list.GetStep(0)->Get(TC_VOLTAGE));
	// Step 2 now rises by only 50 V in the same 3.2 s, so its slew drops to 15.625 V/s. Without
	// this correction its ramp would end early, at 3.6 s.
	EXPECT_DOUBLE_EQ(50 / 3.2, list.GetStep(1)->Get(TC_VOLT_SLEW));
	EXPECT_DOUBLE_EQ(5.2, list.GetRampEnd(TC_VOLTAGE, 1));
	EXPECT_DOUBLE_EQ(5.2, list.GetStep(1)->Get(TC_VOLT_RAMP_END));

	// With a ramp end after the start, the slew reaches the new level at that ramp end.
	list.SetRampEnd(TC_VOLTAGE, 0, 0.5);
	// The first step has no predecessor, so its change counts from the 120 V of the initial state:
	// 30 V in 0.5 s is 60 V/s, and after the change to 170 V it is 100 V/s.
	EXPECT_DOUBLE_EQ((150 - 120) / 0.5, list.GetStep(0)->Get(TC_VOLT_SLEW));
	EXPECT_DOUBLE_EQ((170 - 120) / 0.5, list.ChangeLevel(TC_VOLTAGE, 0, 170));
	EXPECT_DOUBLE_EQ(0.5, list.GetRampEnd(TC_VOLTAGE, 0));
}

// Step 2 runs from 2 s to 6 s and rises from 120 V to 220 V. A ramp end edit stores a slew of 100
// V over the time from the step's start to the typed time.
TEST(TransientList, RampEndEdits)
{
	CTransientList list = MakeList({2, 4});
	list.ChangeValue(TC_VOLTAGE, 1, 220);
	const struct
	{
		double time, slew, rampEnd;
	} cases[] = {
		{4, 100 / 2.0, 4},            // two seconds after the start of step 2
		{2, SLEW_INFINITE, 2},        // at the start: a jump
		{1, SLEW_INFINITE, 2},        // before the start: a jump, the ramp end back at the start
		{10, 100 / 8.0, 6},           // the ramp ends with the step at the latest
	};
	for (const auto& c : cases)
	{
		// For the time 10 the slew is still taken over the full 8 s, 12.5 V/s, although the ramp
		// end is reported as 6. The level gets only to 170 V by the end of the step.
		EXPECT_DOUBLE_EQ(c.slew, list.ChangeLevel(TC_VOLT_RAMP_END, 1, c.time)) << c.time;
		EXPECT_DOUBLE_EQ(c.slew, list.GetStep(1)->Get(TC_VOLT_SLEW)) << c.time;
		EXPECT_DOUBLE_EQ(c.rampEnd, list.GetRampEnd(TC_VOLTAGE, 1)) << c.time;
	}
	// Without a level change the ramp end still holds: a tiny change over the width.
	list.ChangeValue(TC_FREQUENCY, 1, 60);
	// The change is taken as at least 1e-6, over the 1 s from the start at 2 s to the ramp end at
	// 3 s. A slew of 0 could not express a ramp end.
	EXPECT_DOUBLE_EQ(1e-6 / 1.0, list.ChangeLevel(TC_FREQ_RAMP_END, 1, 3));
	EXPECT_DOUBLE_EQ(3, list.GetRampEnd(TC_FREQUENCY, 1));
	// Other columns: no ramp, nothing stored.
	EXPECT_DOUBLE_EQ(2, list.GetRampEnd(TC_PHASE, 1));
	// ChangeLevel returns the resulting slew for levels with a ramp, SLEW_INFINITE for a column it
	// does not handle, and for the phase the level itself.
	EXPECT_EQ(SLEW_INFINITE, list.ChangeLevel(TC_DURATION, 1, 9));
	EXPECT_DOUBLE_EQ(4, list.GetStep(1)->Get(TC_DURATION));
	EXPECT_DOUBLE_EQ(-90, list.ChangeLevel(TC_PHASE, 1, -90));
}

TEST(TransientList, SetStepCountGrowsFromTheLastStepAndShrinksQuietly)
{
	CTransientList list = MakeList({1, 2, 3});
	// Every setting of the last step gets a value that the initial state does not have, so the new
	// steps show which of the two they were copied from.
	CTransientListStep& third = *list.GetStep(2);
	third.Set(TC_VOLTAGE, 99);
	third.Set(TC_FREQUENCY, 50);
	third.Set(TC_PHASE, 30);
	third.Set(TC_DC_OFFSET, -5);
	third.Set(TC_VOLT_SLEW, 11);
	third.Set(TC_FREQ_SLEW, 12);
	third.Set(TC_DC_SLEW, 13);
	third.Set(TC_PEAK_CURRENT, 14);
	third.SetText(TC_WAVEFORM, "SQUARE");
	// Recognisable ramp ends, which growing the list has to overwrite.
	for (int i = 0; i < 3; i++)
		for (int column = TC_VOLT_RAMP_END; column <= TC_DC_RAMP_END; column++)
			list.GetStep(i)->Set(column, 100.0 + i);

	ASSERT_EQ(0, list.SetStepCount(5));
	ASSERT_EQ(5, list.Count());
	// Sums of the durations 1, 2, 3 and the 0.1 s of a new step.
	const double starts[] = {0, 1, 3, 6, 6.1};
	for (int i = 0; i < 5; i++)
	{
		const CTransientListStep& step = *list.GetStep(i);
		EXPECT_DOUBLE_EQ(starts[i], step.Get(TC_START)) << i;
		// Growing puts the ramp ends of the existing steps back to their starts, while the new
		// steps have 0 there.
		for (int column = TC_VOLT_RAMP_END; column <= TC_DC_RAMP_END; column++)
			EXPECT_DOUBLE_EQ(i < 3 ? starts[i] : 0.0, step.Get(column)) << i << " " << column;
	}
	for (int i = 3; i < 5; i++)
	{
		const CTransientListStep& step = *list.GetStep(i);
		EXPECT_DOUBLE_EQ(0.1, step.Get(TC_DURATION));
		for (int column : {TC_VOLTAGE, TC_FREQUENCY, TC_PHASE, TC_DC_OFFSET, TC_VOLT_SLEW, TC_FREQ_SLEW, TC_DC_SLEW,
				 TC_PEAK_CURRENT})
			EXPECT_EQ(list.GetStep(2)->Get(column), step.Get(column)) << i << " " << column;
		// The waveform is the exception among the copied settings: new steps begin with "SINUSOID"
		// although the last step has "SQUARE".
		EXPECT_EQ("SINUSOID", step.GetText(TC_WAVEFORM));
	}

	CTransientList shrunk = MakeList({1, 2, 3});
	// Copies by value, taken before the list shrinks, so that the remaining steps can be compared
	// with their former state.
	const CTransientListStep first = *shrunk.GetStep(0), second = *shrunk.GetStep(1);
	ASSERT_EQ(0, shrunk.SetStepCount(2));
	ASSERT_EQ(2, shrunk.Count());
	EXPECT_EQ(first, *shrunk.GetStep(0));
	EXPECT_EQ(second, *shrunk.GetStep(1));
}

TEST(TransientList, SetStepCountOnAnEmptyListStartsFromThePresentSettings)
{
	CTransientList list;
	CTransientListStep& now = list.InitialState();
	now.Set(TC_VOLTAGE, 230);
	now.Set(TC_FREQUENCY, 50);
	now.Set(TC_PHASE, 120);
	now.Set(TC_DC_OFFSET, 2);
	now.Set(TC_VOLT_SLEW, SLEW_INFINITE);
	now.Set(TC_PEAK_CURRENT, 40);
	now.SetText(TC_WAVEFORM, "SQUARE");
	ASSERT_EQ(0, list.SetStepCount(3));
	for (int i = 0; i < 3; i++)
	{
		const CTransientListStep& step = *list.GetStep(i);
		for (int column : {TC_VOLTAGE, TC_FREQUENCY, TC_PHASE, TC_DC_OFFSET, TC_VOLT_SLEW, TC_PEAK_CURRENT})
			EXPECT_EQ(now.Get(column), step.Get(column)) << i << " " << column;
		EXPECT_DOUBLE_EQ(0.1 * i, step.Get(TC_START));
		// Here too the waveform is not taken over from the settings the steps start from.
		EXPECT_EQ("SINUSOID", step.GetText(TC_WAVEFORM));
	}
	EXPECT_DOUBLE_EQ(0.3, list.GetTotalDuration());
	// A negative count is refused with 1, the result that the list's other edits also use for
	// failure.
	EXPECT_EQ(1, list.SetStepCount(-1));
}

TEST(TransientList, InsertAndDeleteSteps)
{
	CTransientList list = MakeList({1, 2, 3});
	for (int i = 0; i < 3; i++)
		list.GetStep(i)->Set(TC_VOLTAGE, 10.0 * (i + 1));

	// The new step repeats the one before it, or the first step when inserted at index 0. An index
	// equal to the count appends; anything beyond that is refused and leaves the list as it was.
	const struct
	{
		int index;
		int result;
		std::vector<double> volts;  // step voltages afterwards
	} inserts[] = {
		{0, 0, {10, 10, 20, 30}},
		{3, 0, {10, 20, 30, 30}},
		{2, 0, {10, 20, 20, 30}},
		{4, 1, {10, 20, 30}},
		{-1, 1, {10, 20, 30}},
	};
	for (const auto& c : inserts)
	{
		CTransientList copy = list;
		EXPECT_EQ(c.result, copy.InsertStep(c.index)) << c.index;
		ASSERT_EQ(static_cast<int>(c.volts.size()), copy.Count()) << c.index;
		// The starts have to follow each other without gaps, whatever duration the inserted step
		// has.
		double t = 0;
		for (int i = 0; i < copy.Count(); i++)
		{
			EXPECT_EQ(c.volts[static_cast<size_t>(i)], copy.GetStep(i)->Get(TC_VOLTAGE)) << c.index << " " << i;
			EXPECT_DOUBLE_EQ(t, copy.GetStep(i)->Get(TC_START)) << c.index << " " << i;
			t += copy.GetStep(i)->Get(TC_DURATION);
		}
	}

	const struct
	{
		int index;
		int result;
		std::vector<double> starts;
	} deletes[] = {{0, 0, {0, 2}}, {1, 0, {0, 1}}, {2, 0, {0, 1}}, {3, 1, {0, 1, 3}}, {-1, 1, {0, 1, 3}}};
	// With durations 1, 2 and 3, deleting the first step moves the next one to 0 and the last one
	// to 2.
	for (const auto& c : deletes)
	{
		CTransientList copy = list;
		EXPECT_EQ(c.result, copy.DeleteStep(c.index)) << c.index;
		ASSERT_EQ(static_cast<int>(c.starts.size()), copy.Count()) << c.index;
		for (int i = 0; i < copy.Count(); i++)
			EXPECT_DOUBLE_EQ(c.starts[static_cast<size_t>(i)], copy.GetStep(i)->Get(TC_START)) << c.index;
	}

	CTransientList empty;
	// An empty list has no step to repeat, so even index 0 is refused; SetStepCount creates the
	// first steps.
	EXPECT_EQ(1, empty.InsertStep(0));
	CTransientList full;
	full.SetStepCount(kTransientMaxSteps);
	EXPECT_EQ(1, full.InsertStep(0));
	EXPECT_EQ(kTransientMaxSteps, full.Count());
}

TEST(TransientList, StartTimeAndDurationEdits)
{
	CTransientList list = MakeList({1, 2, 3});
	// Moving the start of step 3 to 4 s makes step 2 last 3 s.
	list.ChangeValue(TC_START, 2, 4);
	EXPECT_DOUBLE_EQ(3, list.GetStep(1)->Get(TC_DURATION));
	EXPECT_DOUBLE_EQ(7, list.GetTotalDuration());
	// Before the previous start: the previous step keeps no time, never a negative one.
	list.ChangeValue(TC_START, 2, 0.5);
	EXPECT_DOUBLE_EQ(0, list.GetStep(1)->Get(TC_DURATION));
	// The start is pushed back to 1 s, where the shortened step 2 begins, instead of the typed 0.5
	// s.
	EXPECT_DOUBLE_EQ(1, list.GetStep(2)->Get(TC_START));
	list.ChangeValue(TC_DURATION, 0, 2.5);
	// Step 2 lasts 0 s after the edit above, so steps 2 and 3 share the start 2.5 s, and the total
	// is 2.5 + 0 + 3 = 5.5 s.
	EXPECT_DOUBLE_EQ(2.5, list.GetStep(1)->Get(TC_START));
	EXPECT_DOUBLE_EQ(2.5, list.GetStep(2)->Get(TC_START));
	EXPECT_DOUBLE_EQ(5.5, list.GetTotalDuration());
	list.ChangeValue(TC_DURATION, 0, -1);
	EXPECT_DOUBLE_EQ(0, list.GetStep(0)->Get(TC_DURATION));

	CTransientList empty;
	// Without steps the total is taken from the initial state, as start plus duration.
	empty.InitialState().Set(TC_START, 1);
	empty.InitialState().Set(TC_DURATION, 2);
	EXPECT_DOUBLE_EQ(3, empty.GetTotalDuration());
}

TEST(TransientList, FillRangeChecksTheRange)
{
	CTransientList list = MakeList({1, 1, 1});
	const struct
	{
		// The last index is exclusive: 0 to 3 covers all three steps and 1 to 1 is a valid range
		// with nothing in it. Reversed ranges and ranges outside the list are refused.
		int first, last, result;
	} cases[] = {{0, 3, 0}, {1, 1, 0}, {-1, 2, 1}, {2, 1, 1}, {0, 4, 1}};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.result, list.FillRange(c.first, c.last, TC_PHASE, 45, 0)) << c.first << " " << c.last;
		EXPECT_EQ(c.result, list.FillTextRange(c.first, c.last, TC_WAVEFORM, "SQUARE")) << c.first << " " << c.last;
	}
	// The factor adds the previous step's value.
	list.FillRange(0, 3, TC_PHASE, 10, 1);
	// The fill runs from front to back and each step adds the value just written to its
	// predecessor: 10, 10 + 10, 20 + 10.
	EXPECT_EQ(10, list.GetStep(0)->Get(TC_PHASE));
	EXPECT_EQ(20, list.GetStep(1)->Get(TC_PHASE));
	EXPECT_EQ(30, list.GetStep(2)->Get(TC_PHASE));
}

TEST(TransientList, ListModeFlagsFollowTheirLevels)
{
	CTransientList list;
	for (int column = 0; column < kTransientListFlagCount; column++)
		EXPECT_TRUE(list.IsListMode(column));
	EXPECT_EQ(1, list.RepeatCount());
	// New lists have all flags set, so they are cleared first to make visible what a single call
	// switches on.
	for (int column = 0; column < kTransientListFlagCount; column++)
		list.SetListMode(column, false);
	const struct
	{
		int column;
		// A level also switches on the slew in the next column, while a slew or the waveform
		// switches on only itself. Columns outside the flags are ignored.
		std::vector<int> set;
	} cases[] = {{TC_VOLTAGE, {3, 4}}, {TC_FREQUENCY, {5, 6}}, {TC_DC_OFFSET, {7, 8}}, {TC_VOLT_SLEW, {4}},
		{TC_WAVEFORM, {11}}, {16, {}}, {-1, {}}};
	for (const auto& c : cases)
	{
		CTransientList copy = list;
		copy.SetListMode(c.column, true);
		for (int column = 0; column < kTransientListFlagCount; column++)
		{
			const bool expected = std::find(c.set.begin(), c.set.end(), column) != c.set.end();
			EXPECT_EQ(expected, copy.IsListMode(column)) << c.column << " " << column;
		}
	}
}

TEST(TransientEditorState, EditEntryPoints)
{
	CTransientEditorState editor;
	SetWideLimits(editor.List());
	editor.RebuildList();
	int repaints = 0;
	// The callback counts through a reference to the local variable. Copies of the editor keep it,
	// so edits on a copy are counted as well.
	editor.SetRepaint([&] { repaints++; });
	ASSERT_EQ(3, editor.List().Count());
	EXPECT_FALSE(editor.List().IsListMode(TC_VOLTAGE));
	EXPECT_TRUE(editor.List().IsListMode(TC_DURATION));

	const struct
	{
		int index, column;
		double value;
		int result;
	} cases[] = {
		{0, TC_START, 0.5, 1},   // the first step always starts at 0
		{0, TC_START, 0, 0},
		{3, TC_VOLTAGE, 10, 1},  // beyond the editor's steps
		{-1, TC_VOLTAGE, 10, 1},
		{1, TC_START, 0.5, 0},
	};
	for (const auto& c : cases)
	{
		CTransientEditorState copy = editor;
		const std::vector<uint8_t> before = copy.Encode();
		EXPECT_EQ(c.result, copy.EditValue(c.index, c.column, c.value, true)) << c.index << " " << c.column;
		// An accepted edit marks the editor as modified even if the value stays the same, as with
		// start 0 for the first step.
		EXPECT_EQ(c.result == 0, copy.IsModified()) << c.index << " " << c.column;
		if (c.result != 0)
		{
			// Comparing the whole encoding shows that a refused edit changes neither the step, nor
			// its neighbours, nor the list mode flags.
			EXPECT_EQ(before, copy.Encode()) << c.index << " " << c.column;
		}
	}
	// Two of the five cases were accepted, and refused edits do not repaint.
	EXPECT_EQ(2, repaints);

	EXPECT_EQ(0, editor.EditValue(1, TC_VOLTAGE, 50, false));
	EXPECT_DOUBLE_EQ(50, editor.List().GetStep(1)->Get(TC_VOLTAGE));
	EXPECT_TRUE(editor.List().IsListMode(TC_VOLT_SLEW));
	EXPECT_EQ(0, editor.EditText(2, TC_WAVEFORM, "SQUARE", true));
	EXPECT_EQ("SQUARE", editor.List().GetStep(2)->GetText(TC_WAVEFORM));
	EXPECT_TRUE(editor.List().IsListMode(TC_WAVEFORM));
	EXPECT_EQ(1, editor.EditText(3, TC_WAVEFORM, "SQUARE", true));
	// A name the source does not accept is refused as typed.
	for (const char* name : {"SQUARE;:OUTP ON", "SQUARE\n*RST", "2STEP", "", "ABCDEFGHIJKLM"})
	{
		EXPECT_EQ(1, editor.EditText(2, TC_WAVEFORM, name, true)) << name;
		EXPECT_EQ("SQUARE", editor.List().GetStep(2)->GetText(TC_WAVEFORM));
	}
	// Only the accepted waveform edit adds to the count: the voltage edit asked for no repaint and
	// the refused names caused none.
	EXPECT_EQ(3, repaints);
}

// The offset becomes a whole number of sampling points between -4095 and 1000000, and the time is
// then set again from those points. An offset of -1 s at 25 µs would be -40000 points, so it ends
// at -4095 points or -0.102375 s. An interval of 0 gives the highest count and the time 0.
TEST(TransientEditorState, NormalizeOffsetKeepsWholePoints)
{
	const struct
	{
		double offset, interval;
		int32_t points;
		double normalized;
	} cases[] = {
		{1.0, 0.000025, 40000, 1.0},
		{0.0000251, 0.000025, 1, 0.000025},
		{-0.0000251, 0.000025, -1, -0.000025},
		{-1.0, 0.000025, -4095, -4095 * 0.000025},
		{100.0, 0.000025, 1000000, 25.0},
		{1.0, 0.0, 1000000, 0.0},
	};
	for (const auto& c : cases)
	{
		CTransientEditorState editor;
		editor.SetOffsetTime(c.offset);
		editor.NormalizeOffset(c.interval);
		EXPECT_EQ(c.points, editor.OffsetPoints()) << c.offset;
		EXPECT_DOUBLE_EQ(c.normalized, editor.OffsetTime()) << c.offset;
	}
}

TEST(TransientEditorState, GeneratedListReplacesTheList)
{
	CTransientEditorState editor;
	SetWideLimits(editor.List());
	editor.List().InitialState().Set(TC_VOLTAGE, 120);
	editor.RebuildList();
	// Axes and execution mode are moved away from the values expected below, so that the load has
	// to set them back.
	editor.SetAxes(TC_FREQUENCY, TC_PHASE);
	editor.SetExecutionMode(TransientExecutionMode::Repeat);

	// After the step count come voltages, durations, voltage slews, DC offsets and frequencies,
	// then the measurement step. An empty vector leaves its column out of list mode.
	editor.LoadGeneratedList(3, {120, 60, 120}, {2 / 60.0, 3.2, 2 / 60.0 + 0.2}, {SLEW_INFINITE, 300, 300}, {}, {}, 2);
	const CTransientList& list = editor.List();
	ASSERT_EQ(3, list.Count());
	EXPECT_EQ(3, editor.StepCount());
	const double volts[] = {120, 60, 120}, slews[] = {SLEW_INFINITE, 300, 300}, starts[] = {0, 2 / 60.0, 3.2 + 2 / 60.0};
	for (int i = 0; i < 3; i++)
	{
		EXPECT_DOUBLE_EQ(volts[i], list.GetStep(i)->Get(TC_VOLTAGE)) << i;
		EXPECT_DOUBLE_EQ(slews[i], list.GetStep(i)->Get(TC_VOLT_SLEW)) << i;
		EXPECT_DOUBLE_EQ(starts[i], list.GetStep(i)->Get(TC_START)) << i;
	}
	// Only duration, voltage and voltage slew were supplied, so the flags of the columns from the
	// frequency to the waveform are off.
	for (int column = TC_DURATION; column <= TC_WAVEFORM; column++)
		EXPECT_EQ(column <= TC_VOLT_SLEW, list.IsListMode(column)) << column;
	EXPECT_TRUE(editor.IsModified());
	EXPECT_TRUE(editor.MeasurementEnabled());
	EXPECT_EQ(2, editor.MeasurementStep());
	EXPECT_EQ(TransientExecutionMode::Once, editor.ExecutionMode());
	EXPECT_EQ(TC_VOLTAGE, editor.LeftAxis());
	EXPECT_EQ(TC_STEP, editor.RightAxis());

	// DC offsets come with instantaneous DC slews; no measurement step turns the measurement off.
	editor.LoadGeneratedList(2, {0, 80}, {3, 3}, {SLEW_INFINITE, SLEW_INFINITE}, {48, 48}, {20, 20}, -1);
	// The reference taken before the second load still shows the editor's list, because the load
	// refills that list in place.
	for (int i = 0; i < 2; i++)
	{
		EXPECT_DOUBLE_EQ(48, list.GetStep(i)->Get(TC_DC_OFFSET)) << i;
		EXPECT_EQ(SLEW_INFINITE, list.GetStep(i)->Get(TC_DC_SLEW)) << i;
		EXPECT_DOUBLE_EQ(20, list.GetStep(i)->Get(TC_FREQUENCY)) << i;
	}
	for (int column : {TC_DC_OFFSET, TC_DC_SLEW, TC_FREQUENCY, TC_FREQ_SLEW})
		EXPECT_TRUE(list.IsListMode(column)) << column;
	EXPECT_FALSE(list.IsListMode(TC_PHASE));
	EXPECT_FALSE(editor.MeasurementEnabled());
	// The -1 is not kept as the step; it switches the measurement off and the step reads 1.
	EXPECT_EQ(1, editor.MeasurementStep());
}
