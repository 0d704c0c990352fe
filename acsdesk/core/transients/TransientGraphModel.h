// What the transient timeline graph knows besides its painting: the mapping between values and pixels,
// the label and readout texts, where the step boundaries and numbers go, and the mouse editing of the list
// (level handles, step boundaries, the end marker) through the list's own operations.
#pragma once

#include <string>
#include <vector>

namespace acs {

class CTransientList;

// A rectangle in the host's pixels, edges included.
struct GraphRect
{
	int left = 0;
	int top = 0;
	int right = 0;
	int bottom = 0;

	int Width() const { return right - left; }
	int Height() const { return bottom - top; }
};

enum class GraphDrag { None, LevelY1, LevelY2, Boundary };

enum class GraphScroll { LineBack, LineForward, PageBack, PageForward, Thumb, Other };

class TransientGraphModel
{
public:
	static constexpr int kHitDistance = 8;
	static constexpr int kScrollRange = 1000;

	struct TimeLabel
	{
		double time;
		int x;
		std::string text;
	};
	struct StepNumber
	{
		int number;  // 1-based
		int x;       // centre
	};
	// The inner boundaries (starts of steps 2..n), the numbers between them and the end of the list.
	struct BandLayout
	{
		std::vector<int> markers;
		std::vector<StepNumber> numbers;
		int endMarker = 0;
	};
	struct Handle
	{
		int x;
		int y;
	};
	struct Readout
	{
		std::string left;
		std::string right;
	};

	// "%6.*g" for very large and very small magnitudes, "%6.*f" otherwise, then the unit.
	static std::string AxisLabel(double value, int precision, const std::string& unit);

	void Attach(CTransientList* list)
	{
		m_list = list;
		m_dragIndex = -1;
		m_drag = GraphDrag::None;
	}
	CTransientList* List() const { return m_list; }
	// The data rectangle and the height of the step band under it.
	void SetGeometry(const GraphRect& data, int bandHeight);
	const GraphRect& Data() const { return m_data; }
	GraphRect Band() const { return {m_data.left, m_data.bottom, m_data.right, m_data.bottom + m_bandHeight}; }

	void SetRange(double xmin, double xmax, double y1min, double y1max);
	void SetRangeY2(double min, double max);
	void GetRanges(double& xmin, double& xmax, double& y1min, double& y1max) const;
	void GetRangesY2(double& xmin, double& xmax, double& y2min, double& y2max) const;
	// The scroll bar's page and position over 0 .. the list's total duration, in 0..1000.
	int ScrollPage() const;
	int ScrollPosition() const;
	// False when nothing moved.
	bool Scroll(GraphScroll code, int pos);
	// False when the rectangle is too small to zoom to.
	bool ZoomRect(GraphRect rect);

	void SetColumns(int y1, int y2)
	{
		m_y1Column = y1;
		m_y2Column = y2;
	}
	int Y1Column() const { return m_y1Column; }
	int Y2Column() const { return m_y2Column; }
	void ShowY1(bool shown) { m_y1Shown = shown; }
	void ShowY2(bool shown) { m_y2Shown = shown; }
	bool Y1Shown() const { return m_y1Shown; }
	bool Y2Shown() const { return m_y2Shown; }
	int Y1Precision() const { return m_y1Precision; }
	int Y2Precision() const { return m_y2Precision; }
	// 0..count accepted; anything else clears the selection.
	void SetSelected(int step);
	int Selected() const { return m_selected; }
	// Step -1: no marker.
	void SetMeasurementMarker(int step, double offset);
	int MarkerStep() const { return m_markerStep; }
	// The pixel span of the measurement bar; false when there is none or it lies outside the data.
	bool MarkerSpan(int& from, int& to) const;

	double XMin() const { return m_xMin; }
	double XMax() const { return m_xMax; }
	double Y1Min() const { return m_y1Min; }
	double Y1Max() const { return m_y1Max; }
	double Y2Min() const { return m_y2Min; }
	double Y2Max() const { return m_y2Max; }
	int XToPixel(double t) const;
	int YToPixel(double v, bool y2) const;
	double PixelToX(int px) const;
	double PixelToY(int py, bool y2) const;

	// The boundary times inside the visible range with their labels.
	std::vector<TimeLabel> TimeLabels() const;
	BandLayout StepBand() const;
	// Where the handle of step i sits on the y1 or y2 column.
	Handle HandleOf(int step, bool y2) const;
	// The texts of the selected step; empty texts without a selection.
	Readout SelectedReadout() const;
	// The readout and the selection square follow the axis of the last level drag.
	bool ReadoutOnY2() const { return m_lastDragOnY2; }

	// Mouse editing. ButtonDown gives true when something is now being dragged; MouseMove true when the
	// list changed; ButtonUp true when it ended a drag.
	bool ButtonDown(int px, int py);
	bool MouseMove(int px, int py);
	bool ButtonUp(int px, int py);
	bool IsDragging() const { return m_drag != GraphDrag::None; }
	GraphDrag Drag() const { return m_drag; }
	int DragIndex() const { return m_dragIndex; }

private:
	int Count() const;
	double TotalDuration() const;
	double StartOf(int step) const;
	// The drag that a press at the point would begin, and its step.
	GraphDrag HitTest(int px, int py, int& index) const;

	CTransientList* m_list = nullptr;
	GraphRect m_data{0, 0, 100, 100};
	int m_bandHeight = 16;
	double m_xMin = 0, m_xMax = 1;
	double m_y1Min = 0, m_y1Max = 1;
	double m_y2Min = 0, m_y2Max = 1;
	int m_y1Column = 0;
	int m_y2Column = 0;
	bool m_y1Shown = true;
	bool m_y2Shown = false;
	int m_xPrecision = 2;
	int m_y1Precision = 2;
	int m_y2Precision = 2;
	int m_selected = -1;
	int m_markerStep = -1;
	double m_markerOffset = 0;
	GraphDrag m_drag = GraphDrag::None;
	int m_dragIndex = -1;
	// The readout follows the axis of the last level drag.
	bool m_lastDragOnY2 = false;
};

} // namespace acs
