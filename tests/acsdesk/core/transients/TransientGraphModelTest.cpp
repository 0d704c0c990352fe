// The timeline graph's mapping, texts and mouse editing, without a display.
#include "transients/TransientGraphModel.h"
#include "transients/TransientList.h"

#include <gtest/gtest.h>

using namespace acs;

TEST(TransientGraphLabel, FixedOrExponentByMagnitude)
{
	const struct
	{
		double value;
		int precision;
		const char* unit;
		const char* text;
	} cases[] = {
		{0.0, 2, " ", "  0.00 "},
		{1234.5, 2, "", "1234.50"},
		{1000000.0, 1, "", "1000000.0"},
		{2500000.0, 2, "", "2.5e+06"},
		{0.0005, 2, "V", "0.0005V"},
		{2e-5, 1, "", " 2e-05"},
		{-0.0005, 3, "", "-0.0005"},
		{0.001, 2, "", "  0.00"},
		{1e-13, 1, "", "   0.0"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.text, TransientGraphModel::AxisLabel(c.value, c.precision, c.unit)) << c.value;
}

namespace {

// Three steps of 0.1 s at 100, 200 and 50 V on a 300 x 200 pixel area showing 0..0.3 s and 0..300 V:
// 1 ms is one pixel across, 1.5 V one pixel up. Step boundaries lie at x 200 and 300, the end at 400.
class GraphEditing : public ::testing::Test
{
protected:
	void SetUp() override
	{
		list.InitialState().Set(TC_FREQUENCY, 50);
		// Instantaneous slews: every handle sits at its step's start.
		list.InitialState().Set(TC_VOLT_SLEW, SLEW_INFINITE);
		list.InitialState().Set(TC_FREQ_SLEW, SLEW_INFINITE);
		list.UpperLimit().Set(TC_VOLTAGE, 300);
		list.UpperLimit().Set(TC_FREQUENCY, 1000);
		list.SetStepCount(3);
		const double volts[] = {100, 200, 50};
		for (int i = 0; i < 3; i++)
			list.ChangeValue(TC_VOLTAGE, i, volts[i]);
		graph.Attach(&list);
		graph.SetGeometry({100, 50, 400, 250}, 16);
		graph.SetRange(0, 0.3, 0, 300);
		graph.SetColumns(TC_VOLTAGE, 0);
	}

	CTransientList list;
	TransientGraphModel graph;
};

} // namespace

TEST_F(GraphEditing, PressPicksHandleBoundaryOrEndMarker)
{
	const struct
	{
		int x, y;
		GraphDrag drag;
		int index;
	} cases[] = {
		{205, 120, GraphDrag::LevelY1, 1},   // step 2's handle at (200, 117)
		{192, 109, GraphDrag::LevelY1, 1},   // 8 pixels off in both directions
		{191, 117, GraphDrag::None, -1},     // 9 pixels off
		{296, 222, GraphDrag::LevelY1, 2},   // step 3's handle at (300, 217)
		{207, 258, GraphDrag::Boundary, 1},  // the start of step 2 in the band
		{393, 262, GraphDrag::Boundary, 3},  // the end marker
		{100, 260, GraphDrag::None, -1},     // the first step's start does not move
		{250, 260, GraphDrag::None, -1},
		{300, 270, GraphDrag::None, -1},     // under the band
	};
	for (const auto& c : cases)
	{
		graph.ButtonUp(0, 0);
		const bool dragging = graph.ButtonDown(c.x, c.y);
		EXPECT_EQ(c.drag, graph.Drag()) << c.x << "," << c.y;
		EXPECT_EQ(c.drag != GraphDrag::None, dragging) << c.x << "," << c.y;
		EXPECT_EQ(c.index, graph.DragIndex()) << c.x << "," << c.y;
		if (dragging)
		{
			EXPECT_EQ(std::min(c.index, 2), graph.Selected());
		}
	}
}

TEST_F(GraphEditing, SecondAxisHandlesAfterTheFirst)
{
	list.ChangeValue(TC_FREQUENCY, 1, 500);
	graph.SetColumns(TC_VOLTAGE, TC_FREQUENCY);
	graph.ShowY2(true);
	graph.SetRangeY2(0, 1000);
	// Step 2's frequency handle at (200, 150); its voltage handle at (200, 117) is more than 8 pixels away.
	ASSERT_TRUE(graph.ButtonDown(203, 148));
	EXPECT_EQ(GraphDrag::LevelY2, graph.Drag());
	EXPECT_EQ(1, graph.DragIndex());
}

TEST_F(GraphEditing, LevelDragSetsLevelAndRampEnd)
{
	ASSERT_TRUE(graph.ButtonDown(200, 117));
	const double nextRampEnd = list.GetRampEnd(TC_VOLTAGE, 2);
	// 100 pixels up is 150 V, 150 pixels across 0.15 s.
	EXPECT_TRUE(graph.MouseMove(250, 150));
	EXPECT_DOUBLE_EQ(150, list.GetStep(1)->Get(TC_VOLTAGE));
	EXPECT_NEAR(0.15, list.GetRampEnd(TC_VOLTAGE, 1), 1e-12);
	EXPECT_NEAR(nextRampEnd, list.GetRampEnd(TC_VOLTAGE, 2), 1e-12);
	EXPECT_TRUE(list.IsListMode(TC_VOLTAGE));

	// Not above the data, not below it, and not before the previous step's start.
	EXPECT_TRUE(graph.MouseMove(20, 10));
	EXPECT_DOUBLE_EQ(300, list.GetStep(1)->Get(TC_VOLTAGE));
	EXPECT_NEAR(0.1, list.GetRampEnd(TC_VOLTAGE, 1), 1e-12);
	EXPECT_TRUE(graph.MouseMove(220, 400));
	EXPECT_DOUBLE_EQ(0, list.GetStep(1)->Get(TC_VOLTAGE));

	EXPECT_TRUE(graph.ButtonUp(220, 400));
	EXPECT_FALSE(graph.IsDragging());
	EXPECT_EQ(1, graph.Selected());
}

TEST_F(GraphEditing, BoundaryBeforePreviousStartStaysPut)
{
	ASSERT_TRUE(graph.ButtonDown(300, 260));
	// 0.05 s lies before step 2's start at 0.1 s.
	EXPECT_FALSE(graph.MouseMove(150, 260));
	EXPECT_NEAR(0.2, list.GetStep(2)->Get(TC_START), 1e-12);
	EXPECT_NEAR(0.1, list.GetStep(1)->Get(TC_DURATION), 1e-12);

	EXPECT_TRUE(graph.MouseMove(250, 260));
	EXPECT_NEAR(0.15, list.GetStep(2)->Get(TC_START), 1e-12);
	EXPECT_NEAR(0.05, list.GetStep(1)->Get(TC_DURATION), 1e-12);
	EXPECT_NEAR(0.25, list.GetTotalDuration(), 1e-12);
}

TEST_F(GraphEditing, EndMarkerBeyondTheViewWidensIt)
{
	ASSERT_TRUE(graph.ButtonDown(400, 260));
	EXPECT_TRUE(graph.MouseMove(450, 300));
	EXPECT_NEAR(0.15, list.GetStep(2)->Get(TC_DURATION), 1e-12);
	EXPECT_TRUE(graph.ButtonUp(450, 300));
	EXPECT_EQ(2, graph.Selected());
	EXPECT_NEAR(0.35, graph.XMax(), 1e-12);
	EXPECT_EQ(0, graph.XMin());
}

TEST_F(GraphEditing, ReleaseWithoutDragSelects)
{
	EXPECT_FALSE(graph.ButtonUp(300, 217));
	EXPECT_EQ(2, graph.Selected());
	EXPECT_FALSE(graph.IsDragging());
}

TEST_F(GraphEditing, ReadoutWithCyclesUnlessFrequencyIsAList)
{
	// Step 2's ramp ends at 0.125 s: 6.25 cycles of 50 Hz.
	list.SetRampEnd(TC_VOLTAGE, 1, 0.125);
	list.SetListMode(TC_FREQUENCY, false);
	graph.SetSelected(1);
	TransientGraphModel::Readout readout = graph.SelectedReadout();
	EXPECT_EQ(" T= 0.1250s, 6Cyc  90.00 Deg  ", readout.left);
	EXPECT_EQ(" 200.000V ", readout.right);

	list.SetListMode(TC_FREQUENCY, true);
	readout = graph.SelectedReadout();
	EXPECT_EQ(" T= 0.1250s ", readout.left);
	EXPECT_EQ(" 200.000V ", readout.right);

	graph.SetSelected(3);
	EXPECT_TRUE(graph.SelectedReadout().left.empty());
}

TEST_F(GraphEditing, BandMarkersNumbersAndTimeLabels)
{
	const TransientGraphModel::BandLayout band = graph.StepBand();
	EXPECT_EQ((std::vector<int>{200, 300}), band.markers);
	EXPECT_EQ(400, band.endMarker);
	ASSERT_EQ(3u, band.numbers.size());
	EXPECT_EQ(1, band.numbers[0].number);
	EXPECT_EQ(150, band.numbers[0].x);
	EXPECT_EQ(250, band.numbers[1].x);
	EXPECT_EQ(350, band.numbers[2].x);

	graph.SetRange(0.15, 0.35, 0, 300);
	const std::vector<TransientGraphModel::TimeLabel> labels = graph.TimeLabels();
	ASSERT_EQ(2u, labels.size());
	EXPECT_EQ("  0.20", labels[0].text);
	EXPECT_EQ(175, labels[0].x);
	EXPECT_EQ("  0.30", labels[1].text);
}

TEST(TransientGraphBand, OneStepHasOnlyItsNumberAndEnd)
{
	CTransientList list;
	list.SetStepCount(1);
	TransientGraphModel graph;
	graph.Attach(&list);
	graph.SetGeometry({100, 50, 400, 250}, 16);
	graph.SetRange(0, 0.2, 0, 1);
	const TransientGraphModel::BandLayout band = graph.StepBand();
	EXPECT_TRUE(band.markers.empty());
	EXPECT_EQ(250, band.endMarker);
	ASSERT_EQ(1u, band.numbers.size());
	EXPECT_EQ(1, band.numbers[0].number);
	EXPECT_EQ(175, band.numbers[0].x);
}

TEST_F(GraphEditing, RangesScrollAndZoom)
{
	graph.SetRange(-1, -2, 5, 5);
	EXPECT_EQ(0, graph.XMin());
	EXPECT_DOUBLE_EQ(1e-6, graph.XMax());
	EXPECT_DOUBLE_EQ(5 + 1e-6, graph.Y1Max());
	graph.SetRangeY2(3, 3);
	EXPECT_EQ(4, graph.Y2Max());

	graph.SetRange(0, 0.1, 0, 300);
	EXPECT_EQ(333, graph.ScrollPage());
	EXPECT_TRUE(graph.Scroll(GraphScroll::PageForward, 0));
	EXPECT_NEAR(0.1, graph.XMin(), 1e-12);
	EXPECT_EQ(333, graph.ScrollPosition());
	EXPECT_TRUE(graph.Scroll(GraphScroll::Thumb, 900));
	EXPECT_NEAR(0.2, graph.XMin(), 1e-12);  // no further than the end of the list
	EXPECT_FALSE(graph.Scroll(GraphScroll::LineForward, 0));

	graph.SetRange(0, 0.3, 0, 300);
	EXPECT_FALSE(graph.ZoomRect({150, 100, 160, 200}));  // narrower than a twentieth
	EXPECT_TRUE(graph.ZoomRect({300, 250, 0, 150}));     // clipped and normalised
	EXPECT_EQ(0, graph.XMin());
	EXPECT_NEAR(0.2, graph.XMax(), 1e-12);
	EXPECT_NEAR(0, graph.Y1Min(), 1e-9);
	EXPECT_NEAR(150, graph.Y1Max(), 1e-9);
}

TEST_F(GraphEditing, MeasurementMarkerAtStepStartPlusOffset)
{
	int from = 0, to = 0;
	graph.SetMeasurementMarker(1, 0.05);
	ASSERT_TRUE(graph.MarkerSpan(from, to));
	EXPECT_EQ(246, from);
	EXPECT_EQ(255, to);
	graph.SetMeasurementMarker(7, 0);  // clamped to the end of the list
	EXPECT_EQ(3, graph.MarkerStep());
	graph.SetMeasurementMarker(-1, 0);
	EXPECT_FALSE(graph.MarkerSpan(from, to));
}
