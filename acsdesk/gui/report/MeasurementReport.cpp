/*
 * Builds a PDF report of the current source settings, readings, plots and harmonic pre-test.
 * WriteMeasurementReport collects the data from the view and the document and passes it piece by
 * piece to a PageFlow, which draws on the printer through one shared painter. Each piece is
 * measured, given room on the page, drawn at the cursor and then moves the cursor down, so the
 * order of calls is the order on paper. Failures that stop the report return false with a message
 * in error.
 */
#include "report/MeasurementReport.h"

#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "measure/MeasurementArea.h"
#include "report/ReportContent.h"
#include "view/ACsrcView.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

#include <exception>

namespace {

QString FromStd(const std::string& text)
{
	return QString::fromStdString(text);
}

// Lays text, tables and plots down the page, starting a new page when the next piece does not fit.
class PageFlow
{
public:
	// The line height is read from the painter's font here, so the body font must be set before
	// construction. Table padding and spacing derive from it and so follow the printer's
	// resolution.
	PageFlow(QPrinter& printer, QPainter& painter) : m_printer(printer), m_painter(painter)
	{
		m_page = painter.viewport();
		m_y = m_page.top();
		m_line = painter.fontMetrics().height();
	}

	void Heading(const QString& text, int points)
	{
		QFont font = m_painter.font();
		const QFont saved = font;
		font.setPointSize(points);
		font.setBold(true);
		m_painter.setFont(font);
		// Measured after the bold font is set, because m_line holds the body font's height.
		const int height = m_painter.fontMetrics().height();
		Room(height + m_line / 2);
		m_y += m_line / 3;
		m_painter.drawText(QRect(m_page.left(), m_y, m_page.width(), height), Qt::AlignLeft | Qt::AlignVCenter, text);
		m_y += height + m_line / 4;
		m_painter.setFont(saved);
	}

	void Line(const QString& text, QColor colour = Qt::black)
	{
		// The very tall rectangle lets the text wrap at the page width without a height limit,
		// giving the height it really needs.
		const QRect bounds = m_painter.boundingRect(QRect(m_page.left(), 0, m_page.width(), 100000),
			Qt::AlignLeft | Qt::TextWordWrap, text);
		Room(bounds.height());
		m_painter.setPen(colour);
		m_painter.drawText(QRect(m_page.left(), m_y, m_page.width(), bounds.height()), Qt::AlignLeft | Qt::TextWordWrap,
			text);
		m_painter.setPen(Qt::black);
		m_y += bounds.height();
	}

	void Table(const acs::ReportTable& table)
	{
		Heading(FromStd(table.title), 12);
		// A table without a header is a two-column list on 6/10 of the page width; others use
		// 9/10. On a page 1000 wide, a list has cells of 300, and a table with five headers has
		// cells of 180.
		const bool list = table.header.empty();
		const size_t columns = list ? 2 : table.header.size();
		const int width = m_page.width() * (list ? 6 : 9) / 10;
		const int cell = width / static_cast<int>(columns);
		const int rowHeight = m_line * 5 / 4;
		const auto row = [&](const std::vector<std::string>& cells, bool bold) {
			// Room is made row by row, so a long table continues on the next page, without its
			// header being repeated.
			Room(rowHeight);
			QFont font = m_painter.font();
			font.setBold(bold);
			m_painter.setFont(font);
			for (size_t c = 0; c < columns && c < cells.size(); c++)
			{
				const QRect box(m_page.left() + static_cast<int>(c) * cell, m_y, cell, rowHeight);
				m_painter.setPen(QPen(Qt::gray, 0));
				m_painter.drawRect(box);
				// Only a cell whose whole text is "above" turns red, so the match depends on the
				// exact wording in the table.
				m_painter.setPen(cells[c] == "above" ? Qt::red : Qt::black);
				const int align = (c == 0 ? Qt::AlignLeft : list ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
				m_painter.drawText(box.adjusted(m_line / 3, 0, -m_line / 3, 0), align, FromStd(cells[c]));
			}
			font.setBold(false);
			m_painter.setFont(font);
			m_painter.setPen(Qt::black);
			m_y += rowHeight;
		};
		if (!list)
			row(table.header, true);
		for (const auto& cells : table.rows)
			row(cells, false);
		m_y += m_line / 2;
	}

	void Plot(CWaveformPlot& plot)
	{
		const int height = m_page.width() * 11 / 20;
		Room(height);
		plot.Draw(m_painter, QRect(m_page.left(), m_y, m_page.width(), height), Qt::white);
		m_y += height + m_line;
	}

private:
	void Room(int height)
	{
		// At the top of a page a piece is accepted even if it is too tall, since a new page would
		// give no more room and leave a blank one behind.
		if (m_y + height <= m_page.bottom() || m_y == m_page.top())
			return;
		m_printer.newPage();
		m_y = m_page.top();
	}

	QPrinter& m_printer;
	QPainter& m_painter;
	QRect m_page;
	int m_y = 0;
	int m_line = 0;
};

} // namespace

bool WriteMeasurementReport(const QString& path, acs::CAcsdeskDoc& document, CACsrcView& view, QString& error)
{
	CMeasurementArea* area = view.MeasurementArea();
	acs::CACPowerSource* source = document.GetSource();
	if (area == nullptr || source == nullptr)
	{
		error = QStringLiteral("There is no measurement view to report.");
		return false;
	}
	std::string identification;
	try
	{
		// A source that throws here does not stop the report; the reason is printed in place of
		// the identification.
		identification = source->Identify();
	}
	catch (const std::exception& failure)
	{
		identification = std::string("(no identification: ") + failure.what() + ")";
	}

	QPrinter printer(QPrinter::HighResolution);
	printer.setOutputFormat(QPrinter::PdfFormat);
	printer.setOutputFileName(path);
	printer.setPageSize(QPageSize(QPageSize::A4));
	printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
	printer.setDocName(QStringLiteral("Measurement report"));
	printer.setCreator(QStringLiteral("acsdesk"));
	QPainter painter;
	if (!painter.begin(&printer))
	{
		error = QStringLiteral("Could not write the report to %1.").arg(path);
		return false;
	}
	QFont font = painter.font();
	font.setPointSize(10);
	painter.setFont(font);
	// Must follow setFont, as the flow takes its line height from the painter now.
	PageFlow flow(printer, painter);

	flow.Heading(QStringLiteral("AC Source Measurement Report"), 16);
	flow.Line(QStringLiteral("Date: ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t")));
	flow.Line(QStringLiteral("Source: ") + FromStd(identification));
	flow.Line(QStringLiteral("Connection: ") + FromStd(acs::ConnectionDescription(*source, document.IsSimulated())));

	const PanelReadout panel = view.Panel();
	acs::OutputSettings settings;
	settings.values = panel.values;
	settings.waveshape = panel.waveshape;
	settings.phase = panel.phase;
	settings.allPhases = panel.allPhases;
	settings.voltageRange = source->HasCap(acs::CAP_VOLT_RANGES) ? panel.voltageRange : 0;
	settings.outputOn = view.OutputPanel().State().outputOn;
	flow.Table(acs::OutputSettingsTable(settings));

	const acs::MeasurementReadings& readings = area->Readings();
	const acs::DocumentSettings& selection = document.Settings();
	flow.Table(acs::ReadingsTable(
		acs::SelectedReadings(readings, selection.mainMask, readings.externalMeasured ? selection.extMask : 0)));

	// Lets the heading appear once, and only if a visible plot with points exists.
	bool plotted = false;
	for (int which : {1, 2})
	{
		CWaveformPlot& plot = area->Plot(which);
		if (!plot.IsVisible() || plot.Count() == 0)
			continue;
		if (!plotted)
			flow.Heading(QStringLiteral("Plots"), 12);
		flow.Plot(plot);
		plotted = true;
	}
	// Drawing for the page moved the plots' layout; the screen draws them again.
	area->PlotArea()->update();

	const acs::HarmonicCheckResult& check = area->HarmonicCheck();
	const acs::HarmonicLimitClass limitClass = check.limitClass;
	if (limitClass != acs::HarmonicLimitClass::None)
	{
		const acs::HarmonicVerdict& verdict = check.verdict;
		flow.Heading(QStringLiteral("Harmonic current pre-test"), 12);
		// Black means not judged; green and red apply only to a real verdict.
		flow.Line(FromStd(acs::HarmonicVerdictText(verdict, limitClass)),
			!verdict.judged ? QColor(Qt::black) : verdict.pass ? QColor(0, 128, 0) : QColor(Qt::red));
		flow.Line(QString::fromLatin1(acs::kHarmonicPreTestNote) + QLatin1Char('.'));
		flow.Table(acs::HarmonicTable(check, limitClass));
	}
	// Ending the painter completes the PDF, so the size check below has to come after it.
	if (!painter.end())
	{
		error = QStringLiteral("Could not write the report to %1.").arg(path);
		return false;
	}
	// The PDF engine reports a file it could not open only through an empty result.
	if (QFileInfo(path).size() <= 0)
	{
		error = QStringLiteral("Could not write the report to %1.").arg(path);
		return false;
	}
	return true;
}
