/*
 * Sends the common SCPI and IEEE-488.2 commands through one shared connection, m_io, and parses
 * the replies. Failures leave in two ways: SendCommand, QueryText and QueryLong hand the result to
 * RaiseOnFailure, which throws, while methods returning IoResult leave the check to their caller.
 * Numeric replies go through the ScpiText parsers, so a reply that does not start with a number
 * counts as 0. ReadErrorQueue and ReadErrorMessages both empty the instrument's error queue
 * through DrainErrorQueue.
 */
#include "CInstrument.h"

#include "instrument/ScpiText.h"
#include "platform/Clock.h"

#include <algorithm>

namespace acs {

namespace {

// The serial source needs a moment after the last command before its error queue is current.
constexpr uint32_t SerialErrorQueueSettleMs = 50;
// Far more entries than the source's error queue holds: a peer that never reports 0 is not read forever.
constexpr int MaxErrorQueueEntries = 100;

struct InstrumentError
{
	int number;
	const char* text;
};

// ErrorText searches this from the top and takes the first match, so the numbers must stay unique
// but need no order.
constexpr InstrumentError InstrumentErrors[] = {
	{0, "No error."},
	{-100, "Command error"},
	{-101, "Invalid character"},
	{-102, "Syntax error"},
	{-103, "Invalid separator"},
	{-104, "Data type error."},
	{-108, "Too many parameters"},
	{-112, "Mnemonic too long. 12 characters max"},
	{-121, "Invalid character in number"},
	{-123, "Numeric overflow; exponent magnitude > 32k"},
	{-128, "Numeric data not allowed"},
	{-141, "Invalid character data"},
	{-150, "String data error"},
	{-200, "Execution error"},
	{-221, "Settings conflict; check current device state"},
	{-222, "Data out of range"},
	{-224, "Illegal parameter"},
	{-350, "Too many errors. Last error lost"},
	{-410, "Query interrupted"},
	{-420, "Query unterminated; incomplete programming message recieved"},
	{-430, "Query deadlocked; too many queries in command string"},
	{-440, "Query unterminated; after indefinite response"},
	{600, "Systems in mode:list have different lengths"},
	{601, "Requested voltage and waveform exceeds peak voltage capability"},
	{602, "Requested voltage and waveform exceeds transformer volt-second rating"},
	{603, "Command only applies to RS-232 interface"},
	{604, "Trigger received before requested number of pre-trigger readings"},
	{605, "Requested RMS current too high for voltage range"},
	{606, "Waveform data not defined"},
	{607, "VOLT, VOLT:SLEW, and FUNC:SHAPE modes incompatible"},
};

} // namespace

void CInstrument::Serialize(ArchiveWriter& out) const
{
	out.WriteText(m_reserved);
	out.WriteText(m_model);
	m_io.Serialize(out);
}

// Must read in the order Serialize writes, as the fields are told apart by position alone.
void CInstrument::Deserialize(ArchiveReader& in)
{
	m_reserved = in.ReadText();
	m_model = in.ReadText();
	m_io.Deserialize(in);
}

IoResult CInstrument::Close()
{
	return m_io.Close();
}

IoResult CInstrument::Open()
{
	return m_io.Open();
}

IoResult CInstrument::Open(IOType type, const std::string& interfaceName, int address, int timeoutMs)
{
	return m_io.Open(type, interfaceName, address, timeoutMs);
}

IoResult CInstrument::Open(IOType type, const std::string& interfaceName, int address, int timeoutMs, int boardIndex,
	int baudRate, int parity, int comPort)
{
	return m_io.Open(type, interfaceName, address, timeoutMs, boardIndex, baudRate, parity, comPort);
}

void CInstrument::ShowCommandViewer(bool show)
{
	m_io.ShowCommandViewer(show);
}

int CInstrument::ClearStatus()
{
	SendCommand("*CLS");
	return 0;
}

int CInstrument::Reset()
{
	SendCommand("*RST");
	return 0;
}

int16_t CInstrument::SelfTest()
{
	return static_cast<int16_t>(ParseScpiInteger(QueryText("*TST?")));
}

int16_t CInstrument::ReadErrorQueue()
{
	return DrainErrorQueue(nullptr);
}

std::string CInstrument::ErrorText(int number) const
{
	// Narrowing lets an error number passed as unsigned 16-bit still match: 65436 becomes -100,
	// "Command error".
	int16_t error = static_cast<int16_t>(number);
	for (const InstrumentError& entry : InstrumentErrors)
		if (entry.number == error)
			return entry.text;
	return "Error string not listed.";
}

int CInstrument::DeviceClear()
{
	return m_io.DeviceClear();
}

std::string CInstrument::Identify()
{
	return QueryText("*IDN?");
}

IoResult CInstrument::SetOutputState(bool on)
{
	return m_io.Write(on ? "OUTP:STAT 1" : "OUTP:STAT 0");
}

bool CInstrument::GetOutputState()
{
	// Any non-zero number counts as on; a reply that is no number reads as off.
	return ParseScpiInteger(QueryText("OUTP:STAT?")) != 0;
}

IoResult CInstrument::RefreshWaveformCatalog()
{
	return IO_SUCCESS;
}

void CInstrument::SendCommand(const std::string& text)
{
	RaiseOnFailure(m_io.Write(text));
}

std::string CInstrument::QueryText(const std::string& command)
{
	std::string reply;
	RaiseOnFailure(m_io.Query(command, reply, QueryCapacity));
	return reply;
}

std::string CInstrument::QueryLong(const std::string& command, size_t capacity)
{
	int previousTimeout = m_io.GetTimeout();
	// One millisecond per byte: with a timeout of 1000 and a capacity of 4096 the query gets 4096
	// ms. A timeout that is already long enough is kept.
	if (static_cast<size_t>(previousTimeout) < capacity)
		m_io.SetTimeout(static_cast<int>(std::min<size_t>(capacity, IO_MAX_TIMEOUT_MS)));
	std::string reply;
	RaiseOnFailure(m_io.Query(command, reply, capacity));
	m_io.SetTimeout(previousTimeout);
	return reply;
}

IoResult CInstrument::SendLong(const std::string& text)
{
	int previousTimeout = m_io.GetTimeout();
	if (static_cast<size_t>(previousTimeout) < text.size())
		m_io.SetTimeout(static_cast<int>(std::min<size_t>(text.size(), IO_MAX_TIMEOUT_MS)));
	// The result is held rather than thrown, so the old timeout is put back after a failed write
	// too.
	IoResult result = m_io.Write(text);
	m_io.SetTimeout(previousTimeout);
	return result;
}

IoResult CInstrument::QueryNumber(const std::string& command, double& value)
{
	std::string reply;
	IoResult result = m_io.Query(command, reply, QueryCapacity);
	// Success here means the transfer worked: a reply that does not parse still returns IO_SUCCESS
	// and sets value to 0.
	if (result == IO_SUCCESS)
		value = ParseScpiNumber(reply);
	return result;
}

IoResult CInstrument::SendValue(const std::string& header, double value)
{
	// %g keeps six significant digits, so 1234567 goes out as 1.23457e+06 and finer steps are
	// lost.
	return m_io.Write(FormatScpi("%s %g", header.c_str(), value));
}

IoResult CInstrument::SaveState(int n)
{
	return m_io.Write(FormatScpi("*SAV %d", n));
}

IoResult CInstrument::RecallState(int n)
{
	return m_io.Write(FormatScpi("*RCL %d", n));
}

IoResult CInstrument::Trigger()
{
	return m_io.Write("*TRG");
}

// The returned number and the appended text can belong to different errors. If the queue holds
// -222 and then 601, the text describes -222 while 601 is returned. What text already holds is
// kept, and an empty queue still appends the message of its "0" reply.
int16_t CInstrument::ReadErrorMessages(std::string& text)
{
	std::string firstReply;
	int16_t last = DrainErrorQueue(&firstReply);
	text += "Error returned from AC source:";
	size_t comma = firstReply.find(',');
	if (comma != std::string::npos)
	{
		std::string message = firstReply.substr(comma + 1);
		// Strips the line end. For a message of blanks alone, find_last_not_of gives npos, and
		// npos + 1 wraps to 0, so the whole message is erased.
		message.erase(message.find_last_not_of(" \r\n") + 1);
		text += " " + message;
	}
	return last;
}

std::string CInstrument::IdentifyModel()
{
	return ModelField(QueryText("*IDN?"));
}

void CInstrument::RaiseOnFailure(IoResult result) const
{
	// IO_SUCCESS is the sole result that passes; other codes throw, together with the connection's
	// last error text.
	if (result != IO_SUCCESS)
		throw CAcSrcException(result, m_io.GetLastError().text);
}

// Reading an entry is what removes it from the instrument, so a second call does not see the same
// errors again. firstReply may be null when the caller wants the number alone. A failed query
// throws out of the loop, and the numbers read so far are lost.
int16_t CInstrument::DrainErrorQueue(std::string* firstReply)
{
	if (m_io.GetType() == IOT_SERIAL)
		CurrentClock().Sleep(SerialErrorQueueSettleMs);
	int16_t last = 0;
	for (int entry = 0; entry < MaxErrorQueueEntries; ++entry)
	{
		const bool first = entry == 0;
		std::string reply = QueryText("SYST:ERR?");
		if (first && firstReply)
			*firstReply = reply;
		// Parsing stops at the comma, so a reply starting "-222," gives -222.
		int16_t number = static_cast<int16_t>(ParseScpiInteger(reply));
		if (number == 0)
			return last;
		last = number;
	}
	// Reached when the entry limit runs out before a 0 arrives; the latest number is still
	// reported.
	return last;
}

} // namespace acs
