/*
 * Works out sampling and scale values for the measurement display from its list entries.
 * ComputeTimeBase parses a time per division and searches for a sample interval and point count
 * that cover six divisions within the limits. The scale functions share one multiplier table, so
 * an entry's text and its numeric value belong to the same index.
 */
#include "measurement/DisplayScales.h"

#include "analysis/EngFormatter.h"
#include "instrument/ScpiText.h"

#include <iterator>

namespace acs {

namespace {

constexpr double SampleStep = 25e-6;
constexpr double LongestInterval = 0.00025;
constexpr int MostPoints = 4095;
constexpr int FewestPoints = 10;
constexpr double Divisions = 6;

constexpr double ScaleMultipliers[] = {500, 1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000, 500000, 1000000,
	2000000};
constexpr int ScaleCount = int(std::size(ScaleMultipliers));

// With multipliers from 500 to 2000000, amperes run from 0.005 to 20 per division, volts and
// degrees from 0.05 to 200.
double ScaleBase(ScaleKind kind)
{
	return kind == ScaleKind::AmpsPerDiv ? 1e-5 : 1e-4;
}

const char* ScaleUnit(ScaleKind kind)
{
	switch (kind)
	{
	case ScaleKind::AmpsPerDiv: return "A/div";
	case ScaleKind::DegreesPerDiv: return "Deg/div";
	case ScaleKind::VoltsPerDiv: break;
	}
	return "V/div";
}

} // namespace

const std::vector<std::string>& TimeBaseItems()
{
	static const std::vector<std::string> items = {"0.5ms/div", "1.0ms/div", "2.0ms/div", "5.0ms/div", "10ms/div",
		"20ms/div", "50ms/div", "100ms/div", "170ms/div"};
	return items;
}

TimeBase ComputeTimeBase(std::string_view itemText)
{
	TimeBase result;
	result.msPerDivision = ParseScpiNumber(itemText);
	// In seconds. At 100 ms/div this is 0.6 s: five steps (125 µs) would need about 4800 points,
	// so the loop stops at six (150 µs) with about 4000.
	const double total = Divisions * result.msPerDivision * 0.001;
	double interval = 0;
	int points = 0;
	// The sum is kept as the source's rounding makes it: 170 ms/div passes 250 µs this way.
	do
	{
		interval += SampleStep;
		points = int(total / interval);
	} while (points > MostPoints);
	if (interval > LongestInterval)
	{
		interval = LongestInterval;
		points = MostPoints;
		result.adjusted = true;
	}
	else if (points < FewestPoints)
	{
		// Very short times end here, as does a text without a number, which reads as 0 ms. Ten
		// points at 25 µs make the edit text "0.0416667ms".
		points = FewestPoints;
		result.adjusted = true;
	}
	result.interval = interval;
	result.points = points;
	if (result.adjusted)
		result.editText = FormatScpi("%gms", points * interval / Divisions * 1000);
	return result;
}

std::vector<std::string> ScaleItems(ScaleKind kind)
{
	std::vector<std::string> items;
	for (double multiplier : ScaleMultipliers)
	{
		const std::string text = CEngFormatter(multiplier * ScaleBase(kind), 0, "", ScaleUnit(kind)).Text();
		// Strips the formatter's leading blanks, so list entries start with the number.
		items.push_back(text.substr(text.find_first_not_of(' ')));
	}
	items.push_back("Automatic");
	return items;
}

int AutomaticScaleIndex()
{
	return ScaleCount;
}

double ScaleValue(ScaleKind kind, int index)
{
	if (index < 0 || index >= ScaleCount)
		return 0;
	return ScaleMultipliers[index] * ScaleBase(kind);
}

} // namespace acs
