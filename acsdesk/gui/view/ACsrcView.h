// The main window's form view: the "Output Control" group on the right (the five output values with
// their edit cycle, the waveshape, the phase selection and the output switch) and the measurement area
// on the left, which it hosts.
#pragma once

#include "measure/MeasurementHost.h"
#include "panel/OutputPanel.h"

#include <QWidget>

#include <array>

class CMainFrame;
class CMeasurementArea;
class CSpinArrows;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace acs {
class CAcsdeskDoc;
class CACPowerSource;
}

// Control numbers of the output panel.
enum OutputControlId : int
{
	IDC_PHASE1 = 1002,
	IDC_PHASE2 = 1003,
	IDC_PHASE3 = 1004,
	IDC_VOLTAGE_SPIN = 1008,
	IDC_CURRENT_LIMIT_SPIN = 1009,
	IDC_FREQUENCY_SPIN = 1011,
	IDC_VOLTAGE = 1019,
	IDC_FREQUENCY = 1020,
	IDC_CURRENT_LIMIT = 1021,
	IDC_PEAK_CURRENT = 1029,
	IDC_DC_OFFSET = 1068,
	IDC_DC_OFFSET_SPIN = 1069,
	IDC_WAVESHAPE = 1166,
	IDC_ALL_PHASES = 1177,
	IDC_ENTER = 1200,
	IDC_PEAK_CURRENT_SPIN = 1201,
	IDC_OUTPUT_ON = 1229,
	IDC_OUTPUT_OFF = 1230,
	IDC_OUTPUT_GROUP = 1261,
	IDC_PHASE_GROUP = 1294,
	IDC_LAYOUT_PROBE = 1330,
};

// The view's accelerators.
enum ViewCommandId : int
{
	ID_COMMIT_EDITS = 32772,
	ID_CANCEL_EDITS = 32801,
};

class CACsrcView : public QWidget, public CMeasurementHost
{
	Q_OBJECT

public:
	static constexpr const char* OpenFailedMessage =
		"Error opening the IO connection to the AC source. Would you like to edit the  IO Configuration?";

	// Installs its commands and those of the measurement area in the frame and follows the document's
	// updates through it.
	CACsrcView(acs::CAcsdeskDoc& document, CMainFrame& frame, QWidget* parent = nullptr);
	~CACsrcView() override;

	// CMeasurementHost.
	PanelReadout ReadPanel() override;
	PanelReadout Panel() const override;
	bool IsEditing() const override { return State().editMask != 0; }
	void CancelEdits() override;
	// An error box with the prefix, the error's text and the offer to edit the I/O configuration.
	void ReportViewError(const QString& prefix, const std::exception& error) override;
	void SetStatusText(const QString& text) override;
	bool IsTransientEditorOpen() const override;

	// Runs once, at the first display (or when called before it): connects, reads the instrument and,
	// in simulation, measures once. Document updates before it are left to it.
	void OnInitialUpdate();
	// The document's update hints: '*' reconnect, '+' waveshapes, ',' time base, 0 measurement settings.
	void OnUpdate(int hint);
	// Opens the source's connection and reads its state; failures of the read-back propagate.
	void ConnectAndInitialize();
	// The read-back of the instrument's state at connection time; throws acs::CAcSrcException.
	void ReadInstrumentState();
	// Reads the present output settings; the fields show them unless an edit is pending.
	void ReadOutputSettings();
	bool CheckInstrumentErrors(bool show);
	// Enter: checks the fields and sends the edited ones.
	void CommitEdits();

	// The output setters; the fields show what was accepted. 203 when the user limits reject the value.
	acs::IoResult ApplyVoltage(double volts);
	acs::IoResult ApplyFrequency(double hertz);
	acs::IoResult ApplyDcOffset(double volts);
	acs::IoResult ApplyCurrentLimit(double amps);
	acs::IoResult ApplyPeakCurrent(double amps);

	acs::COutputPanel& OutputPanel() { return m_panel; }
	CMeasurementArea* MeasurementArea() const { return m_area; }
	// A control of the output panel by its number.
	QWidget* Control(int id) const;
	QString ModelText() const { return QString::fromStdString(State().modelText); }
	bool IsInitialized() const { return m_initialized; }

protected:
	void showEvent(QShowEvent* event) override;
	void resizeEvent(QResizeEvent* event) override;
	void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
	struct Field
	{
		acs::EditBit bit;
		QLineEdit* edit;
		CSpinArrows* spin;
	};

	acs::PanelState& State() { return m_panel.State(); }
	const acs::PanelState& State() const { return m_panel.State(); }
	void CreateControls();
	void CreateCommands();
	Field& FieldOf(acs::EditBit bit);
	void OnFieldEdited(acs::EditBit bit);
	void OnFocusChanged(QWidget* old, QWidget* now);
	void OnSpin(acs::EditBit bit, int delta);
	void OnWaveshapeActivated(int index);
	void OnPhaseClicked(int phase);
	void OnAllPhasesClicked();
	void OnOutputClicked();
	void ToggleOutput();
	void ReadControls();
	void RefillFields();
	void FillWaveshapeList();
	void SelectPresentWaveshape();
	void RestoreNormalEnableState();
	void UpdateStatusPanes();
	void LayOut();
	// After a setter failed: its message, or the connection's error.
	void ReportSetterFailure(const QString& prefix, acs::EditBit field, acs::IoResult result);
	acs::IoResult ApplyAndShow(acs::EditBit field, double value);
	void RunFrameCommand(int commandId);
	acs::CACPowerSource* Source() const;
	bool HasCap(int cap) const;

	acs::CAcsdeskDoc& m_document;
	CMainFrame& m_frame;
	acs::COutputPanel m_panel;
	CMeasurementArea* m_area = nullptr;

	QGroupBox* m_group = nullptr;
	QWidget* m_probe = nullptr;
	QRadioButton* m_outputOn = nullptr;
	QRadioButton* m_outputOff = nullptr;
	QButtonGroup* m_outputButtons = nullptr;
	QPushButton* m_enter = nullptr;
	std::array<Field, 5> m_fields{};
	QComboBox* m_waveshapes = nullptr;
	QCheckBox* m_allPhases = nullptr;
	QGroupBox* m_phaseGroup = nullptr;
	QButtonGroup* m_phaseButtons = nullptr;
	QAction* m_commitAction = nullptr;
	QAction* m_cancelAction = nullptr;

	bool m_initialized = false;
};
