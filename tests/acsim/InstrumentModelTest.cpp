// The emulated source's physics, transients and analyzer, driven through its SCPI in virtual time.
#include "VirtualSource.h"

#include <gtest/gtest.h>

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace acsim {
namespace {

std::vector<double> Numbers(const std::string& text)
{
	std::vector<double> values;
	const char* p = text.data();
	const char* end = p + text.size();
	while (p < end)
	{
		// from_chars reads a decimal point whatever the locale. Parsing stops at the first text
		// that is not a number, so a malformed reply gives a shorter list, which shows up in the
		// size checks of the callers.
		double v = 0;
		const auto result = std::from_chars(p, end, v);
		if (result.ec != std::errc())
			break;
		values.push_back(v);
		p = result.ptr;
		if (p < end && *p == ',')
			p++;
	}
	return values;
}

double Number(const std::string& text)
{
	const auto values = Numbers(text);
	// Not-a-number fails both the near and the ordered comparisons, so an empty reply, or one with
	// several values, fails the test without a separate check.
	return values.size() == 1 ? values[0] : NAN;
}

// Covers the samples from "from" up to but not including "to". The range must not be empty, and it
// should span whole periods, or the result shifts with the phase at which it starts.
double Rms(const std::vector<double>& x, size_t from, size_t to)
{
	double sum = 0;
	for (size_t i = from; i < to; i++)
		sum += x[i] * x[i];
	return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(AcsimWaveshapes, RmsAndHarmonicsFollowTheShape)
{
	struct Case
	{
		const char* shape;
		double thdLow, thdHigh;
	};
	// Distortion is in percent. An ideal square wave has sqrt(pi^2 / 8 - 1), or 48.3 %, and a sum
	// over a limited number of harmonics comes out somewhat lower, hence the range 45 to 49. A
	// clipped sine set to 10 must measure 10.
	const Case cases[] = {
		{"FUNC SIN", 0, 0.01},
		{"FUNC SQUARE", 45, 49},
		{"FUNC:CSIN 10 THD;:FUNC CSIN", 9.9, 10.1},
		{"Func:Csin 100;:FUNC CSINUSOID", 0, 0.01},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.shape);
		VirtualSource source;
		source.Send("OUTP 1;:VOLT 100;:FREQ 60");
		source.Send(c.shape);
		// MEAS takes a new record, and the FETCH queries after it read that same record, so this
		// query has to come first. The RMS value stays at the programmed 100 V whatever the shape.
		EXPECT_NEAR(Number(source.Query("MEAS:VOLT:AC?")), 100, 0.1);
		const double thd = Number(source.Query("FETCH:VOLT:HARM:THD?"));
		EXPECT_GE(thd, c.thdLow);
		EXPECT_LE(thd, c.thdHigh);
		EXPECT_NEAR(Number(source.Query("FETCH:FREQ?")), 60, 0.01);
		EXPECT_EQ(source.Query("SYST:ERR?"), "0,\"No error.\"");
	}
}

TEST(AcsimWaveshapes, SquareWaveHasOddHarmonicsFallingAsOneOverK)
{
	VirtualSource source;
	source.Send("OUTP 1;:VOLT 100;:FUNC SQU");
	const auto harmonics = Numbers(source.Query("MEAS:ARR:VOLT:HARM?"));
	// The 51 values run from the DC part at index 0 to harmonic 50, so an index is a harmonic
	// number. Dividing by the fundamental gives 1/3 for the third, 1/5 for the fifth and 0 for
	// even ones.
	ASSERT_EQ(harmonics.size(), 51u);
	EXPECT_NEAR(harmonics[0], 0, 0.1);
	for (int k = 2; k <= 15; k++)
		EXPECT_NEAR(harmonics[k] / harmonics[1], k % 2 ? 1.0 / k : 0.0, 0.005) << "harmonic " << k;
}

TEST(AcsimLoads, CurrentAndPowerFollowTheLoad)
{
	struct Case
	{
		const char* load;
		double volts;
		double realPower, powerFactor;
		int reactiveSign;
	};
	// The inductance whose reactance is 10 ohms at 60 Hz: 10 / 377 = 0.0265 H. The load text holds
	// it as a literal, and the ASSERT below keeps the two in step.
	const double ohms10at60Hz = 10 / (2 * std::numbers::pi * 60);
	// Real power is V^2 / R for the resistors: 120^2 / 100 = 144 W and 230^2 / 10 = 5290 W. The
	// last load has 10 ohms of resistance and 10 of reactance, so 100 V drives 7.07 A: 500 W real,
	// 500 var reactive and a power factor of 0.707.
	const Case cases[] = {
		{"r:100", 120, 144, 1, 0},
		{"r:10", 230, 5290, 1, 0},
		{"rl:10,0.0265258", 100, 500, 1 / std::sqrt(2.0), 1},
	};
	ASSERT_NEAR(ohms10at60Hz, 0.0265258, 1e-6);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.load);
		VirtualSource source("3522B", 0, *ParseLoad(c.load));
		source.Send("OUTP 1;:VOLT " + std::to_string(c.volts));
		// An inductive load's switch-on transient dies away first.
		source.Pass(0.5);
		EXPECT_NEAR(Number(source.Query("MEAS:POW:AC?")), c.realPower, c.realPower * 0.003);
		EXPECT_NEAR(Number(source.Query("FETCH:POW:AC:PFAC?")), c.powerFactor, 0.003);
		const double reactive = Number(source.Query("FETCH:POW:AC:REAC?"));
		if (c.reactiveSign == 0)
			EXPECT_NEAR(reactive, 0, c.realPower * 0.003);
		else
			EXPECT_NEAR(reactive, c.realPower, c.realPower * 0.005);
	}
}

TEST(AcsimLoads, RectifierDrawsPeakyCurrent)
{
	VirtualSource source("3522B", 0, *ParseLoad("rect:2"));
	source.Send("OUTP 1;:VOLT 120");
	// A pure sine has a crest factor of 1.41 and no distortion, so both limits tell pulses of
	// current from a sine. The voltage must stay a clean sine under this load.
	EXPECT_GT(Number(source.Query("MEAS:CURR:HARM:THD?")), 50);
	EXPECT_GT(Number(source.Query("FETCH:CURR:CRES?")), 2);
	EXPECT_NEAR(Number(source.Query("FETCH:VOLT:HARM:THD?")), 0, 0.01);
}

TEST(AcsimLoads, ThreePhaseOutputsShareTheNeutral)
{
	VirtualSource source("3560", 0);
	source.Send("OUTP 1;:VOLT 120");
	// 144 W at 120 V means 100 ohms on each phase. Three equal currents 120 degrees apart add up
	// to zero, so the neutral carries no fundamental.
	EXPECT_NEAR(Number(source.Query("MEAS:POW:AC:TOT?")), 3 * 144, 0.5);
	EXPECT_NEAR(Numbers(source.Query("FETCH:ARR:CURR:NEUT:HARM?"))[1], 0, 0.01);
	// Phase 2 at half voltage leaves half its current, 0.6 A, to return through the neutral.
	source.Send("Inst:Coup NONE;:Inst:Nsel 2;:Volt 60");
	EXPECT_NEAR(Numbers(source.Query("MEAS:ARR:CURR:NEUT:HARM?"))[1], 0.6, 0.01);
	EXPECT_NEAR(Number(source.Query("FETCH:VOLT:AC?")), 60, 0.06);
	EXPECT_NEAR(Number(source.Query("Inst:Nsel 3;:FETCH:VOLT:AC?")), 120, 0.12);
	// Two phases still give 144 W, and the one at 60 V gives 60^2 / 100 = 36 W, 324 W in total.
	EXPECT_NEAR(Number(source.Query("FETCH:POW:AC:TOT?")), 2 * 144 + 36, 0.5);
}

TEST(AcsimTransients, TwoStepListChangesTheOutputAtTheDwell)
{
	VirtualSource source;
	source.Send("OUTP 1;:VOLT 100;:SENS:SWE:TINT 25e-6");
	// Two steps of 50 ms at 100 V and 200 V, with a trigger output pulse on the first step alone.
	// That pulse starts the acquisition, so the record lines up with the start of the list.
	source.Send("LIST:DWEL 0.05,0.05;:LIST:VOLT 100,200;:VOLT:MODE LIST;:LIST:TTLT ON,OFF;:LIST:STEP AUTO");
	source.Send("OUTP:TTLT:STAT ON;:OUTP:TTLT:SOUR LIST;:TRIG:ACQ:SOUR TTLT;:TRIG:TRAN:SOUR BUS");
	// The acquisition is armed before the transient, so that it is already waiting when the first
	// step sends its pulse. Nothing moves until the bus trigger: after a further second the output
	// still reads 100.
	source.Send("INIT:IMM:SEQ3;:INIT:IMM:SEQ1");
	source.Pass(1);
	EXPECT_EQ(source.Query("VOLT?"), "100");
	source.Send("TRIG:IMM");
	const auto samples = Numbers(source.Query("FETCH:ARR:VOLT?"));
	ASSERT_EQ(samples.size(), 4096u);
	// The list's first step fired the acquisition; 2000 samples of 25 us are the 50 ms dwell (3 periods).
	EXPECT_NEAR(Rms(samples, 0, 2000), 100, 0.1);
	EXPECT_NEAR(Rms(samples, 2000, 4000), 200, 0.2);
	// After the list the output stays at its last step.
	source.Pass(0.2);
	EXPECT_EQ(source.Query("VOLT?"), "200");
	EXPECT_EQ(source.Query("SYST:ERR?"), "0,\"No error.\"");
}

TEST(AcsimTransients, SynchronousRepeatRunsUntilAborted)
{
	VirtualSource source;
	source.Send("OUTP 1;:VOLT 100;:TRIG:TRAN:SOUR BUS;:ABORT");
	// One run is a single pass of 100 ms through the list. Continuous initiation with an immediate
	// trigger starts the next run as soon as one ends, which keeps the output stepping.
	source.Send("LIST:DWEL 0.05,0.05;:VOLT:MODE LIST;:LIST:VOLT 150,200;:LIST:STEP AUTO;:LIST:COUN 1");
	source.Send("INIT:CONT:SEQ1 1;:TRIG:TRAN:SOUR IMM");
	source.Pass(10);
	// Still stepping: a record of 102 ms holds both levels.
	const auto samples = Numbers(source.Query("MEAS:ARR:VOLT?"));
	ASSERT_EQ(samples.size(), 4096u);
	// A window of 2000 samples is one 50 ms step, slid through the record because the phase of the
	// stepping is unknown. Even a window half on each level reads sqrt((150^2 + 200^2) / 2) =
	// 176.8, under 180 and over 170, so both limits hold wherever the record starts. An output
	// stuck at 150 or at 200 fails one of them.
	double low = 1e9, high = 0;
	for (size_t start = 0; start + 2000 <= 4096; start += 48)
	{
		const double rms = Rms(samples, start, start + 2000);
		low = std::min(low, rms);
		high = std::max(high, rms);
	}
	EXPECT_LT(low, 180);
	EXPECT_GT(high, 170);
	source.Send("ABORT;:INIT:CONT:SEQ1 0;:TRIG:TRAN:SOUR IMM");
	source.Pass(1);
	// Each completed run left the output at its last step; the abort stops the stepping there.
	EXPECT_EQ(source.Query("VOLT?"), "200");
	EXPECT_NEAR(Number(source.Query("MEAS:VOLT:AC?")), 200, 0.2);
	EXPECT_EQ(source.Query("SYST:ERR?"), "0,\"No error.\"");
}

// The transfer-time test: a pulse drops the output at 90 degrees; the unit under test is dead for its
// transfer time before its own supply takes over.
TEST(AcsimTransients, DropoutPulseAndTransferTimeOfTheUnitUnderTest)
{
	// The last argument sets up a unit under test with a transfer time of 4 ms and no phase lag.
	VirtualSource source("3522B", 20, LoadSpec{}, EutSpec{true, 0.004, 0});
	source.Send("OUTP 1;:VOLT 120;:FREQ 60;:VOLT:MODE PULS;SLEW:MODE FIX");
	source.Send("Trig:Sync:Sour Phas;:Trig:Sour Bus");
	source.Send("Outp:Ttlt:Sour BOT;:Outp:ttlt:stat ON");
	source.Send("Trig:Sync:Phas 0.0;:Trig:Tran:Del 0");
	// The record starts 400 readings before the trigger, so index 399 is the last reading ahead of
	// the drop and index 401 is already inside it.
	source.Send("Trig:Acq:Sour TTLT;:Sens:Swe:Offs:Poin -400");
	// The pulse holds the output at 0 V for 50 ms and starts at 90 degrees, where the sine is at
	// its crest of 169.7 V.
	source.Send("Puls:Widt     0.05;:Volt:Trig        0;:Trig:sync:phas       90");
	source.Send("Init:Imm:Seq1");
	source.Send("INIT:IMM:SEQ3");
	source.Pass(0.5);
	source.Send("TRIG:IMM");
	const auto output = Numbers(source.Query("FETCH:ARR:VOLT?"));
	ASSERT_EQ(output.size(), 4096u);
	// One 10 ms division before the trigger, which came at the crest.
	EXPECT_NEAR(output[399], 120 * std::sqrt(2.0), 0.5);
	EXPECT_EQ(output[401], 0);
	// The part of the record before the trigger, 10 ms, is taken off the replies to give the time
	// since the drop. The source's own output can then be back no sooner than the 50 ms of the
	// pulse.
	const double window = 0.01;
	const double back = Number(source.Query("fetch:tvolt:abs?      100,   0.0105,        0"));
	EXPECT_GE(back - window, 0.05);
	source.Send("Sens:nsel 2");
	const double transfer = Number(source.Query("fetch:tvolt:abs?      100,   0.0105,        0")) - window;
	EXPECT_GE(transfer, 0.004);
	// The unit's supply may take over near a zero crossing and needs part of a half period to
	// reach 100 V. The time may therefore exceed 4 ms by up to 8.3 ms.
	EXPECT_LE(transfer, 0.004 + 1 / 60.0 / 2);
	source.Send("Sens:nsel 1");
	EXPECT_EQ(source.Query("SYST:ERR?"), "0,\"No error.\"");
}

TEST(AcsimAnalyzer, PhaseLagOfTheUnitUnderTestShowsBetweenCrossings)
{
	VirtualSource source("3522B", 22, LoadSpec{}, EutSpec{true, 0, 30});
	source.Send("OUTP 1;:VOLT 120;:FREQ 50");
	// Takes the one record that the fetches in the loop compare. Both inputs must come from the
	// same acquisition, or their crossing times could not be subtracted.
	source.Query("MEAS:VOLT:AC?");
	for (int cycle = 1; cycle <= 3; cycle++)
	{
		source.Send("Sens:Nsel 1");
		const double internal = Number(source.Query("Fetch:TVolt? 25, " + std::to_string(cycle)));
		source.Send("Sens:Nsel 2");
		const double external = Number(source.Query("Fetch:TVolt? 25, " + std::to_string(cycle)));
		// The delayed input may show one crossing from before the record: compare within one period.
		const double lag = std::fmod(external - internal + 0.02, 0.02);
		// 30 degrees at 50 Hz is 30 / 360 * 20 ms = 1.667 ms. If the delayed input shows an
		// earlier crossing, the difference is -18.333 ms, and adding one period gives the same
		// 1.667 ms.
		EXPECT_NEAR(lag, 30.0 / 360 / 50, 30e-6) << "cycle " << cycle;
	}
	source.Send("Sens:Nsel 2");
	// Rank 100 is the highest sample and rank 0 the lowest, so a sine of 120 V RMS gives plus and
	// minus 169.7 V.
	EXPECT_NEAR(Number(source.Query("Fetch:Volt:Rank? 100")), 120 * std::sqrt(2.0), 0.05);
	EXPECT_NEAR(Number(source.Query("Fetch:Volt:Rank? 0")), -120 * std::sqrt(2.0), 0.05);
}

TEST(AcsimScpi, RepliesToHeadersInEveryForm)
{
	struct Case
	{
		const char* model;
		const char* message;
		const char* reply;
	};
	// Headers may be short or long, in upper or lower case, with extra blanks. A colon after a
	// semicolon starts again from the root. Without it the header continues at the previous level,
	// so SLEW:MODE after VOLT:MODE sets VOLT:SLEW:MODE. Replies to one message are joined by
	// semicolons, and 9.9e+37 is how SCPI writes infinity.
	const Case cases[] = {
		{"3522B", "*IDN?", "KORVANE,3522B,KV00001,A.01.04"},
		{"3522B", "*opt?", "20"},
		{"3522B", "volt    120.000;:volt?", "120"},
		{"3522B", "SOURCE:VOLTAGE:LEVEL:IMMEDIATE:AMPLITUDE 50;:sour:volt:lev:imm:ampl?", "50"},
		{"3522B", "Volt? max;:Volt? min;:Curr? max;:Curr:Peak? max", "300.517;0;13.13;80.8"},
		{"3522B", "Freq? min;:Freq? max;:Volt:Offset? min;:Phase? max", "0.001;1000;-425;360"},
		{"3522B", "VOLT:MODE STEP;SLEW:MODE FIX;:VOLT:MODE?;:VOLT:SLEW:MODE?", "STEP;FIX"},
		{"3522B", "PHAS:MODE FIX; :FUNC:MODE LIST;:FUNC:MODE?", "LIST"},
		{"3522B", "Func:Csin 12.5;:Func:Csin?", "12.5"},
		{"3522B", "OUTP:PON:STAT  RCL0;:Outp:Pon:Stat?", "RCL0"},
		{"3522B", "TRAC:DEF WAVE1;:data:cat?", "\"SINUSOID\",\"SQUARE\",\"CSINUSOID\",\"WAVE1\""},
		{"3522B", "Sens:Swe:Tint  5e-05;:Sens:Swe:Tint?;:Sens:Swe:Offs:Poin -200;:Sens:Swe:Offs:Poin?", "5e-05;-200"},
		{"3522B", "Volt:Slew?;:Freq:slew?", "9.9e+37;9.9e+37"},
		{"3522B", "LIST:VOLT      120,      130,    127.5;:LIST:VOLT?", "120,130,127.5"},
		{"3522B", "LIST:COUN MAX;:LIST:COUN?", "9.9e+37"},
		{"3522B", "Func square;:FUNC?;:outp:coup ac;:outp:coup?", "SQUARE;AC"},
		{"3522B", "Sour:FM:Freq       1.5;:Sour:FM:Dev         2;:Sour:FM 1;:Sour:FM?;:Sour:FM:Freq?", "1;1.5"},
		{"3522B", "*OPC?", "1"},
		{"3522B", "Meas:Freq?;:Fetch:TVolt? 500, 1;:fetch:tvolt:abs?      500,        0,        0", "9.9e+37;9.9e+37;9.9e+37"},
		{"3527", "Volt:Rang 150;:Volt:Rang?;:Volt? max;:Curr? max", "150;150.259;26.26"},
		{"3560", "Inst:Coup?;:Syst:Conf:Nout?;:Freq? min", "ALL;3;45"},
		{"3560", "Inst:Coup NONE;:Inst:Nsel 2;:Volt 50;:Inst:Nsel 1;:Volt 80;:Volt?;:Inst:Nsel 2;:Volt?", "80;50"},
		{"3575", "SYST:CONF?;:SYST:CONF NORM;:SYST:CONF?", "NORM;NORM"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.message);
		// A new source for every case keeps the settings of one message from reaching the next.
		VirtualSource source(c.model);
		EXPECT_EQ(source.Query(c.message), c.reply);
		EXPECT_EQ(source.Query("SYST:ERR?"), "0,\"No error.\"");
	}
}

// Builds a trace of 1024 points with one at 100 and the rest at 0. Its RMS value is 100 /
// sqrt(1024) = 3.125, so the peak is 32 times the RMS: at 250 V it would need 8000 V, which raises
// error 601. The blanks also test the parser with padded numbers.
std::string SpikeWaveform(const std::string& name)
{
	std::string text = "TRAC " + name;
	for (int i = 0; i < 1024; i++)
		text += i == 0 ? ",      100" : ",        0";
	return text;
}

TEST(AcsimScpi, ErrorQueueReportsWhatWentWrong)
{
	struct Case
	{
		const char* model;
		int option;
		std::string message;
		const char* error;
	};
	// Some conflicts show up only when settings meet. A current of 20 is accepted in the 150 V
	// range and refused on the change to 300. Lists of unequal length are reported at INIT, not
	// when they are set. The last case triggers with no time passed, so the 4000 readings wanted
	// before the trigger cannot have been taken.
	const Case cases[] = {
		{"3522B", 0, "VOLT 1000", "-222,\"Data out of range\""},
		{"3522B", 0, "FOO:BAR 1", "-100,\"Command error\""},
		{"3522B", 0, "VOLT abc", "-104,\"Data type error.\""},
		{"3522B", 0, "VOLT 12x", "-121,\"Invalid character in number\""},
		{"3522B", 0, "VOLT 1,2", "-108,\"Too many parameters\""},
		{"3522B", 0, "OUTP:COUP SIDEWAYS", "-224,\"Illegal parameter\""},
		{"3522B", 0, "SENS:NSEL 2", "-221,\"Settings conflict; check current device state\""},
		{"3522", 0, "FORM:DATA REAL", "-221,\"Settings conflict; check current device state\""},
		{"3527", 0, "VOLT:OFFS 10", "-221,\"Settings conflict; check current device state\""},
		{"3527", 0, "VOLT:RANG 150;:CURR 20;:VOLT:RANG 300", "605,\"Requested RMS current too high for voltage range\""},
		{"3522B", 0, "VOLT 250;:TRAC:DEF SPIKE;:" + SpikeWaveform("SPIKE") + ";:FUNC SPIKE",
			"601,\"Requested voltage and waveform exceeds peak voltage capability\""},
		{"3522B", 0, "OUTP:COUP AC;:FREQ 10;:VOLT 200", "602,\"Requested voltage and waveform exceeds transformer volt-second rating\""},
		{"3522B", 0, "TRAC:DEF EMPTY;:FUNC EMPTY", "606,\"Waveform data not defined\""},
		{"3522B", 0, "LIST:VOLT 1,2,3;:LIST:DWEL 1,1;:VOLT:MODE LIST;:INIT", "600,\"Systems in mode:list have different lengths\""},
		{"3522B", 0, "VOLT:MODE LIST;:FUNC:MODE STEP;:INIT", "607,\"VOLT, VOLT:SLEW, and FUNC:SHAPE modes incompatible\""},
		{"3522B", 0, "SYST:REM", "603,\"Command only applies to RS-232 interface\""},
		{"3522B", 0, "SENS:SWE:OFFS:POIN -4000;:TRIG:ACQ:SOUR BUS;:INIT:IMM:SEQ3;:TRIG:SEQ3:IMM",
			"604,\"Trigger received before requested number of pre-trigger readings\""},
	};
	for (const Case& c : cases)
	{
		// A spike message runs to more than 10,000 characters, so the trace shows just its start.
		SCOPED_TRACE(c.message.substr(0, 80));
		VirtualSource source(c.model, c.option);
		source.Send(c.message);
		// Reading an error takes it off the queue. The second query shows that the message raised
		// exactly one.
		EXPECT_EQ(source.Query("SYST:ERR?"), c.error);
		EXPECT_EQ(source.Query("SYST:ERR?"), "0,\"No error.\"");
	}
}

TEST(AcsimScpi, AUserTraceReadsBackAsStored)
{
	VirtualSource source;
	// The name is defined, filled and read back in three different spellings, since trace names
	// ignore case. The reply drops the padding, and 1023 commas make 1024 points.
	source.Send("TRAC:DEF Spike;:" + SpikeWaveform("SPIKE"));
	const std::string points = source.Query("TRAC? spike");
	EXPECT_EQ(points.substr(0, 6), "100,0,");
	EXPECT_EQ(std::count(points.begin(), points.end(), ','), 1023);
	// A built-in shape has no stored points to read back, so the query is an error and gives no
	// reply.
	source.Send("TRAC? SINUSOID");
	EXPECT_EQ(source.Query("SYST:ERR?"), "-224,\"Illegal parameter\"");
}

TEST(AcsimScpi, NewMessageInterruptsAnUnreadReply)
{
	VirtualSource source;
	// Holding leaves the reply to *IDN? unread. The next message must discard it, so the sink ends
	// up with just the 7, and the loss is reported in the error queue.
	source.sink.holding = true;
	source.Send("*IDN?");
	source.Send("VOLT 7;:VOLT?");
	EXPECT_EQ(source.sink.text, "7\n");
	source.sink.text.clear();
	source.sink.holding = false;
	EXPECT_EQ(source.Query("SYST:ERR?"), "-410,\"Query interrupted\"");
}

TEST(AcsimScpi, BinaryBlockCarriesTheAsciiWaveform)
{
	VirtualSource source;
	source.Send("OUTP 1;:VOLT 100");
	const auto ascii = Numbers(source.Query("MEAS:ARR:VOLT?"));
	ASSERT_EQ(ascii.size(), 4096u);
	// Fetches the same record again in binary, so the two forms can be compared point by point.
	const std::string block = source.Query("form:data real;bord swap;:Fetch:arr:volt?");
	source.Send("form:data ascii");
	// The block header is a #, the number of length digits and the byte count: 5 digits, then
	// 16384 for 4096 floats of 4 bytes.
	ASSERT_EQ(block.substr(0, 7), "#516384");
	ASSERT_EQ(block.size(), 7u + 16384u);
	for (size_t i = 0; i < ascii.size(); i++)
	{
		// Swapped byte order sends the lowest byte first, so the value is put together from byte 3
		// down to byte 0: 00 00 80 3F becomes 3F800000, which is 1.0. Shifting makes this
		// independent of the byte order of the host.
		uint32_t bits = 0;
		for (int b = 3; b >= 0; b--)
			bits = (bits << 8) | static_cast<unsigned char>(block[7 + 4 * i + static_cast<size_t>(b)]);
		float value = 0;
		std::memcpy(&value, &bits, 4);
		ASSERT_NEAR(value, ascii[i], 1e-3) << "point " << i;
	}
	const std::string harmonics = source.Query("form:data real;bord swap;:Fetch:arr:volt:harm?");
	// The 51 harmonics take 51 * 4 = 204 bytes, and that length has three digits.
	EXPECT_EQ(harmonics.substr(0, 5), "#3204");
	EXPECT_EQ(Numbers(source.Query("form:data ascii;:Fetch:arr:volt:harm?")).size(), 51u);
}

// Array replies are kept per record and may leave without a copy: in a message with other replies they
// must still come out whole, in order and in the format in force when each was asked for.
TEST(AcsimScpi, KeptArrayRepliesJoinTheOtherRepliesOfAMessage)
{
	VirtualSource source;
	source.Send("OUTP 1;:VOLT 100");
	const std::string voltage = source.Query("MEAS:ARR:VOLT?");
	ASSERT_EQ(Numbers(voltage).size(), 4096u);
	const std::string current = source.Query("FETC:ARR:CURR?");
	ASSERT_EQ(Numbers(current).size(), 4096u);
	// If the two records were alike, a reply mixed up between them would go unnoticed in the cases
	// below.
	ASSERT_NE(current, voltage);
	const std::string identity = source.Query("*IDN?");
	const std::string block = source.Query("FORM REAL;:FETC:ARR:VOLT?");
	ASSERT_EQ(block.substr(0, 7), "#516384");
	source.Send("FORM ASC");
	// The cases run in order on one source. VOLT 50 changes the setting but not the record already
	// taken, so the current fetched after it is the old one, and the last case expects the 50. A
	// message that switches to REAL ends up in ASC again, so the next one starts in text form.
	const struct
	{
		std::string message;
		std::string reply;
	} cases[] = {
		{"FETC:ARR:VOLT?", voltage},
		{"fetch:array:voltage?", voltage},
		{"FETC:ARR:VOLT?;:FETC:ARR:VOLT?", voltage + ";" + voltage},
		{"*IDN?;:FETC:ARR:VOLT?", identity + ";" + voltage},
		{"FETC:ARR:VOLT?;*IDN?", voltage + ";" + identity},
		{"FETC:ARR:VOLT?;:VOLT 50;:FETC:ARR:CURR?", voltage + ";" + current},
		{"FETC:ARR:VOLT?;:FORM REAL;:FETC:ARR:VOLT?;:FORM ASC", voltage + ";" + block},
		{"FORM REAL;:FETC:ARR:VOLT?;:FORM ASC;:FETC:ARR:VOLT?", block + ";" + voltage},
		{"FETC:ARR:VOLT?;:VOLT?", voltage + ";50"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(source.Query(c.message), c.reply) << c.message;
	EXPECT_EQ(source.Query("SYST:ERR?"), "0,\"No error.\"");
}

} // namespace
} // namespace acsim
