// Writing the measurement log and the waveform log: each routine takes the file the document opened
// and closes it when done, so the next measurement opens it again.
#pragma once

#include "document/AcsdeskDoc.h"
#include "document/MeasurementLog.h"
#include "measurement/Readings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace acs {

// How much of a log line one call writes: the whole line, its start (time stamp, no line end), its
// middle or its end (line end, no time stamp).
enum LogLinePart : int
{
	LOG_WHOLE_LINE = 0,
	LOG_LINE_START = 1,
	LOG_LINE_MIDDLE = 2,
	LOG_LINE_END = 3,
};

// The files are text: each "\n" is written as CR LF.
std::string LogFileText(const std::string& text);

// 1 without a file or when the file already holds something; 0 after the header was written.
int WriteMeasLogHeader(LogFile file, int part, bool analyzerInput);

struct MeasLogRecord
{
	const MeasurementReadings* readings = nullptr;
	uint32_t mainMask = 0;
	uint32_t extMask = 0;
	double programmedFrequency = 0;
	int sourceCaps = 0;
	std::time_t time = 0;
};

// The main or the external columns of one record; 1 without a file or after a write error (shown).
int WriteMeasLogRecord(bool isExternal, LogFile file, int part, const MeasLogRecord& record);

struct WaveformColumns
{
	std::vector<double> x;
	std::vector<double> voltage;
	std::vector<double> current;
};

// One waveform block; the header is written when one is given. 1 without a file or after a write error
// (shown).
int WriteWaveformBlock(bool hasCurrent, bool hasVoltage, LogFile file, const WaveformColumns& columns,
	const WaveformBlockHeader* header);

} // namespace acs
