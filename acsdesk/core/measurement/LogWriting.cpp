/*
 * Appends headers, records and waveform blocks to log files that are passed in by value and closed
 * on every path. A record may be written in two calls, with the part argument deciding which call
 * adds the time stamp and which the line end. The text is built first, and WriteAndClose then
 * converts the line ends, writes it and reports failures.
 */
#include "measurement/LogWriting.h"

#include "instrument/CACPowerSource.h"
#include "platform/UserPrompt.h"

#include <cerrno>
#include <cstring>
#include <functional>

namespace acs {

namespace {

// The header's date tag is as wide as a time stamp.
constexpr size_t DateTagWidth = 19;

bool StartsLine(int part)
{
	return part == LOG_WHOLE_LINE || part == LOG_LINE_START;
}

bool EndsLine(int part)
{
	return part == LOG_WHOLE_LINE || part == LOG_LINE_END;
}

// Writes and closes; a failure is shown with the system's text and turns the log off.
int WriteAndClose(LogFile file, const std::string& text)
{
	const std::string bytes = LogFileText(text);
	errno = 0;
	bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
	// Flushing brings errors from buffered data to light while they can still be reported.
	written = std::fflush(file.get()) == 0 && written;
	// Saved before the close and the callback, which may change errno; EIO stands in when the
	// failed call set none.
	const int error = errno != 0 ? errno : EIO;
	// Moved out of the deleter so that it can be called after the file is closed.
	const std::function<void()> failed = std::move(file.get_deleter().writeFailed);
	file.reset();
	if (!written)
	{
		if (failed)
			failed();
		CurrentPrompt().Show(std::string("An error occurred while writing the file: ") + std::strerror(error),
			PromptIcon::Warning);
		return 1;
	}
	return 0;
}

} // namespace

std::string LogFileText(const std::string& text)
{
	std::string bytes;
	bytes.reserve(text.size() + text.size() / 16);
	for (char c : text)
	{
		// Input must use bare "\n"; text that already has "\r\n" would end up with two carriage
		// returns.
		if (c == '\n')
			bytes += '\r';
		bytes += c;
	}
	return bytes;
}

int WriteMeasLogHeader(LogFile file, int part, bool analyzerInput)
{
	if (!file)
		return 1;
	// A position other than 0 at the end means the file has content, so repeated calls add no
	// second header.
	if (std::fseek(file.get(), 0, SEEK_END) != 0 || std::ftell(file.get()) != 0)
		return 1;
	std::string header = MeasLogHeader(analyzerInput);
	// Drops the header's final character; the line end is added below when this part ends the
	// line.
	header.pop_back();
	if (!StartsLine(part))
		header.erase(0, DateTagWidth);
	if (EndsLine(part))
		header += "\n";
	WriteAndClose(std::move(file), header);
	return 0;
}

int WriteMeasLogRecord(bool isExternal, LogFile file, int part, const MeasLogRecord& record)
{
	if (!file)
		return 1;
	// Both masks are tested whichever half is being written, so the start and the end of a split
	// line are written or skipped together.
	if (((record.mainMask | record.extMask) & SEL_SCALAR_BITS) == 0)
		return 0;
	const bool multiPhase = (record.sourceCaps & CAP_MULTI_PHASE) != 0;
	std::string text;
	if (StartsLine(part))
		text += MeasLogTimeStamp(record.time);
	if (isExternal)
		text += MeasLogExternalColumns(ExternalLogReadings(*record.readings), record.extMask, multiPhase,
			record.readings->externalMeasured);
	else
		text += MeasLogMainColumns(MainLogReadings(*record.readings), record.mainMask, record.programmedFrequency,
			multiPhase);
	if (EndsLine(part))
		text += "\n";
	return WriteAndClose(std::move(file), text);
}

int WriteWaveformBlock(bool hasCurrent, bool hasVoltage, LogFile file, const WaveformColumns& columns,
	const WaveformBlockHeader* header)
{
	if (!file)
		return 1;
	if (!hasCurrent && !hasVoltage)
		return 0;
	return WriteAndClose(std::move(file),
		WaveformBlockText(header, hasVoltage, hasCurrent, columns.x, columns.voltage, columns.current));
}

} // namespace acs
