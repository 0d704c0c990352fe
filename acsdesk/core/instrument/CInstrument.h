// Base of every instrument driver: owns the connection, sends the common IEEE-488.2/SCPI commands and
// turns transport failures into CAcSrcException.
#pragma once

#include "transport/CAcSrcException.h"
#include "platform/BinaryArchive.h"
#include "transport/CInstrumentIO.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace acs {

class CInstrument
{
public:
	CInstrument() = default;
	virtual ~CInstrument() = default;
	CInstrument(const CInstrument&) = delete;
	CInstrument& operator=(const CInstrument&) = delete;

	// The settings-file record: reserved text, model text, then the connection's record.
	virtual void Serialize(ArchiveWriter& out) const;
	virtual void Deserialize(ArchiveReader& in);

	// The instrument's command set, in its fixed order.
	virtual IoResult Close();
	virtual IoResult Open();
	virtual IoResult Open(IOType type, const std::string& interfaceName, int address, int timeoutMs);
	virtual IoResult Open(IOType type, const std::string& interfaceName, int address, int timeoutMs, int boardIndex,
		int baudRate, int parity, int comPort);
	virtual void ShowCommandViewer(bool show);
	// "*CLS"; throws on failure, else 0.
	virtual int ClearStatus();
	// "*RST"; throws on failure, else 0.
	virtual int Reset();
	// "*TST?"; the instrument's self-test result.
	virtual int16_t SelfTest();
	// Reads "SYST:ERR?" until the queue is empty; returns the last non-zero error number, 0 for none.
	virtual int16_t ReadErrorQueue();
	// The text of an instrument error number (taken as a signed 16-bit value).
	virtual std::string ErrorText(int number) const;
	// 0 (1 for the simulation kind); throws on failure.
	virtual int DeviceClear();
	// "*IDN?"; returns the reply.
	virtual std::string Identify();
	// "OUTP:STAT 1" or "OUTP:STAT 0".
	virtual IoResult SetOutputState(bool on);
	// "OUTP:STAT?"; throws on failure.
	virtual bool GetOutputState();
	// Nothing to refresh in the base; 0.
	virtual IoResult RefreshWaveformCatalog();

	// Write; throws on failure.
	void SendCommand(const std::string& text);
	// Query with a 256-byte reply; throws on failure.
	std::string QueryText(const std::string& command);
	// Query with a larger reply and a timeout of one millisecond per reply byte (at most 64000 ms)
	// when the current one is shorter; throws on failure (the raised timeout then stays).
	std::string QueryLong(const std::string& command, size_t capacity);
	// Write with a timeout of one millisecond per character (at most 64000 ms) when the current one is
	// shorter; the timeout is restored afterwards.
	IoResult SendLong(const std::string& text);
	// Query with a 256-byte reply read as a decimal number; value untouched on failure.
	IoResult QueryNumber(const std::string& command, double& value);
	// "<header> %g".
	IoResult SendValue(const std::string& header, double value);
	IoResult SaveState(int n);
	IoResult RecallState(int n);
	IoResult Trigger();
	// Reads the error queue like ReadErrorQueue and appends a description of the first reply to text.
	int16_t ReadErrorMessages(std::string& text);
	// "*IDN?"; the field between the first and the second comma.
	std::string IdentifyModel();

	const std::string& GetModel() const { return m_model; }
	void SetModel(const std::string& model) { m_model = model; }
	IOType GetIOType() const { return m_io.GetType(); }
	const std::string& GetInterfaceName() const { return m_io.GetInterfaceName(); }
	int GetAddress() const { return m_io.GetAddress(); }
	int GetTimeout() const { return m_io.GetTimeout(); }

	CInstrumentIO& IO() { return m_io; }
	const CInstrumentIO& IO() const { return m_io; }

	static constexpr size_t QueryCapacity = 256;

protected:
	// Throws CAcSrcException with the result and the connection's last error text unless result is 0.
	void RaiseOnFailure(IoResult result) const;

	CInstrumentIO m_io;

private:
	// Shared by ReadErrorQueue and ReadErrorMessages; the first reply is handed back.
	int16_t DrainErrorQueue(std::string* firstReply);

	std::string m_reserved;
	std::string m_model;
};

} // namespace acs
