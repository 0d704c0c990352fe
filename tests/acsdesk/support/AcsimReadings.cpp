/*
 * Turns what a source measures or displays into plain numbers that tests can compare. One function
 * cuts a new voltage record into 60 Hz cycles, the other reads a time with its unit prefix.
 */
#include "AcsimReadings.h"

#include "instrument/CACPowerSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>

std::vector<double> CycleCrests(acs::CACPowerSource& source)
{
	source.MeasureVoltageAC();
	std::vector<double> samples(4096);
	const int n = source.FetchVoltageWaveform(samples.data(), 4096);
	const int perCycle = static_cast<int>(1 / 60.0 / source.GetSweepInterval());
	std::vector<double> crests;
	// A partial cycle at the end is dropped, because it could miss the crest and read too low.
	for (int start = 0; start + perCycle <= n; start += perCycle)
	{
		double crest = 0;
		for (int i = start; i < start + perCycle; i++)
			crest = std::max(crest, std::fabs(samples[i]));
		crests.push_back(crest);
	}
	return crests;
}

double SecondsOf(const std::string& text, const std::string& unit)
{
	const size_t first = text.find_first_not_of(' ');
	double value = 0;
	// from_chars ignores the locale and takes no leading blanks, so these are skipped first.
	auto [end, ec] = std::from_chars(text.data() + first, text.data() + text.size(), value);
	EXPECT_EQ(std::errc(), ec) << text;
	const std::string suffix(end, text.data() + text.size());
	if (suffix == "m" + unit)
		return value * 1e-3;
	if (suffix == "\u00b5" + unit)
		return value * 1e-6;
	EXPECT_EQ(unit, suffix) << text;
	return value;
}
