/*
 * Runs the transfer time test from a modeless window of which one is current at a time. Run Test
 * reads the fields, has the test program the source and starts a single-shot timer; when it fires,
 * the test measures through the view's measurement area and its result text is shown. Because the
 * window stays open beside the main one, source and measurement area are fetched anew at each step
 * and may be missing. Every way of closing goes through reject, which saves, stops the timer and
 * tells the frame.
 */
#include "tools/TransferTimeWindow.h"

#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "measure/MeasurementArea.h"
#include "tools/ToolControls.h"
#include "widgets/NumberFields.h"
#include "widgets/RealSpin.h"
#include "view/ACsrcView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CTransferTimeDlg* CTransferTimeDlg::s_instance = nullptr;

void CTransferTimeDlg::Open(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view)
{
	if (!s_instance)
	{
		// The frame is told only when a window is created. Reopening an open one leaves its typed
		// values and a running test alone.
		s_instance = new CTransferTimeDlg(frame, document, view);
		frame.SetTransferTimeOpen(true);
	}
	s_instance->show();
	s_instance->raise();
	s_instance->activateWindow();
}

CTransferTimeDlg::CTransferTimeDlg(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view)
	: QDialog(&frame), m_frame(frame), m_document(document), m_view(view)
{
	setWindowTitle(QStringLiteral("Transfer Time Test"));
	setAttribute(Qt::WA_DeleteOnClose);
	setModal(false);
	m_timer.setSingleShot(true);
	connect(&m_timer, &QTimer::timeout, this, &CTransferTimeDlg::OnTimer);

	struct Row
	{
		int edit, spin;
		const char* label;
		double min, max, step, value;
		// Address of the member that is to receive the created field, so one loop can fill all
		// five.
		QLineEdit** field;
	};
	const acs::TransferTimeSettings& s = m_test.settings;
	const Row rows[] = {
		{IDC_ANGLE, IDC_ANGLE_SPIN, "Turn Off Phase &Angle (deg):", -360, 360, 0.5, s.angle, &m_angle},
		{IDC_DURATION, IDC_DURATION_SPIN, "Dropout &Duration (sec):", 0, 2000, 0.01, s.duration, &m_duration},
		{IDC_LEVEL, IDC_LEVEL_SPIN, "Dropout &Level (V):", 0, 300, 0.5, s.level, &m_level},
		{IDC_THRESHOLD, IDC_THRESHOLD_SPIN, "Final Voltage &Threshold (V):", 0, 300, 1, s.threshold, &m_threshold},
		{IDC_PULSE_WIDTH, IDC_PULSE_WIDTH_SPIN, "Minimum &pulse width (sec):", 0, 1000000, 0.001, s.minPulseWidth,
			&m_pulseWidth},
	};
	auto* form = new QFormLayout;
	for (const Row& row : rows)
	{
		SpinField field = MakeSpinField(this, ControlName(row.edit), ControlName(row.spin),
			row.min, row.max, row.step, 4);
		field.edit->setText(CRealSpin::ValueText(row.value, 4));
		*row.field = field.edit;
		form->addRow(QString::fromUtf8(row.label), field.row);
	}

	auto* resultGroup = new QGroupBox(QStringLiteral("Transfer Time"), this);
	m_result = new QLabel(resultGroup);
	m_result->setObjectName(ControlName(IDC_RESULT));
	m_result->setAlignment(Qt::AlignCenter);
	QFont big = m_result->font();
	big.setPointSizeF(big.pointSizeF() * 1.5);
	big.setBold(true);
	m_result->setFont(big);
	m_result->setMinimumHeight(m_result->fontMetrics().height() * 2);
	m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
	auto* resultLayout = new QVBoxLayout(resultGroup);
	resultLayout->addWidget(m_result);

	auto* run = new QPushButton(QStringLiteral("Run Test"), this);
	run->setObjectName(ControlName(1));
	run->setDefault(true);
	auto* close = new QPushButton(QStringLiteral("Close"), this);
	close->setObjectName(ControlName(2));
	close->setAutoDefault(false);
	connect(run, &QPushButton::clicked, this, &CTransferTimeDlg::RunTest);
	connect(close, &QPushButton::clicked, this, &CTransferTimeDlg::reject);
	auto* buttons = new QVBoxLayout;
	buttons->addWidget(run);
	buttons->addWidget(close);
	buttons->addStretch();

	auto* top = new QHBoxLayout;
	top->addLayout(form);
	top->addLayout(buttons);
	auto* layout = new QVBoxLayout(this);
	layout->addLayout(top);
	layout->addWidget(resultGroup);
}

// Deletion is deferred after a close, so a newer window may already be the current one. The
// comparison keeps this destructor from clearing the newer pointer.
CTransferTimeDlg::~CTransferTimeDlg()
{
	// Destroyed with the main window, which is past telling by then.
	if (s_instance == this)
		s_instance = nullptr;
}

QString CTransferTimeDlg::ResultText() const
{
	return m_result->text();
}

void CTransferTimeDlg::RunTest()
{
	acs::CACPowerSource* source = m_document.GetSource();
	CMeasurementArea* area = m_view.MeasurementArea();
	if (!source || !area)
		return;
	// Values are collected apart and stored only when all five pass, so a rejected field leaves
	// the previous settings and a pending timer untouched. The arrows let the duration reach 0,
	// but a run needs at least 0.0001 s.
	acs::TransferTimeSettings taken;
	if (!ReadNumberField(m_angle, -360, 360, taken.angle)
		|| !ReadNumberField(m_duration, 0.0001, 2000, taken.duration) ||
		!ReadNumberField(m_level, 0, 300, taken.level) || !ReadNumberField(m_threshold, 0, 300, taken.threshold) ||
		!ReadNumberField(m_pulseWidth, 0, 1000000, taken.minPulseWidth))
		return;
	m_test.settings = taken;
	// A timeout still pending from an earlier run must not be taken for the end of this one. If
	// the new run does not start, the timer stays stopped.
	m_timer.stop();
	if (m_test.RunTest(*source, area->TimeBaseList()->currentText().toStdString(), m_document.Settings().sampleInterval))
		m_timer.start(m_test.TimerIntervalMs());
}

void CTransferTimeDlg::OnTimer()
{
	acs::CACPowerSource* source = m_document.GetSource();
	CMeasurementArea* area = m_view.MeasurementArea();
	if (!source || !area)
		return;
	// The test decides when to call back for measurements. The panel is read once inside the
	// callback, so output and input are measured with the same panel values.
	m_test.OnTimer(*source, [&] {
		const PanelReadout panel = m_view.Panel();
		area->MeasureMainOutput(panel);
		area->MeasureExternalInput(panel);
	});
	m_result->setText(QString::fromStdString(m_test.ResultText()).trimmed());
}

// The timer is stopped first so that it cannot fire between hiding and the deferred deletion.
// Deletion has to wait because this can run inside a signal of the window's own Close button.
// Clearing the pointer at once lets Open build a new window, and the check keeps a second call
// from telling the frame again.
void CTransferTimeDlg::reject()
{
	m_test.SaveProfile();
	m_timer.stop();
	hide();
	deleteLater();
	if (s_instance == this)
	{
		s_instance = nullptr;
		m_frame.SetTransferTimeOpen(false);
	}
}

void CTransferTimeDlg::closeEvent(QCloseEvent* event)
{
	// Ignoring the event stops Qt's own close handling, so hiding and deletion are left to reject
	// alone.
	event->ignore();
	reject();
}
