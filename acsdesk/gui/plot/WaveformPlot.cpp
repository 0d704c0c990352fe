/*
 * Keeps the points of a plot with one x and two y series, maps them to pixels and draws them as
 * lines or bars with axes, grid, limits and a note. Callers size the arrays with Init or SetRange
 * and then fill them with SetPoint; zooming, scrolling and autoscaling change the visible ranges,
 * while the full extents grow with the data and scale the scroll bars. Draw works out the data
 * rectangle from the labels and stores it, and hit tests, zooming and point editing convert mouse
 * positions with it. A data version counter, raised on each change to the points, tells the cached
 * line traces and the cached x order when to be rebuilt.
 */
#include "plot/WaveformPlot.h"

#include "analysis/EngFormatter.h"
#include "platform/WidestVectors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Raises max when a range is reversed or too narrow and leaves min alone; the pixel mappings
// divide by this span.
void KeepMinimumSpan(double min, double& max)
{
	if (max <= min + CWaveformPlot::MinimumSpan)
	{
		max = min + CWaveformPlot::MinimumSpan;
	}
}

// A NaN value leaves both bounds as they are, because comparisons with it are false.
void Widen(double& min, double& max, double value)
{
	min = std::min(min, value);
	max = std::max(max, value);
}

int ToPixel(double value)
{
	// The negated test also catches NaN. Limiting comes before the cast, as converting a double
	// outside the range of int is undefined.
	if (!(value > -32768.0))
	{
		return -32768;
	}
	return value < 32767.0 ? static_cast<int>(value) : 32767;
}

// Whether x never falls from one point to the next (and holds no NaN): one pass over every x after
// new data, comparing eight pairs of points at once, that does not stop early.
ACS_WIDEST_VECTORS bool Ascending(const double* x, size_t count)
{
	constexpr size_t kLanes = 8;
	using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
	using Mask = decltype(Lanes{} <= Lanes{});
	Mask ascending = Lanes{} == Lanes{};
	size_t i = 1;
	// With 20 points the blocks start at 1 and 9 and the loop below compares points 17 to 19.
	// Fewer than two points count as ascending.
	for (; i + kLanes <= count; i += kLanes)
	{
		Lanes before;
		Lanes after;
		// memcpy loads from addresses that need not be aligned for the vector type.
		std::memcpy(&before, x + i - 1, sizeof before);
		std::memcpy(&after, x + i, sizeof after);
		ascending &= before <= after;
	}
	bool result = true;
	for (size_t lane = 0; lane < kLanes; ++lane)
		result = result && ascending[lane] != 0;
	for (; i < count; ++i)
		result = result && x[i - 1] <= x[i];
	return result;
}

// In ascending x with x[first] below the limit: the first index after it whose x is not below the
// limit (count when none). The search starts at first + guess and widens both ways, so that a column
// of dense data costs a few probes whatever the number of its points.
size_t FirstNotBelow(const double* x, size_t count, size_t first, size_t guess, double limit)
{
	size_t below = first;  // x[below] < limit
	size_t above = count;  // x[above] is not below the limit, or above is count
	size_t probe = first + std::max<size_t>(guess, 1);
	// Example: first 10, guess 5, answer 17. Probes 15 and 16 are below the limit and 18 is not;
	// the backward search then tries 17 and ends with 16 and 17 as neighbours.
	for (size_t step = 1; probe < above; step *= 2)
	{
		if (!(x[probe] < limit))
		{
			above = probe;
			break;
		}
		below = probe;
		probe = below + step;
	}
	// Steps back from the upper bound in growing strides, which pays when the guess overshot by a
	// little.
	for (size_t step = 1; above - below > step; step *= 2)
	{
		probe = above - step;
		if (x[probe] < limit)
		{
			below = probe;
			break;
		}
		above = probe;
	}
	// Bisects what is left; x[below] stays below the limit throughout, so above is the answer once
	// the two are neighbours.
	while (above - below > 1)
	{
		const size_t middle = below + (above - below) / 2;
		if (x[middle] < limit)
			below = middle;
		else
			above = middle;
	}
	return above;
}

// The largest and the smallest of values[0..count), count > 0, exactly as a running std::max and
// std::min from the first value give them: a NaN first value stays, later NaNs are passed over.
// Vectors of independent lanes, so that no comparison waits for the one before.
void Extremes(const double* values, size_t count, double& top, double& bottom)
{
	top = values[0];
	bottom = values[0];
	size_t i = 1;
	using Pair = double __attribute__((vector_size(2 * sizeof(double))));
	constexpr size_t pairs = 4;
	if (count > 2 * pairs)
	{
		// Every lane starts from the first value, so a NaN there survives in all of them and the
		// result matches a plain running comparison.
		const Pair start = {values[0], values[0]};
		std::array<Pair, pairs> high;
		std::array<Pair, pairs> low;
		high.fill(start);
		low.fill(start);
		for (; i + 2 * pairs <= count; i += 2 * pairs)
		{
			for (size_t p = 0; p < pairs; ++p)
			{
				Pair v;
				std::memcpy(&v, values + i + 2 * p, sizeof v);
				// The lane forms of std::max and std::min, NaN rule included.
				high[p] = high[p] < v ? v : high[p];
				low[p] = v < low[p] ? v : low[p];
			}
		}
		for (size_t p = 0; p < pairs; ++p)
		{
			for (int lane = 0; lane < 2; ++lane)
			{
				top = std::max(top, high[p][lane]);
				bottom = std::min(bottom, low[p][lane]);
			}
		}
	}
	for (; i < count; ++i)
	{
		top = std::max(top, values[i]);
		bottom = std::min(bottom, values[i]);
	}
}

// The shift of a range limited so that it stays inside its full extent.
double LimitShift(double shift, double min, double max, double fullMin, double fullMax)
{
	// Example: view 2 to 4 in an extent of 0 to 5, shift 2: the result is 1. A view already past
	// the end gets 0 from the max, not a jump backwards.
	if (shift > 0 && max + shift > fullMax)
	{
		shift = std::max(0.0, fullMax - max);
	}
	if (shift < 0 && min + shift < fullMin)
	{
		shift = std::min(0.0, fullMin - min);
	}
	return shift;
}

double StepFor(CWaveformPlot::ScrollCode code, double span)
{
	switch (code)
	{
	case CWaveformPlot::ScrollCode::LineBack: return -span / 6;
	case CWaveformPlot::ScrollCode::LineForward: return span / 6;
	case CWaveformPlot::ScrollCode::PageBack: return -span;
	case CWaveformPlot::ScrollCode::PageForward: return span;
	// The thumb position depends on the full extent, so ScrollH and ScrollV work it out
	// themselves; other codes move nothing.
	default: return 0;
	}
}

enum Align
{
	BottomCentre,
	TopCentre,
	BottomRight,
	BottomLeft,
};

void DrawText(QPainter& painter, int x, int y, Align align, const QString& text)
{
	// x and y give the corner or edge centre of the text box that the alignment names, and the box
	// is sized from the painter's present font, which must therefore be set first.
	const QFontMetrics metrics = painter.fontMetrics();
	const int width = metrics.horizontalAdvance(text);
	const int height = metrics.height();
	QRect box(0, 0, width, height);
	switch (align)
	{
	case BottomCentre: box.moveBottomLeft(QPoint(x - width / 2, y)); break;
	case TopCentre: box.moveTopLeft(QPoint(x - width / 2, y)); break;
	case BottomRight: box.moveBottomRight(QPoint(x, y)); break;
	case BottomLeft: box.moveBottomLeft(QPoint(x, y)); break;
	}
	painter.drawText(box, Qt::AlignCenter, text);
}

CWaveformPlot::ScrollCode CodeFor(int action)
{
	switch (action)
	{
	case QAbstractSlider::SliderSingleStepSub: return CWaveformPlot::ScrollCode::LineBack;
	case QAbstractSlider::SliderSingleStepAdd: return CWaveformPlot::ScrollCode::LineForward;
	case QAbstractSlider::SliderPageStepSub: return CWaveformPlot::ScrollCode::PageBack;
	case QAbstractSlider::SliderPageStepAdd: return CWaveformPlot::ScrollCode::PageForward;
	case QAbstractSlider::SliderMove: return CWaveformPlot::ScrollCode::ThumbPosition;
	default: return CWaveformPlot::ScrollCode::Other;
	}
}

} // namespace

CWaveformPlot::~CWaveformPlot()
{
	// The bars are the host's children; they go with the plot when the host outlives it.
	delete m_hBar;
	delete m_vBar;
}

QString CWaveformPlot::Label(double value, int precision, const QString& unit)
{
	QString text = QString::fromStdString(acs::CEngFormatter(value, precision, "", "").Text());
	// Axis labels keep the plain letter for micro.
	text.replace(QChar(0x00b5), QChar('u'));
	// The unit is added after the replacement and so is not altered by it.
	return text + unit;
}

void CWaveformPlot::Init(QWidget* host, int count, double xmin, double xmax, double ymin, double ymax, int editMode)
{
	// The bars are made once, on the first call with a host; later calls keep that host and its
	// bars and reset ranges and data.
	if (m_hBar == nullptr && host != nullptr)
	{
		m_host = host;
		m_hBar = new QScrollBar(Qt::Horizontal, host);
		m_hBar->setObjectName(QString::number(HorizontalBarId));
		m_vBar = new QScrollBar(Qt::Vertical, host);
		m_vBar->setObjectName(QString::number(VerticalBarId));
		for (QScrollBar* bar : {m_hBar, m_vBar})
		{
			bar->setRange(0, 0);
			bar->setPageStep(1000);
		}
		ConnectScrollBars();
	}
	m_editMode = editMode;
	m_xMin = xmin;
	m_xMax = xmax;
	m_y1Min = m_y2Min = ymin;
	m_y1Max = m_y2Max = ymax;
	m_selected = -1;
	m_dragIndex = -1;
	Allocate(count);
	m_count = count;
	// The full y extents restart near zero, not at ymin and ymax; points and SetRange widen them
	// from there.
	ResetFullExtents(xmin, xmax);
}

void CWaveformPlot::ConnectScrollBars()
{
	// Qt emits actionTriggered for user actions after the slider position has moved but before the
	// value follows. The lambdas hold the plot's address, so the plot must not move in memory
	// while its bars exist.
	QObject::connect(m_hBar, &QAbstractSlider::actionTriggered, m_hBar, [this](int action) {
		if (ScrollH(CodeFor(action), m_hBar->sliderPosition()) != 0 && m_host != nullptr)
		{
			m_host->update();
		}
		// Also needed when nothing scrolled: it puts the slider back to where the visible range
		// really is.
		UpdateScrollBars();
	});
	QObject::connect(m_vBar, &QAbstractSlider::actionTriggered, m_vBar, [this](int action) {
		if (ScrollV(CodeFor(action), m_vBar->sliderPosition()) != 0 && m_host != nullptr)
		{
			m_host->update();
		}
		UpdateScrollBars();
	});
}

void CWaveformPlot::Allocate(int count)
{
	// One spare element, because SetPoint and SetPointY2 accept an index equal to the count.
	const auto size = static_cast<size_t>(std::max(0, count) + 1);
	++m_dataVersion;
	m_x.assign(size, 0.0);
	m_y1.assign(size, 0.0);
	m_y2.assign(size, 0.0);
}

bool CWaveformPlot::XAscending() const
{
	// Checked once per data version, so tracing both series, or tracing again after a zoom of
	// unchanged points, need not repeat the pass unless the version moved.
	if (m_xOrder.dataVersion != m_dataVersion)
	{
		m_xOrder.dataVersion = m_dataVersion;
		m_xOrder.ascending = Ascending(m_x.data(), static_cast<size_t>(std::max(0, m_count)));
	}
	return m_xOrder.ascending;
}

void CWaveformPlot::ResetFullExtents(double xmin, double xmax)
{
	m_fullXMin = xmin;
	m_fullXMax = xmax;
	m_fullY1Min = m_fullY2Min = 0;
	// A tiny span, not zero, so that UpdateScrollBars has something to divide by.
	m_fullY1Max = m_fullY2Max = 1e-6;
}

void CWaveformPlot::Clear()
{
	// The arrays lose even the spare element, so SetPoint refuses points until SetRange or Init
	// allocates again. The visible ranges are kept.
	m_x.clear();
	m_y1.clear();
	m_y2.clear();
	m_barLimits.clear();
	m_note.clear();
	m_count = 0;
	++m_dataVersion;
	m_selected = -1;
	m_dragIndex = -1;
	ResetFullExtents(0, 0.001);
}

int CWaveformPlot::SetPoint(int i, double x, double y1)
{
	// Returns 1 for a refused index. Writing at m_count fills the spare element and does not raise
	// the count.
	if (i < 0 || i > m_count || static_cast<size_t>(i) >= m_x.size())
	{
		return 1;
	}
	// The extents only grow here: overwriting the largest point with a smaller one leaves them as
	// wide as before.
	Widen(m_fullXMin, m_fullXMax, x);
	Widen(m_fullY1Min, m_fullY1Max, y1);
	m_x[static_cast<size_t>(i)] = x;
	m_y1[static_cast<size_t>(i)] = y1;
	++m_dataVersion;
	return 0;
}

int CWaveformPlot::SetPointY2(int i, double x, double y2)
{
	if (i < 0 || i > m_count || static_cast<size_t>(i) >= m_x.size())
	{
		return 1;
	}
	Widen(m_fullXMin, m_fullXMax, x);
	Widen(m_fullY2Min, m_fullY2Max, y2);
	// Both series share the x array, so this also moves the y1 point of the same index.
	m_x[static_cast<size_t>(i)] = x;
	m_y2[static_cast<size_t>(i)] = y2;
	++m_dataVersion;
	return 0;
}

void CWaveformPlot::SetRange(double xmin, double xmax, double y1min, double y1max, int n)
{
	// A larger count zeroes all points, so the range must be set before the points are written. An
	// equal or smaller count keeps them, which is why zooming and autoscaling pass m_count.
	if (n > m_count || m_x.empty())
	{
		// The caller refills the arrays after growing them.
		Allocate(n);
	}
	m_count = n;
	++m_dataVersion;
	m_xMin = xmin;
	m_xMax = xmax;
	m_y1Min = y1min;
	m_y1Max = y1max;
	KeepMinimumSpan(m_xMin, m_xMax);
	KeepMinimumSpan(m_y1Min, m_y1Max);
	// The full y extent always covers the visible range; the x extent is left to the points.
	Widen(m_fullY1Min, m_fullY1Max, m_y1Min);
	Widen(m_fullY1Min, m_fullY1Max, m_y1Max);
	UpdateScrollBars();
}

void CWaveformPlot::SetRangeY2(double min, double max)
{
	// No scroll bar update here, as the vertical bar is placed from the y1 range.
	m_y2Min = min;
	m_y2Max = max;
	KeepMinimumSpan(m_y2Min, m_y2Max);
	Widen(m_fullY2Min, m_fullY2Max, m_y2Min);
	Widen(m_fullY2Min, m_fullY2Max, m_y2Max);
}

void CWaveformPlot::GetRanges(double& xmin, double& xmax, double& y1min, double& y1max) const
{
	xmin = m_xMin;
	xmax = m_xMax;
	y1min = m_y1Min;
	y1max = m_y1Max;
}

void CWaveformPlot::GetRangesY2(double& xmin, double& xmax, double& y2min, double& y2max) const
{
	xmin = m_xMin;
	xmax = m_xMax;
	y2min = m_y2Min;
	y2max = m_y2Max;
}

namespace {

// Data range of y[0..count-1] with the optional visible range and symmetry, then 5 % margins.
void ScaleRange(const std::vector<double>& y, int count, bool includeVisible, bool symmetric, double& min, double& max)
{
	// Reads the first value unconditionally, so callers must rule out an empty series.
	double lo = y[0];
	double hi = y[0];
	for (int i = 1; i < count; ++i)
	{
		Widen(lo, hi, y[static_cast<size_t>(i)]);
	}
	if (includeVisible)
	{
		Widen(lo, hi, min);
		Widen(lo, hi, max);
	}
	// The end farther from zero sets both: -8 to 10 becomes -10 to 10.
	if (symmetric)
	{
		if (std::fabs(hi) >= std::fabs(lo))
		{
			lo = -hi;
		}
		else
		{
			hi = -lo;
		}
	}
	// Each margin is 5 % of its own end and not of the span: 100 to 200 becomes 95 to 210, and an
	// end at zero gets none.
	max = hi + std::fabs(hi * 0.05);
	min = lo - std::fabs(lo * 0.05);
}

} // namespace

void CWaveformPlot::AutoScale(bool includeVisible, bool symmetric, bool keepX)
{
	if (m_count <= 0)
	{
		return;
	}
	double xmin = m_xMin;
	double xmax = m_xMax;
	if (!keepX)
	{
		// x takes the plain data range, without margins; includeVisible and symmetric apply to y
		// alone.
		xmin = xmax = m_x[0];
		for (int i = 1; i < m_count; ++i)
		{
			Widen(xmin, xmax, m_x[static_cast<size_t>(i)]);
		}
	}
	double ymin = m_y1Min;
	double ymax = m_y1Max;
	ScaleRange(m_y1, m_count, includeVisible, symmetric, ymin, ymax);
	SetRange(xmin, xmax, ymin, ymax, m_count);
}

void CWaveformPlot::AutoScaleY2(bool includeVisible, bool symmetric)
{
	if (m_count <= 0)
	{
		return;
	}
	double ymin = m_y2Min;
	double ymax = m_y2Max;
	ScaleRange(m_y2, m_count, includeVisible, symmetric, ymin, ymax);
	SetRangeY2(ymin, ymax);
}

void CWaveformPlot::Zoom(QRect rect)
{
	rect = rect.normalized();
	const int dataWidth = m_right - m_left;
	const int dataHeight = m_bottom - m_top;
	// A rectangle under a fortieth of the data area in either direction is ignored: with 800
	// pixels of width, 19 is refused and 20 accepted.
	if (rect.width() * 40 < dataWidth || rect.height() * 40 < dataHeight)
	{
		return;
	}
	// All six limits are converted before any is stored, because the conversions use the present
	// ranges. Pixel rows grow downwards, so the bottom edge gives the minimum.
	const double xmin = PixelToX(rect.left());
	const double xmax = PixelToX(rect.right());
	const double y1min = PixelToY1(rect.bottom());
	const double y1max = PixelToY1(rect.top());
	const double y2min = PixelToY2(rect.bottom());
	const double y2max = PixelToY2(rect.top());
	SetRange(xmin, xmax, y1min, y1max, m_count);
	SetRangeY2(y2min, y2max);
}

void CWaveformPlot::Zoom2x(const QPoint* point)
{
	const auto halve = [](double& min, double& max, const double* centre) {
		// Example for 0 to 8: the quarter is 2, giving 2 to 6 without a centre and 1 to 5 around a
		// centre of 3.
		const double quarter = (max - min) / 4;
		if (centre != nullptr)
		{
			min = *centre - quarter;
			max = *centre + quarter;
		}
		else
		{
			min += quarter;
			max -= quarter;
		}
	};
	double xmin = m_xMin, xmax = m_xMax, y1min = m_y1Min, y1max = m_y1Max, y2min = m_y2Min, y2max = m_y2Max;
	if (point != nullptr)
	{
		// The clicked point is converted for each axis first, so that the same screen position
		// becomes the centre of all three ranges.
		const double x = PixelToX(point->x());
		const double y1 = PixelToY1(point->y());
		const double y2 = PixelToY2(point->y());
		halve(xmin, xmax, &x);
		halve(y1min, y1max, &y1);
		halve(y2min, y2max, &y2);
	}
	else
	{
		halve(xmin, xmax, nullptr);
		halve(y1min, y1max, nullptr);
		halve(y2min, y2max, nullptr);
	}
	if (xmax < xmin + MinimumZoomSpan)
	{
		xmax = xmin + MinimumZoomSpan;
	}
	SetRange(xmin, xmax, y1min, y1max, m_count);
	SetRangeY2(y2min, y2max);
}

int CWaveformPlot::ScrollH(ScrollCode code, int pos)
{
	const double span = m_xMax - m_xMin;
	double shift = 0;
	if (code == ScrollCode::ThumbPosition)
	{
		// The thumb position is the view's left edge in thousandths of the full extent: with 0 to
		// 10, position 250 puts m_xMin at 2.5.
		shift = m_fullXMin + (m_fullXMax - m_fullXMin) * pos / 1000.0 - m_xMin;
	}
	else
	{
		shift = StepFor(code, span);
		if ((shift < 0 && m_xMin <= m_fullXMin) || (shift > 0 && m_xMax >= m_fullXMax))
		{
			return 0;
		}
	}
	// A step near the end is shortened so that the view stops at the extent; the result 0 tells
	// the caller that no repaint is needed.
	shift = LimitShift(shift, m_xMin, m_xMax, m_fullXMin, m_fullXMax);
	if (shift == 0)
	{
		return 0;
	}
	m_xMin += shift;
	m_xMax += shift;
	UpdateScrollBars();
	return 1;
}

int CWaveformPlot::ScrollV(ScrollCode code, int pos)
{
	bool changed = false;
	const auto shiftBy = [&changed](double& min, double& max, double shift, double fullMin, double fullMax) {
		shift = LimitShift(shift, min, max, fullMin, fullMax);
		if (shift != 0)
		{
			min += shift;
			max += shift;
			changed = true;
		}
	};
	if (code == ScrollCode::ThumbPosition)
	{
		// The bar's zero is at the top, where the largest values are. Position 200 in an extent of
		// 0 to 10 gives 0.8, so the view's upper edge goes to 8.
		const double fraction = (1000 - pos) / 1000.0;
		if (m_y1Shown)
		{
			const double top = m_fullY1Min + (m_fullY1Max - m_fullY1Min) * fraction;
			shiftBy(m_y1Min, m_y1Max, top - m_y1Max, m_fullY1Min, m_fullY1Max);
			// y2 = 0 on the row of y1 = 0.
			const double zeroAt = (0 - m_y1Min) / (m_y1Max - m_y1Min);
			const double span2 = m_y2Max - m_y2Min;
			// The y2 span is kept and shifted to align the zeros: y1 from -5 to 15 has zero at
			// 0.25, so a y2 span of 8 becomes -2 to 6.
			const double newMin = -zeroAt * span2;
			if (newMin != m_y2Min)
			{
				m_y2Min = newMin;
				m_y2Max = newMin + span2;
				changed = true;
			}
		}
		else if (m_y2Shown)
		{
			const double top = m_fullY2Min + (m_fullY2Max - m_fullY2Min) * fraction;
			shiftBy(m_y2Min, m_y2Max, top - m_y2Max, m_fullY2Min, m_fullY2Max);
		}
	}
	else
	{
		// Up moves the view towards larger values.
		if (m_y1Shown)
		{
			shiftBy(m_y1Min, m_y1Max, -StepFor(code, m_y1Max - m_y1Min), m_fullY1Min, m_fullY1Max);
		}
		if (m_y2Shown)
		{
			shiftBy(m_y2Min, m_y2Max, -StepFor(code, m_y2Max - m_y2Min), m_fullY2Min, m_fullY2Max);
		}
	}
	if (changed)
	{
		UpdateScrollBars();
	}
	return changed ? 1 : 0;
}

void CWaveformPlot::CopyXRange(const CWaveformPlot& other)
{
	// The full extent stays this plot's own. The data version need not change, because DrawLine
	// compares the range as well.
	m_xMin = other.m_xMin;
	m_xMax = other.m_xMax;
	UpdateScrollBars();
}

void CWaveformPlot::UpdateScrollBars()
{
	if (m_hBar == nullptr)
	{
		return;
	}
	const auto place = [](QScrollBar* bar, double page, double position) {
		const int pageStep = std::clamp(static_cast<int>(page), 1, 1000);
		// Setting a bar from the range must not send out value changes as if the user had
		// scrolled.
		const QSignalBlocker blocker(bar);
		bar->setRange(0, 1000 - pageStep);
		bar->setPageStep(pageStep);
		bar->setValue(std::clamp(static_cast<int>(position), 0, 1000 - pageStep));
	};
	const double xFull = m_fullXMax - m_fullXMin;
	if (xFull > 0)
	{
		// Bars count in thousandths of the full extent: a view of 2 to 4 in 0 to 10 gives page 200
		// and position 200 in a range of 0 to 800.
		place(m_hBar, (m_xMax - m_xMin) * 1000 / xFull, (m_xMin - m_fullXMin) * 1000 / xFull);
	}
	const double yFull = m_fullY1Max - m_fullY1Min;
	if (yFull > 0)
	{
		// Measured from the top, the inverse of the thumb calculation in ScrollV: a view that
		// reaches the full maximum stands at 0.
		place(m_vBar, (m_y1Max - m_y1Min) * 1000 / yFull, 1000 - (m_y1Max - m_fullY1Min) * 1000 / yFull);
	}
}

bool CWaveformPlot::HitTest(int px, int py) const
{
	// The four edges come from the latest Draw, so positions are judged against what was last laid
	// out; the edges themselves count as hits.
	return m_visible && px >= m_left && px <= m_right && py >= m_top && py <= m_bottom;
}

void CWaveformPlot::Select(int i)
{
	// An index outside the range leaves the present selection. m_count is accepted but marks
	// nothing, since drawing stops before it.
	if (i >= 0 && i <= m_count)
	{
		m_selected = i;
	}
}

int CWaveformPlot::GetSelectedPoint(double& x, double& y1) const
{
	// Without a selection x and y1 stay untouched and the result is -1, so callers must check it
	// before using them.
	if (m_selected >= 0 && static_cast<size_t>(m_selected) < m_x.size())
	{
		x = m_x[static_cast<size_t>(m_selected)];
		y1 = m_y1[static_cast<size_t>(m_selected)];
	}
	return m_selected;
}

void CWaveformPlot::SetPrecision(int x, int y1, int y2)
{
	const auto set = [](int& field, int value) {
		// A value outside 0 to 6 leaves its field alone, so passing -1 changes the other axes
		// without this one.
		if (value >= 0 && value <= 6)
		{
			field = value;
		}
	};
	set(m_xPrecision, x);
	set(m_y1Precision, y1);
	set(m_y2Precision, y2);
}

void CWaveformPlot::SetDrawMode(int mode)
{
	if (mode == 0 || mode == 1)
	{
		m_drawMode = mode;
	}
}

void CWaveformPlot::SetScrollBars(bool horizontal, bool vertical)
{
	m_hScrollShown = horizontal;
	m_vScrollShown = vertical;
	if (m_hBar != nullptr)
	{
		m_hBar->setVisible(m_visible && horizontal);
		m_vBar->setVisible(m_visible && vertical);
	}
}

void CWaveformPlot::SetVisible(bool visible)
{
	m_visible = visible;
	// Hiding takes the bars along at once; on showing, the next Draw places them and makes them
	// visible again.
	if (!visible && m_hBar != nullptr)
	{
		m_hBar->hide();
		m_vBar->hide();
	}
}

int CWaveformPlot::XToPixel(double x) const
{
	// Example: edges 100 and 700 and a range of 0 to 6 put x = 1 at pixel 200; fractions are cut
	// off.
	return ToPixel(m_left + (m_right - m_left) * (x - m_xMin) / (m_xMax - m_xMin));
}

int CWaveformPlot::Y1ToPixel(double y) const
{
	return ToPixel(m_bottom - (m_bottom - m_top) * (y - m_y1Min) / (m_y1Max - m_y1Min));
}

int CWaveformPlot::Y2ToPixel(double y) const
{
	return ToPixel(m_bottom - (m_bottom - m_top) * (y - m_y2Min) / (m_y2Max - m_y2Min));
}

double CWaveformPlot::PixelToX(int px) const
{
	return m_xMin + (m_xMax - m_xMin) * (px - m_left) / (m_right - m_left);
}

double CWaveformPlot::PixelToY1(int py) const
{
	return m_y1Min + (m_bottom - py) * (m_y1Max - m_y1Min) / (m_bottom - m_top);
}

double CWaveformPlot::PixelToY2(int py) const
{
	return m_y2Min + (m_bottom - py) * (m_y2Max - m_y2Min) / (m_bottom - m_top);
}

int CWaveformPlot::BarHalfWidth() const
{
	if (m_count <= 0)
	{
		return 1;
	}
	// Based on the full extent in present pixels, so bars widen as the view zooms in. 600 pixels
	// and 40 points give 600 / 80 = 7 on each side.
	return std::max(1, (XToPixel(m_fullXMax) - XToPixel(m_fullXMin)) / (2 * m_count));
}

void CWaveformPlot::Paint(QPainter& painter, QRect rect, QColor background)
{
	if (!m_visible || rect.isEmpty())
	{
		return;
	}
	const qreal ratio = painter.device()->devicePixelRatioF();
	// The image has device pixels, not logical ones, so text and lines stay sharp on scaled
	// screens. Copying it in one step avoids flicker.
	QImage image((rect.size() * ratio), QImage::Format_ARGB32_Premultiplied);
	image.setDevicePixelRatio(ratio);
	{
		QPainter offscreen(&image);
		// Lets Draw work in the host's coordinates, so that the edges it stores match mouse
		// positions.
		offscreen.translate(-rect.topLeft());
		// The inner scope ends the offscreen painter before the image is used.
		Draw(offscreen, rect, background);
	}
	painter.drawImage(rect.topLeft(), image);
}

void CWaveformPlot::Draw(QPainter& painter, QRect rect, QColor background)
{
	if (!m_visible)
	{
		return;
	}
	const bool printing = painter.device()->devType() == QInternal::Printer;
	painter.save();
	painter.setPen(QPen(Qt::black, 1));
	painter.setBrush(background);
	painter.drawRect(rect.adjusted(0, 0, -1, -1));

	// The height of an 11-point line on this device, 14 pixels at 96 dpi; the margins scale with
	// it, so a printer gets the same proportions.
	const int h = painter.device()->logicalDpiY() * 11 / 72;
	const int barExtent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
	const bool hBar = !printing && m_hScrollShown && m_hBar != nullptr;
	const bool vBar = !printing && m_vScrollShown && m_vBar != nullptr;
	const int w = vBar ? barExtent : 0;
	m_top = rect.top() + 3 * h / 2;
	m_bottom = m_xLabelsShown ? rect.bottom() - 2 * h : rect.bottom() - h / 2;
	if (hBar)
	{
		m_bottom -= barExtent;
	}
	// CopyXRange and scrolling set ranges without this check, and the mappings below divide by the
	// spans.
	KeepMinimumSpan(m_xMin, m_xMax);
	KeepMinimumSpan(m_y1Min, m_y1Max);
	KeepMinimumSpan(m_y2Min, m_y2Max);
	// The margins hold the widest labels, so that none is cut at the edge ("895.18m" on the right).
	QFont axisFont = painter.font();
	axisFont.setPointSize(m_axisFont);
	const QFontMetrics axisMetrics(axisFont, painter.device());
	const auto widestLabel = [&](double min, double max, int precision, const QString& unit) {
		int widest = 0;
		for (int i = 0; i <= m_yDivisions; ++i)
		{
			// The last division uses max itself, as the axis drawing does, so the measured label
			// is the one drawn.
			const double y = i == m_yDivisions ? max : min + i * (max - min) / m_yDivisions;
			widest = std::max(widest, axisMetrics.horizontalAdvance(Label(y, precision, unit)));
		}
		return widest;
	};
	const int pad = h / 4;
	// The first and last x labels are centred on the frame's corners, so half of the wider one
	// reaches beyond the frame.
	const int xHalf = m_xLabelsShown
		? std::max(axisMetrics.horizontalAdvance(Label(m_xMin, m_xPrecision, m_unit)),
			  axisMetrics.horizontalAdvance(Label(m_xMax, m_xPrecision, m_unit))) / 2 + pad
		: 0;
	int leftMargin = std::max(4 * h, xHalf);
	if (m_y1Shown)
		leftMargin = std::max({leftMargin, widestLabel(m_y1Min, m_y1Max, m_y1Precision, " ") + pad,
			axisMetrics.horizontalAdvance(m_y1Title) / 2 + pad});
	int rightMargin = std::max(4 * h / 3 + w, xHalf);
	if (m_y2Shown)
		rightMargin = std::max({rightMargin, 4 * h + w, w + 2 + widestLabel(m_y2Min, m_y2Max, m_y2Precision, "") + pad,
			axisMetrics.horizontalAdvance(m_y2Title) / 2 + pad});
	m_left = rect.left() + leftMargin;
	m_right = rect.right() - rightMargin;

	const QPen framePen(Qt::black, printing ? 2 : 1);
	const QPen gridPen(printing ? QColor(Qt::black) : QColor(64, 64, 64), 1, Qt::DotLine);
	painter.setPen(framePen);
	painter.setBrush(Qt::NoBrush);
	painter.drawRect(QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom)));
	if (m_active)
	{
		painter.setPen(QPen(Qt::black, 2));
		painter.drawRect(QRect(QPoint(m_left + 2, m_top + 2), QPoint(m_right - 2, m_bottom - 2)));
	}
	// The bars are real child widgets and are placed here, where the frame is known. They
	// disappear while a point is dragged, and printing leaves them as they are.
	if (m_hBar != nullptr && !printing)
	{
		const bool dragging = m_dragIndex >= 0;
		m_hBar->setGeometry(m_left, m_bottom, m_right - m_left, barExtent);
		m_vBar->setGeometry(m_right, m_top, barExtent, m_bottom - m_top);
		m_hBar->setVisible(hBar && !dragging);
		m_vBar->setVisible(vBar && !dragging);
	}

	QFont font = painter.font();
	font.setPointSize(m_titleFont);
	painter.setFont(font);
	painter.setPen(m_titleColour);
	const int centre = m_left + (m_right + w - m_left) / 2;
	DrawText(painter, centre, m_top, BottomCentre, m_title);
	font.setPointSize(m_axisFont);
	painter.setFont(font);
	const int textHeight = painter.fontMetrics().height();
	// The tick labels move down by the height of the horizontal bar, which sits directly under the
	// frame.
	const int tickLine = m_bottom + 3 + (hBar ? barExtent : 0);
	if (m_xLabelsShown)
	{
		DrawText(painter, centre, tickLine + textHeight, TopCentre, m_xLabel);
	}
	// Half a text height, used to centre the y labels on their divisions.
	const int c = painter.fontMetrics().boundingRect("Test").height() / 2;

	const double xStep = (m_xMax - m_xMin) / 6;
	// Positions by index: adding the step to a large value may not move it at all.
	for (int i = 0; i <= 6; ++i)
	{
		const double x = i == 6 ? m_xMax : m_xMin + i * xStep;
		const int px = XToPixel(x);
		if (m_xLabelsShown)
		{
			painter.setPen(m_titleColour);
			DrawText(painter, px, tickLine, TopCentre, Label(x, m_xPrecision, m_unit));
		}
		if (m_gridShown && i > 0 && i < 6)
		{
			painter.setPen(gridPen);
			painter.drawLine(px, m_bottom, px, m_top);
		}
	}
	// Shared by both y axes; the mapping is passed as a member pointer so that labels and grid
	// lines follow the right range.
	const auto yAxis = [&](double min, double max, int precision, const QString& unit, bool right, bool grid,
							   int (CWaveformPlot::*toPixel)(double) const) {
		const double step = (max - min) / m_yDivisions;
		for (int i = 0; i <= m_yDivisions; ++i)
		{
			const double y = i == m_yDivisions ? max : min + i * step;
			const int py = (this->*toPixel)(y);
			if (right)
			{
				DrawText(painter, XToPixel(m_xMax) + w + 2, py + c, BottomLeft, Label(y, precision, unit));
			}
			else
			{
				DrawText(painter, XToPixel(m_xMin), py + c, BottomRight, Label(y, precision, unit));
			}
			if (grid && m_gridShown && i > 0 && i < m_yDivisions)
			{
				// The label pen is put back because the next division's label is drawn with it.
				const QPen textPen = painter.pen();
				painter.setPen(gridPen);
				painter.drawLine(m_left, py, m_right, py);
				painter.setPen(textPen);
			}
		}
	};
	if (m_y1Shown)
	{
		painter.setPen(m_titleColour);
		DrawText(painter, XToPixel(m_xMin), Y1ToPixel(m_y1Max) - c, BottomCentre, m_y1Title);
		yAxis(m_y1Min, m_y1Max, m_y1Precision, " ", false, true, &CWaveformPlot::Y1ToPixel);
	}
	if (m_y2Shown)
	{
		painter.setPen(Qt::red);
		DrawText(painter, XToPixel(m_xMax), Y2ToPixel(m_y2Max) - c, BottomCentre, m_y2Title);
		// y2 draws the horizontal grid when y1 is hidden; otherwise the grid lines of y1 stand
		// alone.
		yAxis(m_y2Min, m_y2Max, m_y2Precision, "", true, !m_y1Shown, &CWaveformPlot::Y2ToPixel);
	}
	DrawSeries(painter, printing);
	if (!m_note.isEmpty())
	{
		painter.setPen(m_noteColour);
		const QRect area(m_left + 6, m_top + 4, m_right - m_left - 12, m_bottom - m_top - 8);
		// Harmonic bars are tallest on the left.
		const int flags = Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap;
		// Measured first, so that the translucent backing covers the text and not the whole area.
		const QRect used = painter.boundingRect(area, flags, m_note);
		painter.fillRect(used.adjusted(-3, -1, 3, 1), QColor(255, 255, 255, 210));
		painter.drawText(area, flags, m_note);
	}
	painter.restore();
}

void CWaveformPlot::DrawSeries(QPainter& painter, bool printing)
{
	if (m_count <= 0)
	{
		return;
	}
	painter.save();
	// Points outside the visible range are still mapped and drawn; the clip keeps them off the
	// labels and margins.
	painter.setClipRect(DataRect());
	const bool monochrome = painter.device()->colorCount() > 0 && painter.device()->colorCount() < 3;
	const int width = printing ? 2 : 1;
	if (m_drawMode == 1)
	{
		DrawBars(painter);
	}
	else
	{
		if (m_y1Shown)
		{
			painter.setPen(QPen(monochrome ? QColor(Qt::black) : m_traceColour, width));
			DrawLine(painter, m_y1, false);
		}
		if (m_y2Shown)
		{
			painter.setPen(QPen(monochrome ? QColor(Qt::black) : QColor(Qt::red), width));
			DrawLine(painter, m_y2, true);
		}
	}
	// In this edit mode every point gets a green handle of 7 by 7 pixels, which DragPoint can then
	// pick up.
	if (m_editMode == 1)
	{
		painter.setPen(Qt::NoPen);
		painter.setBrush(Qt::green);
		for (int i = 0; i < m_count; ++i)
		{
			const int px = XToPixel(m_x[static_cast<size_t>(i)]);
			if (m_y1Shown)
			{
				painter.drawRect(px - 3, Y1ToPixel(m_y1[static_cast<size_t>(i)]) - 3, 7, 7);
			}
			if (m_y2Shown)
			{
				painter.drawRect(px - 3, Y2ToPixel(m_y2[static_cast<size_t>(i)]) - 3, 7, 7);
			}
		}
	}
	// Bars show the selection by their colour, and a point being dragged has its handle, so the
	// box is left out in both cases.
	if (m_selected >= 0 && m_selected < m_count && m_drawMode == 0 && m_dragIndex < 0)
	{
		const auto i = static_cast<size_t>(m_selected);
		const int px = XToPixel(m_x[i]);
		const int py = m_dragAxis == 0 ? Y1ToPixel(m_y1[i]) : Y2ToPixel(m_y2[i]);
		painter.setPen(QPen(Qt::black, 1));
		painter.setBrush(Qt::NoBrush);
		painter.drawRect(QRect(QPoint(px - 5, py - 5), QPoint(px + 4, py + 4)));
	}
	painter.restore();
}

void CWaveformPlot::DrawLine(QPainter& painter, const std::vector<double>& y, bool onY2) const
{
	const Trace& trace = m_traces[onY2 ? 1 : 0];
	const std::array<double, 4> range = {m_xMin, m_xMax, onY2 ? m_y2Min : m_y1Min, onY2 ? m_y2Max : m_y1Max};
	const std::array<int, 4> area = {m_left, m_top, m_right, m_bottom};
	// Repaints with the same points, range and pixel edges reuse the trace. Code that alters the
	// points must therefore raise m_dataVersion, or the old line stays on screen.
	if (trace.dataVersion != m_dataVersion || trace.range != range || trace.area != area)
	{
		TraceLine(y, onY2);
	}
	// starts holds the polyline boundaries: {0, 5, 9} means points 0 to 4 and points 5 to 8.
	for (size_t i = 0; i + 1 < trace.starts.size(); ++i)
	{
		const size_t first = trace.starts[i];
		painter.drawPolyline(trace.points.data() + first, static_cast<int>(trace.starts[i + 1] - first));
	}
}

void CWaveformPlot::TraceLine(const std::vector<double>& y, bool onY2) const
{
	// Dense data: the points of one pixel column collapse into one vertical segment, so the drawing
	// follows the pixel columns; the mapping is hoisted out of the loop for the same reason.
	const double xScale = (m_right - m_left) / (m_xMax - m_xMin);
	const double yMin = onY2 ? m_y2Min : m_y1Min;
	const double yScale = (m_bottom - m_top) / ((onY2 ? m_y2Max : m_y1Max) - yMin);
	const auto column = [this, xScale](double x) { return ToPixel(m_left + (x - m_xMin) * xScale); };
	const auto row = [this, yScale, yMin](double value) { return ToPixel(m_bottom - (value - yMin) * yScale); };

	Trace& trace = m_traces[onY2 ? 1 : 0];
	trace.dataVersion = m_dataVersion;
	trace.range = {m_xMin, m_xMax, yMin, onY2 ? m_y2Max : m_y1Max};
	trace.area = {m_left, m_top, m_right, m_bottom};
	trace.points.clear();
	trace.starts.assign(1, 0);
	std::vector<QPoint>& line = trace.points;
	// A new pixel column adds at most three points, so the reservation follows the width when the
	// data is dense.
	line.reserve(static_cast<size_t>(std::min(m_count, 3 * (m_right - m_left) + 8)) + 2);
	// Ends the present polyline; one of a single point draws nothing and is dropped.
	const auto flush = [&trace, &line]() {
		if (line.size() - trace.starts.back() > 1)
		{
			trace.starts.push_back(line.size());
		}
		else
		{
			line.resize(trace.starts.back());
		}
	};
	// Needs at least one point; DrawSeries has returned already when there is none.
	int current = column(m_x[0]);
	// low and high are pixel rows, so low is the one nearest the top of the screen and belongs to
	// the largest value.
	int low = row(y[0]);
	int high = low;
	// A start one pixel to the left gives even a single point a short visible line.
	line.emplace_back(current - 1, low);
	line.emplace_back(current, low);
	const auto count = static_cast<size_t>(m_count);
	const double* const xs = m_x.data();
	// Ascending x (the usual case) lets a search find where a column ends, so that only the values
	// are visited point by point.
	const bool ascending = XAscending();
	size_t lastRun = 1;
	// Differs from the current column and is not its left neighbour either, so the first pass
	// computes both edges afresh.
	int edgesOf = current - 2;
	double columnLeft = 0;
	double columnRight = 0;
	for (size_t k = 1; k < count; ++k)
	{
		// The rest of this column's points, then their extremes in one pass over the values.
		if (edgesOf != current)
		{
			// The next column starts where this one ended, to the last bit.
			columnLeft = current == edgesOf + 1 ? columnRight : m_xMin + (current - m_left) / xScale;
			// Inverts the column mapping: left 50, 100 pixels per unit and m_xMin 0 give column 60
			// the x values from 0.10 up to 0.11.
			columnRight = m_xMin + (current + 1 - m_left) / xScale;
			edgesOf = current;
		}
		size_t run = k;
		if (ascending)
		{
			// FirstNotBelow requires its first point to be below the limit, which this test
			// establishes. A NaN fails it and is handled as a single point below.
			if (xs[k] < columnRight && xs[k] >= columnLeft)
				run = FirstNotBelow(xs, count, k, lastRun, columnRight);
		}
		else
		{
			// Without ascending x the run ends at the first point that leaves the column, in
			// either direction.
			while (run < count && xs[run] < columnRight && xs[run] >= columnLeft)
				++run;
		}
		if (run > k)
		{
			double top = 0;
			double bottom = 0;
			// Point k - 1 was already counted in the current column, so including it does not
			// change the extremes.
			Extremes(y.data() + k - 1, run - k + 1, top, bottom);
			low = std::min(low, row(top));
			high = std::max(high, row(bottom));
			lastRun = run - k;
			// Stops on the last point of the run, because the loop's increment moves to the next
			// one.
			k = run - 1;
			continue;
		}
		const int px = column(m_x[k]);
		const int py = row(y[k]);
		// Rounding at a column edge can leave a point outside the computed limits though it maps
		// to the same pixel; it joins the column here.
		if (px == current)
		{
			low = std::min(low, py);
			high = std::max(high, py);
			continue;
		}
		// x went backwards, so a new polyline begins and no line joins the two points.
		if (px < current)
		{
			flush();
		}
		else if (high > low)
		{
			// The finished column becomes one vertical stroke at the new point's column: rows 20
			// to 35 before column 61 add (61, 36) and (61, 20), then the point itself.
			line.emplace_back(px, high + 1);
			line.emplace_back(px, low);
		}
		line.emplace_back(px, py);
		current = px;
		low = high = py;
	}
	flush();
}

void CWaveformPlot::DrawBars(QPainter& painter)
{
	const int hw = BarHalfWidth();
	const int zero = Y1ToPixel(0);
	painter.setPen(QPen(Qt::black, 1));
	painter.drawLine(XToPixel(m_xMin), zero, XToPixel(m_xMax), zero);
	painter.setPen(Qt::NoPen);
	for (int i = 0; i < m_count; ++i)
	{
		const auto k = static_cast<size_t>(i);
		const int px = XToPixel(m_x[k]);
		const int py = Y1ToPixel(m_y1[k]);
		const bool selected = i == m_selected;
		// Limits belong to bars by index; a missing, zero or negative entry means no limit. A
		// value equal to its limit is not over it.
		const bool overLimit = k < m_barLimits.size() && m_barLimits[k] > 0 && m_y1[k] > m_barLimits[k];
		painter.setBrush(selected || overLimit ? Qt::red : Qt::blue);
		// min and max let negative values hang below the zero line.
		painter.drawRect(QRect(QPoint(px - hw - (selected ? 1 : 0), std::min(py, zero)), QPoint(px + hw, std::max(py, zero))));
	}
	painter.setPen(QPen(QColor(255, 140, 0), 2));
	// A second pass, so that no neighbouring bar covers a limit mark.
	for (int i = 0; i < m_count && static_cast<size_t>(i) < m_barLimits.size(); ++i)
	{
		const double limit = m_barLimits[static_cast<size_t>(i)];
		if (limit <= 0)
			continue;
		const int px = XToPixel(m_x[static_cast<size_t>(i)]);
		const int py = Y1ToPixel(limit);
		painter.drawLine(px - hw - 2, py, px + hw + 2, py);
	}
}

int CWaveformPlot::NearestPoint(int px) const
{
	// Several points share a pixel column in dense data: the data distance decides between them.
	const double x = PixelToX(px);
	int nearest = -1;
	double distance = 0;
	for (int i = 0; i < m_count; ++i)
	{
		const double d = std::abs(m_x[static_cast<size_t>(i)] - x);
		// On equal distance the earlier point wins; without points the result is -1.
		if (nearest < 0 || d < distance)
		{
			nearest = i;
			distance = d;
		}
	}
	return nearest;
}

void CWaveformPlot::OnButtonDown(Qt::KeyboardModifiers, int px, int py)
{
	// The press position is kept for DragPoint, which holds a coordinate to it while Shift or
	// Control is down.
	m_anchor = QPoint(px, py);
	m_selected = -1;
}

void CWaveformPlot::OnMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int px, int py)
{
	// Leaving the data area pauses an edit without ending it; m_dragIndex stays until the button
	// is released.
	if (!HitTest(px, py))
	{
		return;
	}
	if (!(buttons & Qt::LeftButton))
	{
		if (m_host != nullptr && m_dragIndex < 0)
		{
			m_host->setCursor(Qt::ArrowCursor);
		}
		return;
	}
	if (m_editMode == 1)
	{
		DragPoint(modifiers, px, py);
	}
	else if (m_editMode == 2)
	{
		PaintPoints(px, py);
	}
}

void CWaveformPlot::DragPoint(Qt::KeyboardModifiers modifiers, int px, int py)
{
	if (m_dragIndex < 0)
	{
		// The first move with the button down picks the point, within 7 pixels across and 5 down,
		// trying y1 before y2. Later moves keep that point even if the mouse passes others.
		for (int axis = 0; axis < 2 && m_dragIndex < 0; ++axis)
		{
			if (axis == 1 && !m_y2Shown)
			{
				break;
			}
			for (int i = 0; i < m_count; ++i)
			{
				const auto k = static_cast<size_t>(i);
				const int pointY = axis == 0 ? Y1ToPixel(m_y1[k]) : Y2ToPixel(m_y2[k]);
				if (std::abs(XToPixel(m_x[k]) - px) <= 7 && std::abs(pointY - py) <= 5)
				{
					m_dragIndex = i;
					m_dragAxis = axis;
					break;
				}
			}
		}
		if (m_dragIndex < 0)
		{
			return;
		}
	}
	px = std::clamp(px, m_left, m_right);
	py = std::clamp(py, m_top, m_bottom);
	if (modifiers & Qt::ShiftModifier)
	{
		px = m_anchor.x();
	}
	if (modifiers & Qt::ControlModifier)
	{
		py = m_anchor.y();
	}
	const auto k = static_cast<size_t>(m_dragIndex);
	++m_dataVersion;
	// Inner points stay between their neighbours, so dragging cannot upset an ascending x. The
	// first and last points keep their x and move in y alone.
	if (m_dragIndex > 0 && m_dragIndex < m_count - 1)
	{
		m_x[k] = std::clamp(PixelToX(px), m_x[k - 1], m_x[k + 1]);
	}
	if (m_dragAxis == 0)
	{
		m_y1[k] = PixelToY1(py);
	}
	else
	{
		m_y2[k] = PixelToY2(py);
	}
	if (m_host != nullptr)
	{
		m_host->update(DataRect());
	}
}

void CWaveformPlot::PaintPoints(int px, int py)
{
	if (m_count <= 0)
	{
		return;
	}
	// The spacing of the first two points stands for all of them; a point closer than one pitch to
	// the mouse counts as hit.
	const int pitch = m_count > 1 ? std::max(1, std::abs(XToPixel(m_x[1]) - XToPixel(m_x[0]))) : 1;
	int hit = -1;
	for (int i = 0; i < m_count; ++i)
	{
		if (std::abs(XToPixel(m_x[static_cast<size_t>(i)]) - px) < pitch)
		{
			hit = i;
			break;
		}
	}
	if (hit < 0)
	{
		return;
	}
	std::vector<double>& y = m_dragAxis == 0 ? m_y1 : m_y2;
	const double value = m_dragAxis == 0 ? PixelToY1(py) : PixelToY2(py);
	++m_dataVersion;
	// A fast mouse skips points between two events. If the last hit was 3 and this one is 6,
	// points 3 to 6 all take the new value, leaving no gaps.
	const int from = m_dragIndex < 0 ? hit : std::min(m_dragIndex, hit);
	const int to = m_dragIndex < 0 ? hit : std::max(m_dragIndex, hit);
	for (int i = from; i <= to; ++i)
	{
		y[static_cast<size_t>(i)] = value;
	}
	m_dragIndex = hit;
	m_selected = hit;
	if (m_host != nullptr)
	{
		m_host->update(DataRect());
	}
}

void CWaveformPlot::OnButtonUp()
{
	if (m_dragIndex >= 0)
	{
		m_selected = m_dragIndex;
	}
	// Reset before the repaint is requested, because Draw hides the scroll bars and DrawSeries the
	// selection box while an index is set.
	m_dragIndex = -1;
	if (m_host != nullptr)
	{
		m_host->update(DataRect());
	}
}
