// "Frequency Modulation" (dialog 201): FM of the source's output on or off, its modulation frequency and
// peak deviation. Every change goes to the source at once; Enter sends typed values.
#pragma once

#include "tools/FrequencyModulation.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CFrequencyModulationDlg : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 201;
	enum ControlId : int
	{
		IDC_FREQUENCY_SPIN = 1011,
		IDC_FREQUENCY = 1221,
		IDC_DEVIATION = 1280,
		IDC_ENABLE = 1367,
		IDC_DEVIATION_SPIN = 1369,
	};

	explicit CFrequencyModulationDlg(acs::CACPowerSource& source, QWidget* parent = nullptr);

	const acs::FmSettings& Settings() const { return m_fm.settings; }

protected:
	// Enter sends what was typed; the dialog stays open.
	void keyPressEvent(QKeyEvent* event) override;

private:
	void ShowSettings();
	void ApplyTypedValues();

	acs::FrequencyModulation m_fm;
	QCheckBox* m_enable;
	QLineEdit* m_frequency;
	QLineEdit* m_deviation;
};
