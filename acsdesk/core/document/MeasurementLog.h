// Texts of the measurement log (one record of readings per measurement) and of the waveform blocks of
// the waveform log and the waveform export.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace acs {

constexpr int MainLogColumns = 17;
constexpr int ExternalLogColumns = 21;

// The selection bit of each column; 0 marks the main frequency column, which is always written.
inline constexpr std::array<uint32_t, MainLogColumns> MainLogBits = {0x4, 0x1, 0x2, 0x8, 0, 0x80, 0x10, 0x20, 0x40,
	0x100, 0x200, 0x4000, 0x400, 0x800, 0x2000, 0x1000, 0x8000};
inline constexpr std::array<uint32_t, ExternalLogColumns> ExternalLogBits = {0x4, 0x1, 0x2, 0x8, 0x10000, 0x80, 0x10,
	0x20, 0x40, 0x100, 0x200, 0x4000, 0x400, 0x800, 0x2000, 0x1000, 0x8000, 0x20000, 0x40000, 0x80000, 0x100000};

// "%Y/%m/%d %H:%M:%S" in local time: 19 characters.
std::string MeasLogTimeStamp(std::time_t time);
// The date tag, the main tags and, with the analyzer input, the external tags; the whole header line.
std::string MeasLogHeader(bool analyzerInput);
// The 17 main columns; unselected readings are blank, the frequency column is always the programmed one.
std::string MeasLogMainColumns(const std::array<double, MainLogColumns>& readings, uint32_t mainMask,
	double programmedFrequency, bool multiPhase);
// The 21 external columns; all blank when the external measurement did not run or selected nothing.
std::string MeasLogExternalColumns(const std::array<double, ExternalLogColumns>& readings, uint32_t extMask,
	bool multiPhase, bool measured);

struct WaveformBlockHeader
{
	std::time_t time = 0;
	std::string shape;
	bool allPhases = false;
	int phase = 1;
	double rmsVoltage = 0;
	double dcOffset = 0;
	double frequency = 0;
	double currentLimit = 0;
	double peakCurrentLimit = 0;
};

// One waveform block: the descriptive header and the column header when a header is given, one row
// per point, then an empty line. Without header it is the bare table of the ".prn" export.
std::string WaveformBlockText(const WaveformBlockHeader* header, bool hasVoltage, bool hasCurrent,
	const std::vector<double>& x, const std::vector<double>& voltage, const std::vector<double>& current);

} // namespace acs
