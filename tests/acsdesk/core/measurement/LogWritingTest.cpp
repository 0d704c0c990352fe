// Writing the measurement and waveform logs into files opened the way the document opens them.
#include "measurement/LogWriting.h"

#include "ScriptedServices.h"
#include "TempDir.h"
#include "instrument/CACPowerSource.h"

#include <gtest/gtest.h>

using namespace acs;

namespace {

// As the document opens a log outside simulation: appending, created when needed.
LogFile Append(const std::string& path)
{
	// Every call opens a new stream at the end of the file, so what earlier writes left there
	// stays. The stream is handed over to the LogFile.
	return LogFile(std::fopen(path.c_str(), "a"));
}


} // namespace

// Header and record are written through separate openings, as in repeated measurements. The second
// header call finds a file with content, returns 1 and adds nothing, so two rounds leave one
// header and two records.
TEST(LogWriting, HeaderOnlyIntoAnEmptyFileThenRecords)
{
	ScriptedPrompt prompt;
	TempDir dir;
	const std::string path = dir.File("meas.mlg");
	MeasurementReadings readings;
	readings.main[0] = 120;
	const MeasLogRecord record{&readings, 0x1, 0, 60, 0, 0};
	for (int measurement = 0; measurement < 2; ++measurement)
	{
		EXPECT_EQ(WriteMeasLogHeader(Append(path), LOG_WHOLE_LINE, false), measurement == 0 ? 0 : 1);
		EXPECT_EQ(WriteMeasLogRecord(false, Append(path), LOG_WHOLE_LINE, record), 0);
	}
	const std::vector<std::string> lines = CrLfLines(ReadTextFile(path));
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(lines[0], MeasLogHeader(false).substr(0, MeasLogHeader(false).size() - 1));
	for (size_t i = 1; i < 3; ++i)
	{
		EXPECT_EQ(lines[i].size(), 19u + 13 * 17);
		EXPECT_EQ(lines[i].substr(19 + 13, 13), ",         120");
		// The frequency given in the record fills the column at index 4, although only bit 0 is
		// selected.
		EXPECT_EQ(lines[i].substr(19 + 4 * 13, 13), ",          60");
	}
	// An empty LogFile, as left by a failed open, makes both writers return 1 without asking the
	// user anything.
	EXPECT_EQ(WriteMeasLogHeader(LogFile(), LOG_WHOLE_LINE, false), 1);
	EXPECT_EQ(WriteMeasLogRecord(false, LogFile(), LOG_WHOLE_LINE, record), 1);
	EXPECT_TRUE(prompt.Requests().empty());
}

// LOG_LINE_START writes the time stamp and 17 main columns without a line end, and LOG_LINE_END
// adds 21 external columns and ends the line. Both calls must use the same file in this order.
TEST(LogWriting, MainAndExternalColumnsMakeOneLine)
{
	ScriptedPrompt prompt;
	TempDir dir;
	const std::string path = dir.File("dual.mlg");
	MeasurementReadings readings;
	readings.main.fill(1);
	readings.external.fill(2);
	readings.externalMeasured = true;
	const MeasLogRecord record{&readings, 0x1fffff, 0x1fffff, 50, CAP_ANALYZER_INPUT, 0};
	EXPECT_EQ(WriteMeasLogHeader(Append(path), LOG_WHOLE_LINE, true), 0);
	for (int measurement = 0; measurement < 2; ++measurement)
	{
		EXPECT_EQ(WriteMeasLogRecord(false, Append(path), LOG_LINE_START, record), 0);
		EXPECT_EQ(WriteMeasLogRecord(true, Append(path), LOG_LINE_END, record), 0);
	}
	const std::vector<std::string> lines = CrLfLines(ReadTextFile(path));
	ASSERT_EQ(lines.size(), 3u);
	for (const std::string& line : lines)
		EXPECT_EQ(line.size(), 19u + 13 * 38);
	// Total power stays blank for a single-phase source.
	EXPECT_EQ(lines[1].substr(19 + 16 * 13, 13), ",            ");
	// Index 17 is the first external column. Its value of 2, against 1 for the main readings,
	// shows where the two halves meet.
	EXPECT_EQ(lines[1].substr(19 + 17 * 13, 13), ",           2");

	// Nothing selected on either input: nothing written.
	const MeasLogRecord none{&readings, SEL_VOLTAGE_WAVEFORM, 0, 50, CAP_ANALYZER_INPUT, 0};
	// The result is 0 because an empty selection is not an error. Not even a time stamp may be
	// written, or a stray line start would remain.
	EXPECT_EQ(WriteMeasLogRecord(false, Append(path), LOG_LINE_START, none), 0);
	EXPECT_EQ(CrLfLines(ReadTextFile(path)).size(), 3u);
}

TEST(LogWriting, WriteErrorReportedOncePerRecord)
{
	ScriptedPrompt prompt;
	// This device can be opened, but writes to it fail for lack of space. With a buffered stream
	// the error may appear only when the data is flushed.
	LogFile full(std::fopen("/dev/full", "a"));
	ASSERT_TRUE(full) << "no /dev/full";
	MeasurementReadings readings;
	const MeasLogRecord record{&readings, 0x1, 0, 60, 0, 0};
	EXPECT_EQ(WriteMeasLogRecord(false, std::move(full), LOG_WHOLE_LINE, record), 1);
	ASSERT_EQ(prompt.Requests().size(), 1u);
	EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Warning);
	EXPECT_NE(prompt.Requests()[0].text.find("No space left on device"), std::string::npos) << prompt.Texts()[0];
}

TEST(LogWriting, WaveformBlocksAppendWithTextLineEnds)
{
	ScriptedPrompt prompt;
	TempDir dir;
	const std::string path = dir.File("wave.wlg");
	const WaveformColumns columns{{0.001, 0.002}, {1.5, -1.5}, {0.25, -0.25}};
	WaveformBlockHeader header;
	header.shape = "SINUSOID";
	header.allPhases = true;
	// The first flag picks the current column and the second the voltage column, each written
	// beside the time.
	EXPECT_EQ(WriteWaveformBlock(true, false, Append(path), columns, &header), 0);
	EXPECT_EQ(WriteWaveformBlock(false, true, Append(path), columns, nullptr), 0);
	// Neither column: the file is left as it is.
	EXPECT_EQ(WriteWaveformBlock(false, false, Append(path), columns, &header), 0);
	const std::vector<std::string> lines = CrLfLines(ReadTextFile(path));
	// The first block has ten header lines, two samples and a blank line. The second gets a null
	// header and so has only its two samples and a blank line.
	ASSERT_EQ(lines.size(), 10u + 3 + 3);
	EXPECT_EQ(lines[3], " Waveform Phase(s) Displayed: ALL");
	EXPECT_EQ(lines[9], "< Time  >,<Current>");
	EXPECT_EQ(lines[10], "    0.001,     0.25");
	EXPECT_EQ(lines[12], "");
	EXPECT_EQ(lines[13], "    0.001,      1.5");
	EXPECT_EQ(lines[15], "");
}
