/*
 * Checks the generators that turn a few parameters of an inrush, dropout, surge or ring test into
 * a transient list, with one column per quantity and one entry per step. Questions go through a
 * prompt that is not passed in, so a ScriptedPrompt has to exist before a call that may ask.
 * Inrush and dropout also change the caller's mask in place. One test carries a ring list on
 * through the editor to the commands of its download, and the last one stores parameters in a
 * profile and loads them again.
 */
#include "instrument/CACPowerSource.h"
#include "platform/Profile.h"
#include "transients/TestGenerators.h"
#include "transients/TransientRun.h"

#include "ScriptedServices.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace acs;

namespace {

class SimulatedSource : public CACPowerSource
{
public:
	explicit SimulatedSource(int caps)
	{
		m_sourceCaps = caps;
		IO().Open(IOT_SIMULATION, "qxib7", 5, 1000);
	}
};

class RecordingSink : public TrafficSink
{
public:
	// Records from construction to destruction. Tests declare it after the source, which keeps the
	// opening of the connection out of the record.
	RecordingSink() { InstallTrafficSink(this); }
	~RecordingSink() override { InstallTrafficSink(nullptr); }
	void AddTraffic(const std::string& text, bool isCommand) override
	{
		if (isCommand)
			commands.push_back(text);
	}
	std::vector<std::string> commands;
};

// The tolerance is relative, so an expected 0 must be met exactly. A size mismatch ends only this
// helper, not the calling test, and keeps the loop within both vectors.
void ExpectNear(const std::vector<double>& expected, const std::vector<double>& actual, const char* what)
{
	ASSERT_EQ(expected.size(), actual.size()) << what;
	for (size_t i = 0; i < expected.size(); i++)
		EXPECT_NEAR(expected[i], actual[i], std::fabs(expected[i]) * 1e-12) << what << " " << i;
}

const std::string kLowVoltageQuestion = "The Output Voltage is set below 1V. The output voltage should be set to the "
										"nominal voltage needed for this test.\n Do you want to continue?";

} // namespace

TEST(TestGenerators, Inrush)
{
	// The first step holds 0 V for two cycles plus the phase: 90 degrees at 60 Hz is 2.25 / 60 =
	// 0.0375 s, and 180 degrees at 50 Hz is 2.5 / 50 = 0.05 s. A present output of 0.5 V brings no
	// warning, 120 V does.
	const struct
	{
		double voltage, frequency, phase;
		double firstDuration;
		bool warned;
	} cases[] = {
		{0, 60, 90, 0.0375, false},
		{0.5, 50, 0, 0.04, false},
		{120, 50, 180, 0.05, true},
	};
	for (const auto& c : cases)
	{
		ScriptedPrompt prompt;
		uint32_t mask = 0xFFFFFFFF;
		const GeneratedList list = GenerateInrush({230, c.phase}, c.voltage, c.frequency, mask);
		// Starting from all ones shows the bits that are cleared, 0x1F800040; the call after the
		// loop starts from 0 and shows those that are set, 0x600100.
		EXPECT_EQ(0xE07FFFBFu, mask);
		EXPECT_EQ(2, list.count);
		ExpectNear({0, 230}, list.volts, "volts");
		ExpectNear({c.firstDuration, 3}, list.durations, "durations");
		EXPECT_EQ((std::vector<double>{SLEW_INFINITE, SLEW_INFINITE}), list.voltSlews);
		EXPECT_TRUE(list.dcOffsets.empty());
		EXPECT_TRUE(list.frequencies.empty());
		EXPECT_EQ(2, list.measureStep);
		ASSERT_EQ(c.warned ? 1u : 0u, prompt.Requests().size());
		if (c.warned)
		{
			EXPECT_EQ("The output voltage should be set to zero with the output turned ON before this test is run.",
				prompt.Requests()[0].text);
		}
	}
	uint32_t mask = 0;
	GenerateInrush({}, 0, 60, mask);
	EXPECT_EQ(0x600100u, mask);
}

TEST(TestGenerators, Dropout)
{
	// Without a trigger the mask stays as it was and measureStep is -1. Either trigger clears
	// 0x1F800000, sets 0x600000 and leaves 0x40 alone, which inrush clears. measureStep counts
	// from 1: 2 is the dropout itself, 3 the return to 230 V.
	const struct
	{
		DropoutTrigger trigger;
		int measureStep;
		uint32_t mask;  // starting from 0x1F800040
	} cases[] = {
		{DropoutTrigger::None, -1, 0x1F800040},
		{DropoutTrigger::StartOfDropout, 2, 0x00600040},
		{DropoutTrigger::EndOfDropout, 3, 0x00600040},
	};
	for (const auto& c : cases)
	{
		ScriptedPrompt prompt;
		uint32_t mask = 0x1F800040;
		const auto list = GenerateDropout({2.5, 10, 0, c.trigger}, 230, 50, mask);
		ASSERT_TRUE(list);
		EXPECT_EQ(3, list->count);
		ExpectNear({230, 10, 230}, list->volts, "volts");
		// Two cycles at 50 Hz on either side, and 2.5 / 50 = 0.05 s of dropout between them.
		ExpectNear({0.04, 0.05, 0.04}, list->durations, "durations");
		EXPECT_EQ(std::vector<double>(3, SLEW_INFINITE), list->voltSlews);
		EXPECT_EQ(c.measureStep, list->measureStep);
		EXPECT_EQ(c.mask, mask);
		EXPECT_TRUE(prompt.Requests().empty());
	}
}

TEST(TestGenerators, LowVoltageQuestion)
{
	for (PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No})
	{
		ScriptedPrompt prompt;
		// One answer for each generator, since both ask; 1.0 V itself still brings the question.
		// After No there is no list and the mask is unchanged.
		prompt.Script(answer);
		prompt.Script(answer);
		uint32_t mask = 0x33;
		const bool yes = answer == PromptAnswer::Yes;
		EXPECT_EQ(yes, GenerateDropout({}, 1.0, 60, mask).has_value());
		EXPECT_EQ(yes, GenerateSurgeSag({}, 0.0, 60).has_value());
		EXPECT_EQ(yes ? 0x600033u : 0x33u, mask);
		ASSERT_EQ(2u, prompt.Requests().size());
		EXPECT_EQ(kLowVoltageQuestion, prompt.Requests()[0].text);
		EXPECT_EQ(PromptButtons::YesNo, prompt.Requests()[1].buttons);
	}
}

TEST(TestGenerators, SurgeSag)
{
	// The first step lasts two cycles, 2 / 60 s; the second is ramp t1 plus hold t2, the third two
	// cycles plus ramp t3. A slew is the distance over the ramp time, without sign: 60 V in 0.2 s
	// gives 300 for the sag, 60 V in 1 s gives 60 for the surge. A ramp time of zero or less
	// becomes 1e-6 s, which keeps the division finite.
	const struct
	{
		SurgeSagParameters p;
		std::vector<double> durations, slews;
	} cases[] = {
		{{0.2, 3, 0.2, 60}, {1 / 30.0, 3.2, 1 / 30.0 + 0.2}, {SLEW_INFINITE, 300, 300}},
		{{0, 3, 0.5, 60}, {1 / 30.0, 3 + 1e-6, 1 / 30.0 + 0.5}, {SLEW_INFINITE, 60 / 1e-6, 120}},
		{{1, 1, -1, 180}, {1 / 30.0, 2, 1 / 30.0 + 1e-6}, {SLEW_INFINITE, 60, 60 / 1e-6}},
	};
	for (const auto& c : cases)
	{
		const auto list = GenerateSurgeSag(c.p, 120, 60);
		ASSERT_TRUE(list);
		EXPECT_EQ(3, list->count);
		ExpectNear({120, c.p.voltage, 120}, list->volts, "volts");
		ExpectNear(c.durations, list->durations, "durations");
		ExpectNear(c.slews, list->voltSlews, "slews");
		EXPECT_EQ(2, list->measureStep);
	}
}

TEST(TestGenerators, RingGenerator)
{
	const RingParameters p{50, 25, 90, 2, 4};
	// No has two meanings: without DC offset it gives up the list, but on an AC coupled source it
	// only keeps the coupling and the list is still made.
	const struct
	{
		const char* name;
		int caps;
		PromptAnswer answer;
		bool generated;
		std::vector<std::string> sent;
	} cases[] = {
		{"no DC, continue", 0, PromptAnswer::Yes, true, {}},
		{"no DC, stop", 0, PromptAnswer::No, false, {}},
		{"AC coupled, switch", CAP_DC_OFFSET, PromptAnswer::Yes, true, {"outp:coup?", "Outp:Coup dc"}},
		{"AC coupled, keep", CAP_DC_OFFSET, PromptAnswer::No, true, {"outp:coup?"}},
	};
	for (const auto& c : cases)
	{
		SimulatedSource source(c.caps);
		ScriptedPrompt prompt;
		prompt.Script(c.answer);
		RecordingSink sink;
		const auto list = GenerateRing(p, source);
		EXPECT_EQ(c.sent, sink.commands) << c.name;
		EXPECT_EQ(1u, prompt.Requests().size()) << c.name;
		ASSERT_EQ(c.generated, list.has_value()) << c.name;
		if (!list)
			continue;
		EXPECT_EQ(2, list->count);
		EXPECT_EQ((std::vector<double>{0, 90}), list->volts);
		// The off time of 4 s comes first, then 2 s of ringing; the DC level stays at 50 through
		// both.
		EXPECT_EQ((std::vector<double>{4, 2}), list->durations);
		EXPECT_EQ((std::vector<double>{50, 50}), list->dcOffsets);
		EXPECT_EQ((std::vector<double>{25, 25}), list->frequencies);
		EXPECT_EQ(1, list->measureStep);
	}
	// A source that does not answer the coupling question still gets its list.
	CACPowerSource closed;
	ScriptedPrompt prompt;
	EXPECT_TRUE(GenerateRing(p, closed).has_value());
}

TEST(TestGenerators, RingListOnASourceWithoutDcOffset)
{
	CTransientEditorState editor;
	CTransientList& list = editor.List();
	list.UpperLimit().Set(TC_VOLTAGE, 300);
	list.UpperLimit().Set(TC_FREQUENCY, 1000);
	list.UpperLimit().Set(TC_DC_OFFSET, 425);
	SimulatedSource source(CAP_PEAK_CURRENT);
	ScriptedPrompt prompt;
	prompt.Script(PromptAnswer::Yes);
	const auto generated = GenerateRing({}, source);
	ASSERT_TRUE(generated);
	generated->LoadInto(editor);
	ASSERT_EQ(2, list.Count());
	EXPECT_EQ(48, list.GetStep(0)->Get(TC_DC_OFFSET));
	EXPECT_EQ(48, list.GetStep(1)->Get(TC_DC_OFFSET));
	EXPECT_EQ(1, editor.MeasurementStep());

	CTransientRun run(editor);
	RecordingSink sink;
	run.DownloadList(source);
	auto sent = [&](const std::string& command) {
		return std::find(sink.commands.begin(), sink.commands.end(), command) != sink.commands.end();
	};
	EXPECT_TRUE(sent("VOLT:OFFS:MODE LIST"));
	EXPECT_TRUE(sent("VOLT:OFFS:SLEW:MODE LIST"));
	// The offset modes are switched to LIST above, but no offset points may be sent to this
	// source; rfind at position 0 tests for the prefix.
	for (const std::string& command : sink.commands)
		EXPECT_NE(0u, command.rfind("LIST:VOLT:OFFS", 0)) << command;
	EXPECT_TRUE(sent("LIST:FREQ       20,       20"));
	EXPECT_TRUE(sent("LIST:TTLT ON,OFF"));
}

TEST(TestGenerators, ProfileValues)
{
	MemoryProfile profile;
	InrushParameters inrush;
	DropoutParameters dropout;
	SurgeSagParameters surge;
	RingParameters ring;
	inrush.Load(profile);
	dropout.Load(profile);
	surge.Load(profile);
	ring.Load(profile);
	EXPECT_EQ(120, inrush.finalVoltage);
	EXPECT_EQ(90, inrush.phase);
	EXPECT_EQ(1.0, dropout.cycles);
	EXPECT_EQ(0.0, dropout.voltage);
	EXPECT_EQ(90.0, dropout.phase);
	EXPECT_EQ(0.2, surge.t1);
	EXPECT_EQ(3.0, surge.t2);
	EXPECT_EQ(0.2, surge.t3);
	EXPECT_EQ(60.0, surge.voltage);
	EXPECT_EQ(48, ring.dcLevel);
	EXPECT_EQ(20, ring.frequency);
	EXPECT_EQ(80, ring.amplitude);
	EXPECT_EQ(3, ring.ringTime);
	EXPECT_EQ(3, ring.offTime);

	InrushParameters{230.7, 45.5}.Save(profile);
	DropoutParameters{2.5, 0.125, 1234567, DropoutTrigger::None}.Save(profile);
	SurgeSagParameters{0.2, 3, 1e-7, 60}.Save(profile);
	RingParameters{48.9, 20.5, 80, 1.5, 7.25}.Save(profile);
	// Inrush and ring values lose their fraction, 230.7 becoming 230, while dropout and surge
	// values keep six digits and are padded to at least six characters.
	const struct
	{
		const char* section;
		const char* key;
		const char* value;
	} written[] = {
		{"Inrush", "Voltage", "230"},
		{"Inrush", "Phase", "45"},
		{"Dropout", "Cycles", "   2.5"},
		{"Dropout", "Voltage", " 0.125"},
		{"Dropout", "Phase", "1.23457e+06"},
		{"SurgeSag", "T1", "   0.2"},
		{"SurgeSag", "T2", "     3"},
		{"SurgeSag", "T3", " 1e-07"},
		{"SurgeSag", "Voltage", "    60"},
		{"RingGen", "DCLev", "48"},
		{"RingGen", "Freq", "20"},
		{"RingGen", "RingV", "80"},
		{"RingGen", "Ton", "7"},   // the off time
		{"RingGen", "Toff", "1"},  // the ring time
	};
	for (const auto& w : written)
		EXPECT_EQ(w.value, profile.Read(w.section, w.key).value_or("<missing>")) << w.section << " " << w.key;

	dropout.Load(profile);
	EXPECT_EQ(2.5, dropout.cycles);
	// Loading crosses the two ring keys in the same way as saving, so each time returns to its own
	// member, with 7.25 coming back as 7. Changing one direction alone would exchange the times.
	ring.Load(profile);
	EXPECT_EQ(7, ring.offTime);
	EXPECT_EQ(1, ring.ringTime);
}
