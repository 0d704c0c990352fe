// Driver of the programmable AC source: one operation per SCPI command, the model's capabilities and
// the instrument's own limits, which the setters enforce before anything is sent.
#pragma once

#include "instrument/CInstrument.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace acs {

// SourceCaps bits.
inline constexpr int CAP_VOLT_RANGES = 0x001;
inline constexpr int CAP_DC_OFFSET = 0x002;
inline constexpr int CAP_NEUTRAL = 0x004;
inline constexpr int CAP_PEAK_CURRENT = 0x008;
inline constexpr int CAP_IMPEDANCE = 0x020;
inline constexpr int CAP_MULTI_PHASE = 0x040;
inline constexpr int CAP_SYSCONF = 0x080;
inline constexpr int CAP_ANALYZER_INPUT = 0x100;
inline constexpr int CAP_BINARY = 0x200;

// The SCPI value for a missing number.
inline constexpr double NO_READING = 9.9e37;

// The instrument's own limits, with the values they have until QueryLimits replaces them.
struct SourceLimits
{
	double voltageMax = 300.517;
	double voltageMin = 0;
	double currentMax = 13.13;
	double currentMin = 0;
	double peakCurrentMax = 80.8;
	double peakCurrentMin = 0;
	double frequencyMax = 1000;
	double frequencyMin = 0.001;
	double dcOffsetMax = 425;
	double dcOffsetMin = -425;
	double phaseMax = 360;
	double phaseMin = -360;
};

class CACPowerSource : public CInstrument
{
public:
	CACPowerSource() = default;

	// Overridden from CInstrument: also learns capabilities, phase count and model text.
	std::string Identify() override;
	// Refills this source's own catalog.
	IoResult RefreshWaveformCatalog() override;

	// Setters return the transport's result, or 100 when a range check fails and nothing is sent.
	virtual IoResult SetCurrentLimit(double amps);
	virtual IoResult SetFrequency(double hertz, bool trigger = false);
	virtual IoResult SetPeakCurrentLimit(double amps, bool trigger = false);
	virtual IoResult SetVoltage(double volts, bool trigger = false);
	virtual IoResult SetDcOffset(double volts, bool trigger = false);
	// The name is trimmed at both ends and upper-cased. Like every operation below that takes a waveform
	// name, it sends nothing and returns 100 for a name that breaks IsValidWaveformName.
	virtual IoResult SetWaveShape(const std::string& shape, bool trigger = false);
	virtual IoResult SetVoltageSlew(double voltsPerSecond);
	virtual IoResult SetFrequencySlew(double hertzPerSecond);
	virtual IoResult SetDcOffsetSlew(double voltsPerSecond);
	virtual IoResult SetCoupling(bool dc);
	virtual IoResult SetClippedSine(double level, bool thd);
	virtual IoResult SetSweepOffsetPoints(int points);
	virtual IoResult SetSweepInterval(double seconds);
	virtual IoResult SetPowerOnState(bool recallState0);
	virtual IoResult SetVoltageRange(int volts);
	// 1..3; anything else returns 1 and sends nothing.
	virtual IoResult SelectPhase(int phase);
	virtual IoResult CouplePhases(bool all);
	virtual IoResult SetPhase(double degrees);
	virtual IoResult SetOutputCount(int outputs);
	virtual IoResult DefineWaveform(const std::string& name);
	virtual IoResult DeleteWaveform(const std::string& name);
	// "TRAC <name>" and ",%9.4g" per point, sent with SendLong.
	virtual IoResult SendWaveformData(const std::string& name, const double* points, size_t count);
	// Empties the list, then fills it from "data:cat?".
	virtual IoResult ReadWaveformCatalog(std::vector<std::string>& names);
	// "FUNC?"; the text is set only on success.
	virtual IoResult GetWaveShape(std::string& shape);
	// Serial item transfer: appends up to itemCount items of at most itemWidth bytes each, every item
	// ended by one of the delimiters. Throws on failure.
	virtual void QueryItems(const std::string& command, std::string& text, std::string_view delimiters, int itemCount,
		int itemWidth);

	// Array fetches: fill at most n values, return the number stored (0 on failure, reported).
	virtual int FetchVoltageWaveform(double* values, int n);
	virtual int FetchCurrentWaveform(double* values, int n);
	virtual int FetchVoltageHarmonics(double* values, int n);
	virtual int FetchVoltageHarmonicPhases(double* values, int n);
	virtual int FetchCurrentHarmonics(double* values, int n);
	virtual int FetchCurrentHarmonicPhases(double* values, int n);
	virtual int FetchNeutralCurrentHarmonics(double* values, int n);
	virtual int FetchNeutralCurrentHarmonicPhases(double* values, int n);

	// Readings of the last acquisition; throw on failure.
	virtual double ReadVoltageAC();
	virtual double ReadVoltageACDC();
	virtual double ReadVoltageTHD();
	virtual double ReadCurrentAC();
	virtual double ReadCurrentACDC();
	virtual double ReadCurrentTHD();
	virtual double ReadRealPower();
	virtual double ReadApparentPower();
	virtual double ReadPowerFactor();
	virtual double ReadPeakCurrent();
	virtual double ReadFrequency();
	virtual double ReadTotalPower();
	virtual double ReadReactivePower();
	virtual double ReadPower();
	virtual double ReadCrestFactor();
	virtual double ReadVoltageDC();
	virtual double ReadCurrentDC();
	virtual double ReadVoltageRank(double rank);
	// Readings of a new acquisition; throw on failure.
	virtual double MeasureVoltageAC();
	virtual double MeasureVoltageACDC();
	virtual double MeasureVoltageTHD();
	virtual double MeasureCurrentAC();
	virtual double MeasureCurrentACDC();
	virtual double MeasureCurrentTHD();
	virtual double MeasureRealPower();
	virtual double MeasureApparentPower();
	virtual double MeasurePowerFactor();

	// Setting queries; throw on failure.
	virtual double GetVoltage();
	virtual double GetCurrentLimit();
	virtual double GetFrequency();
	virtual double GetPhase();
	virtual double GetPeakCurrentLimit();
	virtual double GetVoltageRange();
	virtual double GetVoltageSlew();
	virtual double GetFrequencySlew();
	virtual double GetDcOffset();
	virtual double GetDcOffsetSlew();
	virtual double GetClippedSine();
	// Fills the limits in a fixed order; returns the first failing result (the limits read before it keep
	// their new values), 0 when all succeeded. Never throws.
	virtual IoResult QueryLimits();
	// False without CAP_DC_OFFSET (nothing asked).
	virtual bool IsDcCoupled();
	virtual int GetSweepOffsetPoints();
	virtual double GetSweepInterval();
	virtual bool GetPowerOnRecall();
	virtual int GetOutputCount();
	virtual bool ArePhasesCoupled();

	double GetFmFrequency();
	double GetFmDeviation();
	int GetFmState();
	IoResult SetFmFrequency(double hertz);
	IoResult SetFmDeviation(double hertz);
	IoResult SetFmState(double state);

	// Auto-detect: probes the current kind until a supported source answers; 0 with the connection left
	// open on it, otherwise the value that ended the scan.
	int FindSource(std::string& interfaceName, int& address, bool restart, int timeoutMs);

	// The waveshapes built into every source: exactly "SINUSOID", "SQUARE" and "CSINUSOID".
	static bool IsStandardShape(const std::string& name);
	// The source's rule for waveform names: a letter, then letters and digits, at most 12 characters.
	// A name that breaks it (a separator, a quote, a line end...) would program the source with whatever
	// follows, so it never goes into a command.
	static constexpr size_t MaxWaveformNameLength = 12;
	static bool IsValidWaveformName(std::string_view name);

	double VoltageMax() const { return m_limits.voltageMax; }
	double VoltageMin() const { return m_limits.voltageMin; }
	double CurrentMax() const { return m_limits.currentMax; }
	double CurrentMin() const { return m_limits.currentMin; }
	double PeakCurrentMax() const { return m_limits.peakCurrentMax; }
	double PeakCurrentMin() const { return m_limits.peakCurrentMin; }
	double FrequencyMax() const { return m_limits.frequencyMax; }
	double FrequencyMin() const { return m_limits.frequencyMin; }
	double DcOffsetMax() const { return m_limits.dcOffsetMax; }
	double DcOffsetMin() const { return m_limits.dcOffsetMin; }
	double PhaseMax() const { return m_limits.phaseMax; }
	double PhaseMin() const { return m_limits.phaseMin; }
	const SourceLimits& GetLimits() const { return m_limits; }

	int GetSourceCaps() const { return m_sourceCaps; }
	bool HasCap(int cap) const { return (m_sourceCaps & cap) != 0; }
	int GetPhaseCount() const { return m_phaseCount; }
	const std::vector<std::string>& GetWaveformCatalog() const { return m_waveformCatalog; }

protected:
	// Writes the text when min <= value <= max (NaN fails); 100 and nothing sent otherwise.
	IoResult SendChecked(double value, double min, double max, const char* format);
	// QueryText read as a decimal number.
	double QueryDouble(const std::string& command);

	SourceLimits m_limits;
	int m_sourceCaps = CAP_DC_OFFSET | CAP_PEAK_CURRENT;
	int m_phaseCount = 1;
	std::vector<std::string> m_waveformCatalog;
};

} // namespace acs
