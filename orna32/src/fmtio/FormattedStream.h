// Buffered, formatted byte stream: the base of every session.
#pragma once

#include <cstddef>

namespace orna {

class FormattedStream
{
public:
	virtual ~FormattedStream();

	// The session's raw byte paths. Both return an error number (0 = success).
	virtual int Write(const char* data, size_t count, bool end, size_t* written) = 0;
	virtual int Read(char* buffer, size_t size, int* reason, size_t* count) = 0;
};

} // namespace orna
