// The simulated source: answers the driver's operations from remembered settings, fixed formulas and
// recorded waveform files, while still passing most commands through the (simulation) connection so
// that the command viewer shows what a real source would get.
#pragma once

#include "instrument/CACPowerSource.h"

#include <random>
#include <string>
#include <vector>

namespace acs {

class CACPowerSourceSimulator : public CACPowerSource
{
public:
	CACPowerSourceSimulator();

	using CACPowerSource::Open;
	// Always 0, whatever the connection made of it.
	IoResult Open(IOType type, const std::string& interfaceName, int address, int timeoutMs) override;
	// The initial settings with the output off, then "*RST".
	int Reset() override;
	int16_t ReadErrorQueue() override;
	// "KORVANE,3522B,0,B.00.13", and the impedance and analyzer features are enabled.
	std::string Identify() override;
	IoResult SetOutputState(bool on) override;
	bool GetOutputState() override;
	// The own catalog is left as it is.
	IoResult RefreshWaveformCatalog() override;

	// Setters remember the value and succeed, whatever the limits; the range-checked ones still log their
	// command when it passes the check.
	IoResult SetCurrentLimit(double amps) override;
	IoResult SetFrequency(double hertz, bool trigger = false) override;
	IoResult SetPeakCurrentLimit(double amps, bool trigger = false) override;
	IoResult SetVoltage(double volts, bool trigger = false) override;
	IoResult SetDcOffset(double volts, bool trigger = false) override;
	IoResult SetWaveShape(const std::string& shape, bool trigger = false) override;
	IoResult SetVoltageSlew(double voltsPerSecond) override;
	IoResult SetFrequencySlew(double hertzPerSecond) override;
	IoResult SetDcOffsetSlew(double voltsPerSecond) override;
	IoResult SetCoupling(bool dc) override;
	IoResult SetPhase(double degrees) override;
	IoResult DefineWaveform(const std::string& name) override;
	// 1 when the name is not in the catalog.
	IoResult DeleteWaveform(const std::string& name) override;
	IoResult SendWaveformData(const std::string& name, const double* points, size_t count) override;
	IoResult ReadWaveformCatalog(std::vector<std::string>& names) override;
	IoResult GetWaveShape(std::string& shape) override;

	// The waveforms and harmonics play back the recorded data files, scaled to the present settings.
	// A data file that cannot be read throws.
	int FetchVoltageWaveform(double* values, int n) override;
	int FetchCurrentWaveform(double* values, int n) override;
	int FetchVoltageHarmonics(double* values, int n) override;
	int FetchVoltageHarmonicPhases(double* values, int n) override;
	int FetchCurrentHarmonics(double* values, int n) override;
	int FetchCurrentHarmonicPhases(double* values, int n) override;
	int FetchNeutralCurrentHarmonics(double* values, int n) override;
	int FetchNeutralCurrentHarmonicPhases(double* values, int n) override;

	double ReadVoltageAC() override;
	double ReadVoltageACDC() override;
	double ReadVoltageTHD() override;
	double ReadCurrentAC() override;
	double ReadCurrentACDC() override;
	double ReadCurrentTHD() override;
	double ReadRealPower() override;
	double ReadApparentPower() override;
	double ReadPowerFactor() override;
	double ReadPeakCurrent() override;
	double ReadFrequency() override;
	double ReadTotalPower() override;
	double ReadReactivePower() override;
	double ReadPower() override;
	double ReadCrestFactor() override;
	double ReadVoltageDC() override;
	double ReadCurrentDC() override;
	double MeasureVoltageAC() override;
	double MeasureVoltageACDC() override;
	double MeasureVoltageTHD() override;
	double MeasureCurrentAC() override;
	double MeasureCurrentACDC() override;
	double MeasureCurrentTHD() override;
	double MeasureRealPower() override;
	double MeasureApparentPower() override;
	double MeasurePowerFactor() override;

	double GetVoltage() override;
	double GetCurrentLimit() override;
	double GetFrequency() override;
	double GetPhase() override;
	double GetPeakCurrentLimit() override;
	double GetVoltageRange() override;
	double GetVoltageSlew() override;
	double GetFrequencySlew() override;
	double GetDcOffset() override;
	double GetDcOffsetSlew() override;
	double GetClippedSine() override;
	// Logs the limit queries; the limits stay as they are.
	IoResult QueryLimits() override;
	bool IsDcCoupled() override;
	int GetSweepOffsetPoints() override;
	double GetSweepInterval() override;

private:
	struct Settings
	{
		double voltage = 120;
		double currentLimit = 13.13;
		double frequency = 60;
		double peakCurrentLimit = 26;
		double phase = 0;
		double dcOffset = 0;
		double voltageRange = 300.517;
		double voltageSlew = NO_READING;
		double frequencySlew = NO_READING;
		double dcOffsetSlew = NO_READING;
		double clippedSineLevel = 100;
		std::string waveShape = "SIN ";
		int coupling = 1;
	};

	enum class Scaling { Voltage, Current, Magnitude, Phase };

	// Reads the named data file and scales what it held; returns the number of values.
	int PlayBack(const char* fileName, Scaling scaling, double* values, int n);
	// A uniform draw from 0..32767.
	int Random();
	// Readings that exist only while the output is on.
	double WhileOn(double value) const { return m_outputOn ? value : 0.0; }
	double VoltagePlusOffset() const { return m_settings.voltage + m_settings.dcOffset; }

	Settings m_settings;
	bool m_outputOn = true;
	std::minstd_rand m_random;
};

} // namespace acs
