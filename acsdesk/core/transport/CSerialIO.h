// One serial port (termios), configured like the source's RS-232 interface expects.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace acs {

class CSerialIO
{
public:
	static constexpr int ParityNone = 0;
	static constexpr int ParityOdd = 1;
	static constexpr int ParityEven = 2;
	static constexpr int TwoStopBits = 2;

	CSerialIO() = default;
	~CSerialIO();
	CSerialIO(const CSerialIO&) = delete;
	CSerialIO& operator=(const CSerialIO&) = delete;

	// The device behind "COMn:": profile section "Serial", key "COMn", else /dev/ttyS<n-1>.
	static std::string DevicePath(int port);

	bool Open();
	bool Close();
	bool IsOpen() const { return m_fd >= 0; }
	// Discards what is waiting in both directions.
	bool Purge();
	// Sends the command with a newline; returns the bytes written, 0 on failure.
	int Write(const std::string& command);
	// Appends bytes to buffer one at a time until a delimiter (kept), maxCount bytes, a silence of the
	// read timeout (error 101) or a hang-up (error 206, HungUp). Returns the number of bytes read.
	int Read(std::string& buffer, std::string_view delimiters, size_t maxCount);
	// Drops the input queue and then whatever arrives until the line has been quiet for quietMs.
	void DiscardInput(int quietMs);
	// The other end hung up during the last read; the port is of no further use.
	bool HungUp() const { return m_hungUp; }

	int GetPort() const { return m_port; }
	void SetPort(int port) { m_port = port; }
	int GetBaudRate() const { return m_baudRate; }
	void SetBaudRate(int baudRate) { m_baudRate = baudRate; }
	int GetParity() const { return m_parity; }
	void SetParity(int parity) { m_parity = parity; }
	int GetStopBits() const { return m_stopBits; }
	void SetStopBits(int stopBits) { m_stopBits = stopBits; }
	int GetByteSize() const { return m_byteSize; }
	void SetByteSize(int byteSize) { m_byteSize = byteSize; }
	int GetReadTimeout() const { return m_readTimeoutMs; }
	void SetReadTimeout(int milliseconds) { m_readTimeoutMs = milliseconds; }

	int GetLastError() const { return m_lastError; }
	const std::string& GetErrorText() const { return m_errorText; }
	// The descriptor while open, for reading the port's settings back.
	int GetHandle() const { return m_fd; }

private:
	void SetSystemError(const char* operation, int code, int systemError);
	void SetError(const char* operation, int code, const std::string& text);
	bool Configure();

	int m_fd = -1;
	int m_port = 1;
	int m_baudRate = 9600;
	int m_parity = ParityNone;
	int m_stopBits = TwoStopBits;
	int m_byteSize = 8;
	int m_readTimeoutMs = 5000;
	int m_lastError = 0;
	std::string m_errorText;
	bool m_hungUp = false;
};

} // namespace acs
