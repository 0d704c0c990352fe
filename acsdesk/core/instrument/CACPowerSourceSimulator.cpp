/*
 * Plays the part of the AC source without an instrument, answering from settings held in memory
 * and from recorded data files. Many overrides first run the base class operation, so its command
 * still goes to the connection, then ignore the reply and give their own answer. Setters store
 * into m_settings, which the getters and scalar readings use, while m_outputOn decides whether
 * there is output to report. Array fetches go through PlayBack, which reads a recording and scales
 * it to the set voltage, or supplies noise while the output is off. Reset puts the settings back
 * to their defaults and turns the output off.
 */
#include "instrument/CACPowerSourceSimulator.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace acs {

namespace {

constexpr double kAmpsPerVolt = 0.013333333333333334;        // 1.6 A at 120 V
constexpr double kApparentWattsPerVoltSquared = 0.012;
// Gives 2.2624 A at 120 V, about 1.414 times the 1.6 A above, as for the peak of a sine.
constexpr double kPeakAmpsPerVolt = 0.018853333333333333;
constexpr double kRecordedVolts = 120;                        // the output the data files were recorded at
// 25 microseconds between points, or 40,000 points a second.
constexpr double kSweepInterval = 0.000025;
// Both the largest number Random returns and the divisor that brings it into the range 0 to 1.
constexpr int kRandomMax = 32767;

const char* const kIdentification = "KORVANE,3522B,0,B.00.13";
const char* const kStandardShapes[] = {"SINUSOID", "SQUARE", "CSINUSOID"};

// Lets unique_ptr close the file on every path, exceptions included. It is not called for a null
// pointer, so fclose never receives one.
struct FileCloser
{
	void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The program's data directory: <program dir>/../share/acsdesk, in the build tree and installed alike.
std::filesystem::path DataDirectory()
{
	// On Linux this link names the running executable, so the result doesn't depend on the working
	// directory. A program at /opt/x/bin/prog gives /opt/x/share/acsdesk. On failure the path is
	// empty and OpenDataFile skips the second attempt.
	std::error_code error;
	const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
	if (error)
		return {};
	return program.parent_path().parent_path() / "share" / "acsdesk";
}

// Looked up in the working directory first, so that recordings placed there take precedence.
File OpenDataFile(const std::string& name)
{
	if (FILE* file = std::fopen(name.c_str(), "rb"))
		return File(file);
	// Saved at once because later calls may overwrite errno. The message therefore gives the
	// reason the working directory attempt failed, not the one in the data directory.
	const int openError = errno;
	const std::filesystem::path directory = DataDirectory();
	if (!directory.empty())
	{
		if (FILE* file = std::fopen((directory / name).c_str(), "rb"))
			return File(file);
	}
	throw std::runtime_error("The simulation data file \"" + name + "\" could not be opened: " + std::strerror(openError));
}

// Consecutive little-endian doubles until n are stored or the file ends.
int ReadDataFile(const std::string& name, double* values, int n)
{
	const File file = OpenDataFile(name);
	int count = 0;
	unsigned char bytes[8];
	// A tail shorter than 8 bytes is dropped, and with n <= 0 nothing is stored, though the file
	// must still open.
	while (count < n && std::fread(bytes, 1, sizeof bytes, file.get()) == sizeof bytes)
	{
		uint64_t bits = 0;
		// Starts from the last byte, the most significant, so the result is the same whatever the
		// byte order of the host. The bytes 00 00 00 00 00 00 5E 40 become 0x405E000000000000,
		// which is 120.0.
		for (int b = 7; b >= 0; --b)
			bits = bits << 8 | bytes[b];
		values[count++] = std::bit_cast<double>(bits);
	}
	// A short read ends the loop both at the end of the file and on an error; only ferror tells
	// them apart.
	if (std::ferror(file.get()))
		throw std::runtime_error("The simulation data file \"" + name + "\" could not be read.");
	return count;
}

} // namespace

// The catalog starts with the built-in shapes, so it can be listed before anything has been read
// or defined.
CACPowerSourceSimulator::CACPowerSourceSimulator()
{
	m_waveformCatalog.assign(std::begin(kStandardShapes), std::end(kStandardShapes));
	m_io.SetType(IOT_SIMULATION);
}

// Reports success whatever the connection answered, so callers can go on as if a source were
// there.
IoResult CACPowerSourceSimulator::Open(IOType type, const std::string& interfaceName, int address, int timeoutMs)
{
	CACPowerSource::Open(type, interfaceName, address, timeoutMs);
	return 0;
}

// The stored settings go back to their defaults before the base class runs its own reset.
// Waveforms added to the catalog are not removed here.
int CACPowerSourceSimulator::Reset()
{
	m_settings = Settings();
	m_outputOn = false;
	return CACPowerSource::Reset();
}

// The base class call still reads the queue, but its answer is dropped and no error is ever
// reported.
int16_t CACPowerSourceSimulator::ReadErrorQueue()
{
	CACPowerSource::ReadErrorQueue();
	return 0;
}

std::string CACPowerSourceSimulator::Identify()
{
	// Calls CInstrument directly and so bypasses CACPowerSource::Identify, which would learn
	// capabilities from the reply. The bits are added to those already set: the defaults 0x002 and
	// 0x008 become 0x12A. Neither CAP_BINARY nor CAP_SYSCONF is added.
	CInstrument::Identify();
	m_sourceCaps |= CAP_IMPEDANCE | CAP_ANALYZER_INPUT;
	return kIdentification;
}

// Returns the base class result, unlike most setters here, but records the requested state even
// when that result is a failure.
IoResult CACPowerSourceSimulator::SetOutputState(bool on)
{
	const IoResult result = CACPowerSource::SetOutputState(on);
	m_outputOn = on;
	return result;
}

bool CACPowerSourceSimulator::GetOutputState()
{
	CACPowerSource::GetOutputState();
	return m_outputOn;
}

// The names go into a scratch list because m_waveformCatalog is itself the simulated source's
// memory and has nothing to be refilled from.
IoResult CACPowerSourceSimulator::RefreshWaveformCatalog()
{
	std::vector<std::string> scratch;
	return ReadWaveformCatalog(scratch);
}

// The value is stored as given, and the base class result is ignored. Its range check thus decides
// only whether the command is sent, not what GetCurrentLimit returns. The frequency, peak current,
// voltage and offset setters work alike.
IoResult CACPowerSourceSimulator::SetCurrentLimit(double amps)
{
	m_settings.currentLimit = amps;
	CACPowerSource::SetCurrentLimit(amps);
	return 0;
}

// The trigger argument is ignored and false is passed on, since the new value takes effect in
// m_settings at once.
IoResult CACPowerSourceSimulator::SetFrequency(double hertz, bool)
{
	m_settings.frequency = hertz;
	CACPowerSource::SetFrequency(hertz, false);
	return 0;
}

IoResult CACPowerSourceSimulator::SetPeakCurrentLimit(double amps, bool)
{
	m_settings.peakCurrentLimit = amps;
	CACPowerSource::SetPeakCurrentLimit(amps, false);
	return 0;
}

IoResult CACPowerSourceSimulator::SetVoltage(double volts, bool)
{
	m_settings.voltage = volts;
	CACPowerSource::SetVoltage(volts, false);
	return 0;
}

IoResult CACPowerSourceSimulator::SetDcOffset(double volts, bool)
{
	m_settings.dcOffset = volts;
	CACPowerSource::SetDcOffset(volts, false);
	return 0;
}

IoResult CACPowerSourceSimulator::SetWaveShape(const std::string& shape, bool trigger)
{
	// A name the source would refuse is refused here too.
	if (CACPowerSource::SetWaveShape(shape, trigger) == IO_OUT_OF_LIMITS)
		return IO_OUT_OF_LIMITS;
	// Kept as the caller wrote it, without the trimming and upper-casing applied to the name that
	// is sent. The waveform fetches therefore do their own upper-casing.
	m_settings.waveShape = shape;
	return 0;
}

// Only stores the value: unlike the setters above, the slew, coupling and phase setters don't call
// the base class, so they send no command and make no range check.
IoResult CACPowerSourceSimulator::SetVoltageSlew(double voltsPerSecond)
{
	m_settings.voltageSlew = voltsPerSecond;
	return 0;
}

IoResult CACPowerSourceSimulator::SetFrequencySlew(double hertzPerSecond)
{
	m_settings.frequencySlew = hertzPerSecond;
	return 0;
}

IoResult CACPowerSourceSimulator::SetDcOffsetSlew(double voltsPerSecond)
{
	m_settings.dcOffsetSlew = voltsPerSecond;
	return 0;
}

IoResult CACPowerSourceSimulator::SetCoupling(bool dc)
{
	m_settings.coupling = dc ? 1 : 0;
	return 0;
}

IoResult CACPowerSourceSimulator::SetPhase(double degrees)
{
	m_settings.phase = degrees;
	return 0;
}

IoResult CACPowerSourceSimulator::DefineWaveform(const std::string& name)
{
	// A name the source would refuse is refused here too.
	if (CACPowerSource::DefineWaveform(name) == IO_OUT_OF_LIMITS)
		return IO_OUT_OF_LIMITS;
	// Added without looking for an existing entry, so a name defined twice is listed twice.
	m_waveformCatalog.push_back(name);
	return 0;
}

IoResult CACPowerSourceSimulator::DeleteWaveform(const std::string& name)
{
	// A name the source would refuse is refused here too.
	if (CACPowerSource::DeleteWaveform(name) == IO_OUT_OF_LIMITS)
		return IO_OUT_OF_LIMITS;
	// The comparison is exact, case included, and only the first match is erased. A name that
	// isn't listed gives 1.
	const auto found = std::find(m_waveformCatalog.begin(), m_waveformCatalog.end(), name);
	if (found == m_waveformCatalog.end())
		return 1;
	m_waveformCatalog.erase(found);
	return 0;
}

// The points are passed to the base class but not kept. A later fetch plays a recording chosen by
// the shape's name, whatever data was sent for it.
IoResult CACPowerSourceSimulator::SendWaveformData(const std::string& name, const double* points, size_t count)
{
	// A name the source would refuse is refused here too.
	if (CACPowerSource::SendWaveformData(name, points, count) == IO_OUT_OF_LIMITS)
		return IO_OUT_OF_LIMITS;
	return 0;
}

IoResult CACPowerSourceSimulator::ReadWaveformCatalog(std::vector<std::string>& names)
{
	// Takes the reply of the base class query, so that it can't mix with the simulated catalog
	// returned to the caller.
	std::vector<std::string> scratch;
	CACPowerSource::ReadWaveformCatalog(scratch);
	// Like the source's own reply, the list is filled anew rather than added to.
	names = m_waveformCatalog;
	return 0;
}

IoResult CACPowerSourceSimulator::GetWaveShape(std::string& shape)
{
	std::string ignored;
	CACPowerSource::GetWaveShape(ignored);
	shape = m_settings.waveShape;
	return 0;
}

// Both ends are included: 0 to 32767.
int CACPowerSourceSimulator::Random()
{
	return std::uniform_int_distribution<int>(0, kRandomMax)(m_random);
}

// Fills values from a recording and adapts them in place; returns how many the file supplied,
// which may be fewer than n. A file that can't be opened or read throws, and the fetch methods
// here let that exception through.
int CACPowerSourceSimulator::PlayBack(const char* fileName, Scaling scaling, double* values, int n)
{
	const int count = ReadDataFile(fileName, values, n);
	// Recordings are scaled linearly: with 60 V set the factor is 0.5, so a recorded 100 becomes
	// 50, and a voltage waveform with an offset of 10 gets 60.
	const double scale = m_settings.voltage / kRecordedVolts;
	for (int i = 0; i < count; ++i)
	{
		double& v = values[i];
		switch (scaling)
		{
		case Scaling::Voltage:
			// With the output off, the recorded point is replaced by noise from 0 to 1. The cast
			// matters, because dividing two integers would give 0 for almost every draw.
			v = m_outputOn ? v * scale + m_settings.dcOffset : double(Random()) / kRandomMax;
			break;
		case Scaling::Current:
			v = m_outputOn ? v * scale : double(Random()) / kRandomMax;
			break;
		case Scaling::Magnitude:
			// Noise here reaches only 0.1. Multiplying by 0.1 first makes the whole expression
			// floating point, so no cast is needed.
			v = m_outputOn ? v * scale : 0.1 * Random() / kRandomMax;
			break;
		// Angles don't depend on the amplitude, so they are returned as recorded, with the output
		// on or off.
		case Scaling::Phase:
			break;
		}
	}
	return count;
}

int CACPowerSourceSimulator::FetchVoltageWaveform(double* values, int n)
{
	// Runs first because it may write to the same buffer; PlayBack then overwrites the entries it
	// returns.
	CACPowerSource::FetchVoltageWaveform(values, n);
	// substr from position 0 is valid for any length, so an empty or short name just gives a
	// shorter prefix.
	std::string prefix = m_settings.waveShape.substr(0, 3);
	std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return char(std::toupper(c)); });
	// Only the first three letters count. Any other name, user-defined waveforms included, plays
	// the "Voltage" recording.
	const char* file = prefix == "SQU" ? "SqVoltage" : prefix == "CSI" ? "CSVoltage" : "Voltage";
	return PlayBack(file, Scaling::Voltage, values, n);
}

int CACPowerSourceSimulator::FetchCurrentWaveform(double* values, int n)
{
	CACPowerSource::FetchCurrentWaveform(values, n);
	std::string prefix = m_settings.waveShape.substr(0, 3);
	std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return char(std::toupper(c)); });
	// Only the clipped sine has a current recording of its own; a square wave uses the same one as
	// a sine.
	return PlayBack(prefix == "CSI" ? "CSCurrent" : "Current", Scaling::Current, values, n);
}

int CACPowerSourceSimulator::FetchVoltageHarmonics(double* values, int n)
{
	CACPowerSource::FetchVoltageHarmonics(values, n);
	return PlayBack("Voltage Harmonics", Scaling::Magnitude, values, n);
}

int CACPowerSourceSimulator::FetchVoltageHarmonicPhases(double* values, int n)
{
	CACPowerSource::FetchVoltageHarmonicPhases(values, n);
	return PlayBack("Voltage Harmonics Phase", Scaling::Phase, values, n);
}

int CACPowerSourceSimulator::FetchCurrentHarmonics(double* values, int n)
{
	CACPowerSource::FetchCurrentHarmonics(values, n);
	return PlayBack("Current Harmonics", Scaling::Magnitude, values, n);
}

int CACPowerSourceSimulator::FetchCurrentHarmonicPhases(double* values, int n)
{
	CACPowerSource::FetchCurrentHarmonicPhases(values, n);
	return PlayBack("Current Harmonic Phase", Scaling::Phase, values, n);
}

int CACPowerSourceSimulator::FetchNeutralCurrentHarmonics(double* values, int n)
{
	CACPowerSource::FetchNeutralCurrentHarmonics(values, n);
	return PlayBack("Neutral Current Harmonics", Scaling::Magnitude, values, n);
}

int CACPowerSourceSimulator::FetchNeutralCurrentHarmonicPhases(double* values, int n)
{
	CACPowerSource::FetchNeutralCurrentHarmonicPhases(values, n);
	return PlayBack("Neutral Current Harmonics Phase", Scaling::Phase, values, n);
}

double CACPowerSourceSimulator::ReadVoltageAC()
{
	CACPowerSource::ReadVoltageAC();
	return WhileOn(m_settings.voltage);
}

double CACPowerSourceSimulator::ReadVoltageACDC()
{
	CACPowerSource::ReadVoltageACDC();
	return WhileOn(VoltagePlusOffset());
}

double CACPowerSourceSimulator::ReadVoltageTHD()
{
	CACPowerSource::ReadVoltageTHD();
	// A new number from 0 to 10 on every call, so repeated readings vary as long as the output is
	// on.
	return m_outputOn ? 10.0 * Random() / kRandomMax : 0.0;
}

double CACPowerSourceSimulator::ReadCurrentAC()
{
	CACPowerSource::ReadCurrentAC();
	// Current follows voltage as with a fixed load: 60 V gives 0.8 A.
	return WhileOn(m_settings.voltage * kAmpsPerVolt);
}

double CACPowerSourceSimulator::ReadCurrentACDC()
{
	CACPowerSource::ReadCurrentACDC();
	return WhileOn(VoltagePlusOffset() * kAmpsPerVolt);
}

double CACPowerSourceSimulator::ReadCurrentTHD()
{
	CACPowerSource::ReadCurrentTHD();
	return m_outputOn ? 10.0 * Random() / kRandomMax : 0.0;
}

double CACPowerSourceSimulator::ReadRealPower()
{
	CACPowerSource::ReadRealPower();
	return WhileOn(VoltagePlusOffset() * VoltagePlusOffset() * kAmpsPerVolt);
}

double CACPowerSourceSimulator::ReadApparentPower()
{
	CACPowerSource::ReadApparentPower();
	return WhileOn(VoltagePlusOffset() * VoltagePlusOffset() * kApparentWattsPerVoltSquared);
}

double CACPowerSourceSimulator::ReadPowerFactor()
{
	CACPowerSource::ReadPowerFactor();
	// A fixed value for each output state, not calculated from the power readings.
	return m_outputOn ? 0.9 : 1.0;
}

double CACPowerSourceSimulator::ReadPeakCurrent()
{
	CACPowerSource::ReadPeakCurrent();
	return WhileOn(VoltagePlusOffset() * kPeakAmpsPerVolt);
}

double CACPowerSourceSimulator::ReadFrequency()
{
	CACPowerSource::ReadFrequency();
	// Returned even while the output is off, unlike the voltage and current readings.
	return m_settings.frequency;
}

double CACPowerSourceSimulator::ReadTotalPower()
{
	CACPowerSource::ReadTotalPower();
	// The query is still sent, but the simulation has no model for this quantity and answers with
	// a constant.
	return 0;
}

double CACPowerSourceSimulator::ReadReactivePower()
{
	CACPowerSource::ReadReactivePower();
	return 0;
}

double CACPowerSourceSimulator::ReadPower()
{
	CACPowerSource::ReadPower();
	return 0;
}

double CACPowerSourceSimulator::ReadCrestFactor()
{
	CACPowerSource::ReadCrestFactor();
	return 1.8;
}

double CACPowerSourceSimulator::ReadVoltageDC()
{
	CACPowerSource::ReadVoltageDC();
	return 0;
}

double CACPowerSourceSimulator::ReadCurrentDC()
{
	CACPowerSource::ReadCurrentDC();
	return 0;
}

// There is no acquisition to start, so the Measure methods repeat the formulas of the matching
// Read methods. A change to one set needs the same change in the other.
double CACPowerSourceSimulator::MeasureVoltageAC()
{
	CACPowerSource::MeasureVoltageAC();
	return WhileOn(m_settings.voltage);
}

double CACPowerSourceSimulator::MeasureVoltageACDC()
{
	CACPowerSource::MeasureVoltageACDC();
	return WhileOn(VoltagePlusOffset());
}

double CACPowerSourceSimulator::MeasureVoltageTHD()
{
	CACPowerSource::MeasureVoltageTHD();
	return m_outputOn ? 10.0 * Random() / kRandomMax : 0.0;
}

double CACPowerSourceSimulator::MeasureCurrentAC()
{
	CACPowerSource::MeasureCurrentAC();
	return WhileOn(m_settings.voltage * kAmpsPerVolt);
}

double CACPowerSourceSimulator::MeasureCurrentACDC()
{
	CACPowerSource::MeasureCurrentACDC();
	return WhileOn(VoltagePlusOffset() * kAmpsPerVolt);
}

double CACPowerSourceSimulator::MeasureCurrentTHD()
{
	CACPowerSource::MeasureCurrentTHD();
	return m_outputOn ? 10.0 * Random() / kRandomMax : 0.0;
}

double CACPowerSourceSimulator::MeasureRealPower()
{
	CACPowerSource::MeasureRealPower();
	return WhileOn(VoltagePlusOffset() * VoltagePlusOffset() * kAmpsPerVolt);
}

double CACPowerSourceSimulator::MeasureApparentPower()
{
	CACPowerSource::MeasureApparentPower();
	return WhileOn(VoltagePlusOffset() * VoltagePlusOffset() * kApparentWattsPerVoltSquared);
}

double CACPowerSourceSimulator::MeasurePowerFactor()
{
	CACPowerSource::MeasurePowerFactor();
	return m_outputOn ? 0.9 : 1.0;
}

// These getters answer from memory alone and send no query, in contrast to the readings above and
// the sweep getters below.
double CACPowerSourceSimulator::GetVoltage() { return m_settings.voltage; }
double CACPowerSourceSimulator::GetCurrentLimit() { return m_settings.currentLimit; }
double CACPowerSourceSimulator::GetFrequency() { return m_settings.frequency; }
double CACPowerSourceSimulator::GetPhase() { return m_settings.phase; }
double CACPowerSourceSimulator::GetPeakCurrentLimit() { return m_settings.peakCurrentLimit; }
double CACPowerSourceSimulator::GetVoltageRange() { return m_settings.voltageRange; }
double CACPowerSourceSimulator::GetVoltageSlew() { return m_settings.voltageSlew; }
double CACPowerSourceSimulator::GetFrequencySlew() { return m_settings.frequencySlew; }
double CACPowerSourceSimulator::GetDcOffset() { return m_settings.dcOffset; }
double CACPowerSourceSimulator::GetDcOffsetSlew() { return m_settings.dcOffsetSlew; }
double CACPowerSourceSimulator::GetClippedSine() { return m_settings.clippedSineLevel; }

// Sends the twelve limit queries but discards the replies and any failure. m_limits is left alone,
// so the range checks go on using the values it already has.
IoResult CACPowerSourceSimulator::QueryLimits()
{
	static const char* const kLimitQueries[] = {"Curr? max", "Curr? min", "Freq? max", "Freq? min", "Volt? max",
		"Volt? min", "Curr:Peak? max", "Curr:Peak? min", "Volt:Offset? max", "Volt:offset? min", "phase? max",
		"phase? min"};
	for (const char* query : kLimitQueries)
	{
		std::string ignored;
		m_io.Query(query, ignored, QueryCapacity);
	}
	return 0;
}

// Reflects the last SetCoupling call and, unlike the base class, does not look at CAP_DC_OFFSET.
bool CACPowerSourceSimulator::IsDcCoupled() { return m_settings.coupling != 0; }

int CACPowerSourceSimulator::GetSweepOffsetPoints()
{
	CACPowerSource::GetSweepOffsetPoints();
	return 0;
}

double CACPowerSourceSimulator::GetSweepInterval()
{
	CACPowerSource::GetSweepInterval();
	// The same interval every time, whatever SetSweepInterval was given, since the recordings have
	// a fixed spacing of points.
	return kSweepInterval;
}

} // namespace acs
