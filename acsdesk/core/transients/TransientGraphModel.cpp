/*
 * Maps a transient list onto a graph with one time axis and two level axes, and turns mouse
 * actions back into list edits. The visible ranges and the data rectangle are the shared state
 * that every conversion between values and pixels uses, so both have to be set before drawing or
 * hit testing. A drag runs from ButtonDown, which stores what was hit, through MouseMove, which
 * edits the list at once, to ButtonUp, which clears it. Step indices start at 0, and an index
 * equal to the step count stands for the end of the list.
 */
#include "TransientGraphModel.h"

#include "instrument/ScpiText.h"
#include "transients/TransientList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace acs {

namespace {

// Far outside any screen, yet safe to draw to and to subtract.
constexpr double kPixelLimit = 1e6;

// NaN is caught first because the clamp would let it through and lround has no defined integer for
// it.
int ToPixel(double value)
{
	if (std::isnan(value))
		return 0;
	return static_cast<int>(std::lround(std::clamp(value, -kPixelLimit, kPixelLimit)));
}

bool Near(int a, int b)
{
	return std::abs(a - b) <= TransientGraphModel::kHitDistance;
}

} // namespace

// The precision means decimals in the fixed form and significant digits in the other. With
// precision 2, 0.0005 stays readable instead of turning into 0.00, and 2500000 becomes 2.5e+06.
// Magnitudes up to 1e-12 take the fixed form and show as zero.
std::string TransientGraphModel::AxisLabel(double value, int precision, const std::string& unit)
{
	const double magnitude = std::fabs(value);
	const bool exponent = magnitude > 1000000.0 || (magnitude > 1e-12 && magnitude < 0.001);
	return FormatScpi(exponent ? "%6.*g%s" : "%6.*f%s", precision, value, unit.c_str());
}

void TransientGraphModel::SetGeometry(const GraphRect& data, int bandHeight)
{
	m_data = data;
	m_bandHeight = bandHeight;
}

// Keeps time from going negative and both spans above zero, since XToPixel and YToPixel divide by
// them. The start is corrected before the end is compared with it: -2 to -1 becomes 0 to 1e-6.
void TransientGraphModel::SetRange(double xmin, double xmax, double y1min, double y1max)
{
	if (xmin < 0)
		xmin = 0;
	if (y1max <= y1min)
		y1max = y1min + 1e-6;
	if (xmax <= xmin)
		xmax = xmin + 1e-6;
	m_xMin = xmin;
	m_xMax = xmax;
	m_y1Min = y1min;
	m_y1Max = y1max;
}

void TransientGraphModel::SetRangeY2(double min, double max)
{
	// Equal ends would make YToPixel divide by zero.
	if (max == min)
		max = min + 1;
	m_y2Min = min;
	m_y2Max = max;
}

void TransientGraphModel::GetRanges(double& xmin, double& xmax, double& y1min, double& y1max) const
{
	xmin = m_xMin;
	xmax = m_xMax;
	y1min = m_y1Min;
	y1max = m_y1Max;
}

void TransientGraphModel::GetRangesY2(double& xmin, double& xmax, double& y2min, double& y2max) const
{
	xmin = m_xMin;
	xmax = m_xMax;
	y2min = m_y2Min;
	y2max = m_y2Max;
}

// The thumb size is the visible share of the total time: 2 s out of 10 s gives a fifth of
// kScrollRange. Without any duration the page fills the whole range.
int TransientGraphModel::ScrollPage() const
{
	const double total = TotalDuration();
	if (!(total > 0))
		return kScrollRange;
	return static_cast<int>(std::clamp((m_xMax - m_xMin) * kScrollRange / total, 0.0, double(kScrollRange)));
}

int TransientGraphModel::ScrollPosition() const
{
	const double total = TotalDuration();
	if (!(total > 0))
		return 0;
	return static_cast<int>(std::clamp(m_xMin * kScrollRange / total, 0.0, double(kScrollRange)));
}

// Moves the window without changing its span and returns true only if it moved. With 10 s in total
// and a 2 s window at 7 s, a page forward aims for 9 s and stops at 8 s.
bool TransientGraphModel::Scroll(GraphScroll code, int pos)
{
	const double total = TotalDuration();
	const double span = m_xMax - m_xMin;
	double start = m_xMin;
	switch (code)
	{
	case GraphScroll::LineBack: start -= span / 6; break;
	case GraphScroll::LineForward: start += span / 6; break;
	case GraphScroll::PageBack: start -= span; break;
	case GraphScroll::PageForward: start += span; break;
	case GraphScroll::Thumb: start = total * pos / kScrollRange; break;
	case GraphScroll::Other: return false;
	}
	// The inner maximum keeps the upper bound from falling below 0 when the window is wider than
	// the list; std::clamp needs ordered bounds.
	start = std::clamp(start, 0.0, std::max(0.0, total - span));
	if (start == m_xMin)
		return false;
	m_xMin = start;
	m_xMax = start + span;
	return true;
}

// Accepts a rectangle dragged in any direction, clips it to the data area and returns false
// without a change if too little remains.
bool TransientGraphModel::ZoomRect(GraphRect rect)
{
	if (rect.left > rect.right)
		std::swap(rect.left, rect.right);
	if (rect.top > rect.bottom)
		std::swap(rect.top, rect.bottom);
	rect.left = std::max(rect.left, m_data.left);
	rect.right = std::min(rect.right, m_data.right);
	rect.top = std::max(rect.top, m_data.top);
	rect.bottom = std::min(rect.bottom, m_data.bottom);
	// The tests against zero are needed besides the 1/20 limit: that limit is 0 for an area under
	// 20 pixels, and a rectangle outside the data area has a negative size after clipping.
	if (rect.Width() < m_data.Width() / 20 || rect.Height() < m_data.Height() / 20 || rect.Width() <= 0
		|| rect.Height() <= 0)
		return false;
	// All new limits are computed before one is stored, because the conversions read the present
	// ranges. With 0 to 4 s over 400 pixels, pixels 100 to 200 from the left give 1 s to 2 s;
	// storing the start first would turn the end into 2.5 s.
	const double xmin = std::max(0.0, PixelToX(rect.left));
	const double xmax = PixelToX(rect.right);
	const double y1min = PixelToY(rect.bottom, false), y1max = PixelToY(rect.top, false);
	const double y2min = PixelToY(rect.bottom, true), y2max = PixelToY(rect.top, true);
	m_xMin = xmin;
	m_xMax = xmax;
	m_y1Min = y1min;
	m_y1Max = y1max;
	m_y2Min = y2min;
	m_y2Max = y2max;
	return true;
}

// The step count itself is accepted too, but SelectedReadout shows nothing for it.
void TransientGraphModel::SetSelected(int step)
{
	m_selected = step >= 0 && step <= Count() ? step : -1;
}

// A negative step hides the marker; one past the last step is placed at the end of the list.
void TransientGraphModel::SetMeasurementMarker(int step, double offset)
{
	m_markerStep = step < 0 ? -1 : std::min(step, Count());
	m_markerOffset = offset;
}

// The outputs are set only when the result is true, that is, when the marker lies inside the data
// area.
bool TransientGraphModel::MarkerSpan(int& from, int& to) const
{
	if (m_markerStep < 0 || m_list == nullptr)
		return false;
	const double start = m_markerStep < Count() ? StartOf(m_markerStep) : TotalDuration();
	const int x = XToPixel(start + m_markerOffset);
	if (x < m_data.left || x > m_data.right)
		return false;
	from = x - 4;
	to = x + 5;
	return true;
}

int TransientGraphModel::XToPixel(double t) const
{
	return ToPixel(m_data.left + m_data.Width() * (t - m_xMin) / (m_xMax - m_xMin));
}

int TransientGraphModel::YToPixel(double v, bool y2) const
{
	const double min = y2 ? m_y2Min : m_y1Min;
	const double max = y2 ? m_y2Max : m_y1Max;
	// Pixels grow downward and values upward, so the height is subtracted from the bottom edge.
	return ToPixel(m_data.bottom - m_data.Height() * (v - min) / (max - min));
}

double TransientGraphModel::PixelToX(int px) const
{
	// The width is taken as at least 1, so an empty rectangle does not divide by zero. Pixels
	// outside the data area extrapolate; callers that must stay inside clamp first.
	return m_xMin + (m_xMax - m_xMin) * (px - m_data.left) / double(std::max(1, m_data.Width()));
}

double TransientGraphModel::PixelToY(int py, bool y2) const
{
	const double min = y2 ? m_y2Min : m_y1Min;
	const double max = y2 ? m_y2Max : m_y1Max;
	return min + (max - min) * (m_data.bottom - py) / double(std::max(1, m_data.Height()));
}

// One label for each step start plus one for the end of the list, limited to the visible time
// range.
std::vector<TransientGraphModel::TimeLabel> TransientGraphModel::TimeLabels() const
{
	std::vector<TimeLabel> labels;
	for (int k = 0; k <= Count(); k++)
	{
		const double t = k < Count() ? StartOf(k) : TotalDuration();
		if (t >= m_xMin && t <= m_xMax)
			labels.push_back({t, XToPixel(t), AxisLabel(t, m_xPrecision, "")});
	}
	return labels;
}

// Numbers count from 1 and sit midway between neighbouring boundaries. With the left edge at 100,
// step starts at 200 and 300 and the end at 500, the numbers 1, 2 and 3 go to 150, 250 and 400.
TransientGraphModel::BandLayout TransientGraphModel::StepBand() const
{
	BandLayout band;
	int previous = m_data.left;
	for (int k = 1; k < Count(); k++)
	{
		const int x = XToPixel(StartOf(k));
		band.markers.push_back(x);
		band.numbers.push_back({k, (previous + x) / 2});
		previous = x;
	}
	band.endMarker = XToPixel(TotalDuration());
	if (Count() > 0)
		band.numbers.push_back({Count(), (previous + band.endMarker) / 2});
	return band;
}

// A handle sits where the step's ramp ends, at the level it reaches.
TransientGraphModel::Handle TransientGraphModel::HandleOf(int step, bool y2) const
{
	const int column = y2 ? m_y2Column : m_y1Column;
	const CTransientListStep* s = m_list ? m_list->GetStep(step) : nullptr;
	if (s == nullptr)
		return {0, 0};
	return {XToPixel(m_list->GetRampEnd(column, step)), YToPixel(s->Get(column), y2)};
}

TransientGraphModel::Readout TransientGraphModel::SelectedReadout() const
{
	if (m_list == nullptr || m_selected < 0 || m_selected >= Count())
		return {};
	const int column = m_lastDragOnY2 ? m_y2Column : m_y1Column;
	const double t = m_list->GetRampEnd(column, m_selected);
	Readout readout;
	// Cycles and degrees need one constant frequency, so they appear only when frequency is not a
	// list column; step 0 then supplies it. At 60 Hz, 0.0375 s is 810 degrees, shown as 2 cycles
	// and 90 degrees.
	if (!m_list->IsListMode(TC_FREQUENCY))
	{
		const double degrees = 360.0 * m_list->GetStep(0)->Get(TC_FREQUENCY) * t;
		readout.left = FormatScpi(" T= %6.4fs, %dCyc %6.2f Deg  ", t, static_cast<int>(degrees / 360.0),
			std::fmod(degrees, 360.0));
	}
	else
		readout.left = FormatScpi(" T= %6.4fs ", t);
	readout.right =
		FormatScpi(" %6.3f%s ", m_list->GetStep(m_selected)->Get(column), TransientColumnUnit(column));
	return readout;
}

// The band below the data area offers step boundaries, the data area itself level handles. Where
// handles overlap, the first axis wins over the second and an earlier step over a later one. The
// index is -1 when nothing is hit.
GraphDrag TransientGraphModel::HitTest(int px, int py, int& index) const
{
	index = -1;
	const int count = Count();
	if (m_list == nullptr || px < m_data.left - 4 || px > m_data.right || py < m_data.top
		|| py > m_data.bottom + m_bandHeight)
		return GraphDrag::None;
	if (py > m_data.bottom)
	{
		// The first step cannot move: it always starts at time 0.
		for (int k = 1; k < count; k++)
			if (Near(px, XToPixel(StartOf(k))))
			{
				index = k;
				return GraphDrag::Boundary;
			}
		if (count > 0 && Near(px, XToPixel(TotalDuration())))
		{
			index = count;
			return GraphDrag::Boundary;
		}
		return GraphDrag::None;
	}
	for (const bool y2 : {false, true})
	{
		const int column = y2 ? m_y2Column : m_y1Column;
		if (column == 0 || !(y2 ? m_y2Shown : m_y1Shown))
			continue;
		for (int i = 0; i < count; i++)
		{
			const Handle handle = HandleOf(i, y2);
			if (Near(px, handle.x) && Near(py, handle.y))
			{
				index = i;
				return y2 ? GraphDrag::LevelY2 : GraphDrag::LevelY1;
			}
		}
	}
	return GraphDrag::None;
}

bool TransientGraphModel::ButtonDown(int px, int py)
{
	int index;
	const GraphDrag drag = HitTest(px, py, index);
	if (drag == GraphDrag::None)
		return false;
	m_drag = drag;
	m_dragIndex = index;
	// The end boundary has the step count as its index, so the selection falls back to the last
	// step.
	m_selected = std::min(index, Count() - 1);
	// A boundary drag keeps the previous axis, so the readout goes on showing the same column.
	if (drag != GraphDrag::Boundary)
		m_lastDragOnY2 = drag == GraphDrag::LevelY2;
	return true;
}

// Applies the pointer position to the list straight away. These edits bypass the editor's
// EditValue, so the true result is what tells the caller that the list was changed.
bool TransientGraphModel::MouseMove(int px, int py)
{
	if (m_drag == GraphDrag::None || m_list == nullptr)
		return false;
	const int count = Count();
	if (m_dragIndex < 0 || m_dragIndex > count || count == 0)
		return false;
	const bool level = m_drag != GraphDrag::Boundary;
	py = std::max(py, m_data.top);
	if (level)
		py = std::min(py, m_data.bottom);
	double t = PixelToX(std::max(px, m_data.left));
	// A boundary cannot pass the start of the step before it: such a move is refused, while a
	// level handle is held at that time and its level still follows the pointer.
	const double previousStart = StartOf(m_dragIndex - 1);
	if (t < previousStart)
	{
		if (!level)
			return false;
		t = previousStart;
	}
	if (level)
	{
		const bool y2 = m_drag == GraphDrag::LevelY2;
		const int column = y2 ? m_y2Column : m_y1Column;
		m_list->ChangeLevel(column, m_dragIndex, PixelToY(py, y2));
		m_list->SetRampEnd(column, m_dragIndex, t);
		m_list->SetListMode(column, true);
	}
	else if (m_dragIndex < count)
		m_list->ChangeValue(TC_START, m_dragIndex, t);
	else
		m_list->ChangeValue(TC_DURATION, count - 1, t - StartOf(count - 1));
	return true;
}

// Without a drag this only selects the step under the pointer and returns false; true means that a
// drag has ended.
bool TransientGraphModel::ButtonUp(int px, int py)
{
	if (m_drag == GraphDrag::None)
	{
		int index;
		if (HitTest(px, py, index) != GraphDrag::None)
			m_selected = std::min(index, Count() - 1);
		return false;
	}
	const int count = Count();
	m_selected = std::min(m_dragIndex, count - 1);
	if (m_drag == GraphDrag::Boundary)
	{
		const double t = m_dragIndex < count ? StartOf(m_dragIndex) : TotalDuration();
		// Widens the view when a boundary was dropped beyond its right edge, so that the boundary
		// stays visible.
		if (t > m_xMax)
			m_xMax = t;
	}
	m_drag = GraphDrag::None;
	m_dragIndex = -1;
	return true;
}

int TransientGraphModel::Count() const
{
	return m_list ? m_list->Count() : 0;
}

double TransientGraphModel::TotalDuration() const
{
	return m_list ? m_list->GetTotalDuration() : 0.0;
}

// Gives 0 when there is no list or no such step, so callers need no test of their own.
double TransientGraphModel::StartOf(int step) const
{
	const CTransientListStep* s = m_list ? m_list->GetStep(step) : nullptr;
	return s ? s->Get(TC_START) : 0.0;
}

} // namespace acs
