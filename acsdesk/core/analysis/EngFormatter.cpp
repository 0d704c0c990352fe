/*
 * Turns a number into display text by picking the first prefix row its magnitude exceeds, so
 * 0.0125 passes the 0.000999 row and becomes 12.5 with "m".
 */
#include "analysis/EngFormatter.h"

#include "instrument/ScpiText.h"

#include <cmath>

namespace acs {

namespace {

struct PrefixRow
{
	double above;  // the row applies when |value| is above this
	double factor;
	const char* prefix;
};

// Rows must stay in falling order because the first match wins. Zero, NaN and magnitudes up to
// 9.99e-13 match none and print unscaled.
constexpr PrefixRow PrefixRows[] = {
	{999000, 1e-6, "M"},
	{999, 0.001, "k"},
	{0.999, 1, ""},
	{0.000999, 1000, "m"},
	{9.99e-10, 1e6, "\u00b5"},
	{9.99e-13, 1e12, "p"},
};

constexpr double NoReading = 9.9e37;

} // namespace

CEngFormatter::CEngFormatter(double value, int precision, std::string_view label, std::string_view unit)
{
	const double magnitude = std::fabs(value);
	if (magnitude == NoReading)
	{
		m_text.append(label).append("------ ").append(unit);
		return;
	}
	double scaled = value;
	const char* prefix = "";
	for (const PrefixRow& row : PrefixRows)
	{
		if (magnitude > row.above)
		{
			scaled = value * row.factor;
			prefix = row.prefix;
			break;
		}
	}
	m_text.append(label).append(FormatScpi("%8.*f", precision, scaled)).append(prefix).append(unit);
}

} // namespace acs
