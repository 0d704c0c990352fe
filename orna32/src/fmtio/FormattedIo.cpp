// The exported formatted-I/O functions.
#include "Frame.h"
#include "fmtio/FormatArguments.h"
#include "fmtio/FormattedStream.h"

#include <cstdint>
#include <cstring>

using orna::ExclusiveGuard;
using orna::FormatResult;
using orna::Session;
using orna::SessionCall;
using orna::VaFormatArguments;

namespace {

// Runs a formatted call on a session under its lock for the whole call; returns the conversion count.
template<typename Work>
int SessionFormatCall(int id, Work&& work)
{
	// The result of SessionCall is dropped and the count is carried out through this variable. It
	// stays 0 if the work never runs, and keeps the conversions done before an error.
	int conversions = 0;
	SessionCall(id, [&](Session& session) {
		// The guard lives until the lambda ends, so all the steps of one call, such as the print,
		// flush and scan of a prompt, run under one hold of the lock.
		ExclusiveGuard guard(session.Lock());
		const FormatResult result = work(session);
		conversions = result.conversions;
		return result.error;
	});
	return conversions;
}

// Gives the early exits the same return type as Print and Scan, which a lambda with a deduced
// return type needs.
FormatResult BadFormat()
{
	return FormatResult{0, I_ERR_BADFMT};
}

} // namespace

extern "C" ORNA_API int ivprintf(int id, const char* format, va_list args)
{
	return SessionFormatCall(id, [&](Session& session) {
		if (format == nullptr)
			return BadFormat();
		// The wrapper works on its own copy of the list, so the caller's `args` is not advanced
		// and the caller still ends it.
		VaFormatArguments arguments(args);
		return session.Print(format, arguments);
	});
}

extern "C" ORNA_API int iprintf(int id, const char* format, ...)
{
	va_list args;
	va_start(args, format);
	const int result = ivprintf(id, format, args);
	va_end(args);
	return result;
}

extern "C" ORNA_API int isvprintf(char* buffer, const char* format, va_list args)
{
	int conversions = 0;
	orna::FreeCall([&] {
		// The braces make this return an int like the one below; the lambda's return type is
		// deduced and both must agree.
		if (format == nullptr)
			return int{I_ERR_BADFMT};
		orna::Require(buffer);
		// A fresh stream for each call means that no buffered bytes or pushed-back character carry
		// over from one call to the next.
		orna::MemoryStream stream;
		VaFormatArguments arguments(args);
		// SIZE_MAX leaves the length unbounded in practice, as with sprintf: the caller's buffer
		// must hold the whole text and its zero byte.
		const FormatResult result = stream.PrintToMemory(buffer, SIZE_MAX, format, arguments);
		conversions = result.conversions;
		return result.error;
	});
	return conversions;
}

extern "C" ORNA_API int isprintf(char* buffer, const char* format, ...)
{
	va_list args;
	va_start(args, format);
	const int result = isvprintf(buffer, format, args);
	va_end(args);
	return result;
}

extern "C" ORNA_API int ivscanf(int id, const char* format, va_list args)
{
	return SessionFormatCall(id, [&](Session& session) {
		if (format == nullptr)
			return BadFormat();
		VaFormatArguments arguments(args);
		return session.Scan(format, arguments);
	});
}

extern "C" ORNA_API int iscanf(int id, const char* format, ...)
{
	va_list args;
	va_start(args, format);
	const int result = ivscanf(id, format, args);
	va_end(args);
	return result;
}

extern "C" ORNA_API int isvscanf(const char* text, const char* format, va_list args)
{
	int conversions = 0;
	orna::FreeCall([&] {
		if (format == nullptr)
			return int{I_ERR_BADFMT};
		orna::Require(text);
		orna::MemoryStream stream;
		VaFormatArguments arguments(args);
		// The conversion to string_view measures the text up to its zero byte, so the text must be
		// terminated; the zero itself is not scanned.
		const FormatResult result = stream.ScanFromMemory(text, format, arguments);
		conversions = result.conversions;
		return result.error;
	});
	return conversions;
}

extern "C" ORNA_API int isscanf(const char* text, const char* format, ...)
{
	va_list args;
	va_start(args, format);
	const int result = isvscanf(text, format, args);
	va_end(args);
	return result;
}

extern "C" ORNA_API int ivpromptf(int id, const char* writeFormat, const char* readFormat, va_list args)
{
	return SessionFormatCall(id, [&](Session& session) {
		if (writeFormat == nullptr || readFormat == nullptr)
			return BadFormat();
		// Both formats draw on this one list: the scan takes its pointers from where the print
		// stopped, so the arguments follow in that order.
		VaFormatArguments arguments(args);
		// This comes first so that the rest of a partly read message is dropped and the scan does
		// not take it for the reply.
		if (const int error = session.Flush(orna::FormattedStream::FlushReadMessage))
			return FormatResult{0, error};
		FormatResult written = session.Print(writeFormat, arguments);
		if (written.error != 0)
			return written;
		// Output still waiting in the write buffer must leave before the scan, or the device would
		// not have the whole prompt to answer.
		if (const int error = session.Flush(orna::FormattedStream::FlushSend))
			return FormatResult{written.conversions, error};
		const FormatResult read = session.Scan(readFormat, arguments);
		// The counts add up: two conversions written and one read return 3, also when the read
		// stopped with an error after that one.
		return FormatResult{written.conversions + read.conversions, read.error};
	});
}

extern "C" ORNA_API int ipromptf(int id, const char* writeFormat, const char* readFormat, ...)
{
	va_list args;
	va_start(args, readFormat);
	const int result = ivpromptf(id, writeFormat, readFormat, args);
	va_end(args);
	return result;
}

extern "C" ORNA_API int ifwrite(int id, const char* data, uint32_t count, int end, uint32_t* taken)
{
	// Cleared before the session is looked up, so a call that fails early still leaves a defined
	// count.
	if (taken != nullptr)
		*taken = 0;
	return SessionCall(id, [&](Session& session) {
		orna::Require(data);
		ExclusiveGuard guard(session.Lock());
		size_t accepted = 0;
		const int error = session.WriteBytes(data, count, end != 0, &accepted);
		if (taken != nullptr)
			*taken = static_cast<uint32_t>(accepted);
		return error;
	});
}

extern "C" ORNA_API int ifread(int id, char* buffer, uint32_t size, int* reason, uint32_t* count)
{
	if (reason != nullptr)
		*reason = 0;
	if (count != nullptr)
		*count = 0;
	return SessionCall(id, [&](Session& session) {
		orna::Require(buffer);
		ExclusiveGuard guard(session.Lock());
		// -1 lies outside the byte range and tells ReadBytes not to stop at any character.
		const int termChar = (session.Flags() & ORNA_FLAG_TERMCHR) ? session.TermChar() : -1;
		size_t taken = 0;
		const int error = session.ReadBytes(buffer, size, termChar, reason, &taken);
		// Stored on failure too, since bytes taken before the error are already in the caller's
		// buffer.
		if (count != nullptr)
			*count = static_cast<uint32_t>(taken);
		return error;
	});
}

extern "C" ORNA_API int iflush(int id, int mask)
{
	return SessionCall(id, [&](Session& session) {
		ExclusiveGuard guard(session.Lock());
		return session.Flush(mask);
	});
}

extern "C" ORNA_API int isetbuf(int id, int mask, int size)
{
	return SessionCall(id, [&](Session& session) {
		ExclusiveGuard guard(session.Lock());
		// A null buffer asks the stream to allocate its own. A negative size sets the per-call
		// mode with its magnitude as the size.
		return session.SetBuffer(mask, size, nullptr);
	});
}

extern "C" ORNA_API int isetubuf(int id, int mask, int size, char* buffer)
{
	return SessionCall(id, [&](Session& session) {
		// Null must be refused here because SetBuffer would read it as a request to allocate.
		if (buffer == nullptr || size == 0)
			return int{I_ERR_PARAM};
		ExclusiveGuard guard(session.Lock());
		return session.SetBuffer(mask, size, buffer);
	});
}
