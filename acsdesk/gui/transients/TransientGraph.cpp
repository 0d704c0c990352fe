/*
 * Paints the transient list as output levels over time inside a rectangle of a host widget and
 * keeps a horizontal scroll bar in step with the visible range. Ranges, pixel conversion and mouse
 * editing belong to m_model; the code here feeds it Qt coordinates and draws what it answers.
 * Attach comes first, since it creates the bar and hands over the list and the data rectangle.
 * UpdateScrollBar then reads page and position back from the model after changes of geometry, time
 * range or zoom. Draw works from back to front: frame, axes, clipped curves, step band, readout.
 */
#include "transients/TransientGraph.h"

#include "transients/TransientList.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QWidget>

#include <cmath>

namespace {

constexpr int kTitlePoints = 11;
constexpr int kAxisPoints = 9;
constexpr int kHandleSize = 6;
const QColor kPink(255, 127, 127);
const QColor kBandGrey(128, 128, 128);
const QColor kMarkerGreen(0, 160, 0);

QString FromStd(const std::string& text)
{
	return QString::fromStdString(text);
}

QFont PointFont(int points, bool bold = false)
{
	QFont font;
	font.setPointSize(points);
	font.setBold(bold);
	return font;
}

// Turns Qt's slider actions into the model's scroll codes. Jumps to the minimum or maximum have no
// case of their own and end as Other.
acs::GraphScroll ScrollFor(int action)
{
	switch (action)
	{
	case QAbstractSlider::SliderSingleStepSub: return acs::GraphScroll::LineBack;
	case QAbstractSlider::SliderSingleStepAdd: return acs::GraphScroll::LineForward;
	case QAbstractSlider::SliderPageStepSub: return acs::GraphScroll::PageBack;
	case QAbstractSlider::SliderPageStepAdd: return acs::GraphScroll::PageForward;
	case QAbstractSlider::SliderMove: return acs::GraphScroll::Thumb;
	default: return acs::GraphScroll::Other;
	}
}

} // namespace

CTransientGraph::~CTransientGraph()
{
	// The host owns the bar as its child and may have destroyed it already; m_bar is a QPointer,
	// so it is then null and the delete does nothing. Otherwise this also ends the connection
	// whose lambda holds this object.
	delete m_bar;
}

int CTransientGraph::BandHeight() const
{
	QWidget* host = m_host;
	return host ? host->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, host) : 16;
}

void CTransientGraph::Attach(QWidget* host, QRect dataRect, int scrollBarId, acs::CTransientList* list)
{
	m_host = host;
	if (m_bar == nullptr && host != nullptr)
	{
		m_bar = new QScrollBar(Qt::Horizontal, host);
		m_bar->setObjectName(QString::number(scrollBarId));
		m_bar->setRange(0, 0);
		m_bar->setPageStep(acs::TransientGraphModel::kScrollRange);
		// actionTriggered comes before Qt writes the slider position into the value, so the bar
		// can still be corrected here: UpdateScrollBar sets both from the model, and that position
		// stays. The bar is also the context object, so the connection dies with it.
		QObject::connect(m_bar, &QAbstractSlider::actionTriggered, m_bar, [this](int action) {
			const acs::GraphScroll code = ScrollFor(action);
			// The slider's position is not yet moved when the action is told.
			if (m_model.Scroll(code, code == acs::GraphScroll::Thumb ? m_bar->sliderPosition() : 0) && m_host)
				m_host->update();
			UpdateScrollBar();
		});
	}
	m_model.Attach(list);
	SetDataRect(dataRect);
}

void CTransientGraph::SetDataRect(QRect dataRect)
{
	const int h = BandHeight();
	m_model.SetGeometry({dataRect.left(), dataRect.top(), dataRect.right(), dataRect.bottom()}, h);
	// The bar leaves one band height free under the data: with a bottom of 299 and a height of 16,
	// rows 300 to 315 stay for the band and the bar starts at 316.
	if (m_bar)
		m_bar->setGeometry(dataRect.left(), dataRect.bottom() + h + 1, dataRect.width(), h);
	UpdateScrollBar();
}

QRect CTransientGraph::DataRect() const
{
	const acs::GraphRect& r = m_model.Data();
	return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
}

void CTransientGraph::SetRange(double xmin, double xmax, double y1min, double y1max)
{
	m_model.SetRange(xmin, xmax, y1min, y1max);
	UpdateScrollBar();
}

void CTransientGraph::SetRangeY2(double min, double max)
{
	m_model.SetRangeY2(min, max);
}

bool CTransientGraph::ZoomRect(QRect rect)
{
	const bool zoomed = m_model.ZoomRect({rect.left(), rect.top(), rect.right(), rect.bottom()});
	UpdateScrollBar();
	return zoomed;
}

void CTransientGraph::UpdateScrollBar()
{
	if (m_bar == nullptr)
		return;
	const int page = m_model.ScrollPage();
	const QSignalBlocker blocker(m_bar);
	m_bar->setPageStep(std::max(1, page));
	// A sixth of a page per arrow click, and at least 1 because the integer division gives 0 for
	// pages under 6: a page of 100 steps by 16, a page of 5 by 1.
	m_bar->setSingleStep(std::max(1, page / 6));
	// The maximum is the full scale less one page, so a page as large as kScrollRange leaves
	// nothing to scroll. The range goes in before the value, because setValue clamps to the range
	// in force.
	m_bar->setRange(0, acs::TransientGraphModel::kScrollRange - page);
	m_bar->setValue(m_model.ScrollPosition());
}

bool CTransientGraph::OnButtonDown(QPoint point)
{
	return m_model.ButtonDown(point.x(), point.y());
}

bool CTransientGraph::OnMouseMove(QPoint point)
{
	return m_model.MouseMove(point.x(), point.y());
}

bool CTransientGraph::OnButtonUp(QPoint point)
{
	const bool ended = m_model.ButtonUp(point.x(), point.y());
	if (ended)
		UpdateScrollBar();
	return ended;
}

void CTransientGraph::Draw(QPainter& painter)
{
	painter.save();
	const QRect data = DataRect();
	painter.setPen(QPen(Qt::black, 1));
	painter.setBrush(Qt::white);
	painter.drawRect(data);

	painter.setFont(PointFont(kTitlePoints, true));
	const QFontMetrics titleMetrics(painter.font());
	const int titleWidth = titleMetrics.horizontalAdvance(m_title);
	painter.drawText(QPoint((data.left() + data.right() - titleWidth) / 2, data.top() - titleMetrics.descent() - 2),
		m_title);

	painter.setFont(PointFont(kAxisPoints));
	DrawTimeAxis(painter);
	if (m_model.Y1Shown())
		DrawYAxis(painter, false);
	if (m_model.Y2Shown())
		DrawYAxis(painter, true);

	painter.save();
	const acs::GraphRect band = m_model.Band();
	// Zoomed curves can run past the data area and are cut here. The 3 pixels on the left leave
	// room for the half of a handle that sticks out over the left edge.
	painter.setClipRect(QRect(QPoint(data.left() - 3, data.top()), QPoint(data.right(), band.bottom)));
	if (m_model.Y1Shown() && m_model.Y1Column() != 0)
		DrawSeries(painter, false);
	if (m_model.Y2Shown() && m_model.Y2Column() != 0)
		DrawSeries(painter, true);
	painter.restore();

	DrawBand(painter);
	DrawReadout(painter);
	painter.restore();
}

void CTransientGraph::DrawTimeAxis(QPainter& painter)
{
	const QRect data = DataRect();
	const acs::GraphRect band = m_model.Band();
	const QFontMetrics metrics(painter.font());
	const int scrollHeight = m_bar && m_bar->isVisible() ? BandHeight() : 0;
	const int labelTop = band.bottom + scrollHeight + 3;

	int from = 0, to = 0;
	if (m_model.MarkerSpan(from, to))
		painter.fillRect(QRect(QPoint(from, data.top() + 1), QPoint(to, data.bottom() - 1)), kPink);

	// End of the last time label; the axis caption follows 3 pixels after it. A label centred on
	// 300 with a width of 41 ends at 320, so the caption starts at 323. Without labels it starts
	// near the left edge.
	int lastEnd = data.left();
	for (const acs::TransientGraphModel::TimeLabel& label : m_model.TimeLabels())
	{
		painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
		painter.drawLine(label.x, data.top(), label.x, band.bottom);
		const QString text = FromStd(label.text).trimmed();
		const int width = metrics.horizontalAdvance(text);
		painter.setPen(Qt::blue);
		painter.drawText(QPoint(label.x - width / 2, labelTop + metrics.ascent()), text);
		lastEnd = label.x + width / 2;
	}
	painter.setPen(Qt::blue);
	painter.drawText(QPoint(lastEnd + 3, labelTop + metrics.ascent()), m_xLabel);
}

void CTransientGraph::DrawYAxis(QPainter& painter, bool y2)
{
	const QRect data = DataRect();
	const QFontMetrics metrics(painter.font());
	const QColor colour = y2 ? QColor(Qt::red) : QColor(Qt::black);
	const double min = y2 ? m_model.Y2Min() : m_model.Y1Min();
	const double max = y2 ? m_model.Y2Max() : m_model.Y1Max();
	const int precision = y2 ? m_model.Y2Precision() : m_model.Y1Precision();
	const QString& title = y2 ? m_y2Title : m_y1Title;
	const int edge = y2 ? data.right() : data.left();

	painter.setPen(colour);
	const int titleWidth = metrics.horizontalAdvance(title);
	painter.drawText(QPoint(edge - titleWidth / 2, data.top() - metrics.height() / 2 - metrics.descent()), title);

	// The setter keeps m_yDivisions at 1 or more, so this does not divide by zero. A range of 0 to
	// 300 with 6 divisions gives steps of 50 and seven labels, from k = 0 to 6.
	const double step = (max - min) / m_yDivisions;
	// One axis draws the horizontal grid: Y1 when it is shown, otherwise Y2, so two differing
	// scales do not lay two grids over each other.
	const bool grid = !y2 || !m_model.Y1Shown();
	for (int k = 0; k <= m_yDivisions; k++)
	{
		const double value = min + k * step;
		// The slack lets the topmost label through when rounding puts its value a hair above max.
		if (value > max + 0.0001)
			break;
		const int y = m_model.YToPixel(value, y2);
		const QString text = FromStd(acs::TransientGraphModel::AxisLabel(value, precision, y2 ? "" : " ")).trimmed();
		painter.setPen(colour);
		const int x = y2 ? edge + 4 : edge - 4 - metrics.horizontalAdvance(text);
		painter.drawText(QPoint(x, y + metrics.ascent() / 2 - 1), text);
		if (grid && k > 0 && k < m_yDivisions)
		{
			painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
			painter.drawLine(data.left(), y, data.right(), y);
		}
	}
}

// Draws one column as a chain of ramps and plateaus. The point at carries the end of the previous
// step: a line runs from there to the end of the ramp, then level to start plus duration, so a
// step starting at 2 and lasting 3 ends at 5. After the last step the curve returns to the initial
// level and follows it to the right edge.
void CTransientGraph::DrawSeries(QPainter& painter, bool y2)
{
	const acs::CTransientList* list = m_model.List();
	if (list == nullptr || list->Count() == 0)
		return;
	const int column = y2 ? m_model.Y2Column() : m_model.Y1Column();
	const QColor colour = y2 ? QColor(Qt::red) : QColor(Qt::blue);
	const QRect data = DataRect();
	const auto handle = [&painter](QPoint at, const QColor& fill) {
		painter.fillRect(QRect(at.x() - kHandleSize / 2, at.y() - kHandleSize / 2, kHandleSize, kHandleSize), fill);
	};

	painter.setPen(QPen(colour, 1));
	const int initialY = m_model.YToPixel(list->InitialState().Get(column), y2);
	QPoint at(m_model.XToPixel(m_model.XMin()), initialY);
	for (int i = 0; i < list->Count(); i++)
	{
		const acs::CTransientListStep& step = *list->GetStep(i);
		const int y = m_model.YToPixel(step.Get(column), y2);
		const QPoint rampEnd(m_model.XToPixel(list->GetRampEnd(column, i)), y);
		painter.drawLine(at, rampEnd);
		handle(rampEnd, colour);
		at = QPoint(m_model.XToPixel(step.Get(acs::TC_START) + step.Get(acs::TC_DURATION)), y);
		painter.drawLine(rampEnd, at);
	}
	const QPoint lastEnd = at;
	const QPoint down(at.x(), initialY);
	painter.drawLine(at, down);
	painter.drawLine(down, QPoint(data.right(), initialY));
	handle(lastEnd, Qt::black);
}

void CTransientGraph::DrawBand(QPainter& painter)
{
	const acs::GraphRect band = m_model.Band();
	const QRect rect(QPoint(band.left, band.top + 1), QPoint(band.right, band.bottom));
	painter.save();
	// Markers reach 4 pixels to either side of their x, so this clip is wider than the grey band;
	// otherwise a marker on the band's edge would be cut. The numbers get the narrower clip
	// further down.
	painter.setClipRect(rect.adjusted(-5, 0, 5, 0));
	painter.fillRect(rect, kBandGrey);
	const int top = rect.top();
	const int bottom = rect.bottom();
	const int middle = (top + bottom) / 2;
	const auto marker = [&](int x) {
		QPolygon pentagon;
		pentagon << QPoint(x, top) << QPoint(x + 4, middle) << QPoint(x + 4, bottom) << QPoint(x - 4, bottom)
				 << QPoint(x - 4, middle);
		painter.setPen(Qt::black);
		painter.setBrush(kMarkerGreen);
		painter.drawPolygon(pentagon);
	};
	const acs::TransientGraphModel::BandLayout layout = m_model.StepBand();
	for (int x : layout.markers)
		marker(x);
	marker(layout.endMarker);

	QFont font;
	font.setPixelSize(std::max(6, rect.height() - 2));
	painter.setFont(font);
	const QFontMetrics metrics(font);
	painter.setPen(Qt::white);
	painter.setClipRect(rect);
	for (const acs::TransientGraphModel::StepNumber& number : layout.numbers)
	{
		const QString text = QString::number(number.number);
		painter.drawText(QPoint(number.x - metrics.horizontalAdvance(text) / 2, bottom - metrics.descent()), text);
	}
	painter.restore();
}

void CTransientGraph::DrawReadout(QPainter& painter)
{
	const acs::TransientGraphModel::Readout readout = m_model.SelectedReadout();
	if (readout.left.empty())
		return;
	const QRect data = DataRect();
	const QFontMetrics metrics(painter.font());
	const QString left = FromStd(readout.left);
	const QString right = FromStd(readout.right);
	const QRect leftBox(data.left() + 1, data.top() + 1, metrics.horizontalAdvance(left), metrics.height());
	const int rightWidth = metrics.horizontalAdvance(right);
	const QRect rightBox(data.right() - rightWidth, data.top() + 1, rightWidth, metrics.height());
	painter.fillRect(leftBox, Qt::white);
	painter.fillRect(rightBox, Qt::white);
	painter.setPen(Qt::red);
	painter.drawText(leftBox, Qt::AlignLeft | Qt::AlignVCenter, left);
	painter.drawText(rightBox, Qt::AlignRight | Qt::AlignVCenter, right);

	const bool y2 = m_model.ReadoutOnY2();
	if ((y2 ? m_model.Y2Column() : m_model.Y1Column()) == 0)
		return;
	const acs::TransientGraphModel::Handle handle = m_model.HandleOf(m_model.Selected(), y2);
	painter.setBrush(Qt::NoBrush);
	// The frame spans x - 5 to x + 4, two pixels outside the 6 pixel handle that DrawSeries puts
	// at x - 3 to x + 2.
	painter.drawRect(QRect(QPoint(handle.x - 5, handle.y - 5), QPoint(handle.x + 4, handle.y + 4)));
}
