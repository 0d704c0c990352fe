/*
 * Runs the main form: the output control panel on the right and the measurement area beside it.
 * Typing in a field sets a bit in State().editMask and locks other controls; CommitEdits then
 * validates and sends, or CancelEdits puts the stored values back. State() holds the panel's
 * picture of the source: RefillFields copies it to the widgets, ReadControls copies the buttons
 * back. The output and phase handlers send first, change the state on success and refill
 * afterwards, so a refused change reverts. The connection is opened on the first show and again on
 * a reconnect hint.
 */
#include "view/ACsrcView.h"

#include "app/MainFrame.h"
#include "config/ConfigureMeasurements.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "measure/MeasurementArea.h"
#include "platform/UserPrompt.h"
#include "resources/Resource.h"
#include "view/ClippedSineDialog.h"
#include "widgets/SpinArrows.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// The form as it is laid out before the first resize; the group keeps its width.
constexpr QSize FormSize(780, 560);
constexpr int GroupWidth = 224;
constexpr int GroupHeight = 372;
constexpr int GroupRightGap = 2;
constexpr int AreaGroupGap = 6;
constexpr int AreaBottomGap = 4;
constexpr QPoint AreaTopLeft(4, 4);
// The measurement area is not squeezed narrower than this: the group stops moving left.
constexpr QRect ProbeRect(320, 4, 1, 1);

constexpr int RowHeight = 30;
constexpr int FirstFieldRow = 84;

// One row of the panel: the edit bit that ties it to m_panel and m_fields, the ids that become
// object names, and its texts.
struct FieldLayout
{
	acs::EditBit bit;
	int editId;
	int spinId;
	const char* label;
	const char* tip;
};

// Top to bottom as the group shows them.
constexpr FieldLayout FieldLayouts[] = {
	{acs::EDIT_VOLTAGE, IDC_VOLTAGE, IDC_VOLTAGE_SPIN, "Vrms", "RMS Output Voltage"},
	{acs::EDIT_DC_OFFSET, IDC_DC_OFFSET, IDC_DC_OFFSET_SPIN, "DC", "DC offset voltage"},
	{acs::EDIT_FREQUENCY, IDC_FREQUENCY, IDC_FREQUENCY_SPIN, "Freq", "Output frequency"},
	{acs::EDIT_CURRENT_LIMIT, IDC_CURRENT_LIMIT, IDC_CURRENT_LIMIT_SPIN, "Current Limit (rms)", "RMS Current limit"},
	{acs::EDIT_PEAK_CURRENT, IDC_PEAK_CURRENT, IDC_PEAK_CURRENT_SPIN, "Peak Current", "Peak Current Limit"},
};

QString IdName(int id)
{
	return QString::number(id);
}

void SetTip(QWidget* widget, const char* tip)
{
	widget->setToolTip(QString::fromUtf8(tip));
	widget->setStatusTip(QString::fromUtf8(tip));
}

QString ConnectionText(const acs::CAcsdeskDoc& document)
{
	const acs::CACPowerSource* source = document.GetSource();
	if (document.IsSimulated())
		return QStringLiteral("Simulation");
	// -1 stands for no source and ends in the default case. A simulated document was dealt with
	// above, whatever I/O type its source has.
	switch (source ? source->GetIOType() : -1)
	{
	case acs::IOT_QXIB: return QStringLiteral("QXIB");
	case acs::IOT_GPIB: return QStringLiteral("GPIB");
	case acs::IOT_SERIAL: return QStringLiteral("Serial");
	case acs::IOT_SIMULATION: return QStringLiteral("Simulation");
	default: return QStringLiteral("Unknown");
	}
}

} // namespace

CACsrcView::CACsrcView(acs::CAcsdeskDoc& document, CMainFrame& frame, QWidget* parent)
	: QWidget(parent), m_document(document), m_frame(frame), m_panel(document)
{
	setObjectName(QStringLiteral("CACsrcView"));
	// Qt holds back the resize event of a widget that is not visible, so LayOut does not run here,
	// before the group, the probe and the area exist.
	resize(FormSize);
	m_area = new CMeasurementArea(document, *this, this);
	CreateControls();
	CreateCommands();
	m_area->InstallCommands(frame);
	connect(&frame, &CMainFrame::DocumentUpdated, this, &CACsrcView::OnUpdate);
	connect(qApp, &QApplication::focusChanged, this, &CACsrcView::OnFocusChanged);
	RefillFields();
	RestoreNormalEnableState();
	LayOut();
}

CACsrcView::~CACsrcView()
{
	// While the view is still whole: the focus moves and the area's last calls come to a living host.
	disconnect(qApp, nullptr, this, nullptr);
	delete m_area;
}

void CACsrcView::CreateControls()
{
	m_probe = new QWidget(this);
	m_probe->setObjectName(IdName(IDC_LAYOUT_PROBE));
	// Stays hidden; LayOut uses its geometry as the limit for how far left the group may go.
	m_probe->setGeometry(ProbeRect);
	m_probe->hide();

	m_group = new QGroupBox(QStringLiteral("Output Control"), this);
	m_group->setObjectName(IdName(IDC_OUTPUT_GROUP));
	m_group->setGeometry(FormSize.width() - GroupRightGap - GroupWidth, AreaTopLeft.y(), GroupWidth, GroupHeight);

	m_outputOff = new QRadioButton(QStringLiteral("Output OFF"), m_group);
	m_outputOn = new QRadioButton(QStringLiteral("Output ON"), m_group);
	m_outputOn->setObjectName(IdName(IDC_OUTPUT_ON));
	m_outputOff->setObjectName(IdName(IDC_OUTPUT_OFF));
	SetTip(m_outputOn, "Turn the AC source output ON");
	SetTip(m_outputOff, "Turn the AC source output OFF");
	m_outputOn->setGeometry(10, 22, 90, 22);
	m_outputOff->setGeometry(100, 22, 95, 22);
	m_outputButtons = new QButtonGroup(this);
	m_outputButtons->addButton(m_outputOff, 0);
	m_outputButtons->addButton(m_outputOn, 1);
	// setChecked does not emit clicked, so RefillFields can set these buttons without sending
	// anything to the source.
	connect(m_outputOn, &QAbstractButton::clicked, this, &CACsrcView::OnOutputClicked);
	connect(m_outputOff, &QAbstractButton::clicked, this, &CACsrcView::OnOutputClicked);

	m_enter = new QPushButton(QStringLiteral("Enter"), m_group);
	m_enter->setObjectName(IdName(IDC_ENTER));
	SetTip(m_enter, "Send the numeric values to the AC source. Escape to cancel ");
	m_enter->setGeometry(10, 50, 80, 26);
	connect(m_enter, &QPushButton::clicked, this, &CACsrcView::CommitEdits);

	int row = FirstFieldRow;
	for (const FieldLayout& layout : FieldLayouts)
	{
		auto* label = new QLabel(QString::fromUtf8(layout.label), m_group);
		label->setGeometry(10, row, 128, 24);
		auto* edit = new QLineEdit(m_group);
		edit->setObjectName(IdName(layout.editId));
		SetTip(edit, layout.tip);
		edit->setGeometry(138, row, 62, 24);
		label->setBuddy(edit);
		auto* spin = new CSpinArrows(m_group);
		spin->setObjectName(IdName(layout.spinId));
		spin->setGeometry(200, row, 18, 24);
		// Copied for the lambdas, which outlive the loop. The bit also gives the index in
		// m_fields: bit 4 goes to element 2, whatever row it has on screen.
		const acs::EditBit bit = layout.bit;
		// textEdited is not emitted for setText, so refilling a field does not start an edit.
		connect(edit, &QLineEdit::textEdited, this, [this, bit] { OnFieldEdited(bit); });
		connect(spin, &CSpinArrows::DeltaPos, this, [this, bit](int delta) { OnSpin(bit, delta); });
		// The fields are kept in the order of their edit bits.
		for (int i = 0; i < static_cast<int>(m_fields.size()); i++)
			if (bit == 1 << i)
				m_fields[i] = Field{bit, edit, spin};
		row += RowHeight;
	}

	// The five rows end at 84 + 5 * 30 = 234. From there the waveshape takes 58 pixels, the check
	// box 26 and the phase group 52, which ends at 370, inside the group's height of 372.
	auto* waveshapeLabel = new QLabel(QStringLiteral("Waveshape"), m_group);
	waveshapeLabel->setGeometry(10, row + 4, 204, 20);
	m_waveshapes = new QComboBox(m_group);
	m_waveshapes->setObjectName(IdName(IDC_WAVESHAPE));
	SetTip(m_waveshapes, "Select the Output waveshape. ");
	m_waveshapes->setGeometry(10, row + 24, 204, 26);
	waveshapeLabel->setBuddy(m_waveshapes);
	// activated reports a choice by the user; setCurrentIndex does not raise it, so selecting the
	// present shape sends nothing.
	connect(m_waveshapes, &QComboBox::activated, this, &CACsrcView::OnWaveshapeActivated);
	row += 58;

	m_allPhases = new QCheckBox(QStringLiteral("All Phases"), m_group);
	m_allPhases->setObjectName(IdName(IDC_ALL_PHASES));
	SetTip(m_allPhases, "Check this to send settings to all phases at once.");
	m_allPhases->setGeometry(10, row, 204, 22);
	connect(m_allPhases, &QAbstractButton::clicked, this, &CACsrcView::OnAllPhasesClicked);
	row += 26;

	m_phaseGroup = new QGroupBox(QStringLiteral("Selected Phase"), m_group);
	m_phaseGroup->setObjectName(IdName(IDC_PHASE_GROUP));
	m_phaseGroup->setGeometry(10, row, 204, 52);
	m_phaseButtons = new QButtonGroup(this);
	for (int phase = 1; phase <= 3; phase++)
	{
		auto* button = new QRadioButton(QString::number(phase), m_phaseGroup);
		button->setObjectName(IdName(IDC_PHASE1 + phase - 1));
		const std::string tip = "Select phase " + std::to_string(phase) + " for all new measurements and settings.";
		SetTip(button, tip.c_str());
		button->setGeometry(10 + (phase - 1) * 55, 22, 50, 22);
		// Button ids run from 0 to 2, as State().phaseIndex does, while OnPhaseClicked takes the
		// phase as 1 to 3.
		m_phaseButtons->addButton(button, phase - 1);
		connect(button, &QAbstractButton::clicked, this, [this, phase] { OnPhaseClicked(phase); });
	}
}

void CACsrcView::CreateCommands()
{
	m_commitAction = new QAction(this);
	m_commitAction->setObjectName(QStringLiteral("command%1").arg(ID_COMMIT_EDITS));
	// Return and the keypad's Enter are two keys to Qt. The context set below limits both to focus
	// inside this view, so they keep their usual meaning elsewhere.
	m_commitAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
	m_commitAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
	connect(m_commitAction, &QAction::triggered, this, &CACsrcView::CommitEdits);
	addAction(m_commitAction);

	m_cancelAction = new QAction(this);
	m_cancelAction->setObjectName(QStringLiteral("command%1").arg(ID_CANCEL_EDITS));
	m_cancelAction->setShortcut(QKeySequence(Qt::Key_Escape));
	m_cancelAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
	connect(m_cancelAction, &QAction::triggered, this, &CACsrcView::CancelEdits);
	addAction(m_cancelAction);

	m_frame.SetCommandHandler(
		ID_OUTPUT_ON, [this] { ToggleOutput(); }, [this] { return Source() != nullptr; },
		[this] { return State().outputOn; });
}

QWidget* CACsrcView::Control(int id) const
{
	// Searched in the group only: the measurement area has numbers of its own.
	if (id == IDC_OUTPUT_GROUP)
		return m_group;
	if (id == IDC_LAYOUT_PROBE)
		return m_probe;
	return m_group->findChild<QWidget*>(IdName(id));
}

CACsrcView::Field& CACsrcView::FieldOf(acs::EditBit bit)
{
	for (Field& field : m_fields)
		if (field.bit == bit)
			return field;
	// A bit that no field has falls back to the first field, as a reference cannot be empty.
	return m_fields[0];
}

acs::CACPowerSource* CACsrcView::Source() const
{
	return m_document.GetSource();
}

bool CACsrcView::HasCap(int cap) const
{
	const acs::CACPowerSource* source = Source();
	return source && source->HasCap(cap);
}

void CACsrcView::RunFrameCommand(int commandId)
{
	if (QAction* action = m_frame.Action(commandId))
		action->trigger();
}

// --- The edit cycle ---

void CACsrcView::OnFieldEdited(acs::EditBit bit)
{
	// Typing locks the other fields, the output buttons and the measurement area, so one value is
	// edited at a time; RestoreNormalEnableState undoes it.
	State().editMask |= bit;
	for (Field& field : m_fields)
	{
		if (field.bit == bit)
			continue;
		field.edit->setEnabled(false);
		field.spin->setEnabled(false);
	}
	m_outputOn->setEnabled(false);
	m_outputOff->setEnabled(false);
	m_area->SetEditLock(true);
	m_document.SetModifiedFlag();
	m_enter->setEnabled(true);
}

void CACsrcView::OnFocusChanged(QWidget* old, QWidget* now)
{
	// Focus that leaves for another window (a message box, another program) is not a choice made in
	// the panel.
	if (!IsEditing() || !now || now == m_enter || now->window() != window())
		return;
	// Leaving a field for another control of this window drops the edit. The Enter button was let
	// through above, because its click has to find the typed text still there.
	for (const Field& field : m_fields)
		if (old == field.edit && now != field.edit)
		{
			CancelEdits();
			return;
		}
}

void CACsrcView::CancelEdits()
{
	// Typing has not touched State().values, so refilling restores the text from before the edit.
	RefillFields();
	State().editMask = 0;
	RestoreNormalEnableState();
	m_area->CancelZoomClick();
}

// Validates, sends and shows the outcome. Each failure returns early with editMask as it was and
// the controls still locked, so the text can be corrected and sent again or cancelled.
void CACsrcView::CommitEdits()
{
	std::array<std::string, 5> texts;
	for (size_t i = 0; i < m_fields.size(); i++)
		texts[i] = m_fields[i].edit->text().toStdString();
	ReadControls();
	acs::PanelValues entered;
	// ValidateEntries returns 0 or the bit of the field it refused, whose text is then selected
	// for retyping.
	if (const int failed = m_panel.ValidateEntries(texts, entered))
	{
		QLineEdit* edit = FieldOf(static_cast<acs::EditBit>(failed)).edit;
		edit->selectAll();
		edit->setFocus();
		return;
	}
	// Shows the numbers as they were understood, in the panel's own format, before they are sent.
	for (Field& field : m_fields)
		field.edit->setText(QString::fromStdString(acs::FieldText(entered[field.bit])));

	acs::EditBit failedField = acs::EDIT_VOLTAGE;
	acs::IoResult result = acs::IO_SUCCESS;
	try
	{
		result = m_panel.SendEdits(State().editMask, entered, failedField);
		if (result == acs::IO_SUCCESS)
			CheckInstrumentErrors(true);
	}
	catch (const std::exception& e)
	{
		ReportViewError(QStringLiteral("Error setting value: "), e);
		return;
	}
	if (result != acs::IO_SUCCESS)
	{
		ReportSetterFailure(QStringLiteral("Error setting value: "), failedField, result);
		FieldOf(failedField).edit->setFocus();
		return;
	}
	State().editMask = 0;
	RefillFields();
	RestoreNormalEnableState();
}

void CACsrcView::ReportSetterFailure(const QString& prefix, acs::EditBit field, acs::IoResult result)
{
	// The user limits have shown string 144 already.
	if (result == acs::USER_LIMIT_REJECTED)
		return;
	acs::CACPowerSource* source = Source();
	// A value outside the source's limits gets a message with the permitted range instead of the
	// offer to edit the I/O configuration that ReportViewError makes.
	if (result == acs::IO_OUT_OF_LIMITS && source)
	{
		double min = 0;
		double max = 0;
		acs::InstrumentLimitsOf(source->GetLimits(), field, min, max);
		acs::CurrentPrompt().Show(acs::InstrumentLimitMessage(min, max, acs::FieldName(field)), acs::PromptIcon::Warning);
		return;
	}
	ReportViewError(prefix, acs::CAcSrcException(result, source ? source->IO().GetLastError().text : std::string()));
}

void CACsrcView::OnSpin(acs::EditBit bit, int delta)
{
	try
	{
		const acs::IoResult result = m_panel.Spin(bit, delta);
		if (result != acs::IO_SUCCESS)
			ReportSetterFailure(QStringLiteral("Error setting value:"), bit, result);
	}
	catch (const std::exception& e)
	{
		ReportViewError(QStringLiteral("Error setting value:"), e);
	}
	// Runs after success and failure alike: the fields show the stored values, and text typed but
	// not committed is discarded.
	RefillFields();
	State().editMask = 0;
	RestoreNormalEnableState();
}

// The refill is left out while a field is being edited, as it would overwrite half-typed text; the
// refill that ends the edit shows the new value.
acs::IoResult CACsrcView::ApplyAndShow(acs::EditBit field, double value)
{
	const acs::IoResult result = m_panel.Apply(field, value);
	if (result == acs::IO_SUCCESS && !IsEditing())
		RefillFields();
	return result;
}

acs::IoResult CACsrcView::ApplyVoltage(double volts)
{
	return ApplyAndShow(acs::EDIT_VOLTAGE, volts);
}

acs::IoResult CACsrcView::ApplyFrequency(double hertz)
{
	return ApplyAndShow(acs::EDIT_FREQUENCY, hertz);
}

acs::IoResult CACsrcView::ApplyDcOffset(double volts)
{
	return ApplyAndShow(acs::EDIT_DC_OFFSET, volts);
}

acs::IoResult CACsrcView::ApplyCurrentLimit(double amps)
{
	return ApplyAndShow(acs::EDIT_CURRENT_LIMIT, amps);
}

acs::IoResult CACsrcView::ApplyPeakCurrent(double amps)
{
	return ApplyAndShow(acs::EDIT_PEAK_CURRENT, amps);
}

void CACsrcView::RefillFields()
{
	for (Field& field : m_fields)
		field.edit->setText(QString::fromStdString(acs::FieldText(State().values[field.bit])));
	if (QAbstractButton* phase = m_phaseButtons->button(State().phaseIndex))
		phase->setChecked(true);
	m_allPhases->setChecked(State().allPhases);
	(State().outputOn ? m_outputOn : m_outputOff)->setChecked(true);
	// Comes last because the output pane reads the button set just above.
	UpdateStatusPanes();
}

void CACsrcView::ReadControls()
{
	// checkedId is -1 when no phase is checked; the stored index is then kept.
	if (m_phaseButtons->checkedId() >= 0)
		State().phaseIndex = m_phaseButtons->checkedId();
	State().allPhases = m_allPhases->isChecked();
	State().outputOn = m_outputOn->isChecked();
}

// Ends the edit lock and enables what the source supports. HasCap is false without a source, so
// peak current, DC offset and All Phases are then disabled. Button ids 1 and 2 are phases 2 and 3;
// phase 1 is left alone.
void CACsrcView::RestoreNormalEnableState()
{
	m_enter->setEnabled(false);
	for (Field& field : m_fields)
	{
		bool enabled = true;
		if (field.bit == acs::EDIT_PEAK_CURRENT)
			enabled = HasCap(acs::CAP_PEAK_CURRENT);
		else if (field.bit == acs::EDIT_DC_OFFSET)
			enabled = HasCap(acs::CAP_DC_OFFSET);
		field.edit->setEnabled(enabled);
		field.spin->setEnabled(enabled);
	}
	m_allPhases->setEnabled(HasCap(acs::CAP_MULTI_PHASE));
	m_outputOn->setEnabled(true);
	m_outputOff->setEnabled(true);
	m_phaseButtons->button(1)->setEnabled(State().otherPhasesEnabled);
	m_phaseButtons->button(2)->setEnabled(State().otherPhasesEnabled);
	m_area->SetEditLock(false);
}

// --- The other controls ---

void CACsrcView::FillWaveshapeList()
{
	m_waveshapes->clear();
	acs::CACPowerSource* source = Source();
	if (!source)
		return;
	for (const std::string& name : source->GetWaveformCatalog())
		m_waveshapes->addItem(QString::fromStdString(name));
	SelectPresentWaveshape();
}

// Needs a source; FillWaveshapeList and OnWaveshapeActivated check for one before they call. A
// shape that is not in the list gives index -1, which clears the selection.
void CACsrcView::SelectPresentWaveshape()
{
	std::string shape;
	if (Source()->GetWaveShape(shape) == acs::IO_SUCCESS)
		m_waveshapes->setCurrentIndex(m_waveshapes->findText(QString::fromStdString(shape).trimmed()));
}

void CACsrcView::OnWaveshapeActivated(int index)
{
	acs::CACPowerSource* source = Source();
	if (!source || index < 0)
		return;
	const std::string name = m_waveshapes->itemText(index).toStdString();
	try
	{
		// The clipped sine needs its level first, so that is sent before the shape is selected.
		// Cancelling the dialog puts the list back on the shape the source reports.
		if (name == "CSINUSOID")
		{
			CClippedSineDialog dialog(source->GetClippedSine(), this);
			if (dialog.exec() != QDialog::Accepted)
			{
				SelectPresentWaveshape();
				return;
			}
			if (const acs::IoResult result = source->SetClippedSine(dialog.Level(), dialog.IsThd()))
				throw acs::CAcSrcException(result, source->IO().GetLastError().text);
		}
		if (const acs::IoResult result = source->SetWaveShape(name))
			throw acs::CAcSrcException(result, source->IO().GetLastError().text);
		if (!m_document.IsSimulated())
			CheckInstrumentErrors(true);
	}
	catch (const std::exception& e)
	{
		ReportViewError(QStringLiteral("Error setting value:"), e);
	}
}

void CACsrcView::OnPhaseClicked(int phase)
{
	acs::CACPowerSource* source = Source();
	if (!source)
		return;
	try
	{
		// The index changes after the source has accepted the phase. If SelectPhase fails,
		// RefillFields at the end checks the former button again; if it succeeds, phase 2 is
		// stored as index 1 and the output settings are read anew.
		if (const acs::IoResult result = source->SelectPhase(phase))
			throw acs::CAcSrcException(result, source->IO().GetLastError().text);
		State().phaseIndex = phase - 1;
		m_panel.ReadOutputSettings();
	}
	catch (const std::exception& e)
	{
		ReportViewError(QStringLiteral("Error getting instrument settings:"), e);
	}
	RefillFields();
}

void CACsrcView::OnAllPhasesClicked()
{
	// The state changes only when the source took the change; a failure puts the controls back.
	const bool all = m_allPhases->isChecked();
	acs::CACPowerSource* source = Source();
	if (source && source->HasCap(acs::CAP_MULTI_PHASE))
	{
		try
		{
			if (const acs::IoResult result = source->CouplePhases(all))
				throw acs::CAcSrcException(result, source->IO().GetLastError().text);
			State().allPhases = all;
			m_panel.ReadOutputSettings();
		}
		catch (const std::exception& e)
		{
			ReportViewError(QStringLiteral("Error getting instrument settings:"), e);
		}
	}
	RefillFields();
}

void CACsrcView::OnOutputClicked()
{
	const bool on = m_outputOn->isChecked();
	if (acs::CACPowerSource* source = Source())
	{
		try
		{
			// outputOn changes after the source took the command; otherwise RefillFields turns the
			// buttons back.
			if (const acs::IoResult result = source->SetOutputState(on))
				throw acs::CAcSrcException(result, source->IO().GetLastError().text);
			State().outputOn = on;
		}
		catch (const std::exception& e)
		{
			ReportViewError(QStringLiteral("Error setting the output state: "), e);
		}
	}
	RefillFields();
	m_frame.UpdateCommandUI();
}

void CACsrcView::ToggleOutput()
{
	(State().outputOn ? m_outputOff : m_outputOn)->setChecked(true);
	// setChecked raises no clicked, so the handler is called directly; it reads the wanted state
	// from the button.
	OnOutputClicked();
}

// --- Instrument state ---

void CACsrcView::ReadOutputSettings()
{
	m_panel.ReadOutputSettings();
	if (!IsEditing())
		RefillFields();
}

bool CACsrcView::CheckInstrumentErrors(bool show)
{
	return m_panel.CheckInstrumentErrors(show);
}

// Resets the area and the panel, opens the connection and reads the source. Exceptions from
// reading go on to the caller, OnInitialUpdate or OnUpdate, which report them.
void CACsrcView::ConnectAndInitialize()
{
	acs::ScopedWaitCursor wait;
	m_area->ResetForConnection();
	m_panel.ResetForConnection();
	RefillFields();

	// Runs on each way out, whether success, failed opening or exception in the read, so that the
	// controls match the state even after a partial read.
	const auto finish = [this] {
		m_area->TakeDocumentSettings();
		RefillFields();
		if (!IsEditing())
			RestoreNormalEnableState();
		m_frame.UpdateCommandUI();
	};
	if (m_panel.OpenConnection() == acs::IO_SUCCESS)
	{
		try
		{
			ReadInstrumentState();
		}
		catch (...)
		{
			finish();
			throw;
		}
	}
	else if (acs::CurrentPrompt().Ask({OpenFailedMessage, {}, acs::PromptButtons::YesNo, acs::PromptIcon::Question}) ==
		acs::PromptAnswer::Yes)
	{
		RunFrameCommand(ID_IO_CONFIGURATION);
	}
	finish();
}

void CACsrcView::ReadInstrumentState()
{
	m_panel.ReadInstrumentState();
	// Enabling and filling follow the read, as they show what it brought. The error check comes
	// last, after the waveform list and the time base have been dealt with.
	RestoreNormalEnableState();
	RefillFields();
	FillWaveshapeList();
	m_area->SelectTimeBase(m_document.Settings().timeBaseIndex);
	RefillFields();
	CheckInstrumentErrors(true);
}

void CACsrcView::OnInitialUpdate()
{
	if (m_initialized)
		return;
	// Set before connecting: a message box opened meanwhile runs the event loop, and another
	// showEvent must not start a second connection.
	m_initialized = true;
	if (!Source())
		return;
	try
	{
		ConnectAndInitialize();
	}
	catch (const std::exception& e)
	{
		ReportViewError(QStringLiteral("Failed to read instrument state:"), e);
	}
	if (m_document.IsSimulated())
		m_area->MeasureNow();
}

void CACsrcView::OnUpdate(int hint)
{
	// Hints before the first show are dropped; ConnectAndInitialize takes the document settings
	// when the view first connects.
	if (!m_initialized)
		return;
	// This runs as a slot, and an exception must not travel back through Qt's signal code.
	try
	{
		m_area->TakeDocumentSettings();
		switch (hint)
		{
		case acs::HINT_RECONNECT: ConnectAndInitialize(); break;
		case acs::HINT_WAVESHAPES:
			if (acs::CACPowerSource* source = Source())
			{
				if (const acs::IoResult result = source->RefreshWaveformCatalog())
					throw acs::CAcSrcException(result, source->IO().GetLastError().text);
				FillWaveshapeList();
			}
			break;
		case acs::HINT_TIME_BASE: m_area->SelectTimeBase(m_document.Settings().timeBaseIndex); break;
		default: break;
		}
	}
	catch (const std::exception& e)
	{
		ReportViewError(QStringLiteral("Error getting AC Source settings:"), e);
	}
	update();
}

// --- Host services ---

PanelReadout CACsrcView::Panel() const
{
	// Taken from the stored state, apart from the waveshape, which comes from the list; the phase
	// is counted from 1.
	PanelReadout readout;
	readout.values = State().values;
	readout.voltageRange = State().voltageRange;
	readout.phase = State().phaseIndex + 1;
	readout.allPhases = State().allPhases;
	readout.waveshape = m_waveshapes->currentText().toStdString();
	return readout;
}

PanelReadout CACsrcView::ReadPanel()
{
	ReadControls();
	std::array<std::string, 5> texts;
	for (size_t i = 0; i < m_fields.size(); i++)
		texts[i] = m_fields[i].edit->text().toStdString();
	// Filled after ReadControls so that phase and coupling are current. If an entry is refused,
	// this is returned with the stored values; otherwise the entered ones replace them.
	PanelReadout readout = Panel();
	acs::PanelValues entered;
	if (const int failed = m_panel.ValidateEntries(texts, entered))
	{
		QLineEdit* edit = FieldOf(static_cast<acs::EditBit>(failed)).edit;
		edit->selectAll();
		edit->setFocus();
		return readout;
	}
	readout.values = entered;
	return readout;
}

void CACsrcView::ReportViewError(const QString& prefix, const std::exception& error)
{
	const std::string text = prefix.toStdString() + "\n" + error.what() +
		"\nWould you like to edit the I/O Configuration parameters?";
	if (acs::CurrentPrompt().Ask({text, {}, acs::PromptButtons::YesNo, acs::PromptIcon::Error}) == acs::PromptAnswer::Yes)
		RunFrameCommand(ID_IO_CONFIGURATION);
}

void CACsrcView::SetStatusText(const QString& text)
{
	m_frame.SetMessageText(text);
}

bool CACsrcView::IsTransientEditorOpen() const
{
	return m_frame.IsTransientEditorOpen();
}

void CACsrcView::UpdateStatusPanes()
{
	if (QLabel* output = m_frame.Pane(ID_PANE_OUTPUT))
	{
		output->setText(m_outputOn->isChecked() ? QStringLiteral("Output ON") : QStringLiteral("Output OFF"));
		output->setEnabled(m_outputOn->isChecked());
	}
	if (QLabel* connection = m_frame.Pane(ID_PANE_CONNECTION))
		connection->setText(ConnectionText(m_document));
	if (QLabel* model = m_frame.Pane(ID_PANE_MODEL))
		model->setText(ModelText());
}

// --- Window ---

void CACsrcView::showEvent(QShowEvent* event)
{
	QWidget::showEvent(event);
	OnInitialUpdate();
}

void CACsrcView::resizeEvent(QResizeEvent* event)
{
	QWidget::resizeEvent(event);
	LayOut();
}

void CACsrcView::LayOut()
{
	const QRect group = m_group->geometry();
	const int left = width() - GroupRightGap - group.width();
	// The group keeps 2 pixels to the right edge as long as its left stays at 321 or more, just
	// past the probe: a width of 780 gives 554 and moves it, 540 gives 314 and leaves it where it
	// is.
	if (left >= m_probe->geometry().left() + m_probe->geometry().width())
		m_group->move(left, group.top());
	const int right = width() - group.width() - AreaGroupGap;
	const int bottom = height() - AreaBottomGap;
	// The size follows from the window's: a form of 780 by 560 gives 780 - 224 - 6 - 4 = 546 by
	// 560 - 4 - 4 = 552. In a very small window it stops at 0 instead of going negative.
	m_area->setGeometry(AreaTopLeft.x(), AreaTopLeft.y(), std::max(0, right - AreaTopLeft.x()),
		std::max(0, bottom - AreaTopLeft.y()));
}

void CACsrcView::mouseDoubleClickEvent(QMouseEvent* event)
{
	// The group's geometry and the event share the view's coordinates. A double click inside the
	// group runs the output control command, elsewhere it opens the measurement configuration.
	if (m_group->geometry().contains(event->position().toPoint()))
		RunFrameCommand(ID_OUTPUT_CONTROL);
	else
		ShowConfigureMeasurements(m_document, this);
}
