/*
 * Turns the operations of the AC source into SCPI commands and its replies into values. Identify
 * sets the capabilities and the phase count, QueryLimits uses the capabilities to choose which
 * limits to read, and the level setters compare their values with those limits before writing, so
 * the calls belong in that order. Setters return a result code and write nothing when they refuse
 * a value, while the getters built on QueryText report a failed query by exception.
 */
#include "CACPowerSource.h"

#include "instrument/ScpiText.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace acs {

namespace {

constexpr int OptionAnalyzerInput = 20;
constexpr int OptionAnalyzerInputAlternative = 22;
constexpr int MinSweepOffsetPoints = -4096;
constexpr int MaxSweepOffsetPoints = 2000000000;

// One row for each known model number; Identify copies the matching row into the source's
// capabilities and phase count.
struct ModelCapabilities
{
	int model;
	int caps;
	int capsOfB;  // added when the model text ends in "B"
	int phases;
};

constexpr int ImpedanceModelCaps = CAP_DC_OFFSET | CAP_PEAK_CURRENT | CAP_IMPEDANCE;

constexpr ModelCapabilities Models[] = {
	{3520, ImpedanceModelCaps, CAP_BINARY, 1},
	{3521, ImpedanceModelCaps, CAP_BINARY, 1},
	{3522, ImpedanceModelCaps, CAP_BINARY, 1},
	{3527, CAP_VOLT_RANGES, CAP_BINARY, 1},
	{3560, CAP_VOLT_RANGES | CAP_NEUTRAL | CAP_MULTI_PHASE, 0, 3},
	{3574, ImpedanceModelCaps | CAP_SYSCONF, 0, 1},
	{3575, ImpedanceModelCaps | CAP_SYSCONF, 0, 1},
	{3576, CAP_VOLT_RANGES | CAP_SYSCONF, 0, 1},
};

// Text of white space alone gives an empty string, which the name check in SetWaveShape then
// refuses.
std::string TrimUpper(const std::string& text)
{
	size_t first = text.find_first_not_of(" \t\r\n");
	if (first == std::string::npos)
		return {};
	std::string trimmed = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
	for (char& c : trimmed)
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	return trimmed;
}

// A reply read as a number and cut to an integer; out-of-range readings (9.9e37) end at the range's edge.
int TruncateToInt(double value)
{
	// The negated comparison is also true for NaN, which becomes 0; the self-comparison tells it
	// from a value that is merely too small.
	if (!(value > INT_MIN))
		return value != value ? 0 : INT_MIN;
	// Converting a double outside the range of int is undefined behaviour, so the edge is returned
	// before the cast. Values inside the range are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
	if (value >= static_cast<double>(INT_MAX))
		return INT_MAX;
	return static_cast<int>(value);
}

std::string UpperPrefix(const std::string& text, size_t length)
{
	std::string prefix = text.substr(0, length);
	for (char& c : prefix)
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	return prefix;
}

} // namespace

// Runs the base class identification, then derives the model, capabilities and phase count from
// the reply. The option query is sent even when the identification is empty, but in that case the
// earlier capabilities and phase count are kept.
std::string CACPowerSource::Identify()
{
	std::string identification = CInstrument::Identify();
	int option = ParseScpiInteger(QueryText("*opt?"));
	if (identification.empty())
		return identification;

	// Cleared before the table search so that a model without a row ends with one phase and no
	// capability except, possibly, the analyzer input.
	m_sourceCaps = 0;
	std::string model = ModelField(identification);
	SetModel(model);
	int modelNumber = ParseScpiInteger(model);
	bool bVersion = !model.empty() && std::toupper(static_cast<unsigned char>(model.back())) == 'B';
	m_phaseCount = 1;
	for (const ModelCapabilities& entry : Models)
	{
		if (entry.model != modelNumber)
			continue;
		// A "3520B" gets the capabilities of the 3520 row plus CAP_BINARY; a "3560B" gains nothing
		// because its capsOfB is 0.
		m_sourceCaps = entry.caps | (bVersion ? entry.capsOfB : 0);
		m_phaseCount = entry.phases;
	}
	// Added after the table search, because the analyzer input depends on the installed option and
	// not on the model.
	if (option == OptionAnalyzerInput || option == OptionAnalyzerInputAlternative)
		m_sourceCaps |= CAP_ANALYZER_INPUT;
	return identification;
}

// The catalog member is filled directly, so after a failed query it is empty rather than out of
// date.
IoResult CACPowerSource::RefreshWaveformCatalog()
{
	return ReadWaveformCatalog(m_waveformCatalog);
}

IoResult CACPowerSource::SetCurrentLimit(double amps)
{
	return SendChecked(amps, m_limits.currentMin, m_limits.currentMax, "curr:lev %9.3f");
}

// The trigger flag here and in the setters below selects the ":trig" form of the command instead
// of the immediate one. The value is padded to nine characters with three decimals: 60 is sent as
// "freq    60.000".
IoResult CACPowerSource::SetFrequency(double hertz, bool trigger)
{
	return SendChecked(hertz, m_limits.frequencyMin, m_limits.frequencyMax, trigger ? "freq:trig %9.3f" : "freq %9.3f");
}

IoResult CACPowerSource::SetPeakCurrentLimit(double amps, bool trigger)
{
	return SendChecked(amps, m_limits.peakCurrentMin, m_limits.peakCurrentMax,
		trigger ? "curr:peak:trig %9.3f" : "curr:peak %9.3f");
}

IoResult CACPowerSource::SetVoltage(double volts, bool trigger)
{
	return SendChecked(volts, m_limits.voltageMin, m_limits.voltageMax, trigger ? "volt:trig %9.3f" : "volt %9.3f");
}

IoResult CACPowerSource::SetDcOffset(double volts, bool trigger)
{
	return SendChecked(volts, m_limits.dcOffsetMin, m_limits.dcOffsetMax,
		trigger ? "volt:offs:trig %9.3f" : "volt:offset %9.3f");
}

// The name is trimmed and put in upper case before the check, so " sine1 " is sent as SINE1.
// DefineWaveform and DeleteWaveform send the name as given and refuse one with blanks around it.
IoResult CACPowerSource::SetWaveShape(const std::string& shape, bool trigger)
{
	const std::string name = TrimUpper(shape);
	if (!IsValidWaveformName(name))
		return IO_OUT_OF_LIMITS;
	return m_io.Write(FormatScpi("%s %s", trigger ? "Func:Trig" : "Func", name.c_str()));
}

IoResult CACPowerSource::SetVoltageSlew(double voltsPerSecond)
{
	// Written as a negated comparison so that NaN is refused together with negative rates; the
	// other slew and FM setters do the same. No upper bound is applied here.
	if (!(voltsPerSecond >= 0))
		return IO_OUT_OF_LIMITS;
	return m_io.Write(FormatScpi("volt:Slew %9.3g", voltsPerSecond));
}

IoResult CACPowerSource::SetFrequencySlew(double hertzPerSecond)
{
	if (!(hertzPerSecond >= 0))
		return IO_OUT_OF_LIMITS;
	return m_io.Write(FormatScpi("Freq:Slew %9.3g", hertzPerSecond));
}

IoResult CACPowerSource::SetDcOffsetSlew(double voltsPerSecond)
{
	if (!(voltsPerSecond >= 0))
		return IO_OUT_OF_LIMITS;
	return m_io.Write(FormatScpi("Volt:Offset:Slew %9.3g", voltsPerSecond));
}

IoResult CACPowerSource::SetCoupling(bool dc)
{
	return m_io.Write(dc ? "Outp:Coup dc" : "Outp:Coup ac");
}

// Both formats take the same two arguments; the flag only appends THD, so a level of 10 goes out
// as "Func:Csin 10" or "Func:Csin 10 THD".
IoResult CACPowerSource::SetClippedSine(double level, bool thd)
{
	return m_io.Write(FormatScpi(thd ? "%s %g THD" : "%s %g", "Func:Csin", level));
}

IoResult CACPowerSource::SetSweepOffsetPoints(int points)
{
	if (points < MinSweepOffsetPoints || points > MaxSweepOffsetPoints)
		return IO_OUT_OF_LIMITS;
	return m_io.Write(FormatScpi("Sens:Swe:Offs:Poin %d", points));
}

IoResult CACPowerSource::SetSweepInterval(double seconds)
{
	return m_io.Write(FormatScpi("Sens:Swe:Tint %9.3g", seconds));
}

IoResult CACPowerSource::SetPowerOnState(bool recallState0)
{
	return m_io.Write(std::string("OUTP:PON:STAT ") + (recallState0 ? " RCL0" : " RST"));
}

IoResult CACPowerSource::SetVoltageRange(int volts)
{
	return m_io.Write(FormatScpi("Volt:Rang %d", volts));
}

// The range is fixed at 1 to 3, whatever phase count the model has; a phase outside it returns 1
// and nothing is written.
IoResult CACPowerSource::SelectPhase(int phase)
{
	if (phase < 1 || phase > 3)
		return 1;
	return m_io.Write(FormatScpi("Inst:Nsel %d", phase));
}

IoResult CACPowerSource::CouplePhases(bool all)
{
	return m_io.Write(all ? "Inst:Coup ALL" : "Inst:Coup NONE");
}

IoResult CACPowerSource::SetPhase(double degrees)
{
	return m_io.Write(FormatScpi("Phase %9.3g", degrees));
}

IoResult CACPowerSource::SetOutputCount(int outputs)
{
	return m_io.Write(FormatScpi("Syst:Conf:Nout %d", outputs));
}

IoResult CACPowerSource::DefineWaveform(const std::string& name)
{
	if (!IsValidWaveformName(name))
		return IO_OUT_OF_LIMITS;
	return m_io.Write("TRAC:DEF " + name);
}

IoResult CACPowerSource::DeleteWaveform(const std::string& name)
{
	if (!IsValidWaveformName(name))
		return IO_OUT_OF_LIMITS;
	return m_io.Write("TRAC:DEL " + name);
}

// Builds the name and all points into a single command, each point with four significant digits,
// and hands it to SendLong.
IoResult CACPowerSource::SendWaveformData(const std::string& name, const double* points, size_t count)
{
	if (!IsValidWaveformName(name))
		return IO_OUT_OF_LIMITS;
	std::string text = "TRAC " + name;
	// Ten characters per point cover the comma and the minimum width of nine. A longer number such
	// as -1.235e-05 only makes the string grow.
	text.reserve(text.size() + count * 10);
	for (size_t i = 0; i < count; i++)
		text += FormatScpi(",%9.4g", points[i]);
	return SendLong(text);
}

IoResult CACPowerSource::ReadWaveformCatalog(std::vector<std::string>& names)
{
	// Cleared before the query, so a caller never sees old names beside an error result.
	names.clear();
	std::string reply;
	IoResult result = m_io.Query("data:cat?", reply, QueryCapacity);
	if (result != IO_SUCCESS)
		return result;
	// Line ends count as separators too: the serial kind keeps the reply's newline.
	constexpr std::string_view Separators = "\", \r\n";
	size_t position = 0;
	// Skipping a whole run of separators drops quotes and empty entries: "SINUSOID","SQUARE" gives
	// two names. For a last name without a separator after it, end is npos; substr then takes the
	// rest and the next search ends the loop.
	while ((position = reply.find_first_not_of(Separators, position)) != std::string::npos)
	{
		size_t end = reply.find_first_of(Separators, position);
		names.push_back(reply.substr(position, end - position));
		position = end;
	}
	return IO_SUCCESS;
}

// The caller's shape changes only when the query succeeds; a reply of nothing but blanks and line
// ends gives an empty name.
IoResult CACPowerSource::GetWaveShape(std::string& shape)
{
	std::string reply;
	IoResult result = m_io.Query("FUNC?", reply, QueryCapacity);
	if (result == IO_SUCCESS)
	{
		// The reply's line end (a newline, or the blank the library kind leaves of it) is not part of the name.
		reply.erase(reply.find_last_not_of(" \r\n") + 1);
		shape = reply;
	}
	return result;
}

double CACPowerSource::GetVoltage() { return QueryDouble("Volt?"); }
double CACPowerSource::GetCurrentLimit() { return QueryDouble("Curr?"); }
double CACPowerSource::GetFrequency() { return QueryDouble("Freq?"); }
double CACPowerSource::GetPhase() { return QueryDouble("Phase?"); }
double CACPowerSource::GetPeakCurrentLimit() { return QueryDouble("Curr:Peak?"); }
double CACPowerSource::GetVoltageRange() { return QueryDouble("Volt:Rang?"); }
double CACPowerSource::GetVoltageSlew() { return QueryDouble("Volt:Slew?"); }
double CACPowerSource::GetFrequencySlew() { return QueryDouble("Freq:slew?"); }
double CACPowerSource::GetDcOffset() { return QueryDouble("Volt:Offset?"); }
double CACPowerSource::GetDcOffsetSlew() { return QueryDouble("Volt:Offset:Slew?"); }
double CACPowerSource::GetClippedSine() { return QueryDouble("Func:Csin?"); }

// Reads the limits that the level setters check against. The first failing query ends the run:
// limits already read keep their new values and the rest their former ones.
IoResult CACPowerSource::QueryLimits()
{
	struct LimitQuery
	{
		const char* command;
		// A pointer to member lets one loop fill each field of m_limits; a new limit needs only
		// another row.
		double SourceLimits::*limit;
		// 0 means that the limit is asked of every model. A limit skipped for lack of the
		// capability keeps its former value.
		int requiredCap;
	};
	static constexpr LimitQuery Queries[] = {
		{"Curr? max", &SourceLimits::currentMax, 0},
		{"Curr? min", &SourceLimits::currentMin, 0},
		{"Freq? max", &SourceLimits::frequencyMax, 0},
		{"Freq? min", &SourceLimits::frequencyMin, 0},
		{"Volt? max", &SourceLimits::voltageMax, 0},
		{"Volt? min", &SourceLimits::voltageMin, 0},
		{"Curr:Peak? max", &SourceLimits::peakCurrentMax, CAP_PEAK_CURRENT},
		{"Curr:Peak? min", &SourceLimits::peakCurrentMin, CAP_PEAK_CURRENT},
		{"Volt:Offset? max", &SourceLimits::dcOffsetMax, CAP_DC_OFFSET},
		{"Volt:Offset? min", &SourceLimits::dcOffsetMin, CAP_DC_OFFSET},
		{"Phase? max", &SourceLimits::phaseMax, 0},
		{"Phase? min", &SourceLimits::phaseMin, 0},
	};
	for (const LimitQuery& query : Queries)
	{
		if (query.requiredCap != 0 && !HasCap(query.requiredCap))
			continue;
		IoResult result = QueryNumber(query.command, m_limits.*query.limit);
		if (result != IO_SUCCESS)
			return result;
	}
	return IO_SUCCESS;
}

bool CACPowerSource::IsDcCoupled()
{
	if (!HasCap(CAP_DC_OFFSET))
		return false;
	// Only the first two characters are compared, so a line end after them does not matter; the
	// comparison is case-sensitive.
	return QueryText("outp:coup?").compare(0, 2, "DC") == 0;
}

int CACPowerSource::GetSweepOffsetPoints()
{
	// The reply is read as a floating-point number first, so that a form with decimals or an
	// exponent is understood, and is then cut to an integer.
	return TruncateToInt(QueryDouble("Sens:Swe:Offs:Poin?"));
}

double CACPowerSource::GetSweepInterval()
{
	return QueryDouble("Sens:Swe:Tint?");
}

bool CACPowerSource::GetPowerOnRecall()
{
	try
	{
		// Any reply that does not start with RST, even an empty one, counts as recall.
		// Upper-casing the prefix accepts the reply in either case.
		return UpperPrefix(QueryText("Outp:Pon:Stat?"), 3) != "RST";
	}
	catch (CAcSrcException& e)
	{
		// The exception is caught by reference, so the added text is still in it when the bare
		// throw passes the same object on.
		e.Prefix("\nError while querying OUTP:PON state.");
		throw;
	}
}

int CACPowerSource::GetOutputCount()
{
	return ParseScpiInteger(QueryText("Syst:Conf:Nout?"));
}

bool CACPowerSource::ArePhasesCoupled()
{
	return QueryText("Inst:Coup?").compare(0, 3, "ALL") == 0;
}

double CACPowerSource::GetFmFrequency() { return QueryDouble("Sour:FM:Freq?"); }
double CACPowerSource::GetFmDeviation() { return QueryDouble("Sour:FM:Dev?"); }

int CACPowerSource::GetFmState()
{
	return ParseScpiInteger(QueryText("Sour:FM?"));
}

IoResult CACPowerSource::SetFmFrequency(double hertz)
{
	if (!(hertz >= 0))
		return IO_OUT_OF_LIMITS;
	return m_io.Write(FormatScpi("Sour:FM:Freq %9.3g", hertz));
}

IoResult CACPowerSource::SetFmDeviation(double hertz)
{
	if (!(hertz >= 0))
		return IO_OUT_OF_LIMITS;
	return m_io.Write(FormatScpi("Sour:FM:Dev %9.3g", hertz));
}

// The sign is checked before the fraction is cut off: 1.9 is sent as 1 and 0.5 as 0, but -0.5 is
// refused although it would also be cut to 0.
IoResult CACPowerSource::SetFmState(double state)
{
	if (!(state >= 0))
		return IO_OUT_OF_LIMITS;
	return m_io.Write(FormatScpi("Sour:FM %d", TruncateToInt(state)));
}

// The match is exact and in upper case; a lower-case name or one with a line end still attached is
// not recognized.
bool CACPowerSource::IsStandardShape(const std::string& name)
{
	return name == "SINUSOID" || name == "SQUARE" || name == "CSINUSOID";
}

// A name starts with a letter and continues with letters and digits. The names go straight into
// command text, where a blank, comma or semicolon would change how the command is read.
bool CACPowerSource::IsValidWaveformName(std::string_view name)
{
	const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
	const auto digit = [](char c) { return c >= '0' && c <= '9'; };
	// The empty test has to come first, because front() on an empty view is undefined.
	if (name.empty() || name.size() > MaxWaveformNameLength || !letter(name.front()))
		return false;
	return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || digit(c); });
}

// Both ends of the range are allowed. The test is phrased as what must hold, so NaN as the value
// or as a limit fails it and nothing is sent.
IoResult CACPowerSource::SendChecked(double value, double min, double max, const char* format)
{
	if (!(value <= max && value >= min))
		return IO_OUT_OF_LIMITS;
	return m_io.Write(FormatScpi(format, value));
}

double CACPowerSource::QueryDouble(const std::string& command)
{
	return ParseScpiNumber(QueryText(command));
}

} // namespace acs
