/*
 * Edits the modulation settings held in m_fm, which is bound to the source. The arrows, the
 * checkbox and Enter each pass their change to m_fm, and ShowSettings then writes m_fm.settings
 * back to the controls. Typed text counts for nothing until an arrow of that field or Enter takes
 * it.
 */
#include "tools/FrequencyModulationDialog.h"

#include "tools/ToolControls.h"
#include "widgets/NumberFields.h"
#include "widgets/RealSpin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CFrequencyModulationDlg::CFrequencyModulationDlg(acs::CACPowerSource& source, QWidget* parent)
	: QDialog(parent), m_fm(source), m_enable(new QCheckBox(QStringLiteral("Enable FM "), this))
{
	setWindowTitle(QStringLiteral("Frequency Modulation"));
	m_enable->setObjectName(ControlName(IDC_ENABLE));
	const double max = acs::FrequencyModulation::ValueMax;
	SpinField frequency = MakeSpinField(this, ControlName(IDC_FREQUENCY), ControlName(IDC_FREQUENCY_SPIN),
		0, max, 0.01, 6);
	SpinField deviation = MakeSpinField(this, ControlName(IDC_DEVIATION), ControlName(IDC_DEVIATION_SPIN),
		0, max, 0.1, 6);
	m_frequency = frequency.edit;
	m_deviation = deviation.edit;
	// The spins must not step their fields themselves, because the handlers below step the value
	// through m_fm.
	frequency.spin->SetStepsBuddy(false);
	deviation.spin->SetStepsBuddy(false);
	connect(frequency.spin, &CRealSpin::DeltaPos, this, [this](int delta) {
		// The text is taken first, so a click steps from what is typed: with 2 stored and 5 typed,
		// SpinFrequency starts from 5.
		m_fm.settings.frequency = CRealSpin::TextValue(m_frequency->text());
		m_fm.SpinFrequency(delta);
		ShowSettings();
	});
	connect(deviation.spin, &CRealSpin::DeltaPos, this, [this](int delta) {
		m_fm.settings.deviation = CRealSpin::TextValue(m_deviation->text());
		m_fm.SpinDeviation(delta);
		ShowSettings();
	});
	// Qt emits clicked for user action but not for setChecked, so ShowSettings does not trigger
	// this handler again.
	connect(m_enable, &QCheckBox::clicked, this, [this](bool on) {
		m_fm.SetEnabled(on);
		ShowSettings();
	});

	auto* grid = new QGridLayout;
	grid->addWidget(m_enable, 0, 0, 1, 3);
	grid->addWidget(new QLabel(QStringLiteral("Modulation Frequncy"), this), 1, 0);
	grid->addWidget(frequency.row, 1, 1);
	grid->addWidget(new QLabel(QStringLiteral("Hz"), this), 1, 2);
	grid->addWidget(new QLabel(QStringLiteral("Peak Deviation"), this), 2, 0);
	grid->addWidget(deviation.row, 2, 1);
	grid->addWidget(new QLabel(QStringLiteral("Hz"), this), 2, 2);
	auto* close = new QPushButton(QStringLiteral("Close"), this);
	close->setObjectName(ControlName(2));
	// With auto-default off, Enter does not press Close but reaches keyPressEvent.
	close->setAutoDefault(false);
	connect(close, &QPushButton::clicked, this, &QDialog::reject);
	auto* buttons = new QHBoxLayout;
	buttons->addStretch();
	buttons->addWidget(close);
	auto* layout = new QVBoxLayout(this);
	layout->addLayout(grid);
	layout->addLayout(buttons);

	m_fm.Read();
	ShowSettings();
}

void CFrequencyModulationDlg::ShowSettings()
{
	m_enable->setChecked(m_fm.settings.enabled);
	m_frequency->setText(ToolValueText(m_fm.settings.frequency));
	m_deviation->setText(ToolValueText(m_fm.settings.deviation));
}

void CFrequencyModulationDlg::ApplyTypedValues()
{
	const double max = acs::FrequencyModulation::ValueMax;
	double frequency = 0, deviation = 0;
	// Both fields are read before either is sent, so a bad deviation also holds back a good
	// frequency.
	if (!ReadNumberField(m_frequency, 0, max, frequency) || !ReadNumberField(m_deviation, 0, max, deviation))
		return;
	// The comparison is exact: an unchanged number is not sent, but one that its text shows
	// rounded counts as changed.
	if (frequency != m_fm.settings.frequency)
		m_fm.SetFrequency(frequency);
	if (deviation != m_fm.settings.deviation)
		m_fm.SetDeviation(deviation);
	ShowSettings();
}

void CFrequencyModulationDlg::keyPressEvent(QKeyEvent* event)
{
	if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
		ApplyTypedValues();
	else
		QDialog::keyPressEvent(event);
}
