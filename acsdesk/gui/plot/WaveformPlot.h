// x-y plot drawn into a rectangle of a host widget: one x array, up to two y series (left and right
// axis), grid, engineering labels, zoom, scroll bars over the data's full extent and point editing.
#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

class CWaveformPlot
{
public:
	enum class ScrollCode
	{
		LineBack,     // left / up
		LineForward,  // right / down
		PageBack,
		PageForward,
		ThumbPosition,
		Other,
	};

	static constexpr int HorizontalBarId = 1001;
	static constexpr int VerticalBarId = 1002;
	static constexpr double MinimumSpan = 2.5e-5;
	static constexpr double MinimumZoomSpan = 5e-6;

	CWaveformPlot() = default;
	CWaveformPlot(const CWaveformPlot&) = delete;
	CWaveformPlot& operator=(const CWaveformPlot&) = delete;
	~CWaveformPlot();

	// Tick-label text: the value scaled to an engineering prefix in eight characters, then the unit.
	static QString Label(double value, int precision, const QString& unit);

	void Init(QWidget* host, int count, double xmin, double xmax, double ymin, double ymax, int editMode);
	void Clear();
	int SetPoint(int i, double x, double y1);
	int SetPointY2(int i, double x, double y2);
	void SetRange(double xmin, double xmax, double y1min, double y1max, int n);
	void SetRangeY2(double min, double max);
	void GetRanges(double& xmin, double& xmax, double& y1min, double& y1max) const;
	void GetRangesY2(double& xmin, double& xmax, double& y2min, double& y2max) const;
	void AutoScale(bool includeVisible, bool symmetric, bool keepX);
	void AutoScaleY2(bool includeVisible, bool symmetric);
	void Zoom(QRect rect);
	void Zoom2x(const QPoint* point = nullptr);
	int ScrollH(ScrollCode code, int pos = 0);
	int ScrollV(ScrollCode code, int pos = 0);
	void CopyXRange(const CWaveformPlot& other);

	// Draws straight onto the painter's device (printer, clipboard picture).
	void Draw(QPainter& painter, QRect rect, QColor background);
	// Draws into an off-screen image and copies it in one block, so the screen never flickers.
	void Paint(QPainter& painter, QRect rect, QColor background);

	bool HitTest(int px, int py) const;
	void Select(int i);
	int GetSelected() const { return m_selected; }
	int GetSelectedPoint(double& x, double& y1) const;
	// The point whose x is closest to that of the pixel column px; -1 when there are none.
	int NearestPoint(int px) const;
	double GetX(int i) const { return m_x.empty() ? 0 : m_x[ClampIndex(i)]; }
	double GetY1(int i) const { return m_y1.empty() ? 0 : m_y1[ClampIndex(i)]; }
	double GetY2(int i) const { return m_y2.empty() ? 0 : m_y2[ClampIndex(i)]; }
	int Count() const { return m_count; }

	void SetTitle(const QString& text) { m_title = text; }
	void SetXLabel(const QString& text) { m_xLabel = text; }
	void SetY1Title(const QString& text) { m_y1Title = text; }
	void SetY2Title(const QString& text) { m_y2Title = text; }
	void SetUnit(const QString& text) { m_unit = text; }
	void SetPrecision(int x, int y1, int y2);
	void SetDrawMode(int mode);
	void SetTraceColour(QColor colour) { m_traceColour = colour; }
	void SetTitleColour(QColor colour) { m_titleColour = colour; }
	// Bar mode: a limit per point (0 for none), drawn as a mark over its bar; a bar above its limit is red.
	void SetBarLimits(std::vector<double> limits) { m_barLimits = std::move(limits); }
	const std::vector<double>& BarLimits() const { return m_barLimits; }
	// A line of text in the top left corner of the data area (empty for none).
	void SetNote(const QString& text, QColor colour) { m_note = text; m_noteColour = colour; }
	const QString& Note() const { return m_note; }
	void ShowY1(bool shown) { m_y1Shown = shown; }
	void ShowY2(bool shown) { m_y2Shown = shown; }
	void ShowXLabels(bool shown) { m_xLabelsShown = shown; }
	void ShowGrid(bool shown) { m_gridShown = shown; }
	void SetScrollBars(bool horizontal, bool vertical);
	void SetVisible(bool visible);
	void SetActive(bool active) { m_active = active; }
	bool IsVisible() const { return m_visible; }
	int DrawMode() const { return m_drawMode; }
	int EditMode() const { return m_editMode; }
	QRect DataRect() const { return QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom)); }
	QScrollBar* HorizontalBar() const { return m_hBar; }
	QScrollBar* VerticalBar() const { return m_vBar; }

	void OnButtonDown(Qt::KeyboardModifiers modifiers, int px, int py);
	void OnMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int px, int py);
	void OnButtonUp();

	int XToPixel(double x) const;
	int Y1ToPixel(double y) const;
	int Y2ToPixel(double y) const;
	double PixelToX(int px) const;
	double PixelToY1(int py) const;
	double PixelToY2(int py) const;

	// Half the width of one bar in bar mode.
	int BarHalfWidth() const;

private:
	int ClampIndex(int i) const { return i < 0 ? 0 : (i > m_count ? m_count : i); }
	void Allocate(int count);
	bool XAscending() const;
	void ResetFullExtents(double xmin, double xmax);
	void UpdateScrollBars();
	void ConnectScrollBars();
	void DrawSeries(QPainter& painter, bool printing);
	void DrawLine(QPainter& painter, const std::vector<double>& y, bool onY2) const;
	void TraceLine(const std::vector<double>& y, bool onY2) const;
	void DrawBars(QPainter& painter);
	void DragPoint(Qt::KeyboardModifiers modifiers, int px, int py);
	void PaintPoints(int px, int py);

	// The host and its bar children may go before the plot.
	QPointer<QWidget> m_host;
	QPointer<QScrollBar> m_hBar;
	QPointer<QScrollBar> m_vBar;

	QString m_unit = "s";
	QString m_title = "Unknown";
	QString m_xLabel = "Time";
	QString m_y1Title = "Plot 1";
	QString m_y2Title = "Plot 2";
	int m_xPrecision = 2;
	int m_y1Precision = 2;
	int m_y2Precision = 2;
	bool m_y1Shown = true;
	bool m_y2Shown = false;
	bool m_xLabelsShown = true;
	bool m_gridShown = true;
	bool m_visible = true;
	bool m_active = false;
	int m_drawMode = 0;
	int m_editMode = 0;
	int m_titleFont = 11;
	int m_axisFont = 9;
	int m_yDivisions = 6;
	bool m_hScrollShown = true;
	bool m_vScrollShown = true;
	QColor m_traceColour = Qt::blue;
	QColor m_titleColour = Qt::black;
	std::vector<double> m_barLimits;
	QString m_note;
	QColor m_noteColour = Qt::black;

	int m_left = 0;
	int m_top = 20;
	int m_right = 20;
	int m_bottom = 0;

	int m_count = 0;
	std::vector<double> m_x;
	std::vector<double> m_y1;
	std::vector<double> m_y2;

	double m_xMin = 0, m_xMax = 1;
	double m_y1Min = 0, m_y1Max = 1;
	double m_y2Min = 0, m_y2Max = 1;
	double m_fullXMin = 0.001, m_fullXMax = 0;
	double m_fullY1Min = 1e-5, m_fullY1Max = 0;
	double m_fullY2Min = 1e-5, m_fullY2Max = 0;

	// The screen points of each line, kept while the data and the mapping stay as they were: a repaint
	// then costs the pixel columns only, not another pass over every point.
	struct Trace
	{
		uint64_t dataVersion = 0;
		std::array<double, 4> range{};
		std::array<int, 4> area{};
		std::vector<QPoint> points;
		std::vector<size_t> starts;  // where each polyline begins in points; the last entry ends them
	};
	uint64_t m_dataVersion = 1;
	mutable std::array<Trace, 2> m_traces;
	// Whether x ascends over the points, once per data version for both lines.
	struct XOrder
	{
		uint64_t dataVersion = 0;
		bool ascending = false;
	};
	mutable XOrder m_xOrder;

	int m_selected = -1;
	int m_dragIndex = -1;
	QPoint m_anchor{0, 0};
	int m_dragAxis = 0;
};
