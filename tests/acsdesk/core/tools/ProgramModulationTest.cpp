/*
 * Pins down the text and order of the commands that program AM and FM. Slow modulation becomes a
 * list of at most 100 points over one period; at 200.5 Hz and above it becomes a pulse between two
 * levels. The last argument of ProgramModulation chooses between full programming and a short
 * update of what is already armed, so the update calls rely on the full call before them.
 * RecordedSource keeps what was sent until the next Take.
 */
#include "tools/ProgramModulation.h"

#include "RecordedTraffic.h"
#include "instrument/CACPowerSource.h"
#include "tools/ModulationProfile.h"

#include <algorithm>
#include <charconv>
#include <gtest/gtest.h>

namespace {

using Commands = std::vector<std::string>;

// A simulated connection: commands go nowhere but are recorded. Capabilities as a model would report.
class RecordedSource : public acs::CACPowerSource
{
public:
	explicit RecordedSource(int caps = acs::CAP_DC_OFFSET | acs::CAP_PEAK_CURRENT)
	{
		m_sourceCaps = caps;
		Open(acs::IOT_SIMULATION, "", 5, 5000);
		// The recorder is constructed before this body runs, so it hears Open too; Take drops that
		// part.
		traffic.Take();
	}

	RecordedTraffic traffic;
};

// The numbers of a "LIST:VOLT " / "LIST:FREQ " text.
std::vector<double> ListValues(const std::string& command)
{
	std::vector<double> values;
	size_t at = command.find(' ');
	while (at < command.size())
	{
		const size_t next = std::min(command.find(',', at + 1), command.size());
		// from_chars accepts no leading blanks, so the padding is skipped first; the min above
		// turns a missing comma into the end of the text.
		const size_t first = command.find_first_not_of(' ', at + 1);
		double v = 0;
		std::from_chars(command.data() + first, command.data() + next, v);
		values.push_back(v);
		at = next;
	}
	return values;
}

} // namespace

TEST(PlanModulationPoints, OnePeriodInAtMostAHundredPoints)
{
	struct Case
	{
		double rate;
		int k;
		int e;
		double dwell;
	};
	// The dwell is k units of 0.000200296296296 s and e is the number of points. For 2 Hz, 0.5 s
	// is 2496.3 units: k = 24 would need 104 points, so k is 25, and 99.85 is cut to e = 99. At
	// 10000 Hz the period is only half a unit, yet e does not fall below 1.
	const Case cases[] = {
		{2, 25, 99, 0.0050074074074},
		{60, 1, 83, 0.000200296296296},
		{200, 1, 24, 0.000200296296296},
		{0.01, 4944, 100, 4944 * 0.000200296296296},
		{10000, 1, 1, 0.000200296296296},  // faster than the source can step: one step
	};
	for (const Case& c : cases)
	{
		const acs::ModulationPointPlan plan = acs::PlanModulationPoints(1 / c.rate);
		EXPECT_EQ(c.k, plan.k) << c.rate;
		EXPECT_EQ(c.e, plan.e) << c.rate;
		EXPECT_NEAR(c.dwell, plan.dwell, 1e-12) << c.rate;
		EXPECT_NEAR(c.k * c.e * 0.000200296296296, plan.playedPeriod, 1e-12) << c.rate;
	}
	EXPECT_NEAR(0.4957333, acs::PlanModulationPoints(0.5).playedPeriod, 1e-7);
	// An absurdly slow rate is cut to the longest list rather than counted up for ever.
	const acs::ModulationPointPlan slowest = acs::PlanModulationPoints(1e12);
	EXPECT_EQ(100, slowest.e);
	EXPECT_NEAR(1e5, slowest.playedPeriod, 1e5 * 0.01);
}

TEST(ProgramModulation, AmListStep)
{
	RecordedSource source;
	acs::ProgramModulation(source, acs::MOD_AM, 120, 60, 5, 2, true);
	Commands sent = source.traffic.Take();
	ASSERT_EQ(11u, sent.size());
	// The long point list is swapped for a marker so that the other commands compare as a whole.
	const std::string list = sent[9];
	sent[9] = "list";
	EXPECT_EQ((Commands{"VOLT:MODE LIST;:VOLT:SLEW MAX", "FREQ:MODE FIX;:FREQ:SLEW MAX", "VOLT 120", "VOLT:Trig 120",
				  "FREQ 60", "FREQ:Trig 60", "LIST:COUN MAX", "TRIG:TRAN:SOUR BUS;:LIST:STEP AUTO", "TRIG:TRAN:DEL 0",
				  "list", "LIST:DWELL 0.00500741;:INIT:SEQ1;:TRIG:IMM"}),
		sent);
	EXPECT_EQ("LIST:VOLT   120.000,  120.317,  120.633,", list.substr(0, 40));
	const std::vector<double> points = ListValues(list);
	ASSERT_EQ(99u, points.size());
	// With 99 points none falls on the crest: the nearest is at 90.9 degrees and gives 120 + 5 *
	// 0.99987 = 124.999.
	EXPECT_EQ(124.999, *std::max_element(points.begin(), points.end()));
	EXPECT_EQ(115.001, *std::min_element(points.begin(), points.end()));
	EXPECT_TRUE(acs::ModulationListActive());

	// A sweep update of an armed list sends only the new points.
	acs::ProgramModulation(source, acs::MOD_AM, 120, 60, 6, 60, false);
	sent = source.traffic.Take();
	ASSERT_EQ(2u, sent.size());
	EXPECT_EQ(83u, ListValues(sent[0]).size());
	EXPECT_EQ("LIST:DWELL 0.000200296;:INIT:SEQ1;:TRIG:IMM", sent[1]);
}

TEST(ProgramModulation, ListPointsStayWithinWhatTheSourceCanPlay)
{
	struct Case
	{
		int type;
		int caps;
		double V;
		double F;
		double depth;
		double lowest;
	};
	// 3 - 5 V is held at 0. 50 - 20 Hz is held at 45 without the DC offset capability but reaches
	// 30 with it, and 5 - 20 Hz is held at 0.001. Frequencies go out with three digits, so a
	// computed 30.0025 is sent as 30.
	const Case cases[] = {
		{acs::MOD_AM, acs::CAP_DC_OFFSET, 3, 60, 5, 0},
		{acs::MOD_FM, 0, 120, 50, 20, 45},
		{acs::MOD_FM, acs::CAP_DC_OFFSET, 120, 50, 20, 30},
		{acs::MOD_FM, acs::CAP_DC_OFFSET, 120, 5, 20, 0.001},
	};
	for (const Case& c : cases)
	{
		RecordedSource source(c.caps);
		acs::ProgramModulation(source, c.type, c.V, c.F, c.depth, 10, true);
		const Commands sent = source.traffic.Take();
		ASSERT_EQ(11u, sent.size());
		EXPECT_EQ(c.type == acs::MOD_AM ? "LIST:VOLT " : "LIST:FREQ ", sent[9].substr(0, 10));
		const std::vector<double> points = ListValues(sent[9]);
		ASSERT_EQ(99u, points.size());
		EXPECT_NEAR(c.lowest, *std::min_element(points.begin(), points.end()), 1e-9) << sent[9];
	}
}

TEST(ProgramModulation, FmListHeadSetsTheFrequencyMode)
{
	RecordedSource source;
	acs::ProgramModulation(source, acs::MOD_FM, 120, 60, 2, 50, true);
	const Commands sent = source.traffic.Take();
	ASSERT_EQ(11u, sent.size());
	EXPECT_EQ((Commands{"FREQ:MODE LIST;:FREQ:SLEW MAX", "VOLT:MODE FIX;:VOLT:SLEW MAX", "VOLT 120", "VOLT:TRIG 120",
				  "FREQ 60", "FREQ:TRIG 60", "LIST:COUN MAX", "TRIG:TRAN:SOUR BUS;:LIST:STEP AUTO", "TRIG:TRAN:DEL 0"}),
		Commands(sent.begin(), sent.begin() + 9));
	// The second point, 60 + 2 * sin(360/99 degrees) = 60.127, is sent with three digits.
	const std::string head = std::string("LIST:FREQ ") + " " + "      60" + "," + " " + "    60.1" + ",";
	EXPECT_EQ(head, sent[9].substr(0, head.size()));
}

TEST(ProgramModulation, PulseSteps)
{
	RecordedSource source;
	acs::ProgramModulation(source, acs::MOD_FM, 120, 60, 2, 400, true);
	// The two levels lie 1.2802 times the depth from the centre, here 60 - 2.5604 and 60 + 2.5604
	// Hz. The period is cut to whole units as in a list: 1/400 s is 12.48 units, 12 are played,
	// and the width is half of that.
	EXPECT_EQ((Commands{"Volt 120", "Freq 57.4396", "Freq:Trig  62.5604", "Freq:Slew  3189.44", "Puls:period 0.00240356",
				  "Puls:width 0.00120178", "Puls:count max", "volt:mode fix;:Freq:mode puls;:trig:sour bus;:init:imm:seq1",
				  "*TRG"}),
		source.traffic.Take());
	acs::ProgramModulation(source, acs::MOD_FM, 120, 60, 2, 400, false);
	EXPECT_EQ(6u, source.traffic.Take().size());

	acs::ProgramModulation(source, acs::MOD_AM, 120, 60, 5, 300, true);
	EXPECT_EQ((Commands{"abort;:Puls:count max", "freq:mode fix;:volt:mode puls;:trig:sour bus;:init:imm:seq1",
				  "Volt 113.599", "Freq 60", "Volt:Trig  126.401", "Volt:Slew  5980.19", "Puls:period 0.00320474",
				  "Puls:width 0.00160237", "*TRG"}),
		source.traffic.Take());
	EXPECT_FALSE(acs::ModulationListActive());
	// 200.5 Hz is above the list's reach; an armed pulse is only re-levelled.
	acs::ProgramModulation(source, acs::MOD_AM, 120, 60, 5, 200.5, false);
	const Commands update = source.traffic.Take();
	// Two fewer than full programming, which begins with the abort and mode commands.
	ASSERT_EQ(7u, update.size());
	EXPECT_EQ("Volt 113.599", update[0]);
	EXPECT_EQ("*TRG", update[6]);
}

TEST(ProgramModulation, StopAndNothingToDo)
{
	RecordedSource source;
	acs::ProgramModulation(source, acs::MOD_NONE, 120, 60, 0, 0, true);
	EXPECT_EQ((Commands{"ABORT", "LIST:COUNT 1;:VOLT:MODE FIX", "FREQ:MODE FIX", "VOLT 120", "FREQ 60"}), source.traffic.Take());
	// A rate of zero or below and an unknown type send nothing, not even the stop commands.
	acs::ProgramModulation(source, acs::MOD_AM, 120, 60, 5, 0, true);
	acs::ProgramModulation(source, acs::MOD_FM, 120, 60, 5, -1, true);
	acs::ProgramModulation(source, 3, 120, 60, 5, 10, true);
	EXPECT_TRUE(source.traffic.Take().empty());
}
