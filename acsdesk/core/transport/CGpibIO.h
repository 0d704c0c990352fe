// One device on an IEEE-488 bus through a NI-488.2-compatible library loaded at run time: "libgpib.so.0",
// else "libgpibapi.so.1"; $ACSDESK_GPIB_LIB names another one (tests load a stand-in that way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace acs {

class NiLibrary;

class CGpibIO
{
public:
	CGpibIO();
	~CGpibIO();
	CGpibIO(const CGpibIO&) = delete;
	CGpibIO& operator=(const CGpibIO&) = delete;

	// Rounds the timeout up to the next NI-488.2 step, overwrites it with that step and returns the
	// step's code (0 = TNONE, 5 = 1 ms ... 14 = 30 s).
	static int RoundTimeout(int& milliseconds);

	// ibdev with the stored board, address and timeout (rounded first), then a device clear.
	bool Open();
	bool Clear();
	bool Close();
	// Sends the command with a newline; returns the bytes written (newline included), 0 on failure.
	int Write(const std::string& command);
	// Reads up to capacity bytes; when the read ended with END, its last byte (the terminator) is
	// dropped. Returns the count kept, 0 on failure or when only a terminator came.
	int Read(uint8_t* buffer, size_t capacity);
	// The last read ended with END: the reply is complete.
	bool LastReadEnded() const { return m_lastReadEnded; }
	// Write, then read; false when the write was short or the read brought nothing.
	bool Query(const std::string& command, std::string& reply, size_t capacity);

	bool IsOpen() const { return m_device >= 0; }
	int GetDevice() const { return m_device; }
	int GetLastNiError() const { return m_lastError; }
	const std::string& GetErrorText() const { return m_errorText; }

	int GetTimeout() const { return m_timeoutMs; }
	void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
	int GetAddress() const { return m_address; }
	void SetAddress(int address) { m_address = address; }
	int GetBoardIndex() const { return m_boardIndex; }
	void SetBoardIndex(int boardIndex) { m_boardIndex = boardIndex; }

private:
	enum class Operation { Open, Clear, Close, Read, Write };
	void SetError(Operation operation, int niError);
	bool Failed(int status);

	std::unique_ptr<NiLibrary> m_library;
	int m_device = -1;
	int m_lastError = -1;
	bool m_lastReadEnded = true;
	std::string m_errorText;
	int m_timeoutMs = 5000;
	int m_address = 5;
	int m_boardIndex = 0;
};

} // namespace acs
