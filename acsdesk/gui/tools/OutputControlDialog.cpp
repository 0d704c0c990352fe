/*
 * Presents the values held by m_control and passes the user's changes to it. Radio buttons, the
 * power-on box, Recall and Reset call m_control at once, while typed slews and phases wait until
 * Store or Enter collects them through TakeValues. After most actions ShowValues rewrites the
 * fields from m_control.values, which discards typed text not yet taken. Where an action may
 * change which controls apply, ApplyEnableRules runs too, and TakeValues relies on it because it
 * skips disabled fields.
 */
#include "tools/OutputControlDialog.h"

#include "instrument/CACPowerSource.h"
#include "tools/ToolControls.h"
#include "widgets/NumberFields.h"
#include "widgets/RealSpin.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The spins and TakeValues share this limit, so the arrows and typing accept the same range.
constexpr double SlewMax = 9.9e37;

QRadioButton* Radio(QWidget* parent, int id, const char* text)
{
	auto* radio = new QRadioButton(QString::fromUtf8(text), parent);
	radio->setObjectName(ControlName(id));
	return radio;
}

// Two radio buttons side by side in a titled group; each group is its own exclusive set.
QGroupBox* RadioGroup(QWidget* parent, const char* title, QRadioButton* first, QRadioButton* second)
{
	auto* group = new QGroupBox(QString::fromUtf8(title), parent);
	// Qt's automatic exclusion works among buttons with the same parent. All six are created as
	// children of the dialog, where choosing 150V would clear AC.
	first->setParent(group);
	second->setParent(group);
	auto* layout = new QHBoxLayout(group);
	layout->addWidget(first);
	layout->addWidget(second);
	layout->addStretch();
	return group;
}

QPushButton* Button(QWidget* parent, int id, const char* text)
{
	auto* button = new QPushButton(QString::fromUtf8(text), parent);
	button->setObjectName(ControlName(id));
	// A focused button without auto-default ignores Enter, which then reaches keyPressEvent;
	// otherwise Enter could press Reset Source.
	button->setAutoDefault(false);
	return button;
}

} // namespace

COutputControlDlg::COutputControlDlg(acs::CAcsdeskDoc& document, int restorePhase, QWidget* parent)
	: QDialog(parent), m_control(document, restorePhase)
{
	setWindowTitle(QStringLiteral("Output Control"));
	CreateControls();
	// The read comes before the two calls below, which show its outcome.
	m_control.Read();
	ApplyEnableRules();
	ShowValues();
}

void COutputControlDlg::CreateControls()
{
	using acs::SlewKind;
	struct SlewRow
	{
		int edit, spin;
		const char* label;
		SlewKind kind;
	};
	// The order is fixed: ShowValues and TakeValues use index 0 for voltage, 1 for frequency and 2
	// for DC offset, ApplyEnableRules disables row 2, and OnSlewSpin uses the SlewKind value as
	// the index.
	static constexpr SlewRow SlewRows[] = {
		{IDC_VOLTAGE_SLEW, IDC_VOLTAGE_SLEW_SPIN, "&Voltage (V/s):", SlewKind::Voltage},
		{IDC_FREQUENCY_SLEW, IDC_FREQUENCY_SLEW_SPIN, "&Frequency (Hz/s):", SlewKind::Frequency},
		{IDC_DC_SLEW, IDC_DC_SLEW_SPIN, "&DC Offset (V/s):", SlewKind::DcOffset},
	};
	auto* slewGroup = new QGroupBox(QStringLiteral("Slew Rates"), this);
	auto* slewForm = new QFormLayout(slewGroup);
	for (size_t i = 0; i < 3; i++)
	{
		const SlewRow& row = SlewRows[i];
		SpinField field = MakeSpinField(slewGroup, ControlName(row.edit), ControlName(row.spin), 0, SlewMax, 0.01, 6);
		field.spin->SetStepsBuddy(false);
		connect(field.spin, &CRealSpin::DeltaPos, this, [this, kind = row.kind](int delta) { OnSlewSpin(kind, delta); });
		slewForm->addRow(QString::fromUtf8(row.label), field.row);
		m_slews[i] = field.edit;
		// The edit is kept for its text and the row for enabling, so that field and arrows are
		// switched together.
		m_slewRows[i] = field.row;
	}

	static constexpr int PhaseIds[3][2] = {{IDC_PHASE1, IDC_PHASE1_SPIN}, {IDC_PHASE2, IDC_PHASE2_SPIN}, {IDC_PHASE3, IDC_PHASE3_SPIN}};
	auto* phaseGroup = new QGroupBox(QStringLiteral("Output Phase (deg)"), this);
	auto* phaseForm = new QFormLayout(phaseGroup);
	for (int i = 0; i < 3; i++)
	{
		SpinField field = MakeSpinField(phaseGroup, ControlName(PhaseIds[i][0]), ControlName(PhaseIds[i][1]),
			-360, 360, 0.1, 6);
		field.spin->SetStepsBuddy(false);
		// m_control counts phases from 1 and the arrays here from 0, hence i + 1; OnPhaseSpin
		// subtracts it again.
		connect(field.spin, &CRealSpin::DeltaPos, this, [this, phase = i + 1](int delta) { OnPhaseSpin(phase, delta); });
		phaseForm->addRow(QStringLiteral("Phase &%1:").arg(i + 1), field.row);
		m_phases[i] = field.edit;
		m_phaseRows[i] = field.row;
	}

	auto* stateGroup = new QGroupBox(QStringLiteral("Store/Recall States"), this);
	SpinField state = MakeSpinField(stateGroup, ControlName(IDC_STATE), ControlName(IDC_STATE_SPIN),
		0, acs::OutputControl::StateCount - 1, 1, 2);
	m_state = state.edit;
	// This field is set only here and by its arrows. ShowValues leaves it alone, so the chosen
	// number survives a recall or reset.
	m_state->setText(QStringLiteral("0"));
	// State numbers are whole.
	state.spin->SetStepsBuddy(false);
	connect(state.spin, &CRealSpin::DeltaPos, this, [this](int delta) {
		// The delta is subtracted, so a negative one counts up: 3.6 is rounded to 4, and a delta
		// of -1 makes it 5. The clamp keeps the result between 0 and StateCount - 1, so 0 with a
		// delta of 1 stays 0.
		const double number = std::clamp(std::round(CRealSpin::TextValue(m_state->text())) - delta, 0.0,
			double(acs::OutputControl::StateCount - 1));
		m_state->setText(QString::number(number));
	});
	QPushButton* store = Button(stateGroup, IDC_STORE, "&Store");
	QPushButton* recall = Button(stateGroup, IDC_RECALL, "&Recall");
	m_powerOn = new QCheckBox(QStringLiteral("Recall state &0 at power-on"), stateGroup);
	m_powerOn->setObjectName(ControlName(IDC_POWER_ON_RECALL));
	auto* stateLayout = new QGridLayout(stateGroup);
	stateLayout->addWidget(new QLabel(QStringLiteral("State number:"), stateGroup), 0, 0);
	stateLayout->addWidget(state.row, 0, 1);
	stateLayout->addWidget(store, 0, 2);
	stateLayout->addWidget(recall, 0, 3);
	stateLayout->addWidget(m_powerOn, 1, 0, 1, 4);

	m_couplingAc = Radio(this, IDC_COUPLING_AC, "AC");
	m_couplingAcDc = Radio(this, IDC_COUPLING_ACDC, "AC+DC");
	m_range150 = Radio(this, IDC_RANGE_150, "150V");
	m_range300 = Radio(this, IDC_RANGE_300, "300V");
	m_onePhase = Radio(this, IDC_ONE_PHASE, "One Phase");
	m_threePhase = Radio(this, IDC_THREE_PHASE, "Three Phase");
	QGroupBox* coupling = RadioGroup(this, "Output Coupling", m_couplingAc, m_couplingAcDc);
	QGroupBox* range = RadioGroup(this, "Voltage Range", m_range150, m_range300);
	QGroupBox* mode = RadioGroup(this, "Output Mode", m_onePhase, m_threePhase);

	QPushButton* reset = Button(this, IDC_RESET_SOURCE, "Reset Source");
	QPushButton* close = Button(this, 2, "Close");

	auto* grid = new QGridLayout;
	grid->addWidget(slewGroup, 0, 0);
	grid->addWidget(phaseGroup, 0, 1);
	grid->addWidget(stateGroup, 1, 0, 1, 2);
	grid->addWidget(coupling, 2, 0);
	grid->addWidget(range, 2, 1);
	grid->addWidget(mode, 3, 0);
	auto* buttons = new QHBoxLayout;
	buttons->addStretch();
	buttons->addWidget(reset);
	buttons->addWidget(close);
	auto* layout = new QVBoxLayout(this);
	layout->addLayout(grid);
	layout->addLayout(buttons);

	connect(close, &QPushButton::clicked, this, &QDialog::reject);
	connect(store, &QPushButton::clicked, this, [this] {
		// If any enabled field cannot be read, nothing is stored.
		if (TakeValues())
			m_control.Store();
	});
	connect(recall, &QPushButton::clicked, this, [this] {
		double number = 0;
		// Only the state number is read, because ShowValues overwrites the other fields
		// afterwards. A bad slew or phase therefore does not block a recall.
		if (!ReadNumberField(m_state, 0, acs::OutputControl::StateCount - 1, number))
			return;
		m_control.values.stateNumber = static_cast<int>(number);
		m_control.Recall();
		ShowValues();
	});
	connect(reset, &QPushButton::clicked, this, [this] {
		m_control.ResetSource();
		// The enable rules are asked again, since the reset may change which controls apply.
		ApplyEnableRules();
		ShowValues();
	});
	connect(m_powerOn, &QCheckBox::clicked, this, [this](bool on) {
		m_control.SetPowerOnRecall(on);
		ShowValues();
	});
	// These handlers use clicked, which setChecked does not emit, so the checks made by ShowValues
	// cause no further calls. ShowValues then sets the buttons from m_control.values, not from the
	// click.
	connect(m_couplingAc, &QRadioButton::clicked, this, [this] {
		m_control.SetCoupling(false);
		ShowValues();
	});
	connect(m_couplingAcDc, &QRadioButton::clicked, this, [this] {
		m_control.SetCoupling(true);
		ShowValues();
	});
	connect(m_range150, &QRadioButton::clicked, this, [this] {
		m_control.SetVoltageRange(false);
		ShowValues();
	});
	connect(m_range300, &QRadioButton::clicked, this, [this] {
		m_control.SetVoltageRange(true);
		ShowValues();
	});
	connect(m_onePhase, &QRadioButton::clicked, this, [this] {
		m_control.SetOutputMode(false);
		ApplyEnableRules();
		ShowValues();
	});
	connect(m_threePhase, &QRadioButton::clicked, this, [this] {
		m_control.SetOutputMode(true);
		// Unlike the switch to one phase, this one reads the values again before the rows are
		// enabled and shown.
		m_control.Read();
		ApplyEnableRules();
		ShowValues();
	});
}

void COutputControlDlg::ApplyEnableRules()
{
	m_range150->setEnabled(m_control.RangesEnabled());
	m_range300->setEnabled(m_control.RangesEnabled());
	m_onePhase->setEnabled(m_control.OutputModeEnabled());
	m_threePhase->setEnabled(m_control.OutputModeEnabled());
	// One rule covers the DC slew row and both coupling buttons.
	m_slewRows[2]->setEnabled(m_control.DcControlsEnabled());
	m_couplingAc->setEnabled(m_control.DcControlsEnabled());
	m_couplingAcDc->setEnabled(m_control.DcControlsEnabled());
	// Phase 1 is not switched here, so its row stays usable in either output mode.
	m_phaseRows[1]->setEnabled(m_control.PerPhase());
	m_phaseRows[2]->setEnabled(m_control.PerPhase());
}

void COutputControlDlg::ShowValues()
{
	const acs::OutputControlValues& v = m_control.values;
	m_slews[0]->setText(ToolValueText(v.voltageSlew));
	m_slews[1]->setText(ToolValueText(v.frequencySlew));
	m_slews[2]->setText(ToolValueText(v.dcOffsetSlew));
	for (size_t i = 0; i < 3; i++)
		m_phases[i]->setText(ToolValueText(v.phases[i]));
	m_powerOn->setChecked(v.powerOnRecall);
	(v.dcCoupled ? m_couplingAcDc : m_couplingAc)->setChecked(true);
	// A source with one range shows neither.
	for (QRadioButton* radio : {m_range150, m_range300})
	{
		// Qt does not let the checked button of an exclusive set be unchecked, so exclusion is
		// lifted for the moment. With highRange true, 150V gets false and 300V gets true; with
		// RangesEnabled() false both get false.
		radio->setAutoExclusive(false);
		radio->setChecked(m_control.RangesEnabled() && v.highRange == (radio == m_range300));
		radio->setAutoExclusive(true);
	}
	(v.threePhase ? m_threePhase : m_onePhase)->setChecked(true);
}

bool COutputControlDlg::TakeValues()
{
	// The fields are read into a copy, so a bad phase after three good slews leaves
	// m_control.values wholly unchanged.
	acs::OutputControlValues taken = m_control.values;
	double* slews[] = {&taken.voltageSlew, &taken.frequencySlew, &taken.dcOffsetSlew};
	// A disabled field is skipped and keeps the value copied from m_control. Disabling a row also
	// disables the edit inside it, which is what isEnabled() reports.
	for (size_t i = 0; i < 3; i++)
		if (m_slews[i]->isEnabled() && !ReadNumberField(m_slews[i], 0, SlewMax, *slews[i]))
			return false;
	for (size_t i = 0; i < 3; i++)
		if (m_phases[i]->isEnabled() && !ReadNumberField(m_phases[i], -360, 360, taken.phases[i]))
			return false;
	double number = 0;
	if (!ReadNumberField(m_state, 0, acs::OutputControl::StateCount - 1, number))
		return false;
	// The cast drops any fraction, so a typed 2.7 means state 2, whereas the arrows round.
	taken.stateNumber = static_cast<int>(number);
	taken.powerOnRecall = m_powerOn->isChecked();
	m_control.values = taken;
	return true;
}

void COutputControlDlg::OnSlewSpin(acs::SlewKind kind, int delta)
{
	const size_t i = static_cast<size_t>(kind);
	// The pointer refers into m_control.values, so the result of SpinSlew is seen through it when
	// the text is set below.
	double* value = kind == acs::SlewKind::Voltage ? &m_control.values.voltageSlew
		: kind == acs::SlewKind::Frequency		   ? &m_control.values.frequencySlew
												   : &m_control.values.dcOffsetSlew;
	// The arrows step what the field shows, typed or not.
	*value = CRealSpin::TextValue(m_slews[i]->text());
	m_control.SpinSlew(kind, delta);
	// Just this field is rewritten, so text typed in the others is kept; ShowValues would discard
	// it.
	m_slews[i]->setText(ToolValueText(*value));
}

void COutputControlDlg::OnPhaseSpin(int phase, int delta)
{
	const size_t i = static_cast<size_t>(phase - 1);
	// As with the slews, the step starts from the text shown, even if Enter was not pressed.
	m_control.values.phases[i] = CRealSpin::TextValue(m_phases[i]->text());
	m_control.SpinPhase(phase, delta);
	m_phases[i]->setText(ToolValueText(m_control.values.phases[i]));
}

void COutputControlDlg::accept()
{
	// Apply runs only after all enabled fields were read, and a failure in either leaves the
	// dialog open.
	if (TakeValues() && m_control.Apply())
		QDialog::accept();
}

void COutputControlDlg::keyPressEvent(QKeyEvent* event)
{
	// Enter applies the values and closes the dialog on success; other keys, such as Escape, keep
	// their usual QDialog meaning.
	if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
		accept();
	else
		QDialog::keyPressEvent(event);
}
