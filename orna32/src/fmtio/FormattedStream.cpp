/*
 * Buffers bytes between callers and the virtual Write and Read, or a text in memory. Output
 * gathers in m_write until more bytes meet a full buffer, a flush comes or a message ends. Refill
 * loads input, which is taken at m_readIndex, while m_messageEnded tells whether the current fill
 * closes a message. Inner steps throw StreamStop, and WriteBytes, ReadBytes, Flush and SetBuffer
 * turn it into an error number. The Ensure methods must run before bytes move, since buffers are
 * allocated on first use.
 */
#include "FormattedStream.h"

#include "FormatArguments.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orna {

namespace {

constexpr int ErrorBadParameter = 5;
constexpr int ErrorNoResources = 9;
constexpr int ErrorTimeout = 15;
constexpr int ErrorIo = 17;
// Either bit in the reason of a read marks the fill as the end of a message.
constexpr int ReasonMessageEnded = 2 | 4;

} // namespace

FormattedStream::FormattedStream()
{
	// Newline and carriage return are not in the default set.
	SetWhitespace(" \t\v\f");
}

FormattedStream::~FormattedStream()
{
	ReleaseBuffer(m_read);
	ReleaseBuffer(m_write);
}

void FormattedStream::SetWhitespace(std::string_view characters)
{
	// The set holds at most eight characters; further ones are dropped.
	m_whitespaceCount = std::min(characters.size(), sizeof m_whitespace);
	std::memcpy(m_whitespace, characters.data(), m_whitespaceCount);
}

bool FormattedStream::IsWhitespace(unsigned char c) const
{
	return std::memchr(m_whitespace, c, m_whitespaceCount) != nullptr;
}

// ---- Buffers ----

void FormattedStream::ReleaseBuffer(Buffer& buffer)
{
	if (buffer.owned)
		delete[] buffer.data;
	buffer = Buffer{};
}

void FormattedStream::ReplaceBuffer(Buffer& buffer, size_t size, bool perCall, char* userBuffer)
{
	char* data = userBuffer;
	if (data == nullptr)
	{
		// The new memory is obtained before the old buffer is released, so a failed allocation
		// leaves the stream with its old buffer.
		data = new (std::nothrow) char[size];
		if (data == nullptr)
			throw StreamStop{ErrorNoResources};
	}
	// Only caller buffers are ever shared by both directions, and those are never freed here.
	ReleaseBuffer(buffer);
	buffer.data = data;
	buffer.size = size;
	buffer.owned = userBuffer == nullptr;
	buffer.perCall = perCall;
}

void FormattedStream::EnsureWriteBuffer()
{
	if (m_write.data == nullptr)
		ReplaceBuffer(m_write, WriteBufferDefaultSize, false, nullptr);
	// One caller buffer may serve both directions: unread input in it gives way to output.
	if (m_write.data == m_read.data && m_readIndex < m_readFill)
		DropReadBuffer();
}

void FormattedStream::EnsureReadBuffer()
{
	if (m_read.data == nullptr)
		ReplaceBuffer(m_read, ReadBufferDefaultSize, false, nullptr);
	// A memory scan points m_input at its text, so it has to be set back to the session's buffer
	// here.
	m_input = m_read.data;
	m_memoryInput = false;
}

int FormattedStream::SetBuffer(int mask, int size, char* userBuffer)
{
	if ((mask & (BufferRead | BufferWrite)) == 0 || (mask & ~(BufferRead | BufferWrite)) != 0)
		return ErrorBadParameter;
	if (userBuffer != nullptr && size == 0)
		return ErrorBadParameter;
	const bool perCall = size < 0;
	// Size 0 becomes 1 byte and -512 becomes 512 bytes in per-call mode. Widening to 64 bits first
	// keeps the negation of INT_MIN from overflowing.
	const size_t magnitude = size == 0 ? 1 : static_cast<size_t>(perCall ? -static_cast<int64_t>(size) : size);
	try
	{
		if (mask & BufferRead)
		{
			ReadFlush();
			ReplaceBuffer(m_read, magnitude, perCall, userBuffer);
			m_input = m_read.data;
		}
		if (mask & BufferWrite)
		{
			// Pending output leaves from the old buffer before that buffer is released; if sending
			// fails, the old one stays in place.
			SendWriteBuffer(false);
			ReplaceBuffer(m_write, magnitude, perCall, userBuffer);
			m_writeFill = 0;
		}
	}
	catch (const StreamStop& stop)
	{
		return stop.error;
	}
	return 0;
}

// ---- Output ----

void FormattedStream::ThrowOnWriteError(int error)
{
	if (error == 0)
		return;
	// After a timeout the pending output is discarded. Other errors keep it, so a later flush
	// tries it again.
	if (error == ErrorTimeout)
		m_writeFill = 0;
	throw StreamStop{error};
}

void FormattedStream::SendWriteBuffer(bool end)
{
	// With nothing buffered no write takes place, even when `end` is set.
	if (m_memoryOutput || m_writeFill == 0)
		return;
	size_t written = 0;
	ThrowOnWriteError(Write(m_write.data, m_writeFill, end, &written));
	m_writeFill = 0;
}

void FormattedStream::PutChar(char c)
{
	++m_outputCount;
	if (m_memoryOutput)
	{
		// Room is needed for this character and the closing zero: a capacity of 4 takes three
		// characters.
		if (m_memoryCapacity - m_memoryIndex < 2)
			throw StreamStop{ErrorNoResources};
		m_memoryTarget[m_memoryIndex++] = c;
		return;
	}
	// A full buffer goes out only when more bytes follow, so that a message's last byte can carry END.
	if (m_writeFill == m_write.size)
		SendWriteBuffer(false);
	m_write.data[m_writeFill++] = c;
}

void FormattedStream::PutRepeated(char c, size_t count)
{
	char chunk[64];
	std::memset(chunk, c, sizeof chunk);
	while (count > 0)
	{
		const size_t piece = std::min(count, sizeof chunk);
		PutBytes(chunk, piece);
		count -= piece;
	}
}

void FormattedStream::PutBytes(const char* data, size_t count, bool end)
{
	if (count == 0)
	{
		if (end)
			SendWriteBuffer(true);
		return;
	}
	m_outputCount += count;
	if (m_memoryOutput)
	{
		// Equality fails too, because one byte is kept for the closing zero: with 6 bytes left, 5
		// fit and 6 do not.
		if (m_memoryCapacity - m_memoryIndex <= count)
			throw StreamStop{ErrorNoResources};
		std::memcpy(m_memoryTarget + m_memoryIndex, data, count);
		m_memoryIndex += count;
		return;
	}
	if (count >= m_write.size)
	{
		// Larger than the whole buffer: hand it to the driver in one piece instead of copying.
		SendWriteBuffer(false);
		size_t written = 0;
		ThrowOnWriteError(Write(data, count, end, &written));
		return;
	}
	while (count > 0)
	{
		if (m_writeFill == m_write.size)
			SendWriteBuffer(false);
		// With 100 of 128 bytes filled, 50 new bytes are split: 28 fill the buffer, it is sent,
		// and 22 start the next one.
		const size_t piece = std::min(count, m_write.size - m_writeFill);
		std::memcpy(m_write.data + m_writeFill, data, piece);
		m_writeFill += piece;
		data += piece;
		count -= piece;
	}
	if (end)
		SendWriteBuffer(true);
}

int FormattedStream::WriteBytes(const char* data, size_t count, bool end, size_t* taken)
{
	if (taken != nullptr)
		*taken = 0;
	try
	{
		m_memoryOutput = false;
		EnsureWriteBuffer();
		if (count == 0)
			return 0;
		PutBytes(data, count, end);
	}
	catch (const StreamStop& stop)
	{
		return stop.error;
	}
	if (taken != nullptr)
		*taken = count;
	return 0;
}

// ---- Input ----

void FormattedStream::StartInputMessage()
{
	// A message used up in an earlier call is over: this call starts on the next one.
	if (m_readIndex == m_readFill && m_messageEnded)
		DropReadBuffer();
	m_inputCount = 0;
}

void FormattedStream::DropReadBuffer()
{
	m_readFill = 0;
	m_readIndex = 0;
	m_messageEnded = false;
	m_hasPushBack = false;
}

void FormattedStream::Refill()
{
	// With a shared buffer the read would overwrite output that is still waiting, so that output
	// goes first.
	if (m_write.data == m_read.data && m_writeFill > 0)
		SendWriteBuffer(false);
	size_t count = 0;
	int reason = 0;
	const int error = Read(m_read.data, m_read.size, &reason, &count);
	if (error != 0)
	{
		if (error == ErrorTimeout)
			DropReadBuffer();
		throw StreamStop{error};
	}
	m_lastReason = reason;
	// The fill is capped at the buffer size, so a larger reported count cannot move the index past
	// the end.
	m_readFill = std::min(count, m_read.size);
	m_readIndex = 0;
	m_messageEnded = (reason & ReasonMessageEnded) != 0;
	if (m_readFill == 0 && !m_messageEnded)
		throw StreamStop{ErrorIo}; // a read that brings nothing and ends nothing would repeat forever
}

bool FormattedStream::TakeCharSlow(InputChar& c)
{
	if (m_hasPushBack)
	{
		m_hasPushBack = false;
		c = m_pushBack;
		++m_inputCount;
		return true;
	}
	if (m_readIndex == m_readFill)
	{
		// The next message is not started here; the caller sees the end until StartInputMessage or
		// a flush resets the state.
		if (m_messageEnded || m_memoryInput)
			return false;
		Refill();
		if (m_readFill == 0)
			return false;
	}
	c.value = static_cast<unsigned char>(m_input[m_readIndex++]);
	// Only the last byte of a fill that ended a message carries END.
	c.end = m_messageEnded && m_readIndex == m_readFill;
	++m_inputCount;
	return true;
}

void FormattedStream::PushBack(InputChar c)
{
	--m_inputCount;
	// A character given back from inside the fill is taken again from there, which keeps the buffered
	// fast paths going. The last one of a fill waits aside: that fill may give way to the next message.
	if (m_readIndex < m_readFill)
	{
		--m_readIndex;
		return;
	}
	m_hasPushBack = true;
	m_pushBack = c;
}

FormattedStream::TakenBytes FormattedStream::TakeBytes(char* target, size_t count, size_t storeLimit)
{
	TakenBytes taken;
	auto store = [&](const char* data, size_t length)
	{
		// Bytes past the limit are counted but not stored: with a limit of 4, two pieces of 3
		// store 3 and 1 while the count reaches 6.
		if (taken.count < storeLimit && target != nullptr)
			std::memcpy(target + taken.count, data, std::min(length, storeLimit - taken.count));
		taken.count += length;
		taken.lastIsNewline = data[length - 1] == '\n';
	};
	while (taken.count < count && !taken.ended)
	{
		// A character waiting aside must be taken first, so whole pieces are copied only when
		// there is none.
		if (m_readIndex < m_readFill && !m_hasPushBack)
		{
			const size_t piece = std::min(count - taken.count, m_readFill - m_readIndex);
			store(m_input + m_readIndex, piece);
			m_readIndex += piece;
			m_inputCount += piece;
			taken.ended = m_messageEnded && m_readIndex == m_readFill;
			continue;
		}
		InputChar c;
		if (!TakeCharSlow(c))
		{
			taken.ended = true;
			break;
		}
		const char byte = static_cast<char>(c.value);
		store(&byte, 1);
		taken.ended = c.end;
	}
	return taken;
}

void FormattedStream::ReadFlush()
{
	if (m_read.data == nullptr || m_memoryInput)
		return;
	// Without a fill there is no partly read message, and reading on could wait for a device that
	// has nothing to send.
	if (m_readFill > 0)
	{
		m_input = m_read.data;
		// Each refill overwrites the one before, which discards the message up to its end.
		while (!m_messageEnded)
			Refill();
	}
	DropReadBuffer();
}

int FormattedStream::ReadBytes(char* buffer, size_t size, int termChar, int* reason, size_t* count)
{
	size_t taken = 0;
	int why = 0;
	int error = 0;
	try
	{
		EnsureReadBuffer();
		StartInputMessage();
		while (taken < size)
		{
			InputChar c;
			if (!TakeChar(c))
			{
				why = 4;
				break;
			}
			buffer[taken++] = static_cast<char>(c.value);
			if (termChar >= 0 && c.value == static_cast<unsigned char>(termChar))
			{
				// Both bits are set, giving 6, only if the character also carries END and the last
				// read reported bit 4. The END mark alone may stem from bit 2.
				why = 2 | (c.end && (m_lastReason & 4) ? 4 : 0);
				break;
			}
			if (c.end)
			{
				why = 4;
				break;
			}
		}
		// Added to the other reasons: a message that ends exactly at the full size gives 5. Size 0
		// gives 1 without reading.
		if (taken == size)
			why |= 1;
	}
	catch (const StreamStop& stop)
	{
		error = stop.error;
	}
	if (reason != nullptr)
		*reason = why;
	if (count != nullptr)
		*count = taken;
	return error;
}

int FormattedStream::Flush(int mask)
{
	// Five bits are known. Each direction takes one action at most, so 1 with 4 is refused, as is
	// any pair of 2, 8 and 16, while 17 is accepted.
	const bool valid = mask != 0 && (mask & ~31) == 0 && !((mask & 1) && (mask & 4)) &&
		!((mask & 2) && (mask & 8)) && !((mask & 2) && (mask & 16)) && !((mask & 16) && (mask & 8));
	if (!valid)
		return ErrorBadParameter;
	try
	{
		m_memoryOutput = false;
		if (mask & FlushReadMessage)
			ReadFlush();
		if (mask & FlushSend)
			SendWriteBuffer(false);
		if (mask & FlushSendEnd)
			SendWriteBuffer(true);
		if (mask & FlushDropRead)
			DropReadBuffer();
		if (mask & FlushDropWrite)
			m_writeFill = 0;
	}
	catch (const StreamStop& stop)
	{
		return stop.error;
	}
	return 0;
}

// ---- Memory stream ----

int MemoryStream::Write(const char*, size_t, bool, size_t* written)
{
	*written = 0;
	return 8; // a memory stream has no device behind it
}

int MemoryStream::Read(char*, size_t, int* reason, size_t* count)
{
	*reason = 0;
	*count = 0;
	return 8;
}

} // namespace orna
