// "File > Export Report..." (the PDF report) and "Measure > Save Readings as CSV..." (the readings now, and
// one row per measurement while continuous measurement runs).
#pragma once

#include "measurement/ReadingsCsv.h"

#include <QObject>
#include <QString>

class CACsrcView;
class CMainFrame;

namespace acs {
class CAcsdeskDoc;
}

class CReportCommands : public QObject
{
	Q_OBJECT

public:
	CReportCommands(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view);

	void ExportReport();
	void SaveReadings();
	// Starts a CSV file with the present readings; while continuous measurement runs every measurement adds
	// a row, and the file is closed at the first measurement after it stopped. False after a reported
	// failure.
	bool StartReadingsFile(const QString& path);
	bool IsRecording() const { return m_csv.IsOpen(); }

private:
	void OnMeasured();
	void ReportWriteFailure(const QString& path);

	CMainFrame& m_frame;
	acs::CAcsdeskDoc& m_document;
	CACsrcView& m_view;
	acs::ReadingsCsvFile m_csv;
};

// Gives the frame the report and CSV commands; the frame owns what it returns.
CReportCommands* InstallReportCommands(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view);
