/*
 * Checks CACPowerSource from the caller's side down to the text it writes, over a fake library
 * that records writes and supplies queued replies. The fixture opens one source per test and drops
 * the traffic of opening, so a test compares only its own. Commands and queries run from tables
 * that pair a call with its exact text and its result or value. The command table runs twice, the
 * second time under a locale with a decimal comma. The other tests follow state: what
 * identification and limit queries leave in the source, and what survives a failed read.
 */
#include "ScriptedServices.h"
#include "TransportFakes.h"
#include "instrument/CACPowerSource.h"

#include <clocale>
#include <cstring>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace acs;

namespace {

// A source on the library kind over the fake orna32, which records what reaches the wire.
class SourceOverLibrary : public ::testing::Test
{
public:
	// The records are cleared after the open, so that tests can compare the whole wire instead of
	// searching it. A failed assertion here keeps the test body from running on a closed source.
	void SetUp() override
	{
		ASSERT_EQ(source.Open(IOT_QXIB, "qxib7", 5, 5000), IO_SUCCESS);
		Wire().clear();
		orna.State().timeouts.clear();
	}

	std::vector<std::string>& Wire() { return orna.State().writes; }
	// Appends to the replies still unread and clears nothing. Replies go out in the order queued,
	// so a test must queue them in the order the source asks.
	void Answer(std::initializer_list<const char*> replies)
	{
		for (const char* reply : replies)
			orna.State().replies.emplace_back(reply);
	}

	// Declared before the source so that it is built first and destroyed last; the source is never
	// without its library.
	FakeOrna orna;
	CACPowerSource source;
};

struct CommandCase
{
	const char* name;
	// The generic lambdas in the table fit here because this signature fixes their parameter type
	// to CACPowerSource.
	std::function<IoResult(CACPowerSource&)> call;
	IoResult result;
	const char* wire;  // nullptr: nothing may be sent
};

// One row per call, with values chosen to pin the number format as well as the command word.
// Limits and offsets are ten wide with three decimals, so 5 gives "     5.000" and the padding
// separates it from the word. Slews are ten wide with three significant digits, so 1000 gives "
// 1e+03". Limits are inclusive: 300.517 V passes and 300.6 V is refused. SetFmState checks the
// sign before it cuts to a whole number: 1.9 sends 1, but -0.5 is refused rather than sent as 0.
const std::vector<CommandCase>& CommandCases()
{
	const double nan = std::nan("");
	// Built on the first call and kept, so the returned reference stays good. The lambdas copy nan
	// because they outlive the local.
	static const std::vector<CommandCase> cases = {
		{"SetCurrentLimit", [](auto& s) { return s.SetCurrentLimit(5); }, 0, "curr:lev     5.000"},
		{"SetCurrentLimit above max", [](auto& s) { return s.SetCurrentLimit(13.2); }, 100, nullptr},
		{"SetFrequency", [](auto& s) { return s.SetFrequency(60); }, 0, "freq    60.000"},
		{"SetFrequency trigger", [](auto& s) { return s.SetFrequency(50.5, true); }, 0, "freq:trig    50.500"},
		{"SetFrequency below min", [](auto& s) { return s.SetFrequency(0.0005); }, 100, nullptr},
		{"SetPeakCurrentLimit", [](auto& s) { return s.SetPeakCurrentLimit(20); }, 0, "curr:peak    20.000"},
		{"SetPeakCurrentLimit trigger", [](auto& s) { return s.SetPeakCurrentLimit(20, true); }, 0,
			"curr:peak:trig    20.000"},
		{"SetVoltage", [](auto& s) { return s.SetVoltage(120); }, 0, "volt   120.000"},
		{"SetVoltage trigger", [](auto& s) { return s.SetVoltage(120, true); }, 0, "volt:trig   120.000"},
		{"SetVoltage at max", [](auto& s) { return s.SetVoltage(300.517); }, 0, "volt   300.517"},
		{"SetVoltage above max", [](auto& s) { return s.SetVoltage(300.6); }, 100, nullptr},
		{"SetVoltage NaN", [nan](auto& s) { return s.SetVoltage(nan); }, 100, nullptr},
		{"SetDcOffset", [](auto& s) { return s.SetDcOffset(-5.5); }, 0, "volt:offset    -5.500"},
		{"SetDcOffset trigger", [](auto& s) { return s.SetDcOffset(425, true); }, 0, "volt:offs:trig   425.000"},
		{"SetDcOffset below min", [](auto& s) { return s.SetDcOffset(-425.5); }, 100, nullptr},
		{"SetWaveShape", [](auto& s) { return s.SetWaveShape(" sinusoid "); }, 0, "Func SINUSOID"},
		{"SetWaveShape trigger", [](auto& s) { return s.SetWaveShape("Square", true); }, 0, "Func:Trig SQUARE"},
		{"SetVoltageSlew", [](auto& s) { return s.SetVoltageSlew(1000); }, 0, "volt:Slew     1e+03"},
		{"SetVoltageSlew negative", [](auto& s) { return s.SetVoltageSlew(-1); }, 100, nullptr},
		{"SetFrequencySlew", [](auto& s) { return s.SetFrequencySlew(2.5); }, 0, "Freq:Slew       2.5"},
		{"SetFrequencySlew NaN", [nan](auto& s) { return s.SetFrequencySlew(nan); }, 100, nullptr},
		{"SetDcOffsetSlew", [](auto& s) { return s.SetDcOffsetSlew(9.9e37); }, 0, "Volt:Offset:Slew   9.9e+37"},
		{"SetCoupling dc", [](auto& s) { return s.SetCoupling(true); }, 0, "Outp:Coup dc"},
		{"SetCoupling ac", [](auto& s) { return s.SetCoupling(false); }, 0, "Outp:Coup ac"},
		{"SetClippedSine", [](auto& s) { return s.SetClippedSine(10, false); }, 0, "Func:Csin 10"},
		{"SetClippedSine THD", [](auto& s) { return s.SetClippedSine(2.5, true); }, 0, "Func:Csin 2.5 THD"},
		{"SetSweepOffsetPoints", [](auto& s) { return s.SetSweepOffsetPoints(-4096); }, 0, "Sens:Swe:Offs:Poin -4096"},
		{"SetSweepOffsetPoints too low", [](auto& s) { return s.SetSweepOffsetPoints(-4097); }, 100, nullptr},
		{"SetSweepInterval", [](auto& s) { return s.SetSweepInterval(0.000025); }, 0, "Sens:Swe:Tint   2.5e-05"},
		{"SetPowerOnState recall", [](auto& s) { return s.SetPowerOnState(true); }, 0, "OUTP:PON:STAT  RCL0"},
		{"SetPowerOnState reset", [](auto& s) { return s.SetPowerOnState(false); }, 0, "OUTP:PON:STAT  RST"},
		{"SetVoltageRange", [](auto& s) { return s.SetVoltageRange(150); }, 0, "Volt:Rang 150"},
		{"SelectPhase", [](auto& s) { return s.SelectPhase(3); }, 0, "Inst:Nsel 3"},
		{"SelectPhase 4", [](auto& s) { return s.SelectPhase(4); }, 1, nullptr},
		{"SelectPhase 0", [](auto& s) { return s.SelectPhase(0); }, 1, nullptr},
		{"CouplePhases all", [](auto& s) { return s.CouplePhases(true); }, 0, "Inst:Coup ALL"},
		{"CouplePhases none", [](auto& s) { return s.CouplePhases(false); }, 0, "Inst:Coup NONE"},
		{"SetPhase", [](auto& s) { return s.SetPhase(-120.25); }, 0, "Phase      -120"},
		{"SetOutputCount", [](auto& s) { return s.SetOutputCount(3); }, 0, "Syst:Conf:Nout 3"},
		// Names that break the source's naming rule never reach the wire.
		{"SetWaveShape separator", [](auto& s) { return s.SetWaveShape("SQUARE;:OUTP ON"); }, 100, nullptr},
		{"SetWaveShape line end", [](auto& s) { return s.SetWaveShape("SQUARE\n*RST"); }, 100, nullptr},
		{"DefineWaveform quote", [](auto& s) { return s.DefineWaveform("W\"1"); }, 100, nullptr},
		{"DefineWaveform 13 characters", [](auto& s) { return s.DefineWaveform("ABCDEFGHIJKLM"); }, 100, nullptr},
		{"DeleteWaveform blank", [](auto& s) { return s.DeleteWaveform("W 1"); }, 100, nullptr},
		{"SendWaveformData colon", [](auto& s) { return s.SendWaveformData("W:1", nullptr, 0); }, 100, nullptr},
		{"DefineWaveform 12 characters", [](auto& s) { return s.DefineWaveform("ABCDEFGHIJ12"); }, 0,
			"TRAC:DEF ABCDEFGHIJ12"},
		{"DefineWaveform", [](auto& s) { return s.DefineWaveform("WAVE1"); }, 0, "TRAC:DEF WAVE1"},
		{"DeleteWaveform", [](auto& s) { return s.DeleteWaveform("WAVE1"); }, 0, "TRAC:DEL WAVE1"},
		{"SendWaveformData",
			[](auto& s) {
				// Points go out nine wide with four significant digits: -170.25 becomes "
				// -170.2" and 12345.678 becomes "1.235e+04". The last one fills its field, so only
				// the comma parts it from its neighbour.
				const double points[] = {0, 1.5, -170.25, 12345.678};
				return s.SendWaveformData("WAVE1", points, 4);
			},
			0, "TRAC WAVE1,        0,      1.5,   -170.2,1.235e+04"},
		{"SetFmFrequency", [](auto& s) { return s.SetFmFrequency(5); }, 0, "Sour:FM:Freq         5"},
		{"SetFmFrequency negative", [](auto& s) { return s.SetFmFrequency(-1); }, 100, nullptr},
		{"SetFmDeviation", [](auto& s) { return s.SetFmDeviation(0.5); }, 0, "Sour:FM:Dev       0.5"},
		{"SetFmState", [](auto& s) { return s.SetFmState(1.9); }, 0, "Sour:FM 1"},
		{"SetFmState negative", [](auto& s) { return s.SetFmState(-0.5); }, 100, nullptr},
		{"SetOutputState on", [](auto& s) { return s.SetOutputState(true); }, 0, "OUTP:STAT 1"},
		{"SetOutputState off", [](auto& s) { return s.SetOutputState(false); }, 0, "OUTP:STAT 0"},
		{"SaveState", [](auto& s) { return s.SaveState(3); }, 0, "*SAV 3"},
		{"RecallState", [](auto& s) { return s.RecallState(0); }, 0, "*RCL 0"},
		{"Trigger", [](auto& s) { return s.Trigger(); }, 0, "*TRG"},
		{"SendValue", [](auto& s) { return s.SendValue("Volt:Offset", 2.5); }, 0, "Volt:Offset 2.5"},
		{"ClearStatus", [](auto& s) { return s.ClearStatus(); }, 0, "*CLS"},
		{"Reset", [](auto& s) { return s.Reset(); }, 0, "*RST"},
	};
	return cases;
}

// Runs all rows on one open source. An assertion that fails here leaves only this function, so a
// caller still reaches its own later steps.
void CheckCommandTable(SourceOverLibrary& fixture)
{
	// The sink is never handed to the source; constructing it is enough for it to receive the
	// lines.
	RecordingSink sink;
	for (const CommandCase& c : CommandCases())
	{
		fixture.Wire().clear();
		sink.lines.clear();
		EXPECT_EQ(c.call(fixture.source), c.result) << c.name;
		// Stays empty for a refused command, so the comparison below also proves that nothing was
		// sent.
		std::vector<std::string> expected;
		if (c.wire)
			expected.emplace_back(c.wire);
		EXPECT_EQ(fixture.Wire(), expected) << c.name;
		// The viewer sees exactly what was sent.
		ASSERT_EQ(sink.lines.size(), expected.size()) << c.name;
		// The size assertion above makes index 0 valid here. The flag paired with the text must be
		// true for a command.
		if (c.wire)
		{
			EXPECT_EQ(sink.lines[0], std::make_pair(std::string(c.wire), true)) << c.name;
		}
	}
}

TEST_F(SourceOverLibrary, EveryCommandReachesTheWireByteForByte)
{
	CheckCommandTable(*this);
}

TEST_F(SourceOverLibrary, CommandsKeepTheirDecimalPointUnderAGermanLocale)
{
	// Changes the locale of the whole process, so it must be set back at the end. If the locale is
	// missing, the call changes nothing and the test stops here.
	ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing (scripts/deps)";
	char probe[16];
	std::snprintf(probe, sizeof probe, "%.1f", 1.5);
	EXPECT_STREQ(probe, "1,5") << "the locale does not use a decimal comma, so this test proves nothing";
	CheckCommandTable(*this);
	// A reply is read with a point as well: "120,5" stops at the comma and gives 120, where a
	// reader that followed the locale would give 120.5.
	Answer({"120,5\n"});
	EXPECT_EQ(source.GetVoltage(), 120);
	Answer({"120.5\n"});
	EXPECT_EQ(source.GetVoltage(), 120.5);
	// Later tests in the same process would otherwise format their numbers with commas.
	std::setlocale(LC_ALL, "C");
}

// Whole numbers and yes/no answers are widened to double so that one table can hold every query;
// 2147483647 and the 0 and 1 of a bool fit exactly.
struct QueryCase
{
	const char* name;
	std::function<double(CACPowerSource&)> call;
	const char* reply;
	const char* wire;
	double expected;
};

TEST_F(SourceOverLibrary, QueriesSendTheirTextAndReadTheReply)
{
	// Besides the query text, the rows fix how replies are converted. Leading blanks, a plus sign
	// and exponents are accepted. Whole-number queries cut toward zero, so "-100.7" gives -100,
	// and a value too large for an int, such as 9.9e37, gives the largest int instead of an
	// undefined conversion.
	const QueryCase cases[] = {
		{"GetVoltage", [](auto& s) { return s.GetVoltage(); }, "+1.205000E+02\n", "Volt?", 120.5},
		{"GetCurrentLimit", [](auto& s) { return s.GetCurrentLimit(); }, "13.13\n", "Curr?", 13.13},
		{"GetFrequency", [](auto& s) { return s.GetFrequency(); }, " 60\n", "Freq?", 60},
		{"GetPhase", [](auto& s) { return s.GetPhase(); }, "-120\n", "Phase?", -120},
		{"GetPeakCurrentLimit", [](auto& s) { return s.GetPeakCurrentLimit(); }, "26\n", "Curr:Peak?", 26},
		{"GetVoltageRange", [](auto& s) { return s.GetVoltageRange(); }, "300\n", "Volt:Rang?", 300},
		{"GetVoltageSlew", [](auto& s) { return s.GetVoltageSlew(); }, "9.9e37\n", "Volt:Slew?", 9.9e37},
		{"GetFrequencySlew", [](auto& s) { return s.GetFrequencySlew(); }, "5\n", "Freq:slew?", 5},
		{"GetDcOffset", [](auto& s) { return s.GetDcOffset(); }, "-2.5\n", "Volt:Offset?", -2.5},
		{"GetDcOffsetSlew", [](auto& s) { return s.GetDcOffsetSlew(); }, "1e3\n", "Volt:Offset:Slew?", 1000},
		{"GetClippedSine", [](auto& s) { return s.GetClippedSine(); }, "10\n", "Func:Csin?", 10},
		{"GetSweepOffsetPoints", [](auto& s) { return s.GetSweepOffsetPoints(); }, "-100.7\n", "Sens:Swe:Offs:Poin?",
			-100},
		{"GetSweepOffsetPoints no reading", [](auto& s) { return s.GetSweepOffsetPoints(); }, "9.9e37\n",
			"Sens:Swe:Offs:Poin?", 2147483647},
		{"GetSweepInterval", [](auto& s) { return s.GetSweepInterval(); }, "2.5e-05\n", "Sens:Swe:Tint?", 2.5e-05},
		{"GetOutputCount", [](auto& s) { return s.GetOutputCount(); }, "3\n", "Syst:Conf:Nout?", 3},
		{"IsDcCoupled", [](auto& s) { return s.IsDcCoupled(); }, "DC\n", "outp:coup?", 1},
		{"IsDcCoupled ac", [](auto& s) { return s.IsDcCoupled(); }, "AC\n", "outp:coup?", 0},
		{"GetPowerOnRecall", [](auto& s) { return s.GetPowerOnRecall(); }, "rst\n", "Outp:Pon:Stat?", 0},
		{"GetPowerOnRecall recall", [](auto& s) { return s.GetPowerOnRecall(); }, "RCL0\n", "Outp:Pon:Stat?", 1},
		{"ArePhasesCoupled", [](auto& s) { return s.ArePhasesCoupled(); }, "ALL\n", "Inst:Coup?", 1},
		{"ArePhasesCoupled none", [](auto& s) { return s.ArePhasesCoupled(); }, "NONE\n", "Inst:Coup?", 0},
		{"GetOutputState", [](auto& s) { return s.GetOutputState(); }, "1\n", "OUTP:STAT?", 1},
		{"SelfTest", [](auto& s) { return s.SelfTest(); }, "0\n", "*TST?", 0},
		{"GetFmFrequency", [](auto& s) { return s.GetFmFrequency(); }, "5\n", "Sour:FM:Freq?", 5},
		{"GetFmDeviation", [](auto& s) { return s.GetFmDeviation(); }, "0.5\n", "Sour:FM:Dev?", 0.5},
		{"GetFmState", [](auto& s) { return s.GetFmState(); }, "1\n", "Sour:FM?", 1},
	};
	for (const QueryCase& c : cases)
	{
		Wire().clear();
		Answer({c.reply});
		EXPECT_EQ(c.call(source), c.expected) << c.name;
		EXPECT_EQ(Wire(), std::vector<std::string>{c.wire}) << c.name;
	}
}

// Getters that return a value can only report failure by throwing, while GetWaveShape returns a
// result code. Both ways must carry the same IO_READ_FAILED.
TEST_F(SourceOverLibrary, AFailedQueryRaisesTheTransportsResultAndText)
{
	// Stays in force until it is changed, so the two later reads in this test fail as well.
	orna.State().failReadWith = 15;
	try
	{
		source.GetPowerOnRecall();
		FAIL() << "no exception";
	}
	catch (const CAcSrcException& e)
	{
		EXPECT_EQ(e.ErrorCode, IO_READ_FAILED);
		EXPECT_EQ(e.Message(), "\nError while querying OUTP:PON state. Timeout occurred");
	}
	EXPECT_THROW(source.GetVoltage(), CAcSrcException);
	// On failure the caller's string must be left alone, unlike the list in ReadWaveformCatalog,
	// which is emptied.
	std::string shape = "kept";
	EXPECT_EQ(source.GetWaveShape(shape), IO_READ_FAILED);
	EXPECT_EQ(shape, "kept");
}

struct IdentifyCase
{
	const char* identification;
	const char* option;
	int caps;
	int phases;
	const char* model;
};

// All rows run on the same source without reopening it, so each row also proves that the
// capabilities and phase count of the row before are replaced. The 3560 sets three phases, and the
// 3575 after it must be back at one.
TEST_F(SourceOverLibrary, IdentifyLearnsCapabilitiesAndPhasesFromModelAndOption)
{
	// The capabilities shared by the 3520, 3522B and 3575 rows. A B after the number, in either
	// case, adds CAP_BINARY; options 20 and 22 add CAP_ANALYZER_INPUT, while 0 and 21 do not.
	const int impedanceModel = CAP_DC_OFFSET | CAP_PEAK_CURRENT | CAP_IMPEDANCE;
	const IdentifyCase cases[] = {
		{"KORVANE,3522B,0,B.00.13\n", "0\n", impedanceModel | CAP_BINARY, 1, "3522B"},
		{"KORVANE,3522B,0,B.00.13\n", "20\n", impedanceModel | CAP_BINARY | CAP_ANALYZER_INPUT, 1, "3522B"},
		{"KORVANE,3520,0,B.00.13\n", "22\n", impedanceModel | CAP_ANALYZER_INPUT, 1, "3520"},
		{"KORVANE,3527b,0,B.00.13\n", "0\n", CAP_VOLT_RANGES | CAP_BINARY, 1, "3527b"},
		{"KORVANE,3560,0,B.00.13\n", "0\n", CAP_VOLT_RANGES | CAP_NEUTRAL | CAP_MULTI_PHASE, 3, "3560"},
		{"QX,3575,0,B.00.13\n", "21\n", impedanceModel | CAP_SYSCONF, 1, "3575"},
		{"KORVANE,3576,0,B.00.13\n", "0\n", CAP_VOLT_RANGES | CAP_SYSCONF, 1, "3576"},
		{"OTHERCO,OC-417,0,A.01\n", "0\n", 0, 1, "OC-417"},
	};
	for (const IdentifyCase& c : cases)
	{
		Wire().clear();
		Answer({c.identification, c.option});
		// The line feed at the end of the reply comes back as a blank, so the expected text drops
		// one character and adds a space.
		EXPECT_EQ(source.Identify(), std::string(c.identification, std::strlen(c.identification) - 1) + " ");
		EXPECT_EQ(Wire(), (std::vector<std::string>{"*IDN?", "*opt?"}));
		EXPECT_EQ(source.GetSourceCaps(), c.caps) << c.identification << c.option;
		EXPECT_EQ(source.GetPhaseCount(), c.phases) << c.identification;
		EXPECT_EQ(source.GetModel(), c.model);
	}

	// An empty identification leaves everything as it was.
	Answer({"", "20\n"});
	// The last row left no capabilities, so an option 20 applied in spite of the empty
	// identification would show up as CAP_ANALYZER_INPUT.
	EXPECT_EQ(source.Identify(), "");
	EXPECT_EQ(source.GetSourceCaps(), 0);
	EXPECT_EQ(source.GetModel(), "OC-417");

	Answer({"KORVANE,3522B,0,B.00.13\n"});
	EXPECT_EQ(source.IdentifyModel(), "3522B");
}

TEST_F(SourceOverLibrary, QueryLimitsAsksOnlyForWhatTheModelHas)
{
	// The 3527 has neither CAP_DC_OFFSET nor CAP_PEAK_CURRENT, which is why the queries below skip
	// offset and peak current.
	Answer({"KORVANE,3527,0,B.00.13\n", "0\n"});
	source.Identify();
	Wire().clear();
	// Eight replies for eight queries, maximum before minimum within each pair.
	Answer({"10\n", "0.5\n", "500\n", "40\n", "150\n", "1\n", "270\n", "-270\n"});
	EXPECT_EQ(source.QueryLimits(), IO_SUCCESS);
	EXPECT_EQ(Wire(), (std::vector<std::string>{"Curr? max", "Curr? min", "Freq? max", "Freq? min", "Volt? max",
		"Volt? min", "Phase? max", "Phase? min"}));
	EXPECT_EQ(source.CurrentMax(), 10);
	EXPECT_EQ(source.CurrentMin(), 0.5);
	EXPECT_EQ(source.FrequencyMax(), 500);
	EXPECT_EQ(source.FrequencyMin(), 40);
	EXPECT_EQ(source.VoltageMax(), 150);
	EXPECT_EQ(source.VoltageMin(), 1);
	EXPECT_EQ(source.PhaseMax(), 270);
	EXPECT_EQ(source.PhaseMin(), -270);
	// Limits that were not asked for keep the values the source had before.
	EXPECT_EQ(source.PeakCurrentMax(), 80.8);
	EXPECT_EQ(source.DcOffsetMax(), 425);
	EXPECT_EQ(source.DcOffsetMin(), -425);
	// No reply is queued for this call, so false comes without an answer from the instrument.
	EXPECT_FALSE(source.IsDcCoupled());
	// Shows that the limit just read is enforced: 150.5 V is within the earlier 300.517 V but
	// above the new 150 V.
	EXPECT_EQ(source.SetVoltage(150.5), IO_OUT_OF_LIMITS);
}

TEST_F(SourceOverLibrary, QueryLimitsStopsAtTheFirstFailureAndKeepsWhatItRead)
{
	// Three replies for four queries: the fourth read finds nothing and fails. Its query is still
	// on the wire, because the text is sent before the reply is read.
	Answer({"20\n", "1\n", "2000\n"});
	EXPECT_EQ(source.QueryLimits(), IO_READ_FAILED);
	EXPECT_EQ(Wire(), (std::vector<std::string>{"Curr? max", "Curr? min", "Freq? max", "Freq? min"}));
	EXPECT_EQ(source.CurrentMax(), 20);
	EXPECT_EQ(source.CurrentMin(), 1);
	EXPECT_EQ(source.FrequencyMax(), 2000);
	// The minimum whose read failed and the voltage limit never reached keep their starting
	// values, while the three read before the failure stay.
	EXPECT_EQ(source.FrequencyMin(), 0.001);
	EXPECT_EQ(source.VoltageMax(), 300.517);
}

TEST_F(SourceOverLibrary, WaveformCatalogAndShape)
{
	// The old entry shows that the list is replaced and not appended to. Quotes are stripped and
	// commas separate the names.
	std::vector<std::string> names = {"stale"};
	Answer({"\"SINUSOID\",\"SQUARE\",\"CSINUSOID\",\"MYWAVE1\"\n"});
	EXPECT_EQ(source.ReadWaveformCatalog(names), IO_SUCCESS);
	EXPECT_EQ(names, (std::vector<std::string>{"SINUSOID", "SQUARE", "CSINUSOID", "MYWAVE1"}));
	// RefreshWaveformCatalog sends the same query but keeps the list in the source, where
	// GetWaveformCatalog finds it.
	Answer({"\"SINUSOID\",\"W2\"\n"});
	EXPECT_EQ(source.RefreshWaveformCatalog(), IO_SUCCESS);
	EXPECT_EQ(source.GetWaveformCatalog(), (std::vector<std::string>{"SINUSOID", "W2"}));
	EXPECT_EQ(Wire(), (std::vector<std::string>{"data:cat?", "data:cat?"}));

	orna.State().failReadWith = 15;
	EXPECT_EQ(source.ReadWaveformCatalog(names), IO_READ_FAILED);
	// A failed read must not leave the earlier names behind to be taken for the current catalog.
	EXPECT_TRUE(names.empty());
	// The fake goes on failing until this is cleared, and the shape query below needs a reply.
	orna.State().failReadWith = 0;

	std::string shape;
	Answer({"SQUARE\n"});
	EXPECT_EQ(source.GetWaveShape(shape), IO_SUCCESS);
	EXPECT_EQ(shape, "SQUARE");

	struct Case
	{
		const char* name;
		bool standard;
	};
	// The match is exact: lower case or a trailing blank makes a name nonstandard.
	for (const Case& c : {Case{"SINUSOID", true}, Case{"SQUARE", true}, Case{"CSINUSOID", true},
			 Case{"sinusoid", false}, Case{"SINUSOID ", false}, Case{"MYWAVE1", false}})
		EXPECT_EQ(CACPowerSource::IsStandardShape(c.name), c.standard) << c.name;

	struct NameCase
	{
		std::string name;
		bool valid;
	};
	// A valid name has 1 to 12 characters, starts with a letter and goes on with ASCII letters or
	// digits. The name holding a zero byte is built with its length, since a plain literal would
	// end after "R", which is valid.
	for (const NameCase& c : {NameCase{"CSINUSOID", true}, NameCase{"w", true}, NameCase{"Ramp2x", true},
			 NameCase{"ABCDEFGHIJ12", true}, NameCase{"ABCDEFGHIJ123", false}, NameCase{"", false},
			 NameCase{"2RAMP", false}, NameCase{"_RAMP", false}, NameCase{"RA-MP", false}, NameCase{"RAMP ", false},
			 NameCase{"R;AMP", false}, NameCase{"R,AMP", false}, NameCase{"R\nAMP", false},
			 NameCase{std::string("R\0AMP", 5), false}, NameCase{"R\xC3\xA4MP", false}})
		EXPECT_EQ(CACPowerSource::IsValidWaveformName(c.name), c.valid) << c.name;
}

} // namespace
