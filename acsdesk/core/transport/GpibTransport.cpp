/*
 * Carries commands and replies over m_device and turns its error number and text into the
 * transport's last error. Write and Query first call Resync, so that what an earlier exchange left
 * behind is dealt with before new bytes go out. Replies come in through ReadChunk, whose outcome
 * goes to NoteRead; Query then lets FinishReply drop what did not fit. The auto-detect scan keeps
 * its position in g_scan, outside any object, and needs a restart before its first step.
 */
#include "transport/GpibTransport.h"

#include "transport/CInstrumentIO.h"

#include <cstdio>

namespace acs {

namespace {

constexpr int MaxProbeAddress = 30;
constexpr int LastBoard = 3;

// The scan position, shared by every probe of the program.
struct GpibScan
{
	int board = -1;
	int address = -1;  // -1: the scan is exhausted
};

GpibScan g_scan;

} // namespace

IoResult GpibTransport::Open(ConnectionSettings& settings)
{
	ResetState();
	if (m_device.IsOpen())
		m_device.Close();
	m_device.SetTimeout(settings.timeoutMs);
	m_device.SetAddress(settings.address);
	m_device.SetBoardIndex(settings.gpib.boardIndex);
	if (!m_device.Open())
	{
		TakeDeviceError();
		return IO_OPEN_FAILED;
	}
	settings.timeoutMs = m_device.GetTimeout();
	return IO_SUCCESS;
}

IoResult GpibTransport::Close()
{
	ClearError();
	if (m_device.IsOpen() && !m_device.Close())
	{
		TakeDeviceError();
		return LastError().result;
	}
	return IO_SUCCESS;
}

IoResult GpibTransport::Write(const std::string& command)
{
	Resync();
	if (m_device.Write(command) == 0)
	{
		TakeDeviceError();
		return IO_WRITE_FAILED;
	}
	return IO_SUCCESS;
}

IoResult GpibTransport::Query(const std::string& command, std::string& reply, size_t capacity)
{
	Resync();
	if (m_device.Write(command) < static_cast<int>(command.size()))
	{
		TakeDeviceError();
		return IO_READ_FAILED;
	}
	reply.resize(capacity);
	size_t received = 0;
	bool ended = false;
	const int error = ReadChunk(reply.data(), capacity, received, ended);
	NoteRead(error, ended);
	reply.resize(received);
	if (error != 0 || received == 0)
	{
		TakeDeviceError();
		return IO_READ_FAILED;
	}
	if (!FinishReply())
		return IO_READ_FAILED;
	return IO_SUCCESS;
}

int GpibTransport::ReadChunk(char* buffer, size_t size, size_t& received, bool& ended)
{
	const int count = m_device.Read(reinterpret_cast<uint8_t*>(buffer), size);
	received = static_cast<size_t>(count);
	ended = m_device.LastReadEnded();
	// Bytes that arrived make the read a success whatever the error number says. A negative number
	// without bytes also returns success, which is why Query and ReadRaw test received for 0
	// themselves.
	if (count > 0 || m_device.GetLastNiError() < 0)
		return IO_SUCCESS;
	TakeDeviceError();
	return m_device.GetLastNiError();
}

int GpibTransport::ReadRaw(uint8_t* buffer, size_t size, size_t& received)
{
	bool ended = false;
	const int error = ReadChunk(reinterpret_cast<char*>(buffer), size, received, ended);
	NoteRead(error, ended);
	if (received == 0 && error == IO_SUCCESS)
		TakeDeviceError();
	return error;
}

void GpibTransport::DiscardPending()
{
	m_device.Clear();
}

IoResult GpibTransport::DeviceClear()
{
	if (!m_device.Clear())
	{
		TakeDeviceError();
		return LastError().result;
	}
	ResetState();
	return IO_SUCCESS;
}

int GpibTransport::NextProbe(bool restart, ProbeCandidate& candidate)
{
	if (restart)
	{
		// The start is just past the last address of board -1, so the increments below roll over
		// to gpib0, address 0. After gpib3, address 30, the board becomes 4, the address is set to
		// -1, and each further call returns -1 until a restart.
		g_scan.board = -1;
		g_scan.address = MaxProbeAddress;
	}
	if (g_scan.address < 0)
		return -1;
	if (++g_scan.address > MaxProbeAddress)
	{
		if (++g_scan.board > LastBoard)
		{
			g_scan.address = -1;
			return -1;
		}
		g_scan.address = 0;
	}
	char name[16];
	std::snprintf(name, sizeof name, "gpib%d", g_scan.board);
	candidate = ProbeCandidate{};
	candidate.interfaceName = name;
	candidate.address = g_scan.address;
	candidate.boardIndex = g_scan.board;
	return 0;
}

void GpibTransport::TakeDeviceError()
{
	SetError(m_device.GetLastNiError(), m_device.GetErrorText());
}

} // namespace acs
