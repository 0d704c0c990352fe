// The readings as a CSV file (RFC 4180): a header row of names with their units, then one row per
// measurement, numbers in the C locale with every digit they need to read back the same.
#pragma once

#include "measurement/Readings.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace acs {

// A field quoted when it holds a comma, a double quote, a CR or an LF, inner quotes doubled.
std::string CsvField(const std::string& text);
// The shortest text that reads back to the same double; empty for the no-reading value.
std::string CsvNumber(double value);

class ReadingsCsvFile
{
public:
	ReadingsCsvFile() = default;
	ReadingsCsvFile(const ReadingsCsvFile&) = delete;
	ReadingsCsvFile& operator=(const ReadingsCsvFile&) = delete;
	~ReadingsCsvFile();

	// Creates the file with the header of these readings: "Time", then "name (unit)" per reading. The
	// columns stay as they are for the rows that follow. False (the file left closed) when it cannot be
	// written; errno tells why.
	bool Create(const std::string& path, const std::vector<SelectedReading>& columns);
	// One row: the local time, then the header's readings taken from `readings`. Each row reaches the file
	// at once. False on a write failure.
	bool Append(const MeasurementReadings& readings, std::time_t time);
	bool IsOpen() const { return m_file != nullptr; }
	const std::string& Path() const { return m_path; }
	// False when the last bytes could not be written.
	bool Close();

	static std::string HeaderRow(const std::vector<SelectedReading>& columns);
	static std::string Row(const std::vector<SelectedReading>& columns, const MeasurementReadings& readings,
		std::time_t time);

private:
	std::FILE* m_file = nullptr;
	std::string m_path;
	std::vector<SelectedReading> m_columns;
};

} // namespace acs
