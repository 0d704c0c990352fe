#include "CInstrumentIO.h"

#include "instrument/CAcSrcException.h"
#include "platform/UserPrompt.h"
#include "transport/OrnaBinding.h"

#include <algorithm>
#include <cstring>

namespace acs {

namespace {

constexpr const char* NotOpenText =
	"Error: The connection to the AC Source has not been opened. Please check the IO settings.";
constexpr int EndIndicator = 1;
constexpr int NoTerminationCharacter = -1;
constexpr int MaxBusAddress = 32;

void NewlinesToBlanks(std::string& text)
{
	char* const end = text.data() + text.size();
	for (char* p = text.data(); (p = static_cast<char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr;)
		*p++ = ' ';
}

} // namespace

CInstrumentIO::CInstrumentIO() : m_library(std::make_unique<OrnaBinding>()) {}

CInstrumentIO::~CInstrumentIO() = default;

IoResult CInstrumentIO::Open(IOType type, const std::string& interfaceName, int address, int timeoutMs)
{
	m_type = type;
	m_interfaceName = interfaceName;
	m_address = address;
	m_timeoutMs = timeoutMs;
	return Open();
}

IoResult CInstrumentIO::Open(IOType type, const std::string& interfaceName, int address, int timeoutMs,
	int boardIndex, int baudRate, int parity, int comPort)
{
	m_boardIndex = boardIndex;
	m_baudRate = baudRate;
	m_parity = parity;
	m_comPort = comPort;
	return Open(type, interfaceName, address, timeoutMs);
}

IoResult CInstrumentIO::Open()
{
	if (m_open)
		Close();
	SetLastError(IO_SUCCESS, {});
	std::string address = m_interfaceName + "," + std::to_string(m_address);

	switch (m_type)
	{
	case IOT_QXIB:
		return OpenLibrarySession(address);
	case IOT_GPIB:
		m_gpib.SetTimeout(m_timeoutMs);
		m_gpib.SetAddress(m_address);
		m_gpib.SetBoardIndex(m_boardIndex);
		if (!m_gpib.Open())
		{
			SetLastError(m_gpib.GetLastNiError(), m_gpib.GetErrorText());
			return IO_OPEN_FAILED;
		}
		m_timeoutMs = m_gpib.GetTimeout();
		m_open = true;
		return IO_SUCCESS;
	case IOT_SERIAL:
		return OpenSerial();
	case IOT_SIMULATION:
		m_open = true;
		return IO_SUCCESS;
	}
	return IO_INVALID_TYPE;
}

IoResult CInstrumentIO::OpenLibrarySession(const std::string& address)
{
	switch (m_library->Load())
	{
	case OrnaBinding::LoadResult::Loaded:
		break;
	case OrnaBinding::LoadResult::LoadFailed:
		SetLastError(IO_LIBRARY_LOAD_FAILED, "Failed to connect to QXIB device/board;\nFile \\\"" + m_library->FileName()
			+ "\\\" load failed.");
		CurrentPrompt().Show(m_lastErrorText);
		return IO_LIBRARY_LOAD_FAILED;
	case OrnaBinding::LoadResult::MissingEntry:
		SetLastError(IO_LIBRARY_CORRUPTED, "Failed to connect to QXIB device/board;\nFile \\\"" + m_library->FileName()
			+ "\\\" corrupted.");
		CurrentPrompt().Show(m_lastErrorText);
		return IO_LIBRARY_CORRUPTED;
	}

	m_libraryHandle = m_library->iopen(address.c_str());
	if (m_libraryHandle == 0)
	{
		TakeLibraryError();
		return IO_OPEN_FAILED;
	}
	SetTimeout(m_timeoutMs);
	uint32_t written = 0;
	if (m_library->iwrite(m_libraryHandle, "\n", 1, EndIndicator, &written) != 0)
	{
		TakeLibraryError();
		m_library->iclose(m_libraryHandle);
		m_libraryHandle = 0;
		return IO_OPEN_FAILED;
	}
	m_open = true;
	return IO_SUCCESS;
}

IoResult CInstrumentIO::OpenSerial()
{
	m_serial.SetPort(m_comPort);
	m_serial.SetBaudRate(m_baudRate);
	m_serial.SetParity(m_parity);
	m_serial.SetReadTimeout(m_timeoutMs);
	m_serial.SetByteSize(m_parity == CSerialIO::ParityNone ? 8 : 7);
	m_serial.SetStopBits(CSerialIO::TwoStopBits);
	if (!m_serial.Open())
	{
		SetLastError(IO_OPEN_FAILED, "Failed to open serial port; " + m_serial.GetErrorText());
		return IO_OPEN_FAILED;
	}
	if (m_serial.Write("SYST:REM") == 0)
	{
		SetLastError(m_serial.GetLastError(), m_serial.GetErrorText());
		return IO_REMOTE_FAILED;
	}
	m_open = true;
	return IO_SUCCESS;
}

IoResult CInstrumentIO::Close()
{
	SetLastError(IO_SUCCESS, {});
	switch (m_type)
	{
	case IOT_QXIB:
		if (m_library->IsLoaded())
		{
			if (m_open)
			{
				if (m_library->iclose(m_libraryHandle) != 0)
					TakeLibraryError();
			}
			else
				SetLastError(IO_NOT_OPEN, "Close failed; IO not open.");
			if (!m_library->Unload())
				m_lastErrorText += "\nFailed to free ORNA DLL.";
		}
		else
			SetLastError(IO_NOT_OPEN, "Close failed; attempt to free ORNA DLL thru null handle.");
		m_libraryHandle = 0;
		break;
	case IOT_GPIB:
		if (m_gpib.IsOpen() && !m_gpib.Close())
			SetLastError(m_gpib.GetLastNiError(), m_gpib.GetErrorText());
		break;
	case IOT_SERIAL:
		// Also a port held after a failed "SYST:REM", which was never marked open.
		if (m_serial.IsOpen() && !m_serial.Close())
			SetLastError(m_serial.GetLastError(), m_serial.GetErrorText());
		break;
	case IOT_SIMULATION:
		break;
	}
	m_open = false;
	return m_lastResult;
}

IoResult CInstrumentIO::BeginCommand(const std::string& command)
{
	if (!m_open)
	{
		SetLastError(IO_NOT_OPEN, NotOpenText);
		return IO_NOT_OPEN;
	}
	SetLastError(IO_SUCCESS, {});
	ReportCommand(command);
	m_busy = true;
	return IO_SUCCESS;
}

bool CInstrumentIO::LibraryWrite(const std::string& command)
{
	uint32_t written = 0;
	if (m_library->iwrite(m_libraryHandle, command.data(), static_cast<uint32_t>(command.size()), EndIndicator,
			&written) == 0)
		return true;
	TakeLibraryError();
	return false;
}

IoResult CInstrumentIO::Write(const std::string& command)
{
	if (const IoResult refused = BeginCommand(command); refused != IO_SUCCESS)
		return refused;
	IoResult result = IO_SUCCESS;
	switch (m_type)
	{
	case IOT_QXIB:
		if (!LibraryWrite(command))
			result = IO_WRITE_FAILED;
		break;
	case IOT_GPIB:
		if (m_gpib.Write(command) == 0)
		{
			SetLastError(m_gpib.GetLastNiError(), m_gpib.GetErrorText());
			result = IO_WRITE_FAILED;
		}
		break;
	case IOT_SERIAL:
		if (m_serial.Write(command) == 0)
		{
			SetLastError(m_serial.GetLastError(), m_serial.GetErrorText());
			result = IO_WRITE_FAILED;
		}
		break;
	case IOT_SIMULATION:
		break;
	default:
		result = IO_INVALID_TYPE;
		break;
	}
	m_busy = false;
	return result;
}

IoResult CInstrumentIO::Query(const std::string& command, std::string& reply, size_t capacity)
{
	reply.clear();
	if (const IoResult refused = BeginCommand(command); refused != IO_SUCCESS)
		return refused;
	IoResult result = IO_SUCCESS;
	switch (m_type)
	{
	case IOT_QXIB:
	{
		if (!LibraryWrite(command))
		{
			result = IO_WRITE_FAILED;
			break;
		}
		reply.resize(capacity);
		int reason = 0;
		uint32_t received = 0;
		if (m_library->itermchr(m_libraryHandle, NoTerminationCharacter) != 0
			|| m_library->iread(m_libraryHandle, reply.data(), static_cast<uint32_t>(capacity), &reason, &received) != 0)
		{
			TakeLibraryError();
			result = IO_READ_FAILED;
			break;
		}
		reply.resize(std::min<size_t>(received, capacity));
		NewlinesToBlanks(reply);
		break;
	}
	case IOT_GPIB:
		if (!m_gpib.Query(command, reply, capacity))
		{
			SetLastError(m_gpib.GetLastNiError(), m_gpib.GetErrorText());
			result = IO_READ_FAILED;
		}
		break;
	case IOT_SERIAL:
		if (m_serial.Query(command, reply, capacity) == 0)
		{
			SetLastError(m_serial.GetLastError(), m_serial.GetErrorText());
			result = IO_READ_FAILED;
		}
		break;
	case IOT_SIMULATION:
		break;
	default:
		result = IO_INVALID_TYPE;
		break;
	}
	if (result == IO_SUCCESS && m_type != IOT_SIMULATION)
		ReportReply(reply);
	if (result != IO_SUCCESS)
		reply.clear();
	m_busy = false;
	return result;
}

int CInstrumentIO::ReadRaw(uint8_t* buffer, size_t size, size_t& received)
{
	received = 0;
	if (!m_open)
	{
		SetLastError(IO_NOT_OPEN, NotOpenText);
		return IO_NOT_OPEN;
	}
	SetLastError(IO_SUCCESS, {});
	switch (m_type)
	{
	case IOT_QXIB:
	{
		int reason = 0;
		uint32_t count = 0;
		int result = m_library->iread(m_libraryHandle, reinterpret_cast<char*>(buffer), static_cast<uint32_t>(size),
			&reason, &count);
		received = std::min<size_t>(count, size);
		if (result != 0)
			TakeLibraryError();
		return result;
	}
	case IOT_GPIB:
	{
		int count = m_gpib.Read(buffer, size);
		received = static_cast<size_t>(count);
		if (count > 0)
			return IO_SUCCESS;
		SetLastError(m_gpib.GetLastNiError(), m_gpib.GetErrorText());
		return m_gpib.GetLastNiError() < 0 ? IO_SUCCESS : m_gpib.GetLastNiError();
	}
	default:
		return IO_SUCCESS;
	}
}

int CInstrumentIO::ReadSerialUntil(std::string& buffer, std::string_view delimiters, size_t limit)
{
	if (m_type != IOT_SERIAL)
		return 0;
	if (!m_serial.IsOpen())
	{
		SetLastError(IO_NOT_OPEN, NotOpenText);
		return 0;
	}
	int count = m_serial.Read(buffer, delimiters, limit);
	SetLastError(m_serial.GetLastError(), m_serial.GetErrorText());
	return count;
}

int CInstrumentIO::DeviceClear()
{
	if (!m_open)
		throw CAcSrcException(IO_NOT_OPEN, NotOpenText);
	SetLastError(IO_SUCCESS, {});
	switch (m_type)
	{
	case IOT_QXIB:
		if (!m_library->iclear)
		{
			SetLastError(IO_LIBRARY_CORRUPTED, "Device clear is not available in \"" + m_library->FileName() + "\".");
			throw CAcSrcException(m_lastResult, m_lastErrorText);
		}
		if (m_library->iclear(m_libraryHandle) != 0)
		{
			TakeLibraryError();
			throw CAcSrcException(m_lastResult, m_lastErrorText);
		}
		return IO_SUCCESS;
	case IOT_GPIB:
		if (!m_gpib.Clear())
		{
			SetLastError(m_gpib.GetLastNiError(), m_gpib.GetErrorText());
			throw CAcSrcException(m_lastResult, m_lastErrorText);
		}
		return IO_SUCCESS;
	case IOT_SERIAL:
		if (!m_serial.Purge())
		{
			SetLastError(m_serial.GetLastError(), m_serial.GetErrorText());
			throw CAcSrcException(m_lastResult, m_lastErrorText);
		}
		return IO_SUCCESS;
	case IOT_SIMULATION:
		return 1;
	}
	return IO_SUCCESS;
}

IoResult CInstrumentIO::SetTimeout(int milliseconds)
{
	if (milliseconds < 0 || milliseconds > IO_MAX_TIMEOUT_MS)
		return IO_SUCCESS;
	m_timeoutMs = milliseconds;
	if (m_type == IOT_QXIB && m_libraryHandle != 0 && m_library->itimeout)
		m_library->itimeout(m_libraryHandle, milliseconds);
	return IO_SUCCESS;
}

IoResult CInstrumentIO::SetAddress(int address)
{
	// Bus addresses run from 0; the check is on the new address, so that an address of 0 found by
	// auto-detect can still be changed afterwards.
	if (address < 0 || address > MaxBusAddress)
		return IO_INVALID_ADDRESS;
	m_address = address;
	return IO_SUCCESS;
}

IoResult CInstrumentIO::SetInterface(const std::string& name, IOType type)
{
	m_interfaceName = name;
	m_type = type;
	return IO_SUCCESS;
}

void CInstrumentIO::ShowCommandViewer(bool show)
{
	if (CommandViewerHost* host = CurrentCommandViewerHost())
		host->ShowCommandViewer(show);
}

void CInstrumentIO::Serialize(ArchiveWriter& out) const
{
	out.WriteInt32(m_address);
	out.WriteInt32(m_baudRate);
	out.WriteInt32(m_dataBits);
	out.WriteInt32(m_boardIndex);
	out.WriteText(m_interfaceName);
	out.WriteInt32(m_type);
	out.WriteInt32(m_parity);
	out.WriteInt32(m_comPort);
	out.WriteInt32(m_stopBits);
	out.WriteInt32(m_timeoutMs);
}

void CInstrumentIO::Deserialize(ArchiveReader& in)
{
	m_address = in.ReadInt32();
	m_baudRate = in.ReadInt32();
	m_dataBits = in.ReadInt32();
	m_boardIndex = in.ReadInt32();
	m_interfaceName = in.ReadText();
	m_type = static_cast<IOType>(in.ReadInt32());
	m_parity = in.ReadInt32();
	m_comPort = in.ReadInt32();
	m_stopBits = in.ReadInt32();
	m_timeoutMs = in.ReadInt32();
	m_open = false;
	m_libraryHandle = 0;
}

void CInstrumentIO::SetLastError(int32_t result, std::string text)
{
	m_lastResult = result;
	m_lastErrorText = std::move(text);
}

void CInstrumentIO::TakeLibraryError()
{
	int error = m_library->igeterrno();
	SetLastError(error, m_library->ErrorText(error));
}

void CInstrumentIO::ReportCommand(const std::string& command) const
{
	if (TrafficSink* sink = CurrentTrafficSink())
		sink->AddTraffic(command, true);
}

void CInstrumentIO::ReportReply(const std::string& reply) const
{
	if (TrafficSink* sink = CurrentTrafficSink())
		sink->AddTraffic(reply, false);
}

} // namespace acs
