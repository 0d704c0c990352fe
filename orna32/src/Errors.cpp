/*
 * Keeps the error texts, one error number per thread and one handler for the process. Report joins
 * them at the end of an exported call: it stores the number for the calling thread, then calls the
 * handler. The text table is built at compile time and stays constant, and the handler is atomic,
 * so none of this takes a lock.
 */
#include "Errors.h"

#include <array>
#include <atomic>

namespace orna {

namespace {

constexpr std::array<const char*, 256> MakeTexts()
{
	std::array<const char*, 256> texts{};
	const char* const defined[] = {
		"No error",
		"Syntax error",
		"Invalid symbolic name",
		"Bad address",
		"Invalid INST",
		"Invalid parameter",
		"No connection",
		"Permision denied",
		"Operation not supported",
		"Out of resources",
		"Interface not active",
		"Locked by another user",
		"Interface not locked",
		"Invalid format",
		"Data integrity violation",
		"Timeout occurred",
		"Arithmetic overflow",
		"Generic I/O error",
		"Generic O.S. error",
		"Invalid map request",
		"Device is not active or available",
		"Invalid address",
		"Operation not implemented",
		"Externally aborted",
		"Invalid configuration",
		"Commander session is not active or available",
		"Version Incompatibility",
		"Nested I/O prohibited",
		"Interface already in use by non-ORNA process",
	};
	// The position in the list is the error number, so order matters: "Invalid parameter" is entry
	// 5. Numbers 29 to 127 and 131 to 255 stay null.
	for (size_t i = 0; i < std::size(defined); i++)
		texts[i] = defined[i];
	texts[128] = "Internal error occurred";
	texts[129] = "Process interrupt occurred";
	texts[130] = "Unknown error value";
	return texts;
}

constexpr std::array<const char*, 256> g_texts = MakeTexts();

thread_local int t_error = 0;
std::atomic<ErrorHandler> g_handler{nullptr};

} // namespace

const char* ErrorText(int number)
{
	if (number < 0 || number > 255)
		return nullptr;
	return g_texts[number];
}

void SetThreadError(int number) { t_error = number; }
int ThreadError() { return t_error; }

ErrorHandler CurrentErrorHandler() { return g_handler.load(); }
void SetErrorHandler(ErrorHandler handler) { g_handler.store(handler); }

// Zero leaves the thread's earlier error in place. The handler gets the whole result while the
// thread keeps the low byte: 261 is stored as 5.
int Report(int handle, int result)
{
	if (result != 0)
	{
		t_error = result & 0xFF;
		// Loaded once into a local, so a handler cleared by another thread between test and call
		// cannot cause a null call.
		if (ErrorHandler handler = g_handler.load())
			handler(handle, result);
	}
	return result;
}

} // namespace orna
