// What the source has measured: waveform and harmonic arrays over the three transfer paths, and the
// scalar readings.
#include "instrument/ArrayReplies.h"
#include "instrument/CACPowerSource.h"
#include "instrument/ScpiText.h"
#include "platform/Clock.h"
#include "platform/UserPrompt.h"

#include <optional>

namespace acs {

namespace {

// A serial waveform transfer may take this many items whatever n the caller asked for; ParseReply
// then limits what is stored to n.
constexpr int kWaveformItems = 4096;
constexpr int kHarmonicItems = 51;
// At this width the lifetime of PleaseWait works out as 0, so its window stays up until the
// transfer ends.
constexpr int kItemWidth = 17;
constexpr std::string_view kItemDelimiters = ",\n";
// An ASCII reply may take this many characters per value ("-1.234567890E+02,").
constexpr size_t kReplyCharsPerValue = 16;
// Harmonics are computed by the source on request and take their time.
constexpr int kHarmonicTimeoutMs = 32000;

// The "Please Wait" window of a serial transfer: shown unless already up, closed when the transfer
// ends; it also closes itself once its lifetime (one second per 9600 bytes of an item, whole seconds)
// has run out, unless that lifetime is 0.
class PleaseWait
{
public:
	// The division is in whole numbers, so a width of 17 gives 0 and no self-closing, while 19200
	// gives 2000 ms.
	explicit PleaseWait(int itemWidth) : m_lifetimeMs(uint32_t(itemWidth / 9600) * 1000)
	{
		m_start = CurrentClock().TickCount();
		if (!s_shown)
		{
			CurrentPrompt().ShowWaitWindow("This operation may take several minutes to complete");
			s_shown = true;
		}
	}
	// Runs on every way out of QueryItems, a thrown read error included, so the window can't be
	// left standing.
	~PleaseWait() { Close(); }
	PleaseWait(const PleaseWait&) = delete;
	PleaseWait& operator=(const PleaseWait&) = delete;

	void CheckLifetime()
	{
		// Without the test for 0, a window with no lifetime would close at the first check,
		// because any elapsed time is at least 0.
		if (m_lifetimeMs > 0 && CurrentClock().TickCount() - m_start >= m_lifetimeMs)
			Close();
	}

	void Close()
	{
		// The flag belongs to the class and not to one object: the first Close takes the window
		// down, and a later one, such as the destructor's after the lifetime ran out, does
		// nothing.
		if (!s_shown)
			return;
		CurrentPrompt().CloseWaitWindow();
		s_shown = false;
	}

private:
	static inline bool s_shown = false;
	uint32_t m_lifetimeMs;
	uint32_t m_start;
};

// Puts the connection's timeout back however the operation ends.
class TimeoutRestorer
{
public:
	// Must be constructed before the timeout is changed, because the value it puts back is the one
	// it finds here.
	explicit TimeoutRestorer(CInstrumentIO& io) : m_io(io), m_saved(io.GetTimeout()) {}
	~TimeoutRestorer() { m_io.SetTimeout(m_saved); }
	TimeoutRestorer(const TimeoutRestorer&) = delete;
	TimeoutRestorer& operator=(const TimeoutRestorer&) = delete;

	int Saved() const { return m_saved; }

private:
	// Held by reference, so the connection has to outlive this object.
	CInstrumentIO& m_io;
	int m_saved;
};

// Needs n to be positive: a negative n would turn into a huge size_t. FetchWaveform and
// FetchHarmonics both return early for n <= 0.
int ParseReply(const std::string& text, double* values, int n)
{
	return int(ParseAsciiArray(text, values, size_t(n)));
}

// The returned reader keeps a reference to the source and must not outlive it; here it lives only
// for the ReceiveBlock call.
RawRead ReaderOf(CACPowerSource& source)
{
	return [&source](uint8_t* buffer, size_t size, size_t& received) { return source.IO().ReadRaw(buffer, size, received); };
}

// An ASCII array reply. The source may hold more values than asked for: the connection drops the rest.
std::string QueryArrayText(CACPowerSource& source, const std::string& query, int n)
{
	// The capacity grows with the request: 1024 values allow a reply of 16384 characters.
	return source.QueryLong(query, kReplyCharsPerValue * size_t(n));
}

// Why a block reply cannot be used, if it cannot.
std::optional<CAcSrcException> BlockFailure(const BlockReply& reply, const IoError& readError, int n)
{
	if (reply.endless)
		return CAcSrcException(IO_READ_FAILED,
			"The waveform reply did not end within " + std::to_string(4 * size_t(n) + IO_LONGEST_REPLY) + " bytes.");
	// A read error counts only when no data came with it. If some arrived before the error, the
	// reply goes on to the next check and may still be decoded in part.
	if (reply.result != 0 && reply.data.empty())
		return CAcSrcException(reply.result, readError.text);
	// A reply of no bytes at all is not called malformed, so without a read error it passes every
	// check.
	if (reply.received > 0 && !reply.wellFormed)
		return CAcSrcException(IO_READ_FAILED, "The waveform reply is not a binary block.");
	return std::nullopt;
}

// Switches the source to binary replies for one query and back to ASCII afterwards. A bad reply is
// held as a value instead of being thrown at once, so that the switch back comes first.
int FetchBinaryWaveform(CACPowerSource& source, const std::string& query, double* values, int n)
{
	source.SendCommand("form:data real;bord swap");
	source.SendCommand(query);
	// Each value is a 4-byte single, so 1024 values need 4096 bytes of data.
	const BlockReply reply = ReceiveBlock(ReaderOf(source), 4 * size_t(n));
	// The connection's last error is read here, before the next command goes out and can change
	// it.
	const std::optional<CAcSrcException> failure = BlockFailure(reply, source.IO().GetLastError(), n);
	const size_t decoded = failure ? 0 : DecodeSingles(reply.data, values, size_t(n));
	// Has to come before the throw: the harmonics and the scalar readings parse text and would
	// otherwise meet a source still set to binary.
	source.SendCommand("form:data ascii");
	if (failure)
		throw *failure;
	return int(decoded);
}

// Picks the transfer path. Serial is tested first, so a serial source is read item by item even
// when it has a binary capability; on other connections either capability selects the block
// transfer, and the rest use one long ASCII reply.
int FetchWaveform(CACPowerSource& source, const std::string& query, double* values, int n)
{
	if (n <= 0)
		return 0;
	if (source.IO().GetType() == IOT_SERIAL)
	{
		std::string text;
		source.QueryItems(query, text, kItemDelimiters, kWaveformItems, kItemWidth);
		return ParseReply(text, values, n);
	}
	if (source.HasCap(CAP_BINARY) || source.HasCap(CAP_SYSCONF))
		return FetchBinaryWaveform(source, query, values, n);
	return ParseReply(QueryArrayText(source, query, n), values, n);
}

// Harmonics are fetched as ASCII on every connection, so the binary capabilities play no part
// here. The serial path leaves the timeout as it is.
int FetchHarmonics(CACPowerSource& source, const std::string& query, double* values, int n)
{
	if (n <= 0)
		return 0;
	std::string text;
	if (source.IO().GetType() == IOT_SERIAL)
		source.QueryItems(query, text, kItemDelimiters, kHarmonicItems, kItemWidth);
	else
	{
		TimeoutRestorer restorer(source.IO());
		// The timeout is only ever raised: a connection set to 60000 ms keeps it, one at 3000 ms
		// gets 32000 until the restorer leaves scope.
		if (restorer.Saved() < kHarmonicTimeoutMs)
			source.IO().SetTimeout(kHarmonicTimeoutMs);
		// Must stay inside the block, while the longer timeout is still in force.
		text = QueryArrayText(source, query, n);
	}
	return ParseReply(text, values, n);
}

// Turns an exception into a message and a count of 0, so callers of the harmonic fetches see no
// exception from the transfer. The context tells the user which operation failed.
int FetchHarmonicsReported(
	CACPowerSource& source, const std::string& query, double* values, int n, std::string_view context)
{
	try
	{
		return FetchHarmonics(source, query, values, n);
	}
	catch (const std::exception& e)
	{
		ToAcSrcException(e, context).ReportError();
		return 0;
	}
}

} // namespace

void CACPowerSource::QueryItems(const std::string& command, std::string& text, std::string_view delimiters,
	int itemCount, int itemWidth)
{
	// A failed write throws before the wait window is created, so no window appears for a command
	// that never went out.
	RaiseOnFailure(m_io.Write(command));
	PleaseWait wait(itemWidth);
	std::string item;
	item.reserve(size_t(itemWidth) + 1);
	int items = 0;
	for (; items < itemCount; ++items)
	{
		item.clear();
		// A result of 0 or less ends the loop quietly with the items gathered so far, which makes
		// itemCount an upper bound and not a required number.
		if (m_io.ReadSerialUntil(item, delimiters, size_t(itemWidth)) <= 0)
			break;
		text += item;
		// Checked even though the read delivered bytes. The item is already in text by then, so
		// after a throw the caller's string holds partial data.
		const IoError error = m_io.GetLastError();
		if (error.result != 0)
			throw CAcSrcException(error.result, "Error fetching last comm error code ;-)");
		wait.CheckLifetime();
	}
}

// Shows a fixed warning and drops the exception's own text, unlike FetchCurrentWaveform, which
// reports it with a context.
int CACPowerSource::FetchVoltageWaveform(double* values, int n)
{
	try
	{
		return FetchWaveform(*this, "Fetch:arr:volt?", values, n);
	}
	catch (const std::exception&)
	{
		CurrentPrompt().Show("Error fetching measured voltage waveform.", PromptIcon::Warning);
		return 0;
	}
}

int CACPowerSource::FetchCurrentWaveform(double* values, int n)
{
	try
	{
		return FetchWaveform(*this, "Fetch:arr:curr?", values, n);
	}
	catch (const std::exception& e)
	{
		ToAcSrcException(e, "Error fetching measured current waveform.\n").ReportError();
		return 0;
	}
}

int CACPowerSource::FetchVoltageHarmonics(double* values, int n)
{
	return FetchHarmonicsReported(*this, "Fetch:arr:volt:harm?", values, n, "Error fetching harmonics from source.");
}

int CACPowerSource::FetchVoltageHarmonicPhases(double* values, int n)
{
	return FetchHarmonicsReported(*this, "Fetch:arr:volt:Harm:Phas?", values, n, "Error fetching harmonics from source.\n");
}

int CACPowerSource::FetchCurrentHarmonics(double* values, int n)
{
	return FetchHarmonicsReported(*this, "Fetch:arr:Curr:Harm?", values, n, "Error fetching harmonics from source.\n");
}

int CACPowerSource::FetchCurrentHarmonicPhases(double* values, int n)
{
	return FetchHarmonicsReported(*this, "Fetch:Arr:Curr:Harm:Phas?", values, n, "Error fetching harmonics from source.\n");
}

int CACPowerSource::FetchNeutralCurrentHarmonics(double* values, int n)
{
	return FetchHarmonicsReported(*this, "Fetch:Arr:Curr:Neut:Harm?", values, n, "Error fetching harmonics from source.\n");
}

int CACPowerSource::FetchNeutralCurrentHarmonicPhases(double* values, int n)
{
	return FetchHarmonicsReported(
		*this, "Fetch:Arr:Curr:Neut:Harm:Phas?", values, n, "Error fetching harmonics from source.\n");
}

// These queries work on data already acquired, so several of them in a row describe the same
// acquisition and their values belong together.
double CACPowerSource::ReadVoltageAC() { return QueryDouble("Fetch:Volt:AC?"); }
double CACPowerSource::ReadVoltageACDC() { return QueryDouble("Fetch:Volt:ACDC?"); }
double CACPowerSource::ReadVoltageTHD() { return QueryDouble("Fetch:Volt:harm:THD?"); }
double CACPowerSource::ReadCurrentAC() { return QueryDouble("Fetch:Curr:AC?"); }
double CACPowerSource::ReadCurrentACDC() { return QueryDouble("Fetch:Curr:ACDC?"); }
double CACPowerSource::ReadCurrentTHD() { return QueryDouble("Fetch:Curr:Harm:THD?"); }
double CACPowerSource::ReadRealPower() { return QueryDouble("Fetch:Power:AC?"); }
double CACPowerSource::ReadApparentPower() { return QueryDouble("Fetch:Power:AC:App?"); }
double CACPowerSource::ReadPowerFactor() { return QueryDouble("Fetch:Power:AC:PFactor?"); }
double CACPowerSource::ReadPeakCurrent() { return QueryDouble("Fetch:Curr:Ampl:Max?"); }
double CACPowerSource::ReadFrequency() { return QueryDouble("Fetch:Freq?"); }
double CACPowerSource::ReadTotalPower() { return QueryDouble("Fetch:Pow:AC:tot?"); }
double CACPowerSource::ReadReactivePower() { return QueryDouble("Fetch:Pow:AC:reac?"); }
double CACPowerSource::ReadPower() { return QueryDouble("Fetch:Power?"); }
double CACPowerSource::ReadCrestFactor() { return QueryDouble("Fetch:Curr:Cres?"); }
double CACPowerSource::ReadVoltageDC() { return QueryDouble("Fetch:Volt:DC?"); }
double CACPowerSource::ReadCurrentDC() { return QueryDouble("Fetch:Curr:DC?"); }
// %g drops needless decimals: a rank of 3.0 is sent as "Fetch:Volt:Rank? 3".
double CACPowerSource::ReadVoltageRank(double rank) { return QueryDouble(FormatScpi("Fetch:Volt:Rank? %g", rank)); }

// Each call starts its own acquisition, so two results, such as real power and power factor, come
// from different moments and need not agree exactly.
double CACPowerSource::MeasureVoltageAC() { return QueryDouble("Meas:Volt:AC?"); }
double CACPowerSource::MeasureVoltageACDC() { return QueryDouble("Meas:Volt:ACDC?"); }
double CACPowerSource::MeasureVoltageTHD() { return QueryDouble("Meas:Volt:harm:THD?"); }
double CACPowerSource::MeasureCurrentAC() { return QueryDouble("Meas:Curr:AC?"); }
double CACPowerSource::MeasureCurrentACDC() { return QueryDouble("Meas:Curr:ACDC?"); }
double CACPowerSource::MeasureCurrentTHD() { return QueryDouble("Meas:Curr:Harm:THD?"); }
double CACPowerSource::MeasureRealPower() { return QueryDouble("Meas:Power:AC?"); }
double CACPowerSource::MeasureApparentPower() { return QueryDouble("Meas:Power:AC:App?"); }
double CACPowerSource::MeasurePowerFactor() { return QueryDouble("Meas:Power:AC:PFactor?"); }

} // namespace acs
