// "Source Ratings" (dialog 141): the source's model and its output limits, read-only.
#pragma once

#include <QDialog>

namespace acs {
class CACPowerSource;
}

class CRatingsDlg : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 141;
	enum ControlId : int
	{
		IDC_AC_VOLTAGE_MAX = 1100,
		IDC_DC_VOLTAGE_MAX = 1101,
		IDC_CURRENT_MAX = 1102,
		IDC_FREQUENCY_MIN = 1103,
		IDC_FREQUENCY_MAX = 1105,
		IDC_PEAK_CURRENT_MAX = 1106,
		IDC_MODEL = 1216,
	};

	// Reads the ratings; a failure has been shown and Succeeded() is false.
	explicit CRatingsDlg(acs::CACPowerSource& source, QWidget* parent = nullptr);

	bool Succeeded() const { return m_succeeded; }

private:
	bool m_succeeded = false;
};
