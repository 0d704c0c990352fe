/*
 * Judges measured current harmonics against per-harmonic limits and words the outcome. A
 * measurement takes one acquisition, reads harmonics and power from the source, and passes them to
 * the check, which looks up a limit for each index and keeps the worst ratio. A limit of 0 means
 * "no limit" throughout, so such harmonics never count for or against the result.
 */
#include "analysis/HarmonicLimits.h"

#include "instrument/CACPowerSource.h"

#include <algorithm>
#include <cstdio>

namespace acs {

namespace {

constexpr double kNoReading = 9.9e37;

double ClassALimit(int n)
{
	if (n < kLowestLimitedHarmonic || n > kHighestLimitedHarmonic)
		return 0;
	if (n % 2 == 0)
	{
		switch (n)
		{
		case 2: return 1.08;
		case 4: return 0.43;
		case 6: return 0.30;
		// Falls with the order: 0.23 A at n = 8, 0.046 A at n = 40.
		default: return 0.23 * 8 / n;
		}
	}
	switch (n)
	{
	case 3: return 2.30;
	case 5: return 1.14;
	case 7: return 0.77;
	case 9: return 0.40;
	case 11: return 0.33;
	case 13: return 0.21;
	default: return 0.15 * 15 / n;
	}
}

// mA per watt, odd harmonics 3..39 only.
double ClassDPerWatt(int n)
{
	if (n % 2 == 0 || n < 3 || n > 39)
		return 0;
	switch (n)
	{
	case 3: return 3.4;
	case 5: return 1.9;
	case 7: return 1.0;
	case 9: return 0.5;
	case 11: return 0.35;
	default: return 3.85 / n;
	}
}

const char* Ordinal(int n)
{
	// The tens digit settles 11 to 13 first: 12 gives "th" although 22 gives "nd".
	const int tens = n % 100 / 10;
	if (tens == 1)
		return "th";
	switch (n % 10)
	{
	case 1: return "st";
	case 2: return "nd";
	case 3: return "rd";
	default: return "th";
	}
}

} // namespace

double HarmonicLimit(HarmonicLimitClass limitClass, int n, double activePower)
{
	switch (limitClass)
	{
	case HarmonicLimitClass::None: return 0;
	case HarmonicLimitClass::ClassA: return ClassALimit(n);
	case HarmonicLimitClass::ClassD:
		// The negated comparison also turns away NaN.
		if (!(activePower > 0) || activePower >= kNoReading)
			return 0;
		// Division by 1000 turns mA into A. The third harmonic at 100 W gets 3.4 * 100 / 1000 =
		// 0.34 A; at 1000 W the 3.4 A is capped to Class A's 2.30 A. Even harmonics stay at 0,
		// hence unlimited.
		return std::min(ClassDPerWatt(n) * activePower / 1000.0, ClassALimit(n));
	}
	return 0;
}

std::vector<double> HarmonicLimits(HarmonicLimitClass limitClass, int count, double activePower)
{
	std::vector<double> limits(count > 0 ? static_cast<size_t>(count) : 0, 0.0);
	for (int n = 0; n < count; n++)
		limits[static_cast<size_t>(n)] = HarmonicLimit(limitClass, n, activePower);
	return limits;
}

HarmonicVerdict CheckHarmonics(const std::vector<double>& amplitudes, HarmonicLimitClass limitClass,
	double activePower)
{
	HarmonicVerdict verdict;
	for (size_t n = 0; n < amplitudes.size(); n++)
	{
		const double limit = HarmonicLimit(limitClass, static_cast<int>(n), activePower);
		const double reading = amplitudes[n];
		// Skips unlimited harmonics, which also avoids dividing by zero, as well as negative, NaN
		// and no-reading values.
		if (limit <= 0 || !(reading >= 0) || reading >= kNoReading)
			continue;
		const double ratio = reading / limit;
		// The first judged harmonic is taken even at ratio 0, so worst names a real harmonic when
		// all readings are zero. Ties keep the lower one.
		if (!verdict.judged || ratio > verdict.ratio)
		{
			verdict.worst = static_cast<int>(n);
			verdict.ratio = ratio;
		}
		verdict.judged = true;
	}
	// A reading exactly at its limit passes; an unjudged set does not.
	verdict.pass = verdict.judged && verdict.ratio <= 1.0;
	return verdict;
}

HarmonicCheckResult MeasureHarmonicCheck(CACPowerSource& source, HarmonicLimitClass limitClass)
{
	constexpr int kPoints = 51;
	HarmonicCheckResult result;
	result.limitClass = limitClass;
	source.MeasureCurrentAC();
	result.amplitudes.assign(kPoints, 0.0);
	const int count = source.FetchCurrentHarmonics(result.amplitudes.data(), kPoints);
	// The clamp keeps a negative or oversized count from reaching resize.
	result.amplitudes.resize(static_cast<size_t>(std::clamp(count, 0, kPoints)));
	result.activePower = source.ReadRealPower();
	result.verdict = CheckHarmonics(result.amplitudes, limitClass, result.activePower);
	return result;
}

std::string HarmonicClassName(HarmonicLimitClass limitClass)
{
	switch (limitClass)
	{
	case HarmonicLimitClass::ClassA: return "Class A";
	case HarmonicLimitClass::ClassD: return "Class D";
	case HarmonicLimitClass::None: break;
	}
	return {};
}

std::string HarmonicVerdictText(const HarmonicVerdict& verdict, HarmonicLimitClass limitClass)
{
	const std::string name = HarmonicClassName(limitClass);
	if (limitClass == HarmonicLimitClass::None)
		return {};
	char text[200];
	if (!verdict.judged)
		std::snprintf(text, sizeof text, "%s: not judged (%s)", name.c_str(),
			limitClass == HarmonicLimitClass::ClassD ? "no active power reading" : "no harmonic readings");
	else if (verdict.pass)
		std::snprintf(text, sizeof text, "%s: PASS (highest: %d%s harmonic at %.0f %% of its limit)", name.c_str(),
			verdict.worst, Ordinal(verdict.worst), verdict.ratio * 100);
	else
		std::snprintf(text, sizeof text, "%s: FAIL (worst: %d%s harmonic at %.2f times its limit)", name.c_str(),
			verdict.worst, Ordinal(verdict.worst), verdict.ratio);
	return text;
}

} // namespace acs
