// "User Defined Limits" (dialog 143): the document's limits for the main panel's voltage, DC offset and
// frequency. OK takes them only when they are consistent and hold the panel's present values.
#pragma once

#include "panel/OutputPanel.h"

#include <QDialog>

class QLineEdit;

namespace acs {
class CAcsdeskDoc;
struct UserLimits;
}

class CUserLimitsDlg : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 143;
	enum ControlId : int
	{
		IDC_DEFAULTS = 1050,
		IDC_FREQUENCY_MAX = 1109,
		IDC_VOLTAGE_MIN = 1120,
		IDC_DC_MAX = 1123,
		IDC_FREQUENCY_MIN = 1126,
		IDC_VOLTAGE_MAX = 1129,
		IDC_DC_MIN = 1221,
	};

	// present: the main panel's output values, which the new limits must hold.
	CUserLimitsDlg(acs::CAcsdeskDoc& document, const acs::PanelValues& present, QWidget* parent = nullptr);

	void accept() override;

private:
	struct Field
	{
		int id;
		QLineEdit* edit;
		double min, max;
	};

	void Show(const acs::UserLimits& limits);

	acs::CAcsdeskDoc& m_document;
	acs::PanelValues m_present;
	Field m_fields[6];
};
