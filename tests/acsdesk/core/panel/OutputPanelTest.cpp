// The output panel's logic: identification split, field texts, limit checks and messages, spins, the
// commit order, and the read-back of the instrument state over the fake orna32 library.
#include "ScriptedServices.h"
#include "TransportFakes.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "panel/OutputPanel.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

using namespace acs;

namespace {

// The commands that reach the command viewer, whatever the connection kind.
std::vector<std::string> Commands(const RecordingSink& sink)
{
	// Replies are dropped and the order of sending is kept, so the tests can compare whole
	// sequences.
	std::vector<std::string> commands;
	for (const auto& [text, isCommand] : sink.lines)
		if (isCommand)
			commands.push_back(text);
	return commands;
}

} // namespace

TEST(OutputPanelText, IdentificationSplitsIntoAtMostFourFieldsOf64Characters)
{
	const std::string long64(64, 'm');
	const std::string long65(65, 'm');
	struct Case
	{
		std::string reply;
		IdentityFields expected;
	};
	// A field holds at most 64 characters. With 65, the last one stands where a comma is expected,
	// so the split ends there: long65 followed by ",3527" yields a manufacturer of 64 characters
	// and no model. A fifth field is ignored.
	const Case cases[] = {
		{"KORVANE,3522B,KV00001,B.00.13", {"KORVANE", "3522B", "KV00001", "B.00.13"}},
		{"KORVANE,3560", {"KORVANE", "3560", "", ""}},
		{"KORVANE", {"KORVANE", "", "", ""}},
		{"", {"", "", "", ""}},
		// An empty field ends the split, as a scan set that matches nothing does.
		{"KORVANE,,KV1,B.00", {"KORVANE", "", "", ""}},
		{"A,B,C,D,E", {"A", "B", "C", "D"}},
		{long64 + ",3527", {long64, "3527", "", ""}},
		{long65 + ",3527", {long64, "", "", ""}},
		{"KORVANE," + long65, {"KORVANE", long64, "", ""}},
	};
	for (const Case& c : cases)
	{
		const IdentityFields fields = SplitIdentity(c.reply);
		EXPECT_EQ(c.expected.manufacturer, fields.manufacturer) << c.reply;
		EXPECT_EQ(c.expected.model, fields.model) << c.reply;
		EXPECT_EQ(c.expected.serialNumber, fields.serialNumber) << c.reply;
		EXPECT_EQ(c.expected.firmware, fields.firmware) << c.reply;
	}
	// The prefix is added even when the model is missing, which leaves "QX " with its trailing
	// blank.
	EXPECT_EQ("QX 3560", ModelTextOf(SplitIdentity("KORVANE,3560")));
	EXPECT_EQ("QX ", ModelTextOf(SplitIdentity("KORVANE")));
}

TEST(OutputPanelText, FieldsShowThreeDecimalsInEightColumnsAndReadDecimalNumbers)
{
	// Eight columns are a minimum width, not a limit: 12345.6789 is rounded to three decimals and
	// takes nine characters, with nothing cut off.
	EXPECT_EQ(" 120.000", FieldText(120));
	EXPECT_EQ("  -0.500", FieldText(-0.5));
	EXPECT_EQ("12345.679", FieldText(12345.6789));

	struct Case
	{
		const char* text;
		double value;  // NaN: not a number
	};
	const double nan = std::nan("");
	// Blanks around the number are accepted, but the rest of the text must be a finite decimal
	// number. "12abc" is not read as 12, and "1,5" is not read as 1.
	for (const Case& c : {Case{" 120.000", 120}, Case{"+3", 3}, Case{"-0.25 ", -0.25}, Case{"1e2", 100},
			 Case{"", nan}, Case{"abc", nan}, Case{"12abc", nan}, Case{"1,5", nan}, Case{"inf", nan}})
	{
		// NaN never compares equal, not even to itself, so these cases need their own test.
		if (std::isnan(c.value))
			EXPECT_TRUE(std::isnan(FieldValue(c.text))) << c.text;
		else
			EXPECT_EQ(c.value, FieldValue(c.text)) << c.text;
	}
}

TEST(OutputPanelText, NumbersStayCLocaleTextInAGermanSession)
{
	// The returned pointer refers to storage that a later setlocale call may overwrite, so the
	// name is copied before the locale is changed.
	const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
	if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
		GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/deps generates it)";
	// The German locale writes a decimal comma. Formatting that followed it would give "1,500",
	// and parsing that followed it would stop at the point in "1.5".
	EXPECT_EQ("   1.500", FieldText(1.5));
	EXPECT_EQ(1.5, FieldValue("1.5"));
	EXPECT_EQ("The value 0.5 is not within the user defined limits. Please enter a value between 1.5 and 2",
		UserLimitMessage(0.5, 1.5, 2));
	// The locale belongs to the whole process and would otherwise carry over into later tests.
	std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(OutputPanelText, LimitMessages)
{
	// The two kinds of message format numbers differently: user limits are printed in short form,
	// as 300, while instrument limits use the field format with three decimals in eight columns,
	// which explains the run of blanks before 0.000.
	EXPECT_EQ("The value 350 is not within the user defined limits. Please enter a value between 0 and 300",
		UserLimitMessage(350, 0, 300));
	EXPECT_EQ("Please enter a number between    0.000 and  300.517 for voltage",
		InstrumentLimitMessage(0, 300.517, FieldName(EDIT_VOLTAGE)));
	EXPECT_EQ("Please enter a number between -425.000 and  425.000 for DC level",
		InstrumentLimitMessage(-425, 425, FieldName(EDIT_DC_OFFSET)));
	EXPECT_STREQ("frequency", FieldName(EDIT_FREQUENCY));
	EXPECT_STREQ("RMS current", FieldName(EDIT_CURRENT_LIMIT));
	EXPECT_STREQ("peak current", FieldName(EDIT_PEAK_CURRENT));

	ScriptedPrompt prompt;
	// Both bounds belong to the allowed range, and an accepted value raises no message.
	EXPECT_TRUE(CheckUserLimit(0, 300, 0));
	EXPECT_TRUE(CheckUserLimit(0, 300, 300));
	EXPECT_TRUE(prompt.Texts().empty());
	EXPECT_FALSE(CheckUserLimit(10, 300, 9.5));
	EXPECT_EQ((std::vector<std::string>{UserLimitMessage(9.5, 10, 300)}), prompt.Texts());
	// FieldValue gives NaN for unreadable text. It lies in no range and must be refused, although
	// it is neither below the minimum nor above the maximum.
	EXPECT_FALSE(CheckUserLimit(0, 300, std::nan("")));
}

TEST(OutputPanelText, SpinMovesByTheStepAgainstTheDeltaAndClampsWhenAsked)
{
	struct Case
	{
		double stored;
		int delta;
		double step;
		bool clamp;
		double expected;
	};
	// The new value is stored - delta * step, so a delta of -1 raises it: 120 with step 0.5
	// becomes 120.5. Clamping comes after the step: 299.95 + 0.1 = 300.05 is brought back to 300,
	// and 0 - 0.1 is raised to the minimum of 50.
	for (const Case& c : {Case{120, -1, 0.5, true, 120.5}, Case{120, 2, 0.5, true, 119}, Case{0, 1, 0.1, true, 50},
			 Case{299.95, -1, 0.1, true, 300}, Case{0, 1, 0.1, false, -0.1}, Case{299.95, -1, 0.1, false, 300.05}})
		EXPECT_DOUBLE_EQ(c.expected, SpinValue(c.stored, c.delta, c.step, c.clamp, 50, 300))
			<< c.stored << " " << c.delta << " " << c.clamp;

	DocumentSettings settings;
	settings.voltageStep = 1;
	settings.frequencyStep = 2;
	settings.currentStep = 3;
	settings.peakCurrentStep = 4;
	// The DC offset has no step of its own and moves by the voltage step.
	EXPECT_EQ(1, StepOf(settings, EDIT_VOLTAGE));
	EXPECT_EQ(1, StepOf(settings, EDIT_DC_OFFSET));
	EXPECT_EQ(2, StepOf(settings, EDIT_FREQUENCY));
	EXPECT_EQ(3, StepOf(settings, EDIT_CURRENT_LIMIT));
	EXPECT_EQ(4, StepOf(settings, EDIT_PEAK_CURRENT));
}

// The panel on a simulated source, whose commands still reach the command viewer.
class OutputPanelOnSimulator : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The document is created before the connection is opened, and the log is emptied last, so
		// a test sees just the commands it causes itself.
		document.OnNewDocument();
		ASSERT_EQ(IO_SUCCESS, panel.OpenConnection());
		sink.lines.clear();
	}

	ScriptedPrompt prompt;
	CAcsdeskDoc document;
	// The panel refers to the document, so it is declared after it: members are destroyed in
	// reverse order, and the panel goes first.
	COutputPanel panel{document};
	RecordingSink sink;
};

TEST_F(OutputPanelOnSimulator, UserLimitsRejectWith203AndString144AndSendNothing)
{
	// Just one bound of each range is changed. The other keeps its default, which is why the
	// messages below show 0 as the lower voltage limit and 425 as the upper DC limit.
	document.Settings().userVoltageMax = 250;
	document.Settings().userDcVoltageMin = -10;
	document.Settings().userFrequencyMax = 400;
	EXPECT_EQ(USER_LIMIT_REJECTED, panel.ApplyVoltage(250.5));
	EXPECT_EQ(USER_LIMIT_REJECTED, panel.ApplyDcOffset(-11));
	EXPECT_EQ(USER_LIMIT_REJECTED, panel.ApplyFrequency(401));
	EXPECT_EQ((std::vector<std::string>{UserLimitMessage(250.5, 0, 250), UserLimitMessage(-11, -10, 425),
				  UserLimitMessage(401, 0, 400)}),
		prompt.Texts());
	EXPECT_TRUE(Commands(sink).empty());
	// A refused value is not stored either, so the panel still holds what it held before the
	// calls.
	EXPECT_EQ(0, panel.State().values.voltage);
	EXPECT_EQ(60, panel.State().values.frequency);

	// Current limits have no user limits.
	EXPECT_EQ(IO_SUCCESS, panel.ApplyCurrentLimit(12));
	EXPECT_EQ(12, panel.State().values.currentLimit);
}

TEST_F(OutputPanelOnSimulator, EditsAreSentVoltageFrequencyCurrentPeakDcAndStopAtTheFirstFailure)
{
	// The values stand in the order voltage, DC offset, frequency, current limit, peak current,
	// which is not the order in which they are sent.
	const PanelValues entered{115, 5, 50, 10, 30};
	// SendEdits reports the refused field through this argument. The starting value has no
	// meaning, and the test looks at it after a rejection.
	EditBit failed = EDIT_VOLTAGE;
	// The order of the bits in the mask plays no part. The voltage goes first and the DC offset
	// last, however the flags are combined.
	EXPECT_EQ(IO_SUCCESS, panel.SendEdits(EDIT_DC_OFFSET | EDIT_PEAK_CURRENT | EDIT_CURRENT_LIMIT | EDIT_FREQUENCY |
			EDIT_VOLTAGE, entered, failed));
	EXPECT_EQ((std::vector<std::string>{"volt   115.000", "freq    50.000", "curr:lev    10.000", "curr:peak    30.000",
				  "volt:offset     5.000"}),
		Commands(sink));
	EXPECT_EQ(50, panel.State().values.frequency);

	sink.lines.clear();
	// Fields without their bit are skipped even though the entered values include them.
	EXPECT_EQ(IO_SUCCESS, panel.SendEdits(EDIT_DC_OFFSET | EDIT_FREQUENCY, entered, failed));
	EXPECT_EQ((std::vector<std::string>{"freq    50.000", "volt:offset     5.000"}), Commands(sink));

	sink.lines.clear();
	// The entered 50 Hz is now above the user maximum of 40. The voltage has already been sent by
	// then and stays sent, while the current limit after it is not reached.
	document.Settings().userFrequencyMax = 40;
	EXPECT_EQ(USER_LIMIT_REJECTED, panel.SendEdits(EDIT_VOLTAGE | EDIT_FREQUENCY | EDIT_CURRENT_LIMIT, entered, failed));
	EXPECT_EQ(EDIT_FREQUENCY, failed);
	EXPECT_EQ((std::vector<std::string>{"volt   115.000"}), Commands(sink));
}

TEST_F(OutputPanelOnSimulator, SpinsClampVoltageDcAndFrequencyIntoTheUserLimitsButNotTheCurrents)
{
	document.Settings().userVoltageMin = 50;
	document.Settings().userDcVoltageMax = 10;
	document.Settings().userFrequencyMin = 45;
	document.Settings().currentStep = 0.5;
	// Writing the state directly sends nothing. It places the offset just below its maximum of 10,
	// so that one step up must be clamped.
	panel.State().values.dcOffset = 9.95;
	// A positive delta lowers the value, so this step from 0 ends below the minimum and is lifted
	// to 50. The large frequency delta runs down to 45 in the same way.
	EXPECT_EQ(IO_SUCCESS, panel.Spin(EDIT_VOLTAGE, 1));
	EXPECT_EQ(IO_SUCCESS, panel.Spin(EDIT_DC_OFFSET, -1));
	EXPECT_EQ(IO_SUCCESS, panel.Spin(EDIT_FREQUENCY, 200));
	EXPECT_EQ((std::vector<std::string>{"volt    50.000", "volt:offset    10.000", "freq    45.000"}), Commands(sink));
	EXPECT_EQ(IO_SUCCESS, panel.Spin(EDIT_CURRENT_LIMIT, 1));
	// The current limit starts at 0 and moves by 0.5 with no clamping, so a negative value is
	// stored.
	EXPECT_EQ(-0.5, panel.State().values.currentLimit);
	// Spinning past a limit adjusts the value silently, whereas a typed value outside it brings up
	// a message.
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(OutputPanelOnSimulator, FieldChecksGoUserLimitsFirstThenTheInstrumentsLimits)
{
	// This maximum lies above the instrument's 300.517 V, so 301 passes the user check and can
	// fail only against the instrument's limit.
	document.Settings().userVoltageMax = 400;
	document.Settings().userFrequencyMax = 400;
	PanelValues entered;
	struct Case
	{
		// This order differs from that of PanelValues, where the DC offset comes before the
		// frequency.
		std::array<std::string, 5> texts;  // voltage, frequency, DC offset, current limit, peak current
		int failed;
		std::string message;
	};
	// At most one message is expected per case, for the first check that fails. Text that is not a
	// number, such as "12x", is reported with the instrument's range for that field.
	const Case cases[] = {
		{{"120", "60", "0", "5", "20"}, 0, ""},
		// The frequency's user limit is checked before the voltage's instrument limit.
		{{"301", "500", "0", "5", "20"}, EDIT_FREQUENCY, UserLimitMessage(500, 0, 400)},
		{{"120", "60", "0", "13.2", "20"}, EDIT_CURRENT_LIMIT, InstrumentLimitMessage(0, 13.13, "RMS current")},
		{{"120", "60", "0", "5", "81"}, EDIT_PEAK_CURRENT, InstrumentLimitMessage(0, 80.8, "peak current")},
		{{"120", "0.0001", "0", "5", "20"}, EDIT_FREQUENCY, InstrumentLimitMessage(0.001, 1000, "frequency")},
		{{"12x", "60", "0", "5", "20"}, EDIT_VOLTAGE, InstrumentLimitMessage(0, 300.517, "voltage")},
	};
	for (const Case& c : cases)
	{
		// The prompt collects texts across calls, so it is emptied to let each case be judged
		// alone.
		prompt.Clear();
		// The result is the bit of the failing field, or 0 when all five entries pass and the
		// parsed numbers can be used.
		EXPECT_EQ(c.failed, panel.ValidateEntries(c.texts, entered)) << c.message;
		if (c.failed == 0)
		{
			EXPECT_TRUE(prompt.Texts().empty());
			EXPECT_EQ(5, entered.currentLimit);
		}
		else
			EXPECT_EQ(std::vector<std::string>{c.message}, prompt.Texts());
	}
	// Validation works on texts and limits alone, and even a fully valid set of entries is not
	// sent.
	EXPECT_TRUE(Commands(sink).empty());
}

TEST_F(OutputPanelOnSimulator, ReadsTheSimulatedSourcesState)
{
	panel.ReadInstrumentState();
	EXPECT_EQ("QX 3522B", panel.State().modelText);
	EXPECT_EQ("QX 3522B", document.GetSource()->GetModel());
	EXPECT_EQ("B.00.13", panel.State().firmware);
	EXPECT_EQ(120, panel.State().values.voltage);
	EXPECT_EQ(60, panel.State().values.frequency);
	EXPECT_FALSE(panel.State().otherPhasesEnabled);
	const std::vector<std::string> commands = Commands(sink);
	// Setting up the acquisition trigger is the last part of the read-back, so its five commands
	// are taken from the end of the log, whatever queries came before.
	const std::vector<std::string> trigger(commands.end() - 5, commands.end());
	EXPECT_EQ((std::vector<std::string>{"TRIG:TRAN:SOUR BUS", "OUTP:TTLT:STAT ON", "TRIG:SYNC:SOUR PHASE;PHAS 0.0",
				  "TRIG:TRAN:DEL 0", "TRIG:ACQ:SOUR TTLT"}),
		trigger);

	// A reset does not clear everything to zero: the frequency returns to 60 and the peak current
	// to 1.
	panel.ResetForConnection();
	EXPECT_EQ(UnknownModel, panel.State().modelText);
	EXPECT_EQ(0, panel.State().values.voltage);
	EXPECT_EQ(60, panel.State().values.frequency);
	EXPECT_EQ(1, panel.State().values.peakCurrent);
	EXPECT_FALSE(panel.State().outputOn);
}

// The real driver over the fake orna32 library: every reply is scripted.
class OutputPanelOverFakeLibrary : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ScriptedPrompt quiet;
		document.NewConfiguration(false);
		ASSERT_EQ(IO_SUCCESS, document.GetSource()->Open(IOT_QXIB, "qxib7", 5, 5000));
		// Opening the connection may write to the library as well. Clearing the record here lets
		// the tests compare the writes that follow exactly.
		orna.State().writes.clear();
	}

	// The replies are used up in the order they were queued, so a script must follow the order of
	// the panel's queries exactly. One reply too many or too few shifts all later values.
	void Answer(std::initializer_list<const char*> replies)
	{
		for (const char* reply : replies)
			orna.State().replies.emplace_back(reply);
	}

	// Declared first so that the fake library is in place before the document is built and is
	// still there when the document is destroyed.
	FakeOrna orna;
	ScriptedPrompt prompt;
	CAcsdeskDoc document;
	COutputPanel panel{document};
};

TEST_F(OutputPanelOverFakeLibrary, AShortIdentificationStillGivesTheModelText)
{
	// Error queue, identification with two fields, options, catalog, twelve limits, output state, the
	// five settings.
	Answer({"0", "KORVANE,3522", "0", "\"SINUSOID\",\"SQUARE\"", "13", "0", "1000", "0.001", "300", "0", "80", "0",
		"425", "-425", "360", "-360", "1", "110", "5", "50", "20", "2.5"});
	// The twelve limits come in pairs, maximum before minimum, so the fifth of them, 300, becomes
	// the voltage range. The last five replies are voltage, current limit, frequency, peak current
	// and DC offset.
	panel.ReadInstrumentState();
	EXPECT_EQ("QX 3522", panel.State().modelText);
	EXPECT_EQ("", panel.State().firmware);
	EXPECT_TRUE(panel.State().outputOn);
	EXPECT_EQ(110, panel.State().values.voltage);
	EXPECT_EQ(5, panel.State().values.currentLimit);
	EXPECT_EQ(50, panel.State().values.frequency);
	EXPECT_EQ(20, panel.State().values.peakCurrent);
	EXPECT_EQ(2.5, panel.State().values.dcOffset);
	EXPECT_EQ(300, panel.State().voltageRange);
	EXPECT_EQ((std::vector<std::string>{"SINUSOID", "SQUARE"}), document.GetSource()->GetWaveformCatalog());
	// Calling back() on an empty vector is undefined, so the test stops here if too little was
	// written.
	ASSERT_GE(orna.State().writes.size(), 5u);
	EXPECT_EQ("TRIG:ACQ:SOUR TTLT", orna.State().writes.back());
}

TEST_F(OutputPanelOverFakeLibrary, ANegativeFrequencyIsSentAsZeroWhereTheLimitsAllowIt)
{
	// Limits in their query order: current, frequency (down to 0), voltage, peak current, DC offset, phase.
	Answer({"13", "0", "1000", "0", "300", "0", "80", "0", "425", "-425", "360", "-360"});
	// The lower frequency limit of 0 must be read in first: the instrument's minimum decides
	// whether a frequency of zero may be sent at all.
	ASSERT_EQ(IO_SUCCESS, document.GetSource()->QueryLimits());
	orna.State().writes.clear();
	EXPECT_EQ(IO_SUCCESS, panel.ApplyFrequency(-5));
	// The value is raised to 0 before it is sent and stored, so -5 reaches neither the instrument
	// nor the panel's state.
	EXPECT_EQ((std::vector<std::string>{"freq     0.000"}), orna.State().writes);
	EXPECT_EQ(0, panel.State().values.frequency);

	// Below the user minimum it is refused like any other value.
	document.Settings().userFrequencyMin = 45;
	EXPECT_EQ(USER_LIMIT_REJECTED, panel.ApplyFrequency(-5));
	// The count is still 1 from the accepted call, which shows that the refused one wrote nothing.
	EXPECT_EQ(1u, orna.State().writes.size());
}

TEST_F(OutputPanelOverFakeLibrary, EachStepNamesItselfWhenItFails)
{
	struct Case
	{
		std::vector<const char*> replies;  // then the next read fails
		const char* message;
		const char* model;
	};
	// Each script ends earlier than the read-back needs. The second has no reply for the waveform
	// catalog, yet the error that surfaces is the one for the limits. The third answers all twelve
	// limits and fails at the output state.
	const Case cases[] = {
		{{}, "\nError occurred querying Source for model ID.", "Unknown"},
		{{"0", "KORVANE,3522B,1,A", "0"}, "\nError occurred reading instrument limits.", "QX 3522B"},
		{{"0", "KORVANE,3522B,1,A", "0", "\"SINUSOID\"", "13", "0", "1000", "0.001", "300", "0", "80", "0", "425",
			 "-425", "360", "-360"},
			"\nError occurred querying instrument output state.", "QX 3522B"},
	};
	for (const Case& c : cases)
	{
		// The fake fails every read once its script is used up.
		orna.State().replies.assign(c.replies.begin(), c.replies.end());
		try
		{
			// A normal return counts as a failure, since each script must end in an exception.
			panel.ReadInstrumentState();
			ADD_FAILURE() << c.message;
		}
		catch (const CAcSrcException& e)
		{
			// A search for the message at position 0 alone tests for a prefix, so further detail
			// may follow the fixed text.
			EXPECT_EQ(0u, e.Message().rfind(c.message, 0)) << e.Message();
		}
		// What was read before the failure is kept: once the identification has succeeded, the
		// model text stays even though a later step threw.
		EXPECT_EQ(c.model, panel.State().modelText);
	}
}
