/*
 * Checks the CSV export of measured readings, from single fields and numbers up to whole files. A
 * mask for each input selects the columns, a file is created with them, and each measurement is
 * appended as a row in the same column order. The last test writes under a German locale and lets
 * Python parse the result, to show that the numbers survive exactly. The locale and time zone
 * belong to the whole process, so the tests that change them put them back.
 */
#include "instrument/CACPowerSource.h"
#include "measurement/ReadingsCsv.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

using namespace acs;

namespace {

// Vac, Iac, AC Pwr, Icrest (no unit), Pwr Fact and the external Vac.
constexpr uint32_t kMainMask = 0x1 | 0x10 | 0x400 | 0x200 | 0x1000;
// The external mask has the same bit as the main AC voltage, so its column needs the ext prefix to
// be told apart.
constexpr uint32_t kExtMask = 0x1;

// Only the first three values are scaled, so rows differ where it matters. Index 12 keeps its
// default of NO_READING and gives a selected column without a value.
MeasurementReadings Sample(double scale)
{
	MeasurementReadings readings;
	readings.main[0] = 230.0123456789 * scale;
	readings.main[4] = 0.1 * scale;
	readings.main[10] = 1e-7 * scale;
	readings.main[9] = 1.41421356237;
	// Power factor not measured.
	readings.external[0] = -5.25;
	readings.externalMeasured = true;
	return readings;
}

} // namespace

// A field is quoted only if it holds a comma, a quote or a line break character, and inner quotes
// are doubled. Numbers keep the digits needed to read them back, and a missing reading becomes an
// empty field, not 0.
TEST(ReadingsCsv, FieldsAndNumbers)
{
	const struct
	{
		std::string text, field;
	} fields[] = {
		{"Vac (V)", "Vac (V)"},
		{"a,b", "\"a,b\""},
		{"say \"hi\"", "\"say \"\"hi\"\"\""},
		{"two\nlines", "\"two\nlines\""},
		{"cr\r", "\"cr\r\""},
		{"", ""},
	};
	for (const auto& c : fields)
		EXPECT_EQ(c.field, CsvField(c.text)) << c.text;

	const struct
	{
		double value;
		std::string text;
	} numbers[] = {
		{230, "230"}, {0.1, "0.1"}, {-5.25, "-5.25"}, {1e-7, "1e-07"}, {123456789.125, "123456789.125"},
		{NO_READING, ""},
	};
	for (const auto& c : numbers)
		EXPECT_EQ(c.text, CsvNumber(c.value)) << c.value;
}

TEST(ReadingsCsv, HeaderAndRows)
{
	TempDir dir;
	const std::string path = dir.File("readings.csv");
	const MeasurementReadings first = Sample(1);
	const auto columns = SelectedReadings(first, kMainMask, kExtMask);
	ReadingsCsvFile file;
	ASSERT_TRUE(file.Create(path, columns));
	EXPECT_EQ("Time,Vac (V),Iac (A),Icrest,AC Pwr (W),Pwr Fact,extVac (V)\r\n", ReadTextFile(path));
	const char* zone = std::getenv("TZ");
	// Copied because the pointer from getenv may not stay valid once setenv changes the variable.
	const std::string previousZone = zone ? zone : "";
	// Rows carry local time, so the zone is fixed to make the expected text the same everywhere:
	// 1797379200 is midnight on 2026-12-16 in UTC.
	setenv("TZ", "UTC", 1);
	tzset();
	const bool appended = file.Append(first, 1797379200);
	if (zone)
		setenv("TZ", previousZone.c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
	// Checked only after the zone is restored, since a fatal assertion leaves the test at once.
	ASSERT_TRUE(appended);
	// Each row is in the file before the next measurement.
	EXPECT_EQ("Time,Vac (V),Iac (A),Icrest,AC Pwr (W),Pwr Fact,extVac (V)\r\n"
			  "2026-12-16 00:00:00,230.0123456789,0.1,1.41421356237,1e-07,,-5.25\r\n",
		ReadTextFile(path));
	EXPECT_TRUE(file.Close());
	// Appending to a closed file must be refused, not open it again.
	EXPECT_FALSE(file.Append(first, 0));

	ReadingsCsvFile unwritable;
	EXPECT_FALSE(unwritable.Create(dir.File("missing/readings.csv"), columns));
	EXPECT_FALSE(unwritable.IsOpen());
}

// Written in a German session, read back by Python's csv module in one: the same numbers.
TEST(ReadingsCsv, PythonReadsTheSameValuesUnderAGermanLocale)
{
	const std::string previous = std::setlocale(LC_ALL, nullptr);
	ASSERT_NE(nullptr, std::setlocale(LC_ALL, "de_DE.UTF-8")) << "the de_DE.UTF-8 locale is missing (scripts/deps)";
	char probe[16];
	// Shows that the decimal comma is really in force. Otherwise the test could pass without
	// having tried the conversion under it.
	std::snprintf(probe, sizeof probe, "%.1f", 0.5);
	ASSERT_STREQ("0,5", probe) << "the locale did not take";

	TempDir dir;
	const std::string path = dir.File("readings.csv");
	const std::vector<MeasurementReadings> rows = {Sample(1), Sample(2.5), Sample(1.0 / 3)};
	const auto columns = SelectedReadings(rows[0], kMainMask, kExtMask);
	{
		// The inner scope destroys the file object before Python opens the same path.
		ReadingsCsvFile file;
		ASSERT_TRUE(file.Create(path, columns));
		for (const MeasurementReadings& row : rows)
			ASSERT_TRUE(file.Append(row, 1797379200));
	}
	std::setlocale(LC_ALL, previous.c_str());

	// Set before the child starts, so that Python inherits it and its own setlocale call picks the
	// German locale.
	setenv("LC_ALL", "de_DE.UTF-8", 1);
	ChildProcess python("/usr/bin/python3",
		{"-c",
			"import csv, locale, sys\n"
			"locale.setlocale(locale.LC_ALL, '')\n"
			"rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
			"print('|'.join(rows[0]))\n"
			"for row in rows[1:]:\n"
			"    print('|'.join(repr(float(f)) if f else '-' for f in row[1:]))\n"
			"print('end')\n"
			"sys.stdout.flush()\n",
			path});
	unsetenv("LC_ALL");
	EXPECT_EQ("Time|Vac (V)|Iac (A)|Icrest|AC Pwr (W)|Pwr Fact|extVac (V)", python.ReadLine());
	for (const MeasurementReadings& row : rows)
	{
		// Python prints a dash for an empty field and leaves out the time, so the parts of the
		// line match the selected columns one to one.
		std::istringstream line(python.ReadLine());
		std::string field;
		for (const SelectedReading& column : columns)
		{
			ASSERT_TRUE(std::getline(line, field, '|'));
			const auto index = size_t(BitIndex(column.info->bit));
			const double expected = column.external ? row.external[index] : row.main[index];
			if (expected == NO_READING)
			{
				EXPECT_EQ("-", field);
				continue;
			}
			double read = 0;
			std::from_chars(field.data(), field.data() + field.size(), read);
			// Exact equality is intended: repr prints enough digits to restore a double, and
			// from_chars ignores the locale.
			EXPECT_EQ(expected, read) << column.Name() << ": " << field;
		}
	}
	// The marker directly after the expected rows shows that the file held no further ones.
	EXPECT_EQ("end", python.ReadLine());
}
