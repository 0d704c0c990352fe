/*
 * Checks the simulated power source without an instrument: tests change settings, then compare the
 * readings, the remembered values and the commands reported to the viewer. The fixture opens one
 * simulator per test inside a temporary working directory, so a recording written there is what
 * the next waveform or harmonics fetch plays. Played magnitudes scale with the set voltage
 * relative to 120 V, and switching the output off replaces them with small noise. RecordedTraffic
 * is created only in tests that check the command log, and each Take empties it, so every expected
 * list covers just the calls since the one before.
 */
#include "instrument/CACPowerSourceSimulator.h"

#include "RecordedTraffic.h"
#include "ScriptedServices.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace acs;

namespace {

using Sim = CACPowerSourceSimulator;

// Runs the test in a directory of its own, as the data files are looked up in the working directory.
class SimulatorTest : public testing::Test
{
protected:
	// The members are constructed before this body runs, so the temporary directory already exists
	// when the process moves into it. The simulator itself is constructed while the old directory
	// is still current; SetUp opens it after the move.
	SimulatorTest() : m_previous(std::filesystem::current_path()) { std::filesystem::current_path(m_dir.Path()); }
	// A destructor body runs before the members are destroyed, so the process has left the
	// temporary directory by the time TempDir goes away. The working directory is process-wide,
	// and later tests would inherit it.
	~SimulatorTest() override { std::filesystem::current_path(m_previous); }

	// A fatal failure in SetUp makes googletest skip the test body, so no test runs on a simulator
	// that did not open.
	void SetUp() override { ASSERT_EQ(m_sim.Open(), 0); }

	// A data file of the given doubles, little-endian.
	void WriteDataFile(const std::string& name, const std::vector<double>& values)
	{
		std::string bytes;
		for (double v : values)
		{
			// Shifting the bit pattern gives the low byte first whatever the byte order of the
			// host: 1.0 is 0x3FF0000000000000 and is written as six zero bytes, then F0 and 3F.
			const uint64_t bits = std::bit_cast<uint64_t>(v);
			for (int b = 0; b < 8; ++b)
				bytes.push_back(char(bits >> (8 * b)));
		}
		m_dir.Write(name, bytes);
	}

	TempDir m_dir;
	std::filesystem::path m_previous;
	ScriptedPrompt m_prompt;
	Sim m_sim;
};

// Counts from 1, so no entry is 0 and each value tells its position: Ramp(3) is 1, 2, 3, and entry
// 9 of a longer ramp is 10.
std::vector<double> Ramp(int count)
{
	std::vector<double> values(count);
	for (int i = 0; i < count; ++i)
		values[i] = i + 1;
	return values;
}

} // namespace

TEST_F(SimulatorTest, OutputReadingsFollowTheOutputState)
{
	EXPECT_DOUBLE_EQ(m_sim.MeasureVoltageAC(), 120);
	// The current is the voltage times 0.01333, or 1/75: 120 / 75 = 1.6.
	EXPECT_DOUBLE_EQ(m_sim.MeasureCurrentAC(), 1.6);
	EXPECT_TRUE(m_sim.GetOutputState());
	// Reset must do more than switch the output off: once it is on again the reading is the
	// initial 120, not the 50 set here.
	m_sim.SetVoltage(50);
	EXPECT_EQ(m_sim.Reset(), 0);
	EXPECT_EQ(m_sim.MeasureVoltageAC(), 0);
	EXPECT_EQ(m_sim.MeasureCurrentAC(), 0);
	EXPECT_FALSE(m_sim.GetOutputState());
	m_sim.SetOutputState(true);
	EXPECT_DOUBLE_EQ(m_sim.MeasureVoltageAC(), 120);
	EXPECT_DOUBLE_EQ(m_sim.MeasureCurrentAC(), 1.6);
}

TEST_F(SimulatorTest, ReadingFormulas)
{
	struct Case
	{
		const char* name;
		std::function<double(Sim&)> reading;
		double on;
		double off;
	};
	// With 120 V AC and a 10 V offset the AC+DC voltage is 130 and its current 130 / 75 = 1.7333.
	// Real power is 130 * 1.7333 = 225.33, and peak current is 1.7333 * 1.414 = 2.4509. Frequency
	// and crest factor do not depend on the output, while the power factor reads 1 when it is off.
	const Case cases[] = {
		{"MeasureVoltageAC", &Sim::MeasureVoltageAC, 120, 0},
		{"ReadVoltageAC", &Sim::ReadVoltageAC, 120, 0},
		{"MeasureVoltageACDC", &Sim::MeasureVoltageACDC, 130, 0},
		{"ReadVoltageACDC", &Sim::ReadVoltageACDC, 130, 0},
		{"MeasureCurrentAC", &Sim::MeasureCurrentAC, 1.6, 0},
		{"ReadCurrentAC", &Sim::ReadCurrentAC, 1.6, 0},
		{"MeasureCurrentACDC", &Sim::MeasureCurrentACDC, 130 * 0.013333333333333334, 0},
		{"ReadCurrentACDC", &Sim::ReadCurrentACDC, 130 * 0.013333333333333334, 0},
		{"MeasureRealPower", &Sim::MeasureRealPower, 225.33333333333334, 0},
		{"ReadRealPower", &Sim::ReadRealPower, 225.33333333333334, 0},
		{"MeasureApparentPower", &Sim::MeasureApparentPower, 202.8, 0},
		{"ReadApparentPower", &Sim::ReadApparentPower, 202.8, 0},
		{"MeasurePowerFactor", &Sim::MeasurePowerFactor, 0.9, 1.0},
		{"ReadPowerFactor", &Sim::ReadPowerFactor, 0.9, 1.0},
		{"ReadPeakCurrent", &Sim::ReadPeakCurrent, 2.4509333333333333, 0},
		{"ReadFrequency", &Sim::ReadFrequency, 50, 50},
		{"ReadCrestFactor", &Sim::ReadCrestFactor, 1.8, 1.8},
		{"ReadTotalPower", &Sim::ReadTotalPower, 0, 0},
		{"ReadReactivePower", &Sim::ReadReactivePower, 0, 0},
		{"ReadPower", &Sim::ReadPower, 0, 0},
		{"ReadVoltageDC", &Sim::ReadVoltageDC, 0, 0},
		{"ReadCurrentDC", &Sim::ReadCurrentDC, 0, 0},
		{"ReadVoltageRank", [](Sim& s) { return s.ReadVoltageRank(2); }, 0, 0},
	};
	m_sim.SetVoltage(120);
	// A non-zero offset is needed to tell the AC readings from the AC+DC ones; likewise 50 Hz
	// differs from the initial 60, so ReadFrequency has to follow the setting.
	m_sim.SetDcOffset(10);
	m_sim.SetFrequency(50);
	for (bool on : {true, false})
	{
		m_sim.SetOutputState(on);
		for (const auto& c : cases)
			EXPECT_NEAR(c.reading(m_sim), on ? c.on : c.off, 1e-12) << c.name << (on ? " on" : " off");
	}
}

TEST_F(SimulatorTest, DistortionIsNoiseWhileOnAndZeroWhileOff)
{
	const std::function<double(Sim&)> readings[] = {
		&Sim::MeasureVoltageTHD, &Sim::ReadVoltageTHD, &Sim::MeasureCurrentTHD, &Sim::ReadCurrentTHD};
	for (const auto& reading : readings)
	{
		// The pass for the previous reading ended with the output off, so it is switched on again
		// here.
		m_sim.SetOutputState(true);
		// The values vary from call to call, so only their range can be checked, over several
		// draws.
		for (int i = 0; i < 20; ++i)
		{
			const double thd = reading(m_sim);
			EXPECT_GE(thd, 0);
			EXPECT_LE(thd, 10);
		}
		m_sim.SetOutputState(false);
		EXPECT_EQ(reading(m_sim), 0);
	}
}

TEST_F(SimulatorTest, SettersRememberAnyValueAndLogOnlyWhatPassesTheLimits)
{
	RecordedTraffic traffic;
	// Of the numeric setters called here, those given true as second argument reach the log and
	// those without it do not, yet all of them return 0 and keep their value.
	EXPECT_EQ(m_sim.SetVoltage(230, true), 0);
	EXPECT_EQ(m_sim.SetVoltage(400), 0);
	EXPECT_EQ(m_sim.SetFrequency(400, true), 0);
	EXPECT_EQ(m_sim.SetCurrentLimit(20), 0);
	EXPECT_EQ(m_sim.SetPeakCurrentLimit(30, true), 0);
	EXPECT_EQ(m_sim.SetDcOffset(-5, true), 0);
	EXPECT_EQ(m_sim.SetVoltageSlew(100), 0);
	EXPECT_EQ(m_sim.SetFrequencySlew(10), 0);
	EXPECT_EQ(m_sim.SetDcOffsetSlew(1), 0);
	EXPECT_EQ(m_sim.SetPhase(120), 0);
	EXPECT_EQ(m_sim.SetCoupling(false), 0);
	EXPECT_EQ(m_sim.SetWaveShape(" square "), 0);
	// Numbers are padded to ten characters with three decimals. The wave shape is trimmed and put
	// in upper case for the command only; GetWaveShape below returns it with its blanks and case
	// untouched.
	const std::vector<std::string> logged = {
		"volt   230.000", "freq   400.000", "curr:peak    30.000", "volt:offset    -5.000", "Func SQUARE"};
	EXPECT_EQ(traffic.Take(), logged);

	// The second voltage won although it was never logged: the remembered value and the log are
	// independent.
	EXPECT_EQ(m_sim.GetVoltage(), 400);
	EXPECT_EQ(m_sim.GetFrequency(), 400);
	EXPECT_EQ(m_sim.GetCurrentLimit(), 20);
	EXPECT_EQ(m_sim.GetPeakCurrentLimit(), 30);
	EXPECT_EQ(m_sim.GetDcOffset(), -5);
	EXPECT_EQ(m_sim.GetVoltageSlew(), 100);
	EXPECT_EQ(m_sim.GetFrequencySlew(), 10);
	EXPECT_EQ(m_sim.GetDcOffsetSlew(), 1);
	EXPECT_EQ(m_sim.GetPhase(), 120);
	EXPECT_FALSE(m_sim.IsDcCoupled());
	std::string shape;
	EXPECT_EQ(m_sim.GetWaveShape(shape), 0);
	EXPECT_EQ(shape, " square ");
	// The numeric getters answer from memory and log nothing; of the calls since the last Take,
	// only GetWaveShape reports a query.
	EXPECT_EQ(traffic.Take(), std::vector<std::string>{"FUNC?"});

	m_sim.Reset();
	const double initial[] = {m_sim.GetVoltage(), m_sim.GetCurrentLimit(), m_sim.GetFrequency(),
		m_sim.GetPeakCurrentLimit(), m_sim.GetPhase(), m_sim.GetDcOffset(), m_sim.GetVoltageRange(),
		m_sim.GetVoltageSlew(), m_sim.GetFrequencySlew(), m_sim.GetDcOffsetSlew(), m_sim.GetClippedSine()};
	// In the order of the getters above, so the index printed on a mismatch names the setting.
	const double expected[] = {120, 13.13, 60, 26, 0, 0, 300.517, 9.9e37, 9.9e37, 9.9e37, 100};
	for (size_t i = 0; i < std::size(expected); ++i)
		EXPECT_EQ(initial[i], expected[i]) << i;
	EXPECT_TRUE(m_sim.IsDcCoupled());
	m_sim.GetWaveShape(shape);
	EXPECT_EQ(shape, "SIN ");
	EXPECT_EQ(traffic.Take(), (std::vector<std::string>{"*RST", "FUNC?"}));
}

TEST_F(SimulatorTest, WaveformCatalog)
{
	RecordedTraffic traffic;
	const std::vector<std::string> standard = {"SINUSOID", "SQUARE", "CSINUSOID"};
	EXPECT_EQ(m_sim.GetWaveformCatalog(), standard);
	// A refused delete returns 1 and leaves the catalog alone, but its command is logged all the
	// same.
	EXPECT_EQ(m_sim.DeleteWaveform("NOSUCH"), 1);
	EXPECT_EQ(m_sim.DeleteWaveform("sinusoid"), 1);
	EXPECT_EQ(m_sim.GetWaveformCatalog(), standard);
	EXPECT_EQ(m_sim.DefineWaveform("RAMP"), 0);
	// Defining a name twice succeeds and is logged twice, yet the name is listed once.
	EXPECT_EQ(m_sim.DefineWaveform("RAMP"), 0);
	const double points[] = {0, 1};
	EXPECT_EQ(m_sim.SendWaveformData("RAMP", points, 2), 0);
	// The delete returns 0 and is logged, while the catalog goes on listing RAMP, also after the
	// refresh below.
	EXPECT_EQ(m_sim.DeleteWaveform("RAMP"), 0);
	EXPECT_EQ(m_sim.GetWaveformCatalog(), (std::vector<std::string>{"SINUSOID", "SQUARE", "CSINUSOID", "RAMP"}));
	// The old content shows that ReadWaveformCatalog replaces the vector instead of appending to
	// it.
	std::vector<std::string> names = {"stale"};
	EXPECT_EQ(m_sim.ReadWaveformCatalog(names), 0);
	EXPECT_EQ(names, m_sim.GetWaveformCatalog());
	EXPECT_EQ(m_sim.RefreshWaveformCatalog(), 0);
	EXPECT_EQ(m_sim.GetWaveformCatalog().size(), 4u);
	// Reading and refreshing the catalog log one query each; GetWaveformCatalog logs none.
	const std::vector<std::string> logged = {"TRAC:DEL NOSUCH", "TRAC:DEL sinusoid", "TRAC:DEF RAMP", "TRAC:DEF RAMP",
		"TRAC RAMP,        0,        1", "TRAC:DEL RAMP", "data:cat?", "data:cat?"};
	EXPECT_EQ(traffic.Take(), logged);
}

TEST_F(SimulatorTest, IdentifyAndQueriesWithFixedAnswers)
{
	RecordedTraffic traffic;
	// Identify returns the simulator's fixed reply but leaves the model name as it was set, which
	// the check after it confirms.
	m_sim.SetModel("before");
	EXPECT_EQ(m_sim.Identify(), "KORVANE,3522B,0,B.00.13");
	EXPECT_TRUE(m_sim.HasCap(CAP_IMPEDANCE));
	EXPECT_TRUE(m_sim.HasCap(CAP_ANALYZER_INPUT));
	EXPECT_TRUE(m_sim.HasCap(CAP_DC_OFFSET | CAP_PEAK_CURRENT));
	EXPECT_FALSE(m_sim.HasCap(CAP_BINARY));
	EXPECT_EQ(m_sim.GetModel(), "before");
	EXPECT_EQ(m_sim.GetPhaseCount(), 1);
	EXPECT_EQ(traffic.Take(), std::vector<std::string>{"*IDN?"});

	EXPECT_EQ(m_sim.QueryLimits(), 0);
	EXPECT_EQ(m_sim.VoltageMax(), 300.517);
	EXPECT_EQ(m_sim.GetSweepOffsetPoints(), 0);
	EXPECT_EQ(m_sim.GetSweepInterval(), 0.000025);
	EXPECT_EQ(m_sim.ReadErrorQueue(), 0);
	// QueryLimits asks for six quantities, the maximum before the minimum, and the last three
	// queries come from the sweep and error calls. The comparison is exact, down to the differing
	// case in "Volt:Offset" and "Volt:offset".
	const std::vector<std::string> logged = {"Curr? max", "Curr? min", "Freq? max", "Freq? min", "Volt? max",
		"Volt? min", "Curr:Peak? max", "Curr:Peak? min", "Volt:Offset? max", "Volt:offset? min", "phase? max",
		"phase? min", "Sens:Swe:Offs:Poin?", "Sens:Swe:Tint?", "SYST:ERR?"};
	EXPECT_EQ(traffic.Take(), logged);
}

TEST_F(SimulatorTest, OpenWithParametersAlwaysSucceeds)
{
	// SetUp has already opened the simulator, so this also shows that a second Open succeeds,
	// whatever interface is named.
	EXPECT_EQ(m_sim.Open(IOT_QXIB, "nosuchinterface", 5, 100), 0);
	m_sim.Close();
}

TEST_F(SimulatorTest, WaveformsPlayTheRecordingsScaledToTheSettings)
{
	const int n = 256;
	// Ten values short of the request, so the fetch has to return 246 and leave the caller's last
	// ten entries at -1.
	WriteDataFile("Voltage", Ramp(n - 10));
	WriteDataFile("Current", Ramp(n));
	std::vector<double> values(n, -1);
	EXPECT_EQ(m_sim.FetchVoltageWaveform(values.data(), n), n - 10);
	EXPECT_EQ(values[0], 1);
	EXPECT_EQ(values[n - 11], n - 10);
	EXPECT_EQ(values[n - 10], -1);

	m_sim.SetVoltage(60);
	m_sim.SetDcOffset(5);
	EXPECT_EQ(m_sim.FetchVoltageWaveform(values.data(), n), n - 10);
	// Entry 3 of the ramp is 4. At 60 V it is scaled by 60 / 120 = 0.5, and the offset is added
	// afterwards: 4 * 0.5 + 5 = 7. The current is scaled the same way but takes no offset, giving
	// 2.
	EXPECT_DOUBLE_EQ(values[3], 4 * 0.5 + 5);
	EXPECT_EQ(m_sim.FetchCurrentWaveform(values.data(), n), n);
	EXPECT_DOUBLE_EQ(values[3], 4 * 0.5);

	m_sim.SetOutputState(false);
	// With the output off the count still comes from the recording, but the samples are noise
	// between 0 and 1.
	EXPECT_EQ(m_sim.FetchVoltageWaveform(values.data(), n), n - 10);
	for (int i = 0; i < n - 10; ++i)
		ASSERT_TRUE(values[i] >= 0 && values[i] <= 1) << values[i];
	EXPECT_TRUE(m_prompt.Requests().empty());
}

TEST_F(SimulatorTest, TheWaveShapeChoosesTheRecording)
{
	const char* files[] = {"Voltage", "SqVoltage", "CSVoltage", "Current", "CSCurrent"};
	// Each file holds one sample equal to its index in the list, so the value fetched tells which
	// recording was played. The settings are still the initial 120 V without offset, so it arrives
	// unscaled.
	for (size_t i = 0; i < std::size(files); ++i)
		WriteDataFile(files[i], {double(i)});
	struct Case
	{
		const char* shape;
		double voltageFile;
		double currentFile;
	};
	// Shapes match in any case but only as whole names: "SQ" and the unknown "RAMP" fall back to
	// the plain recordings. A square wave has its own voltage recording but shares the plain
	// current one.
	const Case cases[] = {{"SIN ", 0, 3}, {"square", 1, 3}, {"SQUARE", 1, 3}, {"csinusoid", 2, 4}, {"RAMP", 0, 3}, {"SQ", 0, 3}};
	for (const auto& c : cases)
	{
		m_sim.SetWaveShape(c.shape);
		double value = -1;
		ASSERT_EQ(m_sim.FetchVoltageWaveform(&value, 1), 1);
		EXPECT_EQ(value, c.voltageFile) << c.shape;
		ASSERT_EQ(m_sim.FetchCurrentWaveform(&value, 1), 1);
		EXPECT_EQ(value, c.currentFile) << c.shape;
	}
}

TEST_F(SimulatorTest, HarmonicsScaleMagnitudesAndKeepPhases)
{
	struct Case
	{
		const char* file;
		int (Sim::*fetch)(double*, int);
		bool magnitude;
	};
	const Case cases[] = {
		{"Voltage Harmonics", &Sim::FetchVoltageHarmonics, true},
		{"Voltage Harmonics Phase", &Sim::FetchVoltageHarmonicPhases, false},
		{"Current Harmonics", &Sim::FetchCurrentHarmonics, true},
		{"Current Harmonic Phase", &Sim::FetchCurrentHarmonicPhases, false},
		{"Neutral Current Harmonics", &Sim::FetchNeutralCurrentHarmonics, true},
		{"Neutral Current Harmonics Phase", &Sim::FetchNeutralCurrentHarmonicPhases, false},
	};
	// Twice the 120 V of the recordings, so entry 9 of the ramp, 10, becomes 20 for a magnitude,
	// while a phase stays 10.
	m_sim.SetVoltage(240);
	for (const auto& c : cases)
	{
		WriteDataFile(c.file, Ramp(51));
		double values[51];
		m_sim.SetOutputState(true);
		ASSERT_EQ((m_sim.*c.fetch)(values, 51), 51) << c.file;
		EXPECT_EQ(values[9], c.magnitude ? 20 : 10) << c.file;
		m_sim.SetOutputState(false);
		ASSERT_EQ((m_sim.*c.fetch)(values, 51), 51) << c.file;
		if (c.magnitude)
		{
			// With the output off magnitudes turn into noise of at most 0.1; phases still come
			// from the recording unchanged.
			for (double v : values)
				ASSERT_TRUE(v >= 0 && v <= 0.1) << c.file << " " << v;
		}
		else
			EXPECT_EQ(values[9], 10) << c.file;
	}
}

TEST_F(SimulatorTest, RecordingsComeFromTheDataDirectoryWhenNotInTheWorkingDirectory)
{
	// Nothing was written to the temporary directory, so the fetch has to find the recording in
	// the data directory. At the initial 120 V it plays unscaled, and the fundamental of the
	// current is again 120 / 75 = 1.6.
	std::vector<double> values(4096);
	ASSERT_EQ(m_sim.FetchVoltageWaveform(values.data(), 4096), 4096);
	double sum = 0;
	for (double v : values)
		sum += v * v;
	EXPECT_NEAR(std::sqrt(sum / 4096), 120, 1);
	double harmonics[51];
	ASSERT_EQ(m_sim.FetchCurrentHarmonics(harmonics, 51), 51);
	EXPECT_NEAR(harmonics[1], 1.6, 0.05);
}

TEST_F(SimulatorTest, AnUnreadableRecordingThrows)
{
	// A directory under the recording's name exists but cannot be read as a file; this must end in
	// an exception, not in the fallback used when the name is absent.
	std::filesystem::create_directory(m_dir.File("Voltage"));
	double value;
	EXPECT_THROW(m_sim.FetchVoltageWaveform(&value, 1), std::exception);
}
