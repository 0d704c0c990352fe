// "AM and FM Modulation" (dialog 182): the profile of modulation steps as a table, run step by step on
// the document's source around the main panel's voltage and frequency, and kept in ".mpf" files.
#pragma once

#include "tools/ModulationRun.h"

#include <QDialog>
#include <QTimer>

#include <vector>

class QPushButton;
class QStandardItemModel;
class QTableView;
class CACsrcView;

namespace acs {
class CAcsdeskDoc;
}

class CModulationDlg : public QDialog, private acs::ModulationHost
{
	Q_OBJECT

public:
	static constexpr int DialogId = 182;
	enum ControlId : int
	{
		IDC_RUN = 1,
		IDC_CLOSE = 2,
		IDC_ADD_STEP = 1099,
		IDC_GRID = 1299,
		IDC_DELETE_STEP = 1300,
		IDC_LOAD_PROFILE = 1301,
		IDC_SAVE_PROFILE = 1302,
	};
	enum Column : int
	{
		COL_TYPE,
		COL_START_DEPTH,
		COL_STOP_DEPTH,
		COL_START_RATE,
		COL_STOP_RATE,
		COL_SWEEP_TYPE,
		COL_SWEEP_TIME,
		COLUMN_COUNT
	};

	CModulationDlg(acs::CAcsdeskDoc& document, CACsrcView& view, QWidget* parent = nullptr);

	// The grid as steps.
	std::vector<acs::ModulationStep> Steps() const;
	void SetSteps(const std::vector<acs::ModulationStep>& steps);
	QTableView* Grid() const { return m_grid; }
	const acs::ModulationRun& Run() const { return m_run; }
	bool IsTimerActive() const { return m_timer.isActive(); }
	// The file commands without their file dialogs; false when nothing was saved or loaded.
	bool SaveProfileTo(const QString& path);
	bool LoadProfileFrom(const QString& path);
	const QString& ProfilePath() const { return m_path; }

	// Button 1: Run while idle, Abort while running.
	void OnRunClicked();
	void OnTimer();
	// While a profile runs the dialog stays open.
	void reject() override;

private:
	// acs::ModulationHost.
	acs::CACPowerSource* Source() override;
	bool PresentOutput(double& voltage, double& frequency) override;

	void CreateControls();
	void SetRow(int row, const acs::ModulationStep& step);
	// Commits a cell being edited.
	void TakeEdits();
	// The buttons, the grid, the highlight and the timer after the run changed.
	void ShowRunState();
	void AddStep();
	void DeleteStep();

	acs::CAcsdeskDoc& m_document;
	CACsrcView& m_view;
	acs::ModulationRun m_run;
	QTimer m_timer;
	QStandardItemModel* m_model = nullptr;
	QTableView* m_grid = nullptr;
	QPushButton* m_runButton = nullptr;
	QPushButton* m_closeButton = nullptr;
	QString m_path;
};
