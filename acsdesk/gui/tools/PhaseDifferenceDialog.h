// "Voltage Phase Difference" (dialog 204): the time between threshold crossings of the source's own
// output voltage and the analyzer input voltage, cycle by cycle over the last acquisition.
#pragma once

#include "analysis/PhaseDifferenceTest.h"

#include <QDialog>

class QLineEdit;

namespace acs {
class CACPowerSource;
}

class CPhaseDiffDlg : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 204;
	enum ControlId : int
	{
		IDC_MEASURE = 1099,
		IDC_INTERNAL_THRESHOLD = 1221,
		IDC_EXTERNAL_THRESHOLD = 1280,
		IDC_MIN = 1379,
		IDC_MAX = 1380,
		IDC_CLOSE = 1381,
		IDC_CYCLES = 1383,
	};

	explicit CPhaseDiffDlg(acs::CACPowerSource& source, QWidget* parent = nullptr);

	void Measure();
	const acs::PhaseDifferenceTest& Test() const { return m_test; }
	// "Close" keeps the thresholds in the profile; Escape does not.
	void CloseKeepingThresholds();

private:
	acs::CACPowerSource& m_source;
	acs::PhaseDifferenceTest m_test;
	QLineEdit* m_internal;
	QLineEdit* m_external;
	QLineEdit* m_min;
	QLineEdit* m_max;
	QLineEdit* m_cycles;
};
