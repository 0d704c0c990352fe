/*
 * Pins the text of the measurement and waveform logs, down to the width of a column. The
 * measurement tests join a time stamp, main columns and external columns, and check that selection
 * bits blank a column without moving the others. The waveform test compares blocks with and
 * without a header, under a locale that may use a decimal comma.
 */
#include "document/MeasurementLog.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

constexpr double NoReading = 9.9e37;

// Each column gets its own value, so a shifted column shows up: column 0 holds 1.5, column 1 holds
// 3 and column 16 holds 25.5.
std::array<double, acs::MainLogColumns> MainReadings()
{
	std::array<double, acs::MainLogColumns> readings{};
	for (size_t i = 0; i < readings.size(); ++i)
	{
		readings[i] = 1.5 * static_cast<double>(i + 1);
	}
	return readings;
}

TEST(MeasurementLog, HeaderAndRecordShareTheColumnWidths)
{
	for (const bool analyzer : {false, true})
	{
		const int columns = acs::MainLogColumns + (analyzer ? acs::ExternalLogColumns : 0);
		// 19 characters of time stamp, 13 for each column and one line break.
		EXPECT_EQ(acs::MeasLogHeader(analyzer).size(), static_cast<size_t>(19 + 13 * columns + 1)) << analyzer;
	}
	std::array<double, acs::ExternalLogColumns> external{};
	external.fill(230.0);
	const std::string record = acs::MeasLogTimeStamp(0) + acs::MeasLogMainColumns(MainReadings(), 0xffffffff, 50, true)
		+ acs::MeasLogExternalColumns(external, 0x1fffff, true, true) + "\n";
	EXPECT_EQ(record.size(), static_cast<size_t>(19 + 13 * 38 + 1));
	// Each column brings its own leading comma, so the first one comes directly after the time
	// stamp.
	EXPECT_EQ(record.find(','), 19u);
}

TEST(MeasurementLog, ColumnsFollowTheSelection)
{
	// A comma and 12 spaces: a column that is not selected keeps its width, and those after it
	// stay in line with the header.
	const std::string blank = ",            ";
	const struct
	{
		uint32_t mask;
		bool multiPhase;
		int column;
		std::string expected;
	} cases[] = {
		{0x4, false, 0, ",         1.5"},
		{0x1, false, 0, blank},
		{0x1, false, 1, ",           3"},
		{0, false, 4, ",          60"},  // the programmed frequency whatever the selection
		{0x8000, false, 16, blank},      // total power only with three phases
		{0x8000, true, 16, ",        25.5"},
	};
	for (const auto& c : cases)
	{
		const std::string text = acs::MeasLogMainColumns(MainReadings(), c.mask, 60, c.multiPhase);
		ASSERT_EQ(text.size(), 13u * acs::MainLogColumns);
		// Columns are found by position alone; column 16 starts at 13 * 16 = 208.
		EXPECT_EQ(text.substr(13 * static_cast<size_t>(c.column), 13), c.expected) << c.mask << " " << c.column;
	}
	std::array<double, acs::ExternalLogColumns> external{};
	external.fill(NoReading);
	// The large value is printed like any other number and does not blank the column by itself.
	EXPECT_EQ(acs::MeasLogExternalColumns(external, 0x4, false, true).substr(0, 13), ",     9.9e+37");
	std::string allBlank;
	for (int i = 0; i < acs::ExternalLogColumns; ++i)
	{
		allBlank += blank;
	}
	// All selection bits are set here, yet the last argument, false, blanks every column.
	EXPECT_EQ(acs::MeasLogExternalColumns(external, 0x1fffff, true, false), allBlank);
}

TEST(MeasurementLog, WaveformBlockWithAndWithoutHeader)
{
	// Numbers keep the decimal point under a locale with a decimal comma.
	const char* previous = std::setlocale(LC_NUMERIC, nullptr);
	// Copied because a later setlocale call may overwrite the string that the pointer refers to.
	const std::string saved = previous != nullptr ? previous : "C";
	// Where this locale is not installed, the call changes nothing; the expected texts are the
	// same in both cases.
	std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

	const std::vector<double> x = {0, 0.0005};
	const std::vector<double> volts = {1.5, -2};
	const std::vector<double> amps = {0.25, 0.5};
	acs::WaveformBlockHeader header;
	header.shape = "SINE";
	header.allPhases = true;
	header.rmsVoltage = 120;
	header.frequency = 60;
	const std::string block = acs::WaveformBlockText(&header, true, true, x, volts, amps);
	EXPECT_NE(block.find("  Shape of Measured Waveform: SINE\n"), std::string::npos);
	// No interval is set in the header by this test; 0.0005 is the distance between the two x
	// values.
	EXPECT_NE(block.find(" Sample Inverval Between Pts:   0.0005\n"), std::string::npos);
	EXPECT_NE(block.find(" Waveform Phase(s) Displayed: ALL\n"), std::string::npos);
	EXPECT_NE(block.find("                 RMS Voltage:      120\n"), std::string::npos);
	EXPECT_NE(block.find("< Time  >,<Voltage>,<Current>\n        0,      1.5,     0.25\n   0.0005,       -2,      0.5\n\n"),
		std::string::npos);

	header.allPhases = false;
	header.phase = 2;
	const std::string currentOnly = acs::WaveformBlockText(&header, false, true, x, volts, amps);
	EXPECT_NE(currentOnly.find("Displayed: 2\n"), std::string::npos);
	EXPECT_NE(currentOnly.find("\n< Time  >,<Current>\n        0,     0.25\n"), std::string::npos);
	// Without a header only the data lines and the closing empty line remain. With neither voltage
	// nor current selected, the block is empty altogether.
	EXPECT_EQ(acs::WaveformBlockText(nullptr, true, false, x, volts, amps), "        0,      1.5\n   0.0005,       -2\n\n");
	EXPECT_EQ(acs::WaveformBlockText(nullptr, false, false, x, volts, amps), "");
	// The locale applies to the whole process, so later tests need the old one back.
	std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
