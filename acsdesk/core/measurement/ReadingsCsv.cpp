/*
 * Writes chosen readings to a CSV file, flushing as it goes. Create stores the column list and
 * writes the header, Append builds each later row from that stored list, and Close ends the file;
 * Append returns false while no file is open. HeaderRow and Row build text only and touch no file.
 */
#include "measurement/ReadingsCsv.h"

#include "instrument/CACPowerSource.h"

#include <charconv>

namespace acs {

std::string CsvField(const std::string& text)
{
	if (text.find_first_of(",\"\r\n") == std::string::npos)
		return text;
	std::string quoted = "\"";
	for (char c : text)
	{
		// A quote is doubled: a"b becomes "a""b".
		if (c == '"')
			quoted += '"';
		quoted += c;
	}
	return quoted + '"';
}

std::string CsvNumber(double value)
{
	if (value == NO_READING)
		return {};
	// The longest shortest-form double takes 24 characters, so 32 are enough and the result needs
	// no error check.
	char text[32];
	const auto result = std::to_chars(text, text + sizeof text, value);
	return std::string(text, result.ptr);
}

ReadingsCsvFile::~ReadingsCsvFile()
{
	Close();
}

std::string ReadingsCsvFile::HeaderRow(const std::vector<SelectedReading>& columns)
{
	std::string row = "Time";
	for (const SelectedReading& column : columns)
	{
		std::string name = column.Name();
		if (column.info->unit[0] != '\0')
			name += std::string(" (") + column.info->unit + ")";
		row += ',' + CsvField(name);
	}
	return row + "\r\n";
}

std::string ReadingsCsvFile::Row(const std::vector<SelectedReading>& columns, const MeasurementReadings& readings,
	std::time_t time)
{
	char stamp[32] = "";
	std::tm local{};
	if (localtime_r(&time, &local) != nullptr)
		std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
	std::string row = stamp;
	for (const SelectedReading& column : columns)
	{
		// The value comes from `readings`; column.value is still the one captured when the columns
		// were selected.
		const auto index = size_t(BitIndex(column.info->bit));
		row += ',' + CsvNumber(column.external ? readings.external[index] : readings.main[index]);
	}
	return row + "\r\n";
}

bool ReadingsCsvFile::Create(const std::string& path, const std::vector<SelectedReading>& columns)
{
	Close();
	m_file = std::fopen(path.c_str(), "wb");
	if (m_file == nullptr)
		return false;
	m_path = path;
	m_columns = columns;
	const std::string header = HeaderRow(columns);
	if (std::fwrite(header.data(), 1, header.size(), m_file) != header.size() || std::fflush(m_file) != 0)
	{
		Close();
		return false;
	}
	return true;
}

bool ReadingsCsvFile::Append(const MeasurementReadings& readings, std::time_t time)
{
	if (m_file == nullptr)
		return false;
	const std::string row = Row(m_columns, readings, time);
	return std::fwrite(row.data(), 1, row.size(), m_file) == row.size() && std::fflush(m_file) == 0;
}

bool ReadingsCsvFile::Close()
{
	if (m_file == nullptr)
		return true;
	const bool closed = std::fclose(m_file) == 0;
	// fclose ends the stream even when it fails, so the pointer is dropped and a second Close
	// returns true.
	m_file = nullptr;
	return closed;
}

} // namespace acs
