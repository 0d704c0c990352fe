/*
 * Exchanges newline-ended messages with the source over m_port. Open configures the port and
 * switches the source to remote; Write and Query call Resync first, so a late reply is not taken
 * for the next one. The final newline decides whether a reply is complete, and NoteRead keeps that
 * for the next command. Port errors pass through TakePortError, which also remembers a hang-up.
 * The scan position g_scanPort is shared by all objects of this kind.
 */
#include "transport/SerialTransport.h"

#include "platform/Clock.h"
#include "transport/CInstrumentIO.h"

namespace acs {

namespace {

// Let the source finish what it was doing before a query and start answering after it.
constexpr uint32_t QuerySettleMs = 150;
constexpr int LastComPort = 4;
constexpr int ProbeTimeoutMs = 1000;

int g_scanPort = -1;

} // namespace

IoResult SerialTransport::Open(ConnectionSettings& settings)
{
	ResetState();
	m_port.SetPort(settings.serial.comPort);
	m_port.SetBaudRate(settings.serial.baudRate);
	m_port.SetParity(settings.serial.parity);
	m_port.SetReadTimeout(settings.timeoutMs);
	m_port.SetByteSize(settings.serial.parity == CSerialIO::ParityNone ? 8 : 7);
	m_port.SetStopBits(CSerialIO::TwoStopBits);
	if (!m_port.Open())
	{
		SetError(IO_OPEN_FAILED, "Failed to open serial port; " + m_port.GetErrorText());
		return IO_OPEN_FAILED;
	}
	if (m_port.Write("SYST:REM") == 0)
	{
		TakePortError();
		return IO_REMOTE_FAILED;
	}
	return IO_SUCCESS;
}

IoResult SerialTransport::Close()
{
	ClearError();
	// Also a port held after a failed "SYST:REM", which was never marked open.
	if (m_port.IsOpen() && !m_port.Close())
	{
		TakePortError();
		return LastError().result;
	}
	return IO_SUCCESS;
}

IoResult SerialTransport::Write(const std::string& command)
{
	Resync();
	if (m_port.Write(command) == 0)
	{
		TakePortError();
		return IO_WRITE_FAILED;
	}
	return IO_SUCCESS;
}

IoResult SerialTransport::Query(const std::string& command, std::string& reply, size_t capacity)
{
	Resync();
	reply.clear();
	CurrentClock().Sleep(QuerySettleMs);
	if (m_port.Write(command) == 0)
	{
		TakePortError();
		return IO_READ_FAILED;
	}
	CurrentClock().Sleep(QuerySettleMs);
	const int count = m_port.Read(reply, "\n", capacity);
	// A reply cut at capacity lacks the newline and counts as unfinished, so FinishReply below
	// reads and drops the rest of the line.
	const bool ended = count > 0 && reply.back() == '\n';
	NoteRead(m_port.GetLastError(), ended);
	// A reply cut by a hang-up or by a silence is no value, even when some bytes of it came.
	if (m_port.GetLastError() != 0 || count == 0)
	{
		TakePortError();
		reply.clear();
		return IO_READ_FAILED;
	}
	if (!FinishReply())
	{
		reply.clear();
		return IO_READ_FAILED;
	}
	return IO_SUCCESS;
}

int SerialTransport::ReadChunk(char* buffer, size_t size, size_t& received, bool& ended)
{
	std::string bytes;
	const int count = m_port.Read(bytes, "\n", size);
	received = static_cast<size_t>(count);
	// Read gets size as its limit, and the copy takes only the received bytes without adding a
	// terminator.
	bytes.copy(buffer, received);
	ended = count > 0 && bytes.back() == '\n';
	if (m_port.GetLastError() != 0)
	{
		TakePortError();
		return m_port.GetLastError();
	}
	return IO_SUCCESS;
}

int SerialTransport::ReadUntil(std::string& buffer, std::string_view delimiters, size_t limit)
{
	// The buffer may already hold text, so its old size shows whether this read added anything. If
	// it ended in a newline before and nothing came, the message does not count as ended. There is
	// no Resync here, so successive calls can take the items of one message: after "1.5," the
	// state is unfinished, and the next call continues behind the comma.
	const size_t before = buffer.size();
	const int count = m_port.Read(buffer, delimiters, limit);
	SetError(m_port.GetLastError(), m_port.GetErrorText());
	if (m_port.HungUp())
		NoteHangUp();
	// Items end at a comma; only a newline ends the message.
	NoteRead(m_port.GetLastError(), buffer.size() > before && buffer.back() == '\n');
	return count;
}

void SerialTransport::DiscardPending()
{
	m_port.DiscardInput(QuietPeriodMs(m_port.GetReadTimeout()));
}

IoResult SerialTransport::DeviceClear()
{
	if (!m_port.Purge())
	{
		TakePortError();
		return LastError().result;
	}
	// Only a successful purge puts the exchange back in step and forgets a hang-up.
	ResetState();
	return IO_SUCCESS;
}

int SerialTransport::NextProbe(bool restart, ProbeCandidate& candidate)
{
	// A restart gives port 1, then 2, 3 and 4 follow. The step to 5 resets the position to -1, and
	// a further call without a restart computes 0, which is below 1 and also returns -1.
	g_scanPort = restart ? 1 : g_scanPort + 1;
	if (g_scanPort < 1 || g_scanPort > LastComPort)
	{
		g_scanPort = -1;
		return -1;
	}
	candidate = ProbeCandidate{};
	candidate.comPort = g_scanPort;
	candidate.openTimeoutMs = ProbeTimeoutMs;
	candidate.endOnFailure = true;
	return 0;
}

void SerialTransport::TakePortError()
{
	SetError(m_port.GetLastError(), m_port.GetErrorText());
	if (m_port.HungUp())
		NoteHangUp();
}

} // namespace acs
