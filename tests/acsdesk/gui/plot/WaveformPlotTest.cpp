/*
 * Checks the waveform plot by its numbers and by its pixels: label text, ranges, zooming,
 * scrolling, mouse editing and the drawn traces. Most tests call Init with a host widget, set
 * points and ranges, and then either read the ranges back or paint into an image. Painting also
 * lays the plot out, so a test that converts between values and pixels must render first. The last
 * test compares dense traces pixel by pixel with a plain reference line that is computed here from
 * the plot's public getters.
 */
#include "plot/WaveformPlot.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

QApplication& App()
{
	static int argc = 1;
	static char name[] = "plot_test";
	static char* argv[] = {name, nullptr};
	static QApplication app(argc, argv);
	return app;
}

struct PlotFixture : ::testing::Test
{
	// Lays the plot out by drawing it into an image of the given size.
	QImage Render(int width = 600, int height = 400)
	{
		QImage image(width, height, QImage::Format_ARGB32);
		QPainter painter(&image);
		plot.Paint(painter, QRect(0, 0, width, height), Qt::white);
		return image;
	}

	// Comes before the host widget, since a QWidget may only be created once the application
	// exists.
	QApplication& app = App();
	QWidget host;
	CWaveformPlot plot;
};

TEST(WaveformPlotLabel, EngineeringTextWithoutNano)
{
	// The number is padded to eight characters before prefix and unit. Micro is the smallest
	// prefix, so 2e-9 rounds to 0.00u, while 1e-15 is shown as a plain zero without a prefix.
	const struct
	{
		double value;
		int precision;
		const char* unit;
		const char* expected;
	} cases[] = {
		{1500, 2, "s", "    1.50ks"},
		{0.5, 2, " ", "  500.00m "},
		{2e-9, 2, "", "    0.00u"},
		{2.5e6, 1, "Hz", "     2.5MHz"},
		{-3, 3, "V", "  -3.000V"},
		{1e-15, 2, "", "    0.00"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(CWaveformPlot::Label(c.value, c.precision, c.unit).toStdString(), c.expected) << c.value;
	}
}

TEST_F(PlotFixture, EmptyAndTooSmallSpansAreWidened)
{
	plot.Init(&host, 10, 0, 1, -1, 1, 0);
	// Both spans are empty, so each upper limit is moved to the lower one plus the minimum span.
	plot.SetRange(2, 2, 5, 5, 10);
	double xmin, xmax, ymin, ymax;
	plot.GetRanges(xmin, xmax, ymin, ymax);
	EXPECT_DOUBLE_EQ(xmax, 2 + CWaveformPlot::MinimumSpan);
	EXPECT_DOUBLE_EQ(ymax, 5 + CWaveformPlot::MinimumSpan);
	// An inverted range is treated like an empty one: the lower limit 3 stays and the upper limit
	// 1 is replaced.
	plot.SetRangeY2(3, 1);
	plot.GetRangesY2(xmin, xmax, ymin, ymax);
	EXPECT_DOUBLE_EQ(ymax, 3 + CWaveformPlot::MinimumSpan);
}

TEST_F(PlotFixture, AutoScaleLeavesFivePercentOnBothSides)
{
	// The margin is five percent of each limit's own value, not of the span: -3 becomes -3.15 and
	// -1 becomes -0.95. The symmetric form takes the larger magnitude for both sides, so -1 to 2
	// gives 2 * 1.05 = 2.1 either way.
	const struct
	{
		double low, high;
		bool symmetric;
		double expectedMin, expectedMax;
	} cases[] = {
		{-3, -1, false, -3.15, -0.95},
		{1, 2, false, 0.95, 2.1},
		{-1, 2, true, -2.1, 2.1},
		{-4, 2, true, -4.2, 4.2},
	};
	for (const auto& c : cases)
	{
		plot.Init(&host, 3, 0, 1, 0, 1, 0);
		plot.SetPoint(0, 0.1, c.low);
		plot.SetPoint(1, 0.2, (c.low + c.high) / 2);
		plot.SetPoint(2, 0.3, c.high);
		plot.AutoScale(false, c.symmetric, false);
		double xmin, xmax, ymin, ymax;
		plot.GetRanges(xmin, xmax, ymin, ymax);
		EXPECT_DOUBLE_EQ(ymin, c.expectedMin) << c.low;
		EXPECT_DOUBLE_EQ(ymax, c.expectedMax) << c.high;
		// The x range fits the points exactly, without a margin.
		EXPECT_DOUBLE_EQ(xmin, 0.1);
		EXPECT_DOUBLE_EQ(xmax, 0.3);
	}
}

TEST_F(PlotFixture, SmallZoomRectangleIsIgnored)
{
	plot.Init(&host, 2, 0, 1, 0, 1, 0);
	// The data rectangle is known only after a paint has laid the plot out.
	Render();
	const QRect data = plot.DataRect();
	ASSERT_GT(data.width(), 200);
	// Tall enough but only three pixels wide, so one short side is sufficient for the zoom to be
	// refused.
	plot.Zoom(QRect(data.left() + 10, data.top() + 10, 3, 100));
	double xmin, xmax, ymin, ymax;
	plot.GetRanges(xmin, xmax, ymin, ymax);
	EXPECT_EQ(std::make_pair(xmin, xmax), std::make_pair(0.0, 1.0));

	// A dragged rectangle from the left edge to the middle keeps the left half.
	plot.Zoom(QRect(QPoint(data.right(), data.bottom()), QPoint(data.left() + data.width() / 2, data.top())));
	// The drag runs from the bottom right corner to the middle of the top edge, so its corners
	// arrive reversed. The result is x from 0.5 to 1.0 with the whole y range kept.
	plot.GetRanges(xmin, xmax, ymin, ymax);
	EXPECT_NEAR(xmin, 0.5, 0.01);
	EXPECT_NEAR(xmax, 1.0, 0.01);
	EXPECT_NEAR(ymin, 0.0, 0.01);
	EXPECT_NEAR(ymax, 1.0, 0.01);
}

TEST_F(PlotFixture, ScrollingStaysInsideTheFullExtent)
{
	plot.Init(&host, 2, 0, 1, 0, 1, 0);
	plot.SetPoint(0, 0, 0);
	plot.SetPoint(1, 1, 1);
	plot.SetRange(0, 1, 0, 1, 2);
	// The range already covers all the data, so there is nowhere to go, and 0 reports that nothing
	// moved.
	EXPECT_EQ(plot.ScrollH(CWaveformPlot::ScrollCode::PageForward), 0);
	EXPECT_EQ(plot.ScrollH(CWaveformPlot::ScrollCode::LineForward), 0);

	// Halves both spans about their centre: 0 to 1 becomes 0.25 to 0.75, which leaves a quarter of
	// the extent to scroll on each side.
	plot.Zoom2x();
	double xmin, xmax, ymin, ymax;
	plot.GetRanges(xmin, xmax, ymin, ymax);
	ASSERT_DOUBLE_EQ(xmin, 0.25);
	ASSERT_DOUBLE_EQ(xmax, 0.75);
	EXPECT_EQ(plot.ScrollH(CWaveformPlot::ScrollCode::PageForward), 1);
	plot.GetRanges(xmin, xmax, ymin, ymax);
	// The move ends at the edge of the data and the span of 0.5 is kept, so the range is shifted
	// and not squeezed.
	EXPECT_DOUBLE_EQ(xmin, 0.5);
	EXPECT_DOUBLE_EQ(xmax, 1.0);
	EXPECT_EQ(plot.ScrollH(CWaveformPlot::ScrollCode::PageForward), 0);
	// The bar divides the full extent into 1000 steps: a visible span of 0.5 gives a page of 500,
	// and a range starting at 0.5 gives the value 500.
	EXPECT_EQ(plot.HorizontalBar()->pageStep(), 500);
	EXPECT_EQ(plot.HorizontalBar()->value(), 500);

	EXPECT_EQ(plot.ScrollH(CWaveformPlot::ScrollCode::ThumbPosition, 0), 1);
	plot.GetRanges(xmin, xmax, ymin, ymax);
	EXPECT_DOUBLE_EQ(xmin, 0.0);

	// Up shows larger values; the top of the bar is the top of the data.
	EXPECT_EQ(plot.ScrollV(CWaveformPlot::ScrollCode::PageBack), 1);
	// The y range was still 0.25 to 0.75 from the zoom, so paging back raises it until its upper
	// limit meets the data's maximum.
	plot.GetRanges(xmin, xmax, ymin, ymax);
	EXPECT_DOUBLE_EQ(ymax, 1.0);
	EXPECT_EQ(plot.VerticalBar()->value(), 0);
	EXPECT_EQ(plot.ScrollV(CWaveformPlot::ScrollCode::PageBack), 0);
}

TEST_F(PlotFixture, BarsOfFiftyOnePointsOverFourHundredPixels)
{
	plot.Init(&host, 51, 0, 50, 0, 1, 0);
	for (int i = 0; i <= 50; ++i)
	{
		plot.SetPoint(i, i, 0.5);
	}
	plot.SetDrawMode(1);
	Render();
	// The part of the width taken up by labels and frame is measured at 600 pixels and then added
	// to 400, so that the data area of the second image is exactly 400 pixels wide. The assertion
	// below confirms that the margin did not change with the width.
	const int margin = 600 - (plot.DataRect().right() - plot.DataRect().left());
	const QImage image = Render(400 + margin);
	ASSERT_EQ(plot.XToPixel(50) - plot.XToPixel(0), 400);
	// Neighbouring points are 400 / 50 = 8 pixels apart. A bar covers its centre and three columns
	// on either side, 7 in all, which leaves one column free between bars.
	EXPECT_EQ(plot.BarHalfWidth(), 3);

	// The bar at point 25 is filled blue across 2·3 pixels.
	const int px = plot.XToPixel(25);
	// Half the height of a bar that reaches from 0 to 0.5, well away from both of its ends.
	const int py = plot.Y1ToPixel(0.25);
	for (int x = px - 3; x <= px + 3; ++x)
	{
		EXPECT_EQ(image.pixelColor(x, py), QColor(Qt::blue)) << x;
	}
}

TEST_F(PlotFixture, DenseDataDrawsEveryColumn)
{
	const int count = 65536;
	plot.Init(&host, count, 0, 1, -1.1, 1.1, 0);
	for (int i = 0; i < count; ++i)
	{
		const double x = static_cast<double>(i) / (count - 1);
		plot.SetPoint(i, x, std::sin(2 * M_PI * 50 * x));
	}
	const QImage image = Render(1000, 400);
	const QRect data = plot.DataRect();
	// Counts the columns that hold at least one blue pixel. With some 65 or more points to a
	// column, a gap would mean that the reduction of the points lost a column.
	int traced = 0;
	for (int x = data.left() + 1; x < data.right(); ++x)
	{
		for (int y = data.top() + 1; y < data.bottom(); ++y)
		{
			if (image.pixelColor(x, y) == QColor(Qt::blue))
			{
				++traced;
				break;
			}
		}
	}
	// The columns strictly between the two edges, as in the loop, since the frame may cover the
	// edges themselves.
	EXPECT_EQ(traced, data.right() - data.left() - 1);
}

// A repaint reuses the traced line only while the data and the mapping are unchanged.
TEST_F(PlotFixture, RepaintShowsChangedDataAndRanges)
{
	plot.Init(&host, 100, 0, 1, -1, 1, 0);
	for (int i = 0; i < 100; ++i)
		plot.SetPoint(i, i / 99.0, 0);
	const QImage flat = Render();
	// Nothing changed in between, so the second paint must give an identical picture.
	EXPECT_EQ(Render(), flat);

	plot.SetPoint(50, 50 / 99.0, 0.9);
	const QImage peaked = Render();
	EXPECT_NE(peaked, flat);

	// The data stays the same and only the mapping changes. Going back to the first range must
	// restore the earlier picture exactly, so nothing from the paint in between may remain.
	plot.SetRange(0, 1, -2, 2, 100);
	EXPECT_NE(Render(), peaked);
	plot.SetRange(0, 1, -1, 1, 100);
	EXPECT_EQ(Render(), peaked);
}

TEST_F(PlotFixture, DraggedPointFollowsShiftAndCtrl)
{
	const struct
	{
		Qt::KeyboardModifiers modifiers;
		bool xMoves, yMoves;
	} cases[] = {
		{Qt::NoModifier, true, true},
		{Qt::ShiftModifier, false, true},
		{Qt::ControlModifier, true, false},
	};
	for (const auto& c : cases)
	{
		// The last argument selects what the mouse does: 1 drags a single point, as here, and 2
		// paints values across points.
		plot.Init(&host, 3, 0, 2, 0, 1, 1);
		for (int i = 0; i < 3; ++i)
		{
			plot.SetPoint(i, i, 0.5);
		}
		Render();
		const QPoint start(plot.XToPixel(1), plot.Y1ToPixel(0.5));
		// Pixel rows grow downwards, so -40 drags the point towards larger values.
		const QPoint end = start + QPoint(20, -40);
		plot.OnButtonDown(c.modifiers, start.x(), start.y());
		// A small step before the long one: the point has to end where the mouse does, without
		// adding up the movements on the way.
		plot.OnMouseMove(Qt::LeftButton, c.modifiers, start.x() + 2, start.y() + 2);
		plot.OnMouseMove(Qt::LeftButton, c.modifiers, end.x(), end.y());
		plot.OnButtonUp();
		EXPECT_EQ(plot.GetSelected(), 1);
		// A held key keeps that coordinate at the button press.
		EXPECT_NEAR(plot.GetX(1), plot.PixelToX(c.xMoves ? end.x() : start.x()), 1e-9);
		EXPECT_NEAR(plot.GetY1(1), plot.PixelToY1(c.yMoves ? end.y() : start.y()), 1e-9);
		// The neighbour keeps its place, so a drag changes the grabbed point alone.
		EXPECT_DOUBLE_EQ(plot.GetX(0), 0);
	}
}

TEST_F(PlotFixture, PaintModeFillsSkippedPoints)
{
	plot.Init(&host, 5, 0, 4, 0, 1, 2);
	for (int i = 0; i < 5; ++i)
	{
		plot.SetPoint(i, i, 0);
	}
	Render();
	const int py = plot.Y1ToPixel(0.75);
	plot.OnButtonDown(Qt::NoModifier, plot.XToPixel(0), py);
	plot.OnMouseMove(Qt::LeftButton, Qt::NoModifier, plot.XToPixel(0), py);
	// The mouse jumps from point 0 to point 3 in one event. Points 1 and 2 get the value as well,
	// while point 4, beyond the end of the stroke, stays at 0.
	plot.OnMouseMove(Qt::LeftButton, Qt::NoModifier, plot.XToPixel(3), py);
	plot.OnButtonUp();
	for (int i = 0; i < 5; ++i)
	{
		EXPECT_NEAR(plot.GetY1(i), i <= 3 ? plot.PixelToY1(py) : 0.0, 1e-9) << i;
	}
	EXPECT_EQ(plot.GetSelected(), 3);
	// The painted values are what the next repaint shows.
	const QImage painted = Render();
	// A second plot that never saw the mouse is given the same values by SetPoint. Equal pictures
	// show that painting with the mouse does not leave an older trace on the screen.
	const QImage fresh = [this] {
		CWaveformPlot copy;
		copy.Init(&host, 5, 0, 4, 0, 1, 2);
		for (int i = 0; i < 5; ++i)
		{
			copy.SetPoint(i, i, plot.GetY1(i));
		}
		// The stroke left point 3 selected, and the selection must match too for the pictures to
		// be comparable.
		copy.Select(3);
		QImage image(600, 400, QImage::Format_ARGB32);
		QPainter painter(&image);
		copy.Paint(painter, QRect(0, 0, 600, 400), Qt::white);
		return image;
	}();
	EXPECT_EQ(painted, fresh);
}

TEST_F(PlotFixture, NearestPointByPixelColumn)
{
	// Before Init there are no points, and -1 says so.
	EXPECT_EQ(plot.NearestPoint(10), -1);
	plot.Init(&host, 5, 0, 4, 0, 1, 2);
	for (int i = 0; i < 5; ++i)
	{
		plot.SetPoint(i, i, 0);
	}
	Render();
	// The points are at whole x values, so 2.4 is nearer to 2 and 2.6 nearer to 3. Columns outside
	// the data area give the first or the last point.
	EXPECT_EQ(plot.NearestPoint(plot.XToPixel(2.4)), 2);
	EXPECT_EQ(plot.NearestPoint(plot.XToPixel(2.6)), 3);
	EXPECT_EQ(plot.NearestPoint(0), 0);
	EXPECT_EQ(plot.NearestPoint(5000), 4);
}

TEST_F(PlotFixture, PointsBeyondTheArraysAreRefused)
{
	plot.Init(&host, 4, 0, 1, 0, 1, 0);
	// Init with 4 points leaves room for index 4 as well, so 5 is the first index refused. A
	// return of 1 means refused and 0 means stored.
	EXPECT_EQ(plot.SetPoint(5, 0, 0), 1);
	EXPECT_EQ(plot.SetPoint(4, 0.5, 7), 0);
	// Reading clamps the index instead of refusing it: 99 reads the last slot, where 7 was just
	// stored, and -3 reads slot 0.
	EXPECT_DOUBLE_EQ(plot.GetY1(99), 7);
	EXPECT_DOUBLE_EQ(plot.GetY1(-3), 0);
}

TEST_F(PlotFixture, VerticalThumbKeepsBothZerosOnOneRow)
{
	plot.Init(&host, 2, 0, 1, -1, 1, 0);
	plot.SetPoint(0, 0, -2);
	plot.SetPoint(1, 1, 2);
	plot.SetRange(0, 1, -1, 1, 2);
	plot.SetRangeY2(-5, 15);
	plot.ShowY2(true);
	// Thumb position 0 is the top of the data, so the first axis moves from -1..1 to 0..2.
	EXPECT_EQ(plot.ScrollV(CWaveformPlot::ScrollCode::ThumbPosition, 0), 1);
	double xmin, xmax, ymin, ymax;
	plot.GetRanges(xmin, xmax, ymin, ymax);
	EXPECT_DOUBLE_EQ(ymin, 0);
	EXPECT_DOUBLE_EQ(ymax, 2);
	plot.GetRangesY2(xmin, xmax, ymin, ymax);
	// The first axis now has its zero at the bottom, so the second one must have it there too. Its
	// span of 15 - (-5) = 20 is kept, which gives 0 to 20.
	EXPECT_DOUBLE_EQ(ymin, 0);
	EXPECT_DOUBLE_EQ(ymax, 20);
	// The visible span of 2 is half of the data's extent from -2 to 2, hence 500 of 1000 steps.
	EXPECT_EQ(plot.VerticalBar()->pageStep(), 500);
	EXPECT_EQ(plot.VerticalBar()->value(), 0);

	// A plot without a host can still hold ranges and serve as the source of a copy. Only x is
	// taken over, and y keeps the limits set by the scrolling.
	CWaveformPlot other;
	other.Init(nullptr, 2, 0.25, 0.5, 3, 4, 0);
	plot.CopyXRange(other);
	plot.GetRanges(xmin, xmax, ymin, ymax);
	EXPECT_EQ(std::make_pair(xmin, xmax), std::make_pair(0.25, 0.5));
	EXPECT_DOUBLE_EQ(ymax, 2);
}

TEST_F(PlotFixture, RangesBeyondDoublePrecisionStillDraw)
{
	// Neighbouring doubles are 16384 apart at 1e20, so adding a small minimum span changes nothing
	// and the range can stay empty. Painting must still finish and leave a usable data area.
	plot.Init(&host, 2, 1e20, 1e20, 1e20, 1e20, 1);
	plot.SetPoint(0, 1e20, 1e20);
	plot.SetPoint(1, 1e20, -1e20);
	plot.ShowY2(true);
	Render();
	EXPECT_GT(plot.DataRect().width(), 100);
}

TEST_F(PlotFixture, PlotOutlivesItsHost)
{
	auto ownHost = std::make_unique<QWidget>();
	plot.Init(ownHost.get(), 2, 0, 1, 0, 1, 0);
	ASSERT_NE(plot.HorizontalBar(), nullptr);
	// The bars are children of the host and are deleted with it. The plot has to notice this, or
	// its pointers to them would dangle.
	ownHost.reset();
	EXPECT_EQ(plot.HorizontalBar(), nullptr);
	// Setting a range and painting must both work without bars.
	plot.SetRange(0, 0.5, 0, 1, 2);
	Render();
	// A second Init gives the plot bars again, now owned by the new host.
	plot.Init(&host, 2, 0, 1, 0, 1, 0);
	EXPECT_EQ(plot.HorizontalBar()->parent(), &host);
}

} // namespace

namespace {

// The rows of the column, inside the plot's frame, that hold anything but the background.
int InkedRows(const QImage& image, int x)
{
	int inked = 0;
	for (int y = 1; y < image.height() - 1; ++y)
		inked += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
	return inked;
}

} // namespace

// Long tick labels ("-895.18m", "-895.180k") stay whole inside the plot's rectangle on both axes,
// whatever the width of the window: nothing is drawn in the two columns inside the frame's sides.
TEST_F(PlotFixture, AxisLabelsAreNeverCutAtTheEdges)
{
	const int height = 300;
	// The first two extents give the long labels with the m and k prefixes, and 1.0 gives short
	// ones for comparison. Both axes are shown, so each side of the plot carries labels.
	for (const double extent : {0.89518, 895.18e3, 1.0})
	{
		for (const int width : {300, 600})
		for (const int precision : {2, 3})
		{
			CWaveformPlot labelled;
			labelled.Init(&host, 10, 0, 0.0195, -extent, extent, 0);
			labelled.ShowY2(true);
			labelled.SetRangeY2(-extent, extent);
			labelled.SetPrecision(2, precision, precision);
			QImage image(width, height, QImage::Format_ARGB32);
			{
				QPainter painter(&image);
				labelled.Paint(painter, QRect(0, 0, width, height), Qt::white);
			}
			// Columns 0 and width - 1 belong to the frame. The two columns next to each of them
			// must stay background, since a label that was cut off would leave ink there.
			for (const int x : {1, 2, width - 3, width - 2})
				EXPECT_EQ(0, InkedRows(image, x)) << "column " << x << " of " << width << ", extent " << extent
												  << ", precision " << precision;
		}
	}
}

namespace {

// One line of the plot drawn the plain way, point by point: the points that fall inside the present
// pixel column (by its edges in x) widen its vertical extent, NaN values aside, and a run of them
// that follows a NaN value is passed over whole; a point in another column draws that extent at the
// new column and goes on from there; a step back in x starts a new polyline, and a polyline of one
// point draws nothing.
std::vector<QPolygon> PointByPoint(const CWaveformPlot& plot, bool onY2)
{
	const QRect area = plot.DataRect();
	double xMin, xMax, yMin, yMax;
	if (onY2)
		plot.GetRangesY2(xMin, xMax, yMin, yMax);
	else
		plot.GetRanges(xMin, xMax, yMin, yMax);
	const double xScale = (area.right() - area.left()) / (xMax - xMin);
	const double yScale = (area.bottom() - area.top()) / (yMax - yMin);
	// Limits a coordinate to the range of 16 bits. The test is negated so that NaN, for which
	// every comparison is false, also ends at -32768 instead of reaching the cast, where it would
	// be undefined.
	const auto pixel = [](double v) { return !(v > -32768.0) ? -32768 : v < 32767.0 ? static_cast<int>(v) : 32767; };
	const auto column = [&](double x) { return pixel(area.left() + (x - xMin) * xScale); };
	const auto row = [&](double y) { return pixel(area.bottom() - (y - yMin) * yScale); };
	const auto value = [&](int i) { return onY2 ? plot.GetY2(i) : plot.GetY1(i); };

	// There is at least one polyline at any time, the one being built, so back() is valid
	// throughout.
	std::vector<QPolygon> lines(1);
	// Closes the polyline being built. One with two or more points is kept and a new one begun,
	// while a shorter one is emptied and used again.
	const auto flush = [&lines] {
		if (lines.back().size() > 1)
			lines.emplace_back();
		else
			lines.back().clear();
	};
	// The first point is entered together with its left neighbour pixel, so the first polyline has
	// two points from the start and is not discarded as a single point.
	int current = column(plot.GetX(0));
	int low = row(value(0));
	int high = low;
	lines.back() << QPoint(current - 1, low) << QPoint(current, low);
	bool inRun = false;
	bool afterNaN = false;
	for (int i = 1; i < plot.Count(); ++i)
	{
		const double x = plot.GetX(i);
		// The edges of the present column are turned back into x values, and a point is first
		// judged by x and not by its rounded pixel. The two can disagree right at an edge.
		const double columnLeft = xMin + (current - area.left()) / xScale;
		const double columnRight = xMin + (current + 1 - area.left()) / xScale;
		if (x < columnRight && x >= columnLeft)
		{
			// Decided once, at the first point of a run, from the value just before it. A NaN met
			// later in the run is left out by itself and does not suppress the points after it.
			if (!inRun)
				afterNaN = std::isnan(value(i - 1));
			inRun = true;
			if (!afterNaN && !std::isnan(value(i)))
			{
				low = std::min(low, row(value(i)));
				high = std::max(high, row(value(i)));
			}
			continue;
		}
		inRun = false;
		const int px = column(x);
		const int py = row(value(i));
		// A point outside the edges can still land on the same pixel, through rounding or because
		// both were limited to -32768 or 32767. It then widens the extent and adds no vertex.
		if (px == current)
		{
			low = std::min(low, py);
			high = std::max(high, py);
			continue;
		}
		// A step to the left breaks the line. A NaN x also comes here, because its pixel is
		// -32768.
		if (px < current)
			flush();
		else if (high > low)
			lines.back() << QPoint(px, high + 1) << QPoint(px, low);
		// Suppose column 100 covered rows 50 to 80 and the next point is in column 101. The
		// vertices are then (101, 81), (101, 50) and (101, py), so the old extent is drawn in the
		// new column.
		lines.back() << QPoint(px, py);
		current = px;
		low = high = py;
	}
	// After this the last polyline is always an empty one, whichever way the flush went, and it is
	// removed before returning.
	flush();
	lines.pop_back();
	return lines;
}

// "n pixels differ, the first at (x, y)", or empty when the images are the same.
std::string Difference(const QImage& drawn, const QImage& expected)
{
	int differing = 0;
	QPoint first;
	for (int y = 0; y < drawn.height(); ++y)
	{
		for (int x = 0; x < drawn.width(); ++x)
		{
			// The counter goes up only for pixels that differ, and its value before the increment
			// tells whether this is the first.
			if (drawn.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
				first = QPoint(x, y);
		}
	}
	if (differing == 0)
		return {};
	return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first.x()) + ", " +
		std::to_string(first.y()) + ")";
}

} // namespace

// Many more points than pixel columns, with spikes, NaN, bursts, repeated and falling x, a zoomed
// range and both axes: the plot draws the same pixels as the plain point-by-point line over its axes.
TEST_F(PlotFixture, DenseTracesDrawTheSamePixelsAsPointByPoint)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const auto uniform = [](int i, int n) { return static_cast<double>(i) / (n - 1); };
	// A spike up every 9973rd point and down every 7919th, one point wide.
	const auto spiky = [](int i, int n) {
		const double x = static_cast<double>(i) / (n - 1);
		return std::sin(2 * M_PI * 7 * x) + (i % 9973 == 5 ? 1.2 : 0) - (i % 7919 == 3 ? 0.9 : 0);
	};
	const auto slow = [](int i, int n) { return 5 + 3 * std::cos(2 * M_PI * 3 * i / n) + (i % 4099 == 7 ? 4 : 0); };
	// Each function gets the index and the number of points. In the burst case i / 4 is an integer
	// division, so four points in a row share an x. That makes 65536 / 4 = 16384 distinct values
	// in 32 bursts of 512, with a wide gap after each burst.
	const struct
	{
		const char* name;
		int count;
		std::function<double(int, int)> x, y1, y2;
		double xMin, xMax;
		bool y1Shown;
	} cases[] = {
		{"dense sine with spikes", 65536, uniform, spiky, slow, 0, 1, true},
		{"the second axis alone", 65536, uniform, spiky, slow, 0, 1, false},
		{"zoomed in, points beyond both sides", 65536, uniform, spiky, slow, 0.3, 0.35, true},
		{"zoomed to fewer points than columns", 65536, uniform, spiky, slow, 0.3, 0.3004, true},
		{"fewer points than columns", 500, uniform, spiky, slow, 0, 1, true},
		{"bursts and gaps, every x four times", 65536,
			[](int i, int n) { return std::floor(i / 4 / 512.0) / (n / 2048.0) + (i / 4 % 512) * 1e-6; }, spiky, slow,
			0, 1.001, true},
		{"x falling back once", 65536, [](int i, int n) { return static_cast<double>(i % (n / 2)) / (n / 2); },
			spiky, slow, 0, 1, true},
		// Each NaN inside a column has a spike eight points before it and another eight points after.
		{"NaN values", 65536, uniform,
			[&](int i, int n) {
				const int phase = i % 5003;
				if (phase == 11 || phase == 2011 || i == 65 || i == 131)
					return nan;
				return spiky(i, n) + (phase == 3 ? 1.2 : phase == 19 ? 0.6 : 0) -
					(phase == 2003 ? 1.2 : phase == 2019 ? 0.6 : 0);
			},
			[&](int i, int n) { return i % 3001 == 0 ? nan : slow(i, n); }, 0, 1, true},
		{"a NaN x", 65536, [&](int i, int n) { return i == 30000 ? nan : uniform(i, n); }, spiky, slow, 0, 1, true},
		{"x falling back next to the end", 65536, [&](int i, int n) { return i == n - 2 ? 0.5 : uniform(i, n); },
			[&](int i, int n) { return i == n - 2 ? 2 : spiky(i, n); }, slow, 0, 1, true},
	};
	for (const auto& c : cases)
	{
		CWaveformPlot dense;
		dense.Init(&host, c.count, 0, 1, -2.5, 2.5, 0);
		dense.SetRangeY2(0, 12);
		dense.ShowY1(c.y1Shown);
		dense.ShowY2(true);
		const auto render = [&dense] {
			QImage image(1000, 400, QImage::Format_ARGB32);
			QPainter painter(&image);
			dense.Paint(painter, image.rect(), Qt::white);
			return image;
		};
		// A paint of other data first: nothing it kept may show in the next.
		for (int i = 0; i < c.count; ++i)
			dense.SetPoint(i, uniform(i, c.count), 0);
		// Fills whatever the plot keeps between paints with a flat line, so that stale contents
		// would show up in the comparison.
		render();
		for (int i = 0; i < c.count; ++i)
		{
			dense.SetPoint(i, c.x(i, c.count), c.y1(i, c.count));
			dense.SetPointY2(i, c.x(i, c.count), c.y2(i, c.count));
		}
		dense.SetRange(c.xMin, c.xMax, -2.5, 2.5, c.count);
		const QImage drawn = render();
		// The reference lines are computed before the point count is set to 0 below, because
		// PointByPoint reads the count and the ranges from the plot.
		std::vector<QPolygon> y1Lines;
		if (c.y1Shown)
			y1Lines = PointByPoint(dense, false);
		const std::vector<QPolygon> y2Lines = PointByPoint(dense, true);

		// The same plot without points draws the axes alone; the lines go over them as the plot does.
		dense.SetRange(c.xMin, c.xMax, -2.5, 2.5, 0);
		QImage expected = render();
		{
			QPainter painter(&expected);
			// Vertices can lie far outside the data area, and without the clip their lines would
			// run over the labels and the frame.
			painter.setClipRect(dense.DataRect());
			painter.setPen(QPen(Qt::blue, 1));
			for (const QPolygon& line : y1Lines)
				painter.drawPolyline(line);
			// The second axis is drawn last, so red covers blue where the traces cross. The order
			// has to match the plot's own.
			painter.setPen(QPen(Qt::red, 1));
			for (const QPolygon& line : y2Lines)
				painter.drawPolyline(line);
		}
		EXPECT_EQ(Difference(drawn, expected), "") << c.name;
		// The plot still has a count of 0, so this paint shows the axes alone. It guards against a
		// pass in which both images lack their lines.
		EXPECT_NE(drawn, render()) << c.name << ": the lines are missing";
	}
}
