/*
 * Runs two menu commands: one writes a PDF report, the other starts a CSV recording that can
 * outlast the command. StartReadingsFile writes the first row, and while continuous measurement is
 * on the file stays open so that each Measured signal adds a row through OnMeasured. Whether m_csv
 * is open is what marks a recording in progress.
 */
#include "report/ReportCommands.h"

#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "measure/MeasurementArea.h"
#include "platform/UserPrompt.h"
#include "report/MeasurementReport.h"
#include "resources/Resource.h"
#include "view/ACsrcView.h"

#include <QFileDialog>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

bool AnyReading(const std::vector<acs::SelectedReading>& columns)
{
	for (const acs::SelectedReading& column : columns)
		if (column.value != acs::NO_READING)
			return true;
	return false;
}

} // namespace

CReportCommands::CReportCommands(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view)
	: QObject(&frame), m_frame(frame), m_document(document), m_view(view)
{
	setObjectName(QStringLiteral("ReportCommands"));
	// Without a measurement area nothing is connected, and StartReadingsFile returns false for the
	// same reason.
	if (CMeasurementArea* area = view.MeasurementArea())
		connect(area, &CMeasurementArea::Measured, this, &CReportCommands::OnMeasured);
}

void CReportCommands::ExportReport()
{
	const QString path = QFileDialog::getSaveFileName(&m_frame, QStringLiteral("Export Report"),
		QStringLiteral("report.pdf"), QStringLiteral("PDF files (*.pdf);;All Files (*)"));
	if (path.isEmpty())
		return;
	QString error;
	acs::ScopedWaitCursor wait;
	if (!WriteMeasurementReport(path, m_document, m_view, error))
		acs::CurrentPrompt().Show(error.toStdString(), acs::PromptIcon::Warning);
}

void CReportCommands::SaveReadings()
{
	const QString path = QFileDialog::getSaveFileName(&m_frame, QStringLiteral("Save Readings as CSV"),
		QStringLiteral("readings.csv"), QStringLiteral("CSV files (*.csv);;All Files (*)"));
	if (!path.isEmpty())
		StartReadingsFile(path);
}

bool CReportCommands::StartReadingsFile(const QString& path)
{
	CMeasurementArea* area = m_view.MeasurementArea();
	if (area == nullptr)
		return false;
	const acs::MeasurementReadings& readings = area->Readings();
	const acs::DocumentSettings& selection = m_document.Settings();
	// The external mask counts only if external values were measured; otherwise 0 is passed and
	// extMask has no effect. Later rows are appended without a selection being passed again.
	const auto columns =
		acs::SelectedReadings(readings, selection.mainMask, readings.externalMeasured ? selection.extMask : 0);
	if (columns.empty())
	{
		acs::CurrentPrompt().Show("No readings are selected. Choose them with Config > Configure Measurements.",
			acs::PromptIcon::Warning);
		return false;
	}
	// With continuous measurement on and no value yet, the file is created without a row and the
	// next Measured signal brings the first one.
	const bool measured = AnyReading(columns);
	if (!measured && !area->IsContinuousOn())
	{
		acs::CurrentPrompt().Show("There are no readings yet. Press Measure first.", acs::PromptIcon::Warning);
		return false;
	}
	if (!m_csv.Create(path.toStdString(), columns) || (measured && !m_csv.Append(readings, std::time(nullptr))))
	{
		ReportWriteFailure(path);
		return false;
	}
	// A single measurement gives a finished file at once, so IsRecording() is false afterwards.
	if (!area->IsContinuousOn())
		m_csv.Close();
	return true;
}

void CReportCommands::OnMeasured()
{
	if (!m_csv.IsOpen())
		return;
	CMeasurementArea* area = m_view.MeasurementArea();
	if (area == nullptr || !area->IsContinuousOn())
	{
		// Continuous measurement has stopped, so this signal closes the file and adds no row.
		m_csv.Close();
		return;
	}
	if (!m_csv.Append(area->Readings(), std::time(nullptr)))
		ReportWriteFailure(QString::fromStdString(m_csv.Path()));
}

void CReportCommands::ReportWriteFailure(const QString& path)
{
	// errno is read before anything else, because Close() or the prompt could overwrite it.
	const std::string reason = std::strerror(errno);
	m_csv.Close();
	acs::CurrentPrompt().Show("Could not write the readings to " + path.toStdString() + ": " + reason,
		acs::PromptIcon::Warning);
}

CReportCommands* InstallReportCommands(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view)
{
	auto* commands = new CReportCommands(frame, document, view);
	// The handlers keep a bare pointer; the frame is the parent of the object and deletes it with
	// its other children.
	frame.SetCommandHandler(ID_EXPORT_REPORT, [commands] { commands->ExportReport(); });
	frame.SetCommandHandler(ID_SAVE_READINGS_CSV, [commands] { commands->SaveReadings(); });
	return commands;
}
