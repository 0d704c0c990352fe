/*
 * Checks the tables of a report as plain rows of text, without producing a document. Each test
 * fills a result or settings structure by hand and compares the cells, including the marks for
 * missing readings and the rows that are left out.
 */
#include "instrument/CACPowerSource.h"
#include "report/ReportContent.h"

#include <gtest/gtest.h>

using namespace acs;

using Rows = std::vector<std::vector<std::string>>;

TEST(ReportContent, ReadingsWithUnits)
{
	MeasurementReadings readings;
	readings.main[0] = 230.0004;
	readings.main[10] = 901.265;
	// Bit n of the mask selects main[n], here 0, 10 and 12. Entry 12 was never filled, so its row
	// stays in the table with dashes as its value.
	const ReportTable table = ReadingsTable(SelectedReadings(readings, 0x1 | 0x400 | 0x1000, 0));
	EXPECT_EQ((std::vector<std::string>{"Reading", "Value", "Unit"}), table.header);
	EXPECT_EQ((Rows{{"Vac", "230", "V"}, {"AC Pwr", "901.265", "W"}, {"Pwr Fact", "----", ""}}), table.rows);
}

TEST(ReportContent, HarmonicRowsWithLimits)
{
	HarmonicCheckResult check;
	// The index is the harmonic order. Eight entries reach order 7, and the rows begin at order 2.
	check.amplitudes = std::vector<double>(8, 0.0);
	check.amplitudes[1] = 4;
	check.amplitudes[3] = 3.45;
	check.amplitudes[5] = 0.57;
	check.amplitudes[7] = NO_READING;
	const ReportTable table = HarmonicTable(check, HarmonicLimitClass::ClassA);
	EXPECT_EQ("Harmonic currents, Class A limits", table.title);
	// The percentage is amplitude over limit: 3.45 / 2.3 is 150 % and marked as above, while 0.57
	// / 1.14 is 50 %. A missing reading keeps its limit but gets no percentage.
	EXPECT_EQ((Rows{{"2", "0.0000", "1.0800", "0 %", ""}, {"3", "3.4500", "2.3000", "150 %", "above"},
				  {"4", "0.0000", "0.4300", "0 %", ""}, {"5", "0.5700", "1.1400", "50 %", ""},
				  {"6", "0.0000", "0.3000", "0 %", ""}, {"7", "----", "0.7700", "", ""}}),
		table.rows);
	// Class D without a power reading limits nothing.
	check.activePower = NO_READING;
	EXPECT_TRUE(HarmonicTable(check, HarmonicLimitClass::ClassD).rows.empty());
}

TEST(ReportContent, SettingsAndConnection)
{
	OutputSettings settings;
	settings.values.voltage = 230;
	settings.values.frequency = 50;
	settings.waveshape = "SINUSOID";
	settings.outputOn = true;
	settings.voltageRange = 300;
	const ReportTable table = OutputSettingsTable(settings);
	// Stops the test before the rows are accessed by index.
	ASSERT_EQ(9u, table.rows.size());
	EXPECT_EQ((std::vector<std::string>{"Voltage", "230.000 V rms"}), table.rows[1]);
	EXPECT_EQ((std::vector<std::string>{"Frequency", "50.000 Hz"}), table.rows[3]);
	EXPECT_EQ((std::vector<std::string>{"Voltage range", "300 V"}), table.rows[7]);
	EXPECT_EQ((std::vector<std::string>{"Phase", "1"}), table.rows[8]);
	// A source without ranges has no range row.
	settings.voltageRange = 0;
	EXPECT_EQ(8u, OutputSettingsTable(settings).rows.size());

	CACPowerSource source;
	EXPECT_EQ("Simulation", ConnectionDescription(source, true));
}
