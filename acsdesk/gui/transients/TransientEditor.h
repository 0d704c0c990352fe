// The "Output Transient Editor": a modeless window in which the user builds a transient list on the
// timeline graph or in the table, keeps it in a ".tls" file and runs it on the source, with a measurement
// triggered by a chosen step.
#pragma once

#include "transients/TransientEditorState.h"
#include "transients/TransientGraph.h"
#include "transients/TransientRun.h"
#include "transients/TransientTable.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

class CSpinArrows;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace acs {
class CAcsdeskDoc;
class CACPowerSource;
struct GeneratedList;
}

// Control numbers of the editor.
enum TransientEditorControlId : int
{
	IDC_TE_CLOSE = 2,
	IDC_TE_GRAPH_FRAME = 1047,
	IDC_TE_ONCE = 1056,
	IDC_TE_SYNC_REPEAT = 1057,
	IDC_TE_ZOOM_IN = 1099,
	IDC_TE_VIEW_TABLE = 1131,
	IDC_TE_STEPS = 1133,
	IDC_TE_STEPS_SPIN = 1134,
	IDC_TE_OPEN = 1135,
	IDC_TE_REPEAT_TIMES = 1136,
	IDC_TE_REPEAT = 1137,
	IDC_TE_REPEAT_SPIN = 1138,
	IDC_TE_MEASURE = 1154,
	IDC_TE_MEASURE_STEP = 1155,
	IDC_TE_MEASURE_STEP_SPIN = 1156,
	IDC_TE_MEASURE_STEP_LABEL = 1157,
	IDC_TE_LEFT_AXIS = 1212,
	IDC_TE_RIGHT_AXIS = 1213,
	IDC_TE_SAVE_AS = 1214,
	IDC_TE_OFFSET = 1221,
	IDC_TE_GRAPH_SCROLL = 1233,
	IDC_TE_START = 1242,
	IDC_TE_NEW = 1250,
	IDC_TE_ZOOM_OUT = 1276,
	IDC_TE_OFFSET_SPIN = 1286,
	IDC_TE_OFFSET_UNIT = 1287,
};

// The commands of the graph's context menu.
enum TransientEditorCommandId : int
{
	ID_TE_ZOOM_IN = 32815,
	ID_TE_ZOOM_OUT = 32816,
	ID_TE_INSERT_STEP = 32822,
	ID_TE_DELETE_STEP = 32823,
};

class CTransientEditor : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 135;
	static constexpr const char* UntitledTitle = "Output Transients (Untitled)";
	static constexpr const char* SaveQuestion = "The Transient list has been changed. Do you want to save it?";
	static constexpr const char* RunningQuestion =
		"A transient list is still running. If you close the Transient Editor now, you will have to use the RESET "
		"button to stop the transient list. \nDo you still want to close the Transient Editor?";
	static constexpr const char* FileFilter = "Transient Files (*.tls)";

	// measure: the main view's main-output and external-input measurement routines.
	CTransientEditor(acs::CAcsdeskDoc& document, std::function<void()> measure, QWidget* parent = nullptr);
	~CTransientEditor() override;

	// A test generator's list replaces the present one without asking to save it.
	void LoadGeneratedList(const acs::GeneratedList& list);
	// Opens a ".tls" file as "Open..." does after its dialog; false when it was not opened.
	bool OpenPath(const QString& path);
	// "Save As..." with its dialog; false when cancelled or failed.
	bool SaveAs();
	// Saves to the path without a dialog; false after a reported failure.
	bool SaveTo(const QString& path);

	acs::CTransientEditorState& State() { return m_state; }
	acs::CTransientRun& Run() { return m_run; }
	CTransientGraph& Graph() { return m_graph; }
	CTransientTable* Table() const { return m_table; }
	QWidget* GraphRegion() const { return m_graphRegion; }
	QWidget* Control(int id) const;
	bool IsZoomMode() const { return m_zoomMode; }
	// The platform's beep; tests listen to it.
	void SetBeep(std::function<void()> beep) { m_beep = std::move(beep); }

signals:
	void Closed();

protected:
	void closeEvent(QCloseEvent* event) override;
	void keyPressEvent(QKeyEvent* event) override;
	bool eventFilter(QObject* watched, QEvent* event) override;

private:
	void CreateControls();
	void FillAxisCombos();
	void SelectAxisEntries();
	void ApplyAxes();
	void AxisRange(int column, QString& title, double& min, double& max) const;
	void OnAxisChanged(QComboBox* combo);
	void OnStepsEdited();
	void ApplyStepCount(int count);
	void OnStepsSpin(int delta);
	void OnModeClicked();
	void EnableTimes();
	void OnMeasureClicked();
	void EnableMeasurementControls();
	void OnMeasureStepEdited();
	void OnOffsetSpin(int delta);
	void OnEnter();
	bool ReadValues();
	void ShowValues();
	void NormalizeOffset();
	// Asks to save a changed list; false when the user cancelled or the save did not happen.
	bool SaveModified();
	void OnNew();
	void OnOpen();
	void AfterOpen();
	void ResetView();
	void OnStartClicked();
	void OnRunningChanged(bool running);
	void OnViewTableToggled(bool on);
	void CloseTable();
	void ToggleZoomMode();
	void ZoomOut();
	void InsertStep();
	void DeleteStep();
	void ShowContextMenu(QPoint globalPos);
	void LayOutGraph();
	void Repaint();
	void RefreshTable();
	double SampleInterval() const;
	acs::CACPowerSource* Source() const;

	acs::CAcsdeskDoc& m_document;
	std::function<void()> m_measure;
	std::function<void()> m_beep;
	acs::CTransientEditorState m_state;
	acs::CTransientRun m_run{m_state};
	CTransientGraph m_graph;
	QTimer m_timer;
	QPointer<CTransientTable> m_table;
	bool m_complete = false;
	bool m_zoomMode = false;

	QWidget* m_graphRegion = nullptr;
	QLineEdit* m_steps = nullptr;
	CSpinArrows* m_stepsSpin = nullptr;
	QComboBox* m_leftAxis = nullptr;
	QComboBox* m_rightAxis = nullptr;
	QCheckBox* m_viewTable = nullptr;
	QButtonGroup* m_modes = nullptr;
	QLineEdit* m_repeatTimes = nullptr;
	CSpinArrows* m_repeatSpin = nullptr;
	QCheckBox* m_measureCheck = nullptr;
	QLabel* m_measureStepLabel = nullptr;
	QLineEdit* m_measureStep = nullptr;
	CSpinArrows* m_measureStepSpin = nullptr;
	int m_measureStepMax = 3;
	QLineEdit* m_offset = nullptr;
	CSpinArrows* m_offsetSpin = nullptr;
	QLabel* m_offsetUnit = nullptr;
	QPushButton* m_start = nullptr;
	QToolButton* m_zoomIn = nullptr;
	QToolButton* m_zoomOut = nullptr;
	QAction* m_zoomInAction = nullptr;
	QAction* m_zoomOutAction = nullptr;
	QAction* m_insertAction = nullptr;
	QAction* m_deleteAction = nullptr;
};
