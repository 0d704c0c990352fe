/*
 * Runs commands and queries to an instrument through a Transport object chosen by the configured
 * type. Open creates or reuses that transport and hands it the settings record; later transfers go
 * to it while m_open is set. Write and Query share BeginCommand and EndTransfer, which handle the
 * busy flag, traffic reporting and errors. Transport errors are copied into the last result and
 * text, so they outlive the transport. ProbeNext scans by writing candidate positions into the
 * same settings and calling Open. Serialize and Deserialize store and restore those settings.
 */
#include "CInstrumentIO.h"

#include "transport/CAcSrcException.h"

namespace acs {

namespace {

constexpr const char* NotOpenText =
	"Error: The connection to the AC Source has not been opened. Please check the IO settings.";
constexpr int MaxBusAddress = 32;

} // namespace

CInstrumentIO::CInstrumentIO() = default;

CInstrumentIO::~CInstrumentIO() = default;

// Board index and serial parameters keep their earlier values; the longer overload sets them first
// and then comes through here.
IoResult CInstrumentIO::Open(IOType type, const std::string& interfaceName, int address, int timeoutMs)
{
	m_settings.type = type;
	m_settings.interfaceName = interfaceName;
	m_settings.address = address;
	m_settings.timeoutMs = timeoutMs;
	return Open();
}

IoResult CInstrumentIO::Open(IOType type, const std::string& interfaceName, int address, int timeoutMs,
	int boardIndex, int baudRate, int parity, int comPort)
{
	m_settings.gpib.boardIndex = boardIndex;
	m_settings.serial.baudRate = baudRate;
	m_settings.serial.parity = parity;
	m_settings.serial.comPort = comPort;
	return Open(type, interfaceName, address, timeoutMs);
}

Transport* CInstrumentIO::TransportOfType()
{
	// A type changed by a setter takes effect here, at the next Open, Close or ProbeNext, not when
	// it is set.
	if (!m_transport || m_transport->Kind() != m_settings.type)
	{
		// The old kind lets go of what it holds before the new one starts.
		m_transport.reset();
		m_transport = MakeTransport(m_settings.type);
	}
	return m_transport.get();
}

IoResult CInstrumentIO::Open()
{
	if (m_open)
		Close();
	// Comes after Close, which records its own outcome; an error from closing the old connection
	// must not show up as the result of this Open.
	SetLastError(IO_SUCCESS, {});
	Transport* transport = TransportOfType();
	if (!transport)
		return IO_INVALID_TYPE;
	// TakeTransportError copies whatever the transport holds, so an error from an earlier call has
	// to go first.
	transport->ClearError();
	const IoResult result = transport->Open(m_settings);
	if (result == IO_SUCCESS)
		m_open = true;
	else
		TakeTransportError();
	return result;
}

IoResult CInstrumentIO::Close()
{
	SetLastError(IO_SUCCESS, {});
	if (Transport* transport = TransportOfType())
	{
		transport->Close();
		TakeTransportError();
	}
	// The connection counts as closed even when the transport reported an error; that error is
	// still returned.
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
	m_transport->ClearError();
	// Reported before the transfer, so the viewer also shows commands that then fail.
	ReportCommand(command);
	m_busy = true;
	return IO_SUCCESS;
}

// Reads the transport's error and hang-up state, so it must follow the transfer directly. The
// result passes through unchanged.
IoResult CInstrumentIO::EndTransfer(IoResult result)
{
	TakeTransportError();
	// A peer that hung up leaves nothing to talk to until the connection is opened again.
	if (m_transport->HungUp())
		m_open = false;
	m_busy = false;
	return result;
}

IoResult CInstrumentIO::Write(const std::string& command)
{
	// A refusal returns before busy is set, so it needs no EndTransfer; after a success
	// EndTransfer must run, or IsBusy() stays true.
	if (const IoResult refused = BeginCommand(command); refused != IO_SUCCESS)
		return refused;
	return EndTransfer(m_transport->Write(command));
}

IoResult CInstrumentIO::Query(const std::string& command, std::string& reply, size_t capacity)
{
	reply.clear();
	if (const IoResult refused = BeginCommand(command); refused != IO_SUCCESS)
		return refused;
	const IoResult result = m_transport->Query(command, reply, capacity);
	// Replies of the simulation kind are not reported here, although its commands are.
	if (result == IO_SUCCESS && m_transport->Kind() != IOT_SIMULATION)
		ReportReply(reply);
	// A failed query may have left part of a reply; the caller gets an empty string instead.
	if (result != IO_SUCCESS)
		reply.clear();
	return EndTransfer(result);
}

int CInstrumentIO::ReadRaw(uint8_t* buffer, size_t size, size_t& received)
{
	// Set before the open check, so a refused call also reports 0 bytes.
	received = 0;
	if (!m_open)
	{
		SetLastError(IO_NOT_OPEN, NotOpenText);
		return IO_NOT_OPEN;
	}
	m_transport->ClearError();
	const int result = m_transport->ReadRaw(buffer, size, received);
	TakeTransportError();
	if (m_transport->HungUp())
		m_open = false;
	return result;
}

int CInstrumentIO::ReadSerialUntil(std::string& buffer, std::string_view delimiters, size_t limit)
{
	// For other kinds this returns 0 and leaves the last error untouched.
	if (m_settings.type != IOT_SERIAL)
		return 0;
	// The configured type can already say serial while the transport is still of another kind, so
	// both are checked. m_open comes first because the transport may be null while closed.
	if (!m_open || m_transport->Kind() != IOT_SERIAL)
	{
		SetLastError(IO_NOT_OPEN, NotOpenText);
		return 0;
	}
	m_transport->ClearError();
	const int count = m_transport->ReadUntil(buffer, delimiters, limit);
	TakeTransportError();
	if (m_transport->HungUp())
		m_open = false;
	return count;
}

int CInstrumentIO::DeviceClear()
{
	if (!m_open)
		throw CAcSrcException(IO_NOT_OPEN, NotOpenText);
	SetLastError(IO_SUCCESS, {});
	m_transport->ClearError();
	const IoResult result = m_transport->DeviceClear();
	// The simulation kind's result is handed back as it is and never leads to an exception.
	if (m_transport->Kind() == IOT_SIMULATION)
		return result;
	if (result != IO_SUCCESS)
	{
		// Must precede the throw, which takes its code and text from the last error.
		TakeTransportError();
		throw CAcSrcException(m_lastResult, m_lastErrorText);
	}
	return IO_SUCCESS;
}

IoResult CInstrumentIO::SetTimeout(int milliseconds)
{
	if (milliseconds < 0 || milliseconds > IO_MAX_TIMEOUT_MS)
		return IO_SUCCESS;
	m_settings.timeoutMs = milliseconds;
	// Without a transport the value is just stored, and the next Open passes it on.
	if (m_transport)
		m_transport->SetTimeout(milliseconds);
	return IO_SUCCESS;
}

IoResult CInstrumentIO::SetAddress(int address)
{
	// Bus addresses run from 0; the check is on the new address, so that an address of 0 found by
	// auto-detect can still be changed afterwards.
	if (address < 0 || address > MaxBusAddress)
		return IO_INVALID_ADDRESS;
	// Stored only; the transport receives the address at the next Open.
	m_settings.address = address;
	return IO_SUCCESS;
}

IoResult CInstrumentIO::SetInterface(const std::string& name, IOType type)
{
	m_settings.interfaceName = name;
	m_settings.type = type;
	return IO_SUCCESS;
}

// Tries candidates until one opens or the scan ends. Each named candidate overwrites the stored
// name and address even if it then fails to open, while the caller's two references change only on
// success.
int CInstrumentIO::ProbeNext(std::string& interfaceName, int& address, bool restart, int timeoutMs)
{
	Transport* transport = TransportOfType();
	if (!transport)
		return -1;
	// A restart applies to the first step only; repeated, it would bring back the first candidate
	// forever.
	for (;; restart = false)
	{
		ProbeCandidate candidate;
		if (const int end = transport->NextProbe(restart, candidate); end != 0)
			return end;
		// An empty name means the candidate keeps the configured name and address.
		if (!candidate.interfaceName.empty())
		{
			m_settings.interfaceName = candidate.interfaceName;
			m_settings.address = candidate.address;
		}
		// A negative board index or a COM port below 1 means the candidate does not set that
		// value.
		if (candidate.boardIndex >= 0)
			m_settings.gpib.boardIndex = candidate.boardIndex;
		if (candidate.comPort > 0)
			m_settings.serial.comPort = candidate.comPort;
		// A candidate may need its own timeout for opening; the caller's then applies from the
		// SetTimeout below if the candidate asks for it.
		m_settings.timeoutMs = candidate.openTimeoutMs > 0 ? candidate.openTimeoutMs : timeoutMs;
		const IoResult opened = Open();
		if (opened == IO_SUCCESS)
		{
			if (candidate.probeTimeoutAfterOpen)
				SetTimeout(timeoutMs);
			if (!candidate.interfaceName.empty())
			{
				interfaceName = candidate.interfaceName;
				address = candidate.address;
			}
			return 0;
		}
		// Without this flag a failed open moves on to the next candidate; with it the scan stops,
		// returning 1 for IO_REMOTE_FAILED and -1 for other failures.
		if (candidate.endOnFailure)
			return opened == IO_REMOTE_FAILED ? 1 : -1;
	}
}

void CInstrumentIO::ShowCommandViewer(bool show)
{
	if (CommandViewerHost* host = CurrentCommandViewerHost())
		host->ShowCommandViewer(show);
}

void CInstrumentIO::Serialize(ArchiveWriter& out) const
{
	// The record carries no field names or tags, so this order is the format; Deserialize must
	// read the same fields in the same order.
	out.WriteInt32(m_settings.address);
	out.WriteInt32(m_settings.serial.baudRate);
	out.WriteInt32(m_settings.serial.dataBits);
	out.WriteInt32(m_settings.gpib.boardIndex);
	out.WriteText(m_settings.interfaceName);
	out.WriteInt32(m_settings.type);
	out.WriteInt32(m_settings.serial.parity);
	out.WriteInt32(m_settings.serial.comPort);
	out.WriteInt32(m_settings.serial.stopBits);
	out.WriteInt32(m_settings.timeoutMs);
}

void CInstrumentIO::Deserialize(ArchiveReader& in)
{
	m_settings.address = in.ReadInt32();
	m_settings.serial.baudRate = in.ReadInt32();
	m_settings.serial.dataBits = in.ReadInt32();
	m_settings.gpib.boardIndex = in.ReadInt32();
	m_settings.interfaceName = in.ReadText();
	m_settings.type = static_cast<IOType>(in.ReadInt32());
	m_settings.serial.parity = in.ReadInt32();
	m_settings.serial.comPort = in.ReadInt32();
	m_settings.serial.stopBits = in.ReadInt32();
	m_settings.timeoutMs = in.ReadInt32();
	// Nothing stays open across a new record.
	m_open = false;
	// Destroys the old transport, so the next Open builds one from the restored type.
	m_transport.reset();
}

void CInstrumentIO::SetLastError(int32_t result, std::string text)
{
	m_lastResult = result;
	m_lastErrorText = std::move(text);
}

// Needs an existing transport. It copies a success too, so a transport without an error clears the
// last one.
void CInstrumentIO::TakeTransportError()
{
	const IoError& error = m_transport->LastError();
	SetLastError(error.result, error.text);
}

void CInstrumentIO::ReportCommand(const std::string& command) const
{
	// Without a registered sink the traffic is dropped. The flag is true for commands and false
	// for replies.
	if (TrafficSink* sink = CurrentTrafficSink())
		sink->AddTraffic(command, true);
}

void CInstrumentIO::ReportReply(const std::string& reply) const
{
	if (TrafficSink* sink = CurrentTrafficSink())
		sink->AddTraffic(reply, false);
}

} // namespace acs
