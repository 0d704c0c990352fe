// Error numbers: their texts, the per-thread error cell, the process-wide handler and the one
// internal exception that carries an error number out to the exported function.
#pragma once

#include "orna32.h"

namespace orna {

// Raised deep inside an operation; caught only at the C API boundary (see Frame.h).
class LibraryError
{
public:
	explicit LibraryError(int number) : m_number(number) {}
	int Number() const { return m_number; }

private:
	int m_number;
};

// Throws LibraryError(5) when a required pointer argument is missing.
inline void Require(const void* pointer)
{
	if (!pointer)
		throw LibraryError(I_ERR_PARAM);
}

// The table's text for the number, or null (outside 0..255 or no text).
const char* ErrorText(int number);

void SetThreadError(int number);
int ThreadError();

ErrorHandler CurrentErrorHandler();
void SetErrorHandler(ErrorHandler handler);

// Common frame step 6: for a non-zero result, store its low 8 bits for the thread and call the
// handler. Call with no library lock held. Returns the result.
int Report(int handle, int result);

} // namespace orna
