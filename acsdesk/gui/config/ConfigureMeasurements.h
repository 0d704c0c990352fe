// The "Configure Measurements" sheet: what the main view measures and shows, how often continuous
// measurements repeat and which logs are written.
#pragma once

#include "measconfig/MeasurementSettings.h"

#include <QDialog>

namespace acs {
class CAcsdeskDoc;
}

class CConfigMeas;
class CConfigWaveform;
class QTabWidget;

class CConfigureMeasurementsSheet : public QDialog
{
	Q_OBJECT

public:
	CConfigureMeasurementsSheet(const acs::MeasurementSheetValues& values, int sourceCaps, QWidget* parent = nullptr);

	// What the pages held when the sheet was closed with OK.
	const acs::MeasurementSheetValues& Values() const { return m_values; }
	QTabWidget* Pages() const { return m_pages; }

	void accept() override;

private:
	void OnPageChanged(int index);

	acs::MeasurementSheetValues m_values;
	QTabWidget* m_pages;
	CConfigWaveform* m_waveformPage;
	CConfigMeas* m_measurementPage;
	int m_currentPage = 0;
};

// Shows the sheet for the document; on OK applies it (document rules) and updates the views with hint 0.
bool ShowConfigureMeasurements(acs::CAcsdeskDoc& document, QWidget* parent);
