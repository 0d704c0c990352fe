/*
 * Pins the exact text made from a value, a label and a unit, including the SI prefix, the padding
 * and the dashes shown for 9.9e37.
 */
#include "analysis/EngFormatter.h"

#include <gtest/gtest.h>

TEST(CEngFormatter, PicksThePrefixByMagnitude)
{
	struct Case
	{
		double value;
		int precision;
		const char* label;
		const char* unit;
		const char* text;
	};
	// The number is right-aligned in eight characters ahead of the prefix. Rounding counts in the
	// prefix choice: 999.5 without decimals gives 1k, not 1000.
	const Case cases[] = {
		{9.9e37, 3, "Vrms: ", "V", "Vrms: ------ V"},
		{-9.9e37, 3, "", "A", "------ A"},
		{0.0125, 3, "", "sec", "  12.500msec"},
		{120, 3, "", "V", " 120.000V"},
		{-120, 1, "V: ", "V", "V:   -120.0V"},
		{0.999, 3, "", "V", " 999.000mV"},
		{999, 0, "", "V", "     999V"},
		{999.5, 0, "", "V", "       1kV"},
		{1234.5, 2, "", "W", "    1.23kW"},
		{2.5e6, 1, "", "Hz", "     2.5MHz"},
		{999000, 1, "", "Hz", "   999.0kHz"},
		{0.05, 0, "", "V/div", "      50mV/div"},
		{5e-6, 0, "", "A", "       5\u00b5A"},
		{3e-12, 1, "", "F", "     3.0pF"},
		{1e-13, 2, "", "F", "    0.00F"},
		{0, 3, "", "V", "   0.000V"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.text, acs::CEngFormatter(c.value, c.precision, c.label, c.unit).Text()) << c.value;
}
