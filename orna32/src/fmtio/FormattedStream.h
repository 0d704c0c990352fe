// Buffered, formatted byte stream: the base of every session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace orna {

class FormatArguments;

// Result of a formatted call: the conversions done and the error that stopped it (0 = none).
struct FormatResult
{
	int conversions = 0;
	int error = 0;
};

class FormattedStream
{
public:
	static constexpr int WriteBufferDefaultSize = 128;
	static constexpr int ReadBufferDefaultSize = 4096;

	FormattedStream();
	virtual ~FormattedStream();
	FormattedStream(const FormattedStream&) = delete;
	FormattedStream& operator=(const FormattedStream&) = delete;

	// The session's raw byte paths. Both return an error number (0 = success).
	virtual int Write(const char* data, size_t count, bool end, size_t* written) = 0;
	virtual int Read(char* buffer, size_t size, int* reason, size_t* count) = 0;

	// Formatting into the session's write buffer / parsing from its read buffer.
	FormatResult Print(const char* format, FormatArguments& args);
	FormatResult Scan(const char* format, FormatArguments& args);

	// Memory targets: the text ends with a zero byte; `capacity` bounds what is stored (the terminator
	// included) and running past it is error 9.
	FormatResult PrintToMemory(char* target, size_t capacity, const char* format, FormatArguments& args);
	// The last character of `text` carries the END mark.
	FormatResult ScanFromMemory(std::string_view text, const char* format, FormatArguments& args);

	int WriteBytes(const char* data, size_t count, bool end, size_t* taken);
	int ReadBytes(char* buffer, size_t size, int termChar, int* reason, size_t* count);
	int Flush(int mask);
	// `userBuffer` null: the library allocates the buffers.
	int SetBuffer(int mask, int size, char* userBuffer);

	void SetWhitespace(std::string_view characters);

	enum FlushMask
	{
		FlushReadMessage = 1,
		FlushSend = 2,
		FlushDropRead = 4,
		FlushDropWrite = 8,
		FlushSendEnd = 16
	};
	enum BufferMask
	{
		BufferRead = 1,
		BufferWrite = 2
	};

private:
	friend class OutputCall;
	friend class InputCall;

	// A character taken from the input with its END mark.
	struct InputChar
	{
		unsigned char value;
		bool end;
	};

	struct Buffer
	{
		char* data = nullptr;
		size_t size = 0;
		bool owned = false;
		bool perCall = false; // sent (write) or read-flushed (read) at the end of every call
	};

	// Output side.
	void PutChar(char c);
	// `end`: the last byte ends the message.
	void PutBytes(const char* data, size_t count, bool end = false);
	void PutRepeated(char c, size_t count);
	void SendWriteBuffer(bool end);
	void EnsureWriteBuffer();
	void ThrowOnWriteError(int error);

	// Input side.
	void EnsureReadBuffer();
	void StartInputMessage();
	// False when the message has no more characters.
	bool TakeChar(InputChar& c)
	{
		if (!m_hasPushBack && m_readIndex < m_readFill)
		{
			c.value = static_cast<unsigned char>(m_input[m_readIndex++]);
			c.end = m_messageEnded && m_readIndex == m_readFill;
			++m_inputCount;
			return true;
		}
		return TakeCharSlow(c);
	}
	bool TakeCharSlow(InputChar& c);
	void PushBack(InputChar c);
	struct TakenBytes
	{
		size_t count = 0;
		bool ended = false;   // the message ended with the last byte taken (or had none left)
		bool lastIsNewline = false;
	};
	// Takes up to `count` bytes of the message, storing the first `storeLimit` of them into `target`.
	TakenBytes TakeBytes(char* target, size_t count, size_t storeLimit);
	void Refill();
	void ReadFlush();
	void DropReadBuffer();
	bool IsWhitespace(unsigned char c) const;

	void ReplaceBuffer(Buffer& buffer, size_t size, bool perCall, char* userBuffer);
	void ReleaseBuffer(Buffer& buffer);

	char m_whitespace[8];
	size_t m_whitespaceCount;

	// Output target.
	bool m_memoryOutput = false;
	char* m_memoryTarget = nullptr;
	size_t m_memoryCapacity = 0;
	size_t m_memoryIndex = 0;
	size_t m_outputCount = 0; // bytes output in this call (%n)
	bool m_newlineEnd = true;

	Buffer m_write;
	size_t m_writeFill = 0;

	// Input source.
	Buffer m_read;
	const char* m_input = nullptr; // m_read.data, or the text of a memory scan
	size_t m_readFill = 0;
	size_t m_readIndex = 0;
	bool m_messageEnded = false; // the last fill ended a message
	bool m_memoryInput = false;
	bool m_hasPushBack = false;
	InputChar m_pushBack{};
	size_t m_inputCount = 0; // characters taken in this call (%n)
	int m_lastReason = 0;
};

// A stream with no device behind it, for the memory forms.
class MemoryStream final : public FormattedStream
{
public:
	int Write(const char* data, size_t count, bool end, size_t* written) override;
	int Read(char* buffer, size_t size, int* reason, size_t* count) override;
};

} // namespace orna
