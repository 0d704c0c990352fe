// "Output Control" (dialog 149): slew rates, output phases, stored states, power-on recall, coupling,
// voltage range and output mode of the document's source. Arrows and buttons act on the source at once.
#pragma once

#include "tools/OutputControl.h"

#include <QDialog>

#include <array>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace acs {
class CAcsdeskDoc;
}

class COutputControlDlg : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 149;
	enum ControlId : int
	{
		IDC_PHASE1_SPIN = 1031,
		IDC_PHASE1 = 1151,
		IDC_PHASE2 = 1152,
		IDC_PHASE3 = 1153,
		IDC_STATE = 1167,
		IDC_STATE_SPIN = 1169,
		IDC_RECALL = 1170,
		IDC_STORE = 1171,
		IDC_RESET_SOURCE = 1173,
		IDC_RANGE_150 = 1183,
		IDC_RANGE_300 = 1184,
		IDC_ONE_PHASE = 1190,
		IDC_THREE_PHASE = 1191,
		IDC_POWER_ON_RECALL = 1192,
		IDC_VOLTAGE_SLEW = 1234,
		IDC_FREQUENCY_SLEW = 1235,
		IDC_DC_SLEW = 1236,
		IDC_VOLTAGE_SLEW_SPIN = 1237,
		IDC_FREQUENCY_SLEW_SPIN = 1238,
		IDC_DC_SLEW_SPIN = 1239,
		IDC_COUPLING_AC = 1240,
		IDC_COUPLING_ACDC = 1241,
		IDC_PHASE2_SPIN = 1273,
		IDC_PHASE3_SPIN = 1274,
	};

	// restorePhase: the phase the main panel works on, selected again after per-phase commands.
	COutputControlDlg(acs::CAcsdeskDoc& document, int restorePhase, QWidget* parent = nullptr);

	const acs::OutputControlValues& Values() const { return m_control.values; }

	// Enter: the fields are checked and sent; the dialog closes when the source took them.
	void accept() override;

protected:
	// Enter sends the values even though no button is the default.
	void keyPressEvent(QKeyEvent* event) override;

private:
	void CreateControls();
	void ShowValues();
	void ApplyEnableRules();
	// The typed values into the model; false after a range message.
	bool TakeValues();
	void OnSlewSpin(acs::SlewKind kind, int delta);
	void OnPhaseSpin(int phase, int delta);

	acs::OutputControl m_control;
	std::array<QLineEdit*, 3> m_slews{};
	std::array<QLineEdit*, 3> m_phases{};
	std::array<QWidget*, 3> m_slewRows{};
	std::array<QWidget*, 3> m_phaseRows{};
	QLineEdit* m_state = nullptr;
	QCheckBox* m_powerOn = nullptr;
	QRadioButton* m_couplingAc = nullptr;
	QRadioButton* m_couplingAcDc = nullptr;
	QRadioButton* m_range150 = nullptr;
	QRadioButton* m_range300 = nullptr;
	QRadioButton* m_onePhase = nullptr;
	QRadioButton* m_threePhase = nullptr;
};
