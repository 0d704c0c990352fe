/*
 * Pins the harmonic current limits per class, then the verdicts and texts derived from them.
 * Limits and amplitudes are both indexed by harmonic number, so 51 entries cover harmonics 0 to
 * 50. A verdict names the harmonic with the highest ratio of amplitude to limit, and a limit of 0
 * means that the harmonic is not judged.
 */
#include "analysis/HarmonicLimits.h"

#include <gtest/gtest.h>

using namespace acs;

TEST(HarmonicLimits, ClassTables)
{
	// Above the 15th, odd Class A limits fall as 0.15 * 15 / n; from the 8th on, even ones fall as
	// 0.23 * 8 / n, which gives 0.046 at 40. Class D grows with power until Class A caps it: the
	// 3rd harmonic gets 0.0034 A per watt, so 600 W allows 2.04, while 1000 W would allow 3.4 and
	// is held at 2.30.
	const struct
	{
		HarmonicLimitClass limitClass;
		double power;
		int n;
		double limit;
	} cases[] = {
		{HarmonicLimitClass::ClassA, 0, 0, 0},
		{HarmonicLimitClass::ClassA, 0, 1, 0},
		{HarmonicLimitClass::ClassA, 0, 2, 1.08},
		{HarmonicLimitClass::ClassA, 0, 3, 2.30},
		{HarmonicLimitClass::ClassA, 0, 4, 0.43},
		{HarmonicLimitClass::ClassA, 0, 5, 1.14},
		{HarmonicLimitClass::ClassA, 0, 6, 0.30},
		{HarmonicLimitClass::ClassA, 0, 7, 0.77},
		{HarmonicLimitClass::ClassA, 0, 8, 0.23},
		{HarmonicLimitClass::ClassA, 0, 9, 0.40},
		{HarmonicLimitClass::ClassA, 0, 10, 0.184},
		{HarmonicLimitClass::ClassA, 0, 11, 0.33},
		{HarmonicLimitClass::ClassA, 0, 13, 0.21},
		{HarmonicLimitClass::ClassA, 0, 15, 0.15},
		{HarmonicLimitClass::ClassA, 0, 21, 0.15 * 15 / 21},
		{HarmonicLimitClass::ClassA, 0, 39, 0.15 * 15 / 39},
		{HarmonicLimitClass::ClassA, 0, 40, 0.046},
		{HarmonicLimitClass::ClassA, 0, 41, 0},
		// Class D per watt of active power.
		{HarmonicLimitClass::ClassD, 100, 2, 0},
		{HarmonicLimitClass::ClassD, 100, 3, 0.34},
		{HarmonicLimitClass::ClassD, 100, 5, 0.19},
		{HarmonicLimitClass::ClassD, 100, 7, 0.10},
		{HarmonicLimitClass::ClassD, 100, 9, 0.05},
		{HarmonicLimitClass::ClassD, 100, 11, 0.035},
		{HarmonicLimitClass::ClassD, 100, 13, 0.385 / 13},
		{HarmonicLimitClass::ClassD, 100, 39, 0.385 / 39},
		{HarmonicLimitClass::ClassD, 100, 40, 0},
		{HarmonicLimitClass::ClassD, 100, 41, 0},
		// Never above Class A.
		{HarmonicLimitClass::ClassD, 1000, 3, 2.30},
		{HarmonicLimitClass::ClassD, 1000, 5, 1.14},
		{HarmonicLimitClass::ClassD, 1000, 13, 0.21},
		{HarmonicLimitClass::ClassD, 600, 3, 2.04},
		// Without a power reading nothing is limited.
		{HarmonicLimitClass::ClassD, 0, 3, 0},
		{HarmonicLimitClass::ClassD, -5, 3, 0},
		{HarmonicLimitClass::ClassD, 9.9e37, 3, 0},
		{HarmonicLimitClass::None, 100, 3, 0},
	};
	for (const auto& c : cases)
		EXPECT_NEAR(c.limit, HarmonicLimit(c.limitClass, c.n, c.power), 1e-12)
			<< HarmonicClassName(c.limitClass) << " n=" << c.n << " P=" << c.power;

	// The table form must agree with the single lookup and still hold an entry, 0, for harmonics
	// above 40.
	const auto limits = HarmonicLimits(HarmonicLimitClass::ClassA, 51, 0);
	ASSERT_EQ(51u, limits.size());
	EXPECT_EQ(2.30, limits[3]);
	EXPECT_EQ(0, limits[50]);
}

TEST(HarmonicLimits, Verdicts)
{
	std::vector<double> quiet(51, 0.0);
	quiet[1] = 5;  // the fundamental is never judged
	// Half of the Class A limit of 2.30. The 5th at 0.57 of 1.14 ties with it, and the lower
	// harmonic is the one reported.
	quiet[3] = 1.15;
	quiet[5] = 0.57;
	std::vector<double> loud = quiet;
	// 3.45 / 2.30 = 1.5, above the limit but below the 21st's ratio, so the worst harmonic is not
	// simply the first to fail.
	loud[3] = 3.45;
	loud[21] = 0.2;  // 1.87 times 0.107
	std::vector<double> unmeasured = loud;
	// The no-reading value must be skipped rather than win as a huge amplitude, which leaves the
	// 3rd as the worst.
	unmeasured[21] = 9.9e37;
	const struct
	{
		const char* name;
		std::vector<double> amplitudes;
		HarmonicLimitClass limitClass;
		double power;
		HarmonicVerdict verdict;
		// A pass is worded as a percentage of the limit and a failure as a multiple of it. At 200
		// W the 3rd is allowed 0.68, and 1.15 / 0.68 gives 1.69.
		std::string text;
	} cases[] = {
		{"within A", quiet, HarmonicLimitClass::ClassA, 0, {true, true, 3, 0.5},
			"Class A: PASS (highest: 3rd harmonic at 50 % of its limit)"},
		{"above A", loud, HarmonicLimitClass::ClassA, 0, {true, false, 21, 0.2 / (0.15 * 15 / 21)},
			"Class A: FAIL (worst: 21st harmonic at 1.87 times its limit)"},
		{"unmeasured skipped", unmeasured, HarmonicLimitClass::ClassA, 0, {true, false, 3, 1.5},
			"Class A: FAIL (worst: 3rd harmonic at 1.50 times its limit)"},
		{"D at 200 W", quiet, HarmonicLimitClass::ClassD, 200, {true, false, 3, 1.15 / 0.68},
			"Class D: FAIL (worst: 3rd harmonic at 1.69 times its limit)"},
		{"D without power", quiet, HarmonicLimitClass::ClassD, 9.9e37, {false, false, 0, 0},
			"Class D: not judged (no active power reading)"},
		{"no readings", {}, HarmonicLimitClass::ClassA, 0, {false, false, 0, 0},
			"Class A: not judged (no harmonic readings)"},
		{"no class", loud, HarmonicLimitClass::None, 0, {false, false, 0, 0}, ""},
		{"exactly at the limit passes", {0, 1, 1.08}, HarmonicLimitClass::ClassA, 0, {true, true, 2, 1},
			"Class A: PASS (highest: 2nd harmonic at 100 % of its limit)"},
	};
	for (const auto& c : cases)
	{
		const HarmonicVerdict verdict = CheckHarmonics(c.amplitudes, c.limitClass, c.power);
		EXPECT_EQ(c.verdict.judged, verdict.judged) << c.name;
		EXPECT_EQ(c.verdict.pass, verdict.pass) << c.name;
		EXPECT_EQ(c.verdict.worst, verdict.worst) << c.name;
		EXPECT_NEAR(c.verdict.ratio, verdict.ratio, 1e-9) << c.name;
		EXPECT_EQ(c.text, HarmonicVerdictText(verdict, c.limitClass)) << c.name;
	}
}
