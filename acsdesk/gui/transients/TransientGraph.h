// The transient timeline graph: the list drawn as output levels over time with its step band, readouts and
// measurement marker, and the mouse editing of the list. It draws into a rectangle of its host window and
// owns one horizontal scroll bar there; what is not painting lives in acs::TransientGraphModel.
#pragma once

#include "transients/TransientGraphModel.h"

#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QString>

class QPainter;
class QWidget;

namespace acs {
class CTransientList;
}

class CTransientGraph
{
public:
	CTransientGraph() = default;
	CTransientGraph(const CTransientGraph&) = delete;
	CTransientGraph& operator=(const CTransientGraph&) = delete;
	~CTransientGraph();

	// dataRect: the data area in the host's coordinates; the step band and the scroll bar go under it.
	void Attach(QWidget* host, QRect dataRect, int scrollBarId, acs::CTransientList* list);
	// Moves the data area, the band and the scroll bar (after the host was resized).
	void SetDataRect(QRect dataRect);
	acs::TransientGraphModel& Model() { return m_model; }
	const acs::TransientGraphModel& Model() const { return m_model; }

	void SetRange(double xmin, double xmax, double y1min, double y1max);
	void SetRangeY2(double min, double max);
	bool ZoomRect(QRect rect);
	void SetTitle(const QString& text) { m_title = text; }
	void SetXLabel(const QString& text) { m_xLabel = text; }
	void SetY1Title(const QString& text) { m_y1Title = text; }
	void SetY2Title(const QString& text) { m_y2Title = text; }
	void SetYDivisions(int divisions) { m_yDivisions = divisions > 0 ? divisions : 1; }
	QString Title() const { return m_title; }
	QString Y1Title() const { return m_y1Title; }
	QString Y2Title() const { return m_y2Title; }
	QScrollBar* ScrollBar() const { return m_bar; }
	int BandHeight() const;
	// The data rectangle and everything drawn around it.
	QRect DataRect() const;

	void Draw(QPainter& painter);

	// The mouse, in the host's coordinates; true when the list changed or a drag ended.
	bool OnButtonDown(QPoint point);
	bool OnMouseMove(QPoint point);
	bool OnButtonUp(QPoint point);

	// The scroll bar follows the visible range.
	void UpdateScrollBar();

private:
	void DrawTimeAxis(QPainter& painter);
	void DrawYAxis(QPainter& painter, bool y2);
	void DrawSeries(QPainter& painter, bool y2);
	void DrawBand(QPainter& painter);
	void DrawReadout(QPainter& painter);

	QPointer<QWidget> m_host;
	QPointer<QScrollBar> m_bar;
	acs::TransientGraphModel m_model;
	QString m_title = QStringLiteral("Unknown");
	QString m_xLabel = QStringLiteral("Time");
	QString m_y1Title = QStringLiteral("Plot 1");
	QString m_y2Title = QStringLiteral("Plot 2");
	int m_yDivisions = 6;
};
