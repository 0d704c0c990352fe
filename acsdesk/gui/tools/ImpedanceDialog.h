// "Output Impedance" (dialog 183): the real and reactive parts of the source's programmable output
// impedance and whether it is in force. OK sends them.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace acs {
class CACPowerSource;
}

class CImpedanceDlg : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 183;
	enum ControlId : int
	{
		IDC_REAL = 1221,
		IDC_REACTIVE = 1280,
		IDC_ENABLE = 1305,
		IDC_REACTIVE_SPIN = 1307,
		IDC_REAL_SPIN = 1308,
	};

	// Reads the present impedance; a failure has been shown.
	explicit CImpedanceDlg(acs::CACPowerSource& source, QWidget* parent = nullptr);

	void accept() override;

private:
	acs::CACPowerSource& m_source;
	QCheckBox* m_enable;
	QLineEdit* m_real;
	QLineEdit* m_reactive;
};
