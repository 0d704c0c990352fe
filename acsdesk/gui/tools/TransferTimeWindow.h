// "Transfer Time Test" (dialog 202, modeless): drops the source's output and measures how long the
// equipment on the analyzer input takes to come back above a threshold. At most one exists; closing it
// keeps its settings in the profile and destroys it.
#pragma once

#include "analysis/TransferTimeTest.h"

#include <QDialog>
#include <QTimer>

class CACsrcView;
class CMainFrame;
class QLabel;
class QLineEdit;

namespace acs {
class CAcsdeskDoc;
}

class CTransferTimeDlg : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 202;
	enum ControlId : int
	{
		IDC_ANGLE = 1221,
		IDC_DURATION = 1280,
		IDC_THRESHOLD = 1370,
		IDC_THRESHOLD_SPIN = 1371,
		IDC_DURATION_SPIN = 1372,
		IDC_ANGLE_SPIN = 1373,
		IDC_LEVEL = 1375,
		IDC_LEVEL_SPIN = 1376,
		IDC_PULSE_WIDTH = 1377,
		IDC_PULSE_WIDTH_SPIN = 1378,
		IDC_RESULT = 1382,
	};

	// Opens the window, or brings the open one to the top.
	static void Open(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view);
	static CTransferTimeDlg* Instance() { return s_instance; }

	~CTransferTimeDlg() override;

	// "Run Test" (and Enter): checks the fields, programs the dropout and starts timer 222.
	void RunTest();
	void OnTimer();
	const acs::TransferTimeTest& Test() const { return m_test; }
	bool IsTimerActive() const { return m_timer.isActive(); }
	QString ResultText() const;

	// Close, Escape and the close box keep the settings and destroy the window.
	void reject() override;
	void accept() override { RunTest(); }

protected:
	void closeEvent(QCloseEvent* event) override;

private:
	CTransferTimeDlg(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view);

	static CTransferTimeDlg* s_instance;
	CMainFrame& m_frame;
	acs::CAcsdeskDoc& m_document;
	CACsrcView& m_view;
	acs::TransferTimeTest m_test;
	QTimer m_timer;
	QLineEdit* m_angle = nullptr;
	QLineEdit* m_duration = nullptr;
	QLineEdit* m_level = nullptr;
	QLineEdit* m_threshold = nullptr;
	QLineEdit* m_pulseWidth = nullptr;
	QLabel* m_result = nullptr;
};
