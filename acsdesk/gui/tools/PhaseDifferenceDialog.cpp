/*
 * Runs one phase measurement on the borrowed source for each press of Measure and shows the texts
 * and the cycle count that come back. The constructor fills the two threshold fields from the test
 * object. Measure checks both fields, hands them to the test, runs it and copies its results into
 * read-only fields. The test object therefore holds both the accepted thresholds and the last
 * result, and closing with the button saves from it.
 */
#include "tools/PhaseDifferenceDialog.h"

#include "tools/ToolControls.h"
#include "widgets/NumberFields.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Creates a field the dialog owns. A read-only one takes focus by click alone, so Tab passes over
// it while its text can still be selected and copied.
QLineEdit* Field(QWidget* parent, int id, bool readOnly)
{
	auto* edit = new QLineEdit(parent);
	edit->setObjectName(ControlName(id));
	edit->setReadOnly(readOnly);
	if (readOnly)
		edit->setFocusPolicy(Qt::ClickFocus);
	return edit;
}

} // namespace

// The test member is declared before the field pointers and so is built before them; its starting
// thresholds can be shown here without a measurement.
CPhaseDiffDlg::CPhaseDiffDlg(acs::CACPowerSource& source, QWidget* parent)
	: QDialog(parent), m_source(source), m_internal(Field(this, IDC_INTERNAL_THRESHOLD, false)),
	  m_external(Field(this, IDC_EXTERNAL_THRESHOLD, false)), m_min(Field(this, IDC_MIN, true)),
	  m_max(Field(this, IDC_MAX, true)), m_cycles(Field(this, IDC_CYCLES, true))
{
	setWindowTitle(QStringLiteral("Voltage Phase Difference"));
	m_internal->setText(QString::number(m_test.internalThreshold, 'g', 6));
	m_external->setText(QString::number(m_test.externalThreshold, 'g', 6));
	m_cycles->setText(QStringLiteral("0"));
	// Six digits of width are enough for a cycle count and keep the field short between its two
	// labels.
	m_cycles->setMaximumWidth(m_cycles->fontMetrics().horizontalAdvance(QStringLiteral("000000")));

	auto* grid = new QGridLayout;
	auto* internalLabel = new QLabel(QStringLiteral("&Internal Voltage Threshold (V):"), this);
	internalLabel->setBuddy(m_internal);
	grid->addWidget(internalLabel, 0, 0);
	grid->addWidget(m_internal, 0, 1);
	auto* externalLabel = new QLabel(QStringLiteral("&External Voltage Threshold (V):"), this);
	externalLabel->setBuddy(m_external);
	grid->addWidget(externalLabel, 1, 0);
	grid->addWidget(m_external, 1, 1);
	grid->addWidget(new QLabel(QStringLiteral("Min"), this), 2, 0);
	grid->addWidget(m_min, 2, 1);
	grid->addWidget(new QLabel(QStringLiteral("Max"), this), 3, 0);
	grid->addWidget(m_max, 3, 1);
	auto* count = new QHBoxLayout;
	count->addWidget(new QLabel(QStringLiteral("Measured "), this));
	count->addWidget(m_cycles);
	count->addWidget(new QLabel(QStringLiteral("Cycles"), this));
	count->addStretch();
	grid->addLayout(count, 4, 0, 1, 2);
	auto* note = new QLabel(QStringLiteral("Internal voltage is the reference waveform"), this);

	auto* measure = new QPushButton(QStringLiteral("&Measure"), this);
	measure->setObjectName(ControlName(IDC_MEASURE));
	measure->setDefault(true);
	auto* close = new QPushButton(QStringLiteral("Close"), this);
	close->setObjectName(ControlName(IDC_CLOSE));
	close->setAutoDefault(false);
	connect(measure, &QPushButton::clicked, this, &CPhaseDiffDlg::Measure);
	connect(close, &QPushButton::clicked, this, &CPhaseDiffDlg::CloseKeepingThresholds);
	auto* buttons = new QVBoxLayout;
	buttons->addWidget(measure);
	buttons->addWidget(close);
	buttons->addStretch();

	auto* top = new QHBoxLayout;
	top->addLayout(grid);
	top->addLayout(buttons);
	auto* layout = new QVBoxLayout(this);
	layout->addLayout(top);
	layout->addWidget(note);
}

void CPhaseDiffDlg::Measure()
{
	double internal = 0, external = 0;
	// Both numbers go to locals first. If the second field fails, the test still holds its
	// previous pair of thresholds and the shown results stay.
	if (!ReadNumberField(m_internal, -300, 300, internal) || !ReadNumberField(m_external, -300, 300, external))
		return;
	m_test.internalThreshold = internal;
	m_test.externalThreshold = external;
	m_test.Measure(m_source);
	m_min->setText(QString::fromStdString(m_test.MinText()).trimmed());
	m_max->setText(QString::fromStdString(m_test.MaxText()).trimmed());
	m_cycles->setText(QString::number(m_test.Cycles()));
}

// Saves what the test holds, that is the thresholds of the last accepted Measure, before the
// dialog ends.
void CPhaseDiffDlg::CloseKeepingThresholds()
{
	m_test.SaveProfile();
	accept();
}
