/*
 * Builds the waveform editor's window and keeps three things in step: the waveform in m_editing,
 * the drawn points in m_plot and the fields below the graph. Typed values, buttons and finished
 * mouse strokes go to m_editing first; Redisplay then copies its values into the plot and
 * ShowSelectedPoint or ShowValues refreshes the fields. A mouse stroke is the exception: it
 * changes the plot's points while the button is down, and they are handed to m_editing on release.
 * The graph is a plain frame whose paint and mouse events are handled in eventFilter. A change of
 * display mode or x axis sets the plot up anew before points are put into it.
 */
#include "waveforms/WaveformEditorDialog.h"

#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "platform/UserPrompt.h"
#include "waveforms/WaveformDialogs.h"
#include "widgets/RealSpin.h"
#include "widgets/ZoomCursor.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>

using acs::WaveformEditing;
using acs::WavePercent;

namespace {

// The object name of a control is its id in decimal, so IDC_GRAPH becomes "1083". Control and the
// layout code find widgets by this name, so each id may be given to one widget only.
QString IdName(int id)
{
	return QString::number(id);
}

QString Text(const std::string& text)
{
	return QString::fromStdString(text);
}

// The y range of the voltage graph leaves a tenth of free space beyond levels of -1 and 1. Setting
// up the graph and zooming out both use it.
constexpr double VoltageYMin = -1.1;
constexpr double VoltageYMax = 1.1;

} // namespace

// The widgets come first, because ShowValues and SetDisplayMode write to them through the member
// pointers.
WaveformEditorDialog::WaveformEditorDialog(acs::CAcsdeskDoc& document, QWidget* parent) : QDialog(parent), m_document(document)
{
	setWindowTitle(QStringLiteral("Waveform Editor"));
	setObjectName(IdName(DialogId));
	auto* layout = new QHBoxLayout(this);
	layout->addWidget(BuildGraphAndFields(), 1);
	layout->addWidget(BuildButtons());

	m_plot.SetUnit(QString());
	m_plot.SetY1Title(QStringLiteral("Amplitude"));
	m_plot.SetTitleColour(Qt::black);

	// The document remembers the last ".wfm" saved; the editor starts with it.
	const std::string& last = m_document.Settings().lastWaveformFile;
	// Without a remembered file, m_editing keeps the waveform it was constructed with.
	if (!last.empty())
		m_editing.Open(last, acs::WaveFileType::Wfm, false, true);
	ShowValues();
	SetDisplayMode(m_editing.Wave().displayMode);
	// Done last, after loading: the waveform shown at the start becomes the undo copy and counts
	// as unmodified, so closing straight away asks nothing.
	m_editing.TakeUndoCopy();
	m_editing.SetModified(false);
	resize(860, 560);
}

QWidget* WaveformEditorDialog::BuildGraphAndFields()
{
	auto* area = new QWidget(this);
	m_graph = new QFrame(area);
	m_graph->setObjectName(IdName(IDC_GRAPH));
	m_graph->setMinimumSize(480, 300);
	// Without tracking, Qt reports moves only while a button is down; with it, OnMove also passes
	// plain hovering on to the plot.
	m_graph->setMouseTracking(true);
	// With this policy Qt delivers right clicks as ordinary mouse events, and the menu is opened
	// from the button release in eventFilter.
	m_graph->setContextMenuPolicy(Qt::PreventContextMenu);
	m_graph->installEventFilter(this);

	// Makes a titled box with two exclusive radio buttons, stores them in a and b, and gives them
	// the group ids 0 and 1 in that order.
	auto radioPair = [this](const char* title, int firstId, const char* first, int secondId, const char* second,
						 QRadioButton*& a, QRadioButton*& b) {
		auto* box = new QGroupBox(QString::fromUtf8(title), this);
		a = new QRadioButton(QString::fromUtf8(first), box);
		b = new QRadioButton(QString::fromUtf8(second), box);
		a->setObjectName(IdName(firstId));
		b->setObjectName(IdName(secondId));
		auto* group = new QButtonGroup(box);
		group->addButton(a, 0);
		group->addButton(b, 1);
		auto* boxLayout = new QVBoxLayout(box);
		boxLayout->addWidget(a);
		boxLayout->addWidget(b);
		return std::make_pair(box, group);
	};
	auto [axisBox, axisGroup] = radioPair("X Axis", IDC_SAMPLES, "&Samples", IDC_DEGREES, "De&grees", m_samples, m_degrees);
	auto [displayBox, displayGroup] = radioPair("Display Mode", IDC_VOLTAGE_DISPLAY, "&Voltage", IDC_HARMONIC_DISPLAY,
		"&Harmonics", m_voltageDisplay, m_harmonicDisplay);
	auto [editBox, editGroup] =
		radioPair("Edit Mode", IDC_VOLTAGE_EDIT, "V&oltage", IDC_HARMONIC_EDIT, "Ha&rmonics", m_voltageEdit, m_harmonicEdit);
	// The signal comes from clicks and not from setChecked, so ShowValues can set the buttons
	// without starting another mode change. For display and edit mode the group id is passed on as
	// the mode itself, so 0 and 1 must stay equal to the voltage and harmonics mode constants.
	connect(axisGroup, &QButtonGroup::idClicked, this, [this](int id) { SetDegrees(id == 1); });
	connect(displayGroup, &QButtonGroup::idClicked, this, [this](int id) { SetDisplayMode(id); });
	connect(editGroup, &QButtonGroup::idClicked, this, [this](int id) { SetEditMode(id); });

	auto* percentBox = new QGroupBox(this);
	auto* percentGrid = new QGridLayout(percentBox);
	const struct
	{
		WavePercent field;
		const char* label;
		int edit;
		int spin;
	} percents[] = {
		{WavePercent::Clip, "&Clip \nLevel:", IDC_CLIP, IDC_CLIP_SPIN},
		{WavePercent::Scale, "Sc&ale:", IDC_SCALE, IDC_SCALE_SPIN},
		{WavePercent::Noise, "&Noise:", IDC_NOISE, IDC_NOISE_SPIN},
	};
	int row = 0;
	for (const auto& p : percents)
	{
		// This call also creates the arrows, which are then looked up by name for the layout; the
		// lookup would find nothing if it came first.
		QLineEdit* edit = PercentField(p.field, p.edit, p.spin);
		auto* label = new QLabel(QString::fromUtf8(p.label), percentBox);
		label->setBuddy(edit);
		percentGrid->addWidget(label, row, 0);
		auto* fieldRow = new QHBoxLayout;
		fieldRow->setSpacing(0);
		fieldRow->addWidget(edit);
		fieldRow->addWidget(findChild<QWidget*>(IdName(p.spin)));
		percentGrid->addLayout(fieldRow, row, 1);
		percentGrid->addWidget(new QLabel(QStringLiteral("%"), percentBox), row, 2);
		row++;
	}

	auto* pointBox = new QGroupBox(QStringLiteral("Selected Point"), this);
	auto* pointGrid = new QGridLayout(pointBox);
	m_pointLabel = new QLabel(QStringLiteral("Sample #"), pointBox);
	m_pointLabel->setObjectName(IdName(IDC_POINT_LABEL));
	m_pointX = new QLineEdit(pointBox);
	m_pointX->setObjectName(IdName(IDC_POINT_X));
	m_pointX->setMaximumWidth(80);
	m_pointLabel->setBuddy(m_pointX);
	auto* pointSpin = new CSpinArrows(pointBox);
	pointSpin->setObjectName(IdName(IDC_POINT_SPIN));
	pointSpin->setFixedWidth(18);
	auto* pointRow = new QHBoxLayout;
	pointRow->setSpacing(0);
	pointRow->addWidget(m_pointX);
	pointRow->addWidget(pointSpin);
	m_level = new QLineEdit(pointBox);
	m_level->setObjectName(IdName(IDC_POINT_LEVEL));
	// The level is shown here but changed with the mouse or in the table.
	m_level->setReadOnly(true);
	m_level->setMaximumWidth(80);
	m_phaseLabel = new QLabel(QStringLiteral("Phase"), pointBox);
	m_phase = new QLineEdit(pointBox);
	m_phase->setObjectName(IdName(IDC_PHASE));
	m_phase->setReadOnly(true);
	m_phase->setMaximumWidth(80);
	pointGrid->addWidget(m_pointLabel, 0, 0);
	pointGrid->addLayout(pointRow, 0, 1);
	pointGrid->addWidget(new QLabel(QStringLiteral("Level"), pointBox), 1, 0);
	pointGrid->addWidget(m_level, 1, 1);
	pointGrid->addWidget(m_phaseLabel, 2, 0);
	pointGrid->addWidget(m_phase, 2, 1);
	connect(pointSpin, &CSpinArrows::DeltaPos, this, &WaveformEditorDialog::StepPoint);
	// Enter is a step of zero: it selects the typed point itself.
	connect(m_pointX, &QLineEdit::returnPressed, this, [this] { StepPoint(0); });

	auto* fields = new QHBoxLayout;
	fields->addWidget(axisBox);
	fields->addWidget(displayBox);
	fields->addWidget(editBox);
	fields->addWidget(percentBox);
	fields->addWidget(pointBox);
	fields->addStretch();
	auto* column = new QVBoxLayout(area);
	column->setContentsMargins(0, 0, 0, 0);
	column->addWidget(m_graph, 1);
	column->addLayout(fields);
	return area;
}

// Makes one percent field and its arrows. The m_percentChanged flag separates typed text from text
// set by the program: textEdited fires for typing only, so leaving an untouched field applies
// nothing.
QLineEdit* WaveformEditorDialog::PercentField(WavePercent field, int editId, int spinId)
{
	// The enum value is the index into m_percent and m_percentChanged, both of three elements, so
	// WavePercent has to stay within 0 to 2.
	const auto k = static_cast<size_t>(field);
	auto* edit = new QLineEdit(this);
	edit->setObjectName(IdName(editId));
	edit->setMaximumWidth(70);
	auto* spin = new CRealSpin(this);
	spin->setObjectName(IdName(spinId));
	spin->setFixedWidth(18);
	spin->SetBuddy(edit);
	spin->SetRange(0, WaveformEditing::Maximum(field));
	// The percent rule (two decimals, the editor's redisplay) is the editor's own.
	spin->SetStepsBuddy(false);
	m_percent[k] = edit;
	connect(spin, &CSpinArrows::DeltaPos, this, [this, field](int delta) { StepPercent(field, delta); });
	connect(edit, &QLineEdit::textEdited, this, [this, k] { m_percentChanged[k] = true; });
	// Enter applies the value even if the text was not changed. Qt sends editingFinished right
	// after returnPressed; by then ApplyPercent has cleared the flag, so the second call does
	// nothing.
	connect(edit, &QLineEdit::returnPressed, this, [this, field, k] {
		m_percentChanged[k] = true;
		ApplyPercent(field);
	});
	connect(edit, &QLineEdit::editingFinished, this, [this, field] { ApplyPercent(field); });
	return edit;
}

QWidget* WaveformEditorDialog::BuildButtons()
{
	auto* box = new QWidget(this);
	auto* column = new QVBoxLayout(box);
	column->setContentsMargins(0, 0, 0, 0);
	// Adds one button to the column, named by its id, and returns it so that the caller can set it
	// up further, as Zoom In does.
	auto add = [this, column, box](int id, const char* text, std::function<void()> handler) {
		auto* button = new QPushButton(QString::fromUtf8(text), box);
		button->setObjectName(IdName(id));
		// Enter belongs to the fields, never to a button.
		button->setAutoDefault(false);
		connect(button, &QPushButton::clicked, this, std::move(handler));
		column->addWidget(button);
		return button;
	};
	// Goes through reject, so the button asks about unsaved changes just as Escape does.
	add(IDC_CLOSE, "Close", [this] { reject(); });
	add(IDC_DOWNLOAD, "&Download...", [this] { DownloadWaveform(); });
	column->addSpacing(8);
	add(IDC_NEW, "Ne&w...", [this] { New(); });
	add(IDC_OPEN, "&Open...", [this] { Open(); });
	add(IDC_SAVE_AS, "Sa&ve As...", [this] { SaveAs(); });
	column->addSpacing(8);
	add(IDC_UNDO, "&Undo Edit", [this] { UndoEdit(); });
	add(IDC_EDIT_TABLE, "Edit &Table", [this] { EditTable(); });
	column->addSpacing(8);
	add(IDC_ZOOM_IN, "Zoom &In", [this] { ToggleZoomCapture(); })->setCheckable(true);
	add(IDC_ZOOM_OUT, "Zoom Ou&t", [this] { ZoomOut(); });
	column->addStretch();
	return box;
}

// Searches all descendants of the dialog; null when no widget carries the id.
QWidget* WaveformEditorDialog::Control(int id) const
{
	return findChild<QWidget*>(IdName(id));
}

// --- Modes ---

void WaveformEditorDialog::SetDisplayMode(int mode)
{
	// The mode must be stored before anything else: SetDegrees returns early unless it is voltage,
	// and Redisplay asks m_editing for the values of the current mode.
	m_editing.SetDisplayMode(mode);
	if (mode == acs::WaveModeHarmonics)
	{
		// One point per harmonic, numbered from 0 to WAVE_HARMONICS - 1, with levels from 0 to 1.
		m_plot.Init(m_graph, acs::WAVE_HARMONICS, 0, acs::WAVE_HARMONICS - 1, 0, 1, 2);
		m_plot.SetDrawMode(1);
		m_plot.SetXLabel(QStringLiteral("Harmonic Number"));
		m_plot.SetPrecision(0, 1, 1);
		Redisplay();
	}
	else
	{
		m_plot.Init(m_graph, acs::WAVE_SAMPLES, 0, acs::WAVE_SAMPLES, VoltageYMin, VoltageYMax, 2);
		m_plot.SetDrawMode(0);
		// Sets the axis for the stored unit and also fills in the points, so this branch needs no
		// Redisplay of its own.
		SetDegrees(m_editing.Degrees());
	}
	// Also puts the radio buttons right when the mode was changed by a command, such as a download
	// or a newly opened file, and not by a click.
	ShowValues();
	ShowSelectedPoint();
}

// The edit mode leaves the drawing as it is; it has a say in CanEdit, which decides whether a drag
// may change points.
void WaveformEditorDialog::SetEditMode(int mode)
{
	m_editing.SetEditMode(mode);
	EnableControls();
}

void WaveformEditorDialog::SetDegrees(bool degrees)
{
	// The unit is kept even while harmonics are shown, where the axis has no use for it;
	// SetDisplayMode applies it on the way back to voltage.
	m_editing.SetDegrees(degrees);
	if (m_editing.Wave().displayMode != acs::WaveModeVoltage)
		return;
	// A new graph, so that the scroll bars span the new x extent only.
	const int selected = m_plot.GetSelected();
	// The number of points is the same in both units; only their spread changes, over 0 to 360
	// degrees or 0 to WAVE_SAMPLES.
	const int n = acs::WAVE_SAMPLES;
	m_plot.Init(m_graph, n, 0, degrees ? 360 : n, VoltageYMin, VoltageYMax, 2);
	m_plot.SetXLabel(degrees ? QStringLiteral("Phase (Degs)") : QStringLiteral("Samples"));
	// One decimal keeps the milli labels of ±1 inside the left margin.
	m_plot.SetPrecision(degrees ? 2 : 0, 1, 1);
	Redisplay();
	if (selected >= 0)
		m_plot.Select(selected);
	ShowSelectedPoint();
}

// Makes the controls fit the current modes. The axis choice, clipping and noise belong to the
// voltage display and the phase to the harmonic one; scale stays usable in both.
void WaveformEditorDialog::EnableControls()
{
	const bool voltage = m_editing.Wave().displayMode == acs::WaveModeVoltage;
	m_samples->setEnabled(voltage);
	m_degrees->setEnabled(voltage);
	m_percent[static_cast<size_t>(WavePercent::Clip)]->setEnabled(voltage);
	m_percent[static_cast<size_t>(WavePercent::Noise)]->setEnabled(voltage);
	Control(IDC_CLIP_SPIN)->setEnabled(voltage);
	Control(IDC_NOISE_SPIN)->setEnabled(voltage);
	m_phase->setVisible(!voltage);
	m_phaseLabel->setVisible(!voltage);
	m_pointLabel->setText(voltage ? QStringLiteral("Sample #") : QStringLiteral("Harmonic #"));
	m_level->setEnabled(m_editing.CanEdit());
}

// Copies the values of the current display mode into the plot. The plot must already have been set
// up for that mode, because the number of points differs between the two. The update only
// schedules a repaint, which eventFilter carries out.
void WaveformEditorDialog::Redisplay()
{
	const std::vector<double> values = m_editing.DisplayValues();
	for (int i = 0; i < static_cast<int>(values.size()); i++)
		m_plot.SetPoint(i, m_editing.PointX(i), values[static_cast<size_t>(i)]);
	m_plot.SetTitle(Text(m_editing.Title()));
	m_graph->update();
}

void WaveformEditorDialog::ShowValues()
{
	const acs::ArbWaveform& wave = m_editing.Wave();
	(wave.displayMode == acs::WaveModeHarmonics ? m_harmonicDisplay : m_voltageDisplay)->setChecked(true);
	(wave.editMode == acs::WaveModeHarmonics ? m_harmonicEdit : m_voltageEdit)->setChecked(true);
	(m_editing.Degrees() ? m_degrees : m_samples)->setChecked(true);
	// Clearing the flags drops text that was typed but not yet applied, since the fields now show
	// the values in force.
	for (WavePercent field : {WavePercent::Clip, WavePercent::Scale, WavePercent::Noise})
	{
		const auto k = static_cast<size_t>(field);
		m_percent[k]->setText(Text(WaveformEditing::PercentText(m_editing.Value(field))));
		m_percentChanged[k] = false;
	}
	EnableControls();
}

// Fills the point fields from the plot's selection, or with zeros when no point is selected. The
// phase is taken from the waveform because the plot holds levels only; in the voltage display its
// field is hidden and left alone.
void WaveformEditorDialog::ShowSelectedPoint()
{
	double x = 0;
	double y = 0;
	const int index = m_plot.GetSelectedPoint(x, y);
	if (index < 0)
	{
		m_pointX->setText(QStringLiteral("0"));
		m_level->setText(Text(WaveformEditing::LevelText(0)));
		m_phase->setText(Text(WaveformEditing::PhaseText(0)));
		return;
	}
	m_pointX->setText(Text(m_editing.PointXText(index)));
	m_level->setText(Text(WaveformEditing::LevelText(y)));
	if (m_editing.Wave().displayMode == acs::WaveModeHarmonics)
		m_phase->setText(Text(WaveformEditing::PhaseText(m_editing.Wave().phases.at(static_cast<size_t>(index)))));
}

// --- Fields ---

bool WaveformEditorDialog::ApplyPercent(WavePercent field)
{
	// Returns true when there is nothing to apply, so StepPercent can call this without checking
	// first.
	const auto k = static_cast<size_t>(field);
	if (!m_percentChanged[k])
		return true;
	// The message box takes the focus, which must not apply the field a second time.
	m_percentChanged[k] = false;
	const bool taken = m_editing.SetTyped(field, m_percent[k]->text().toStdString());
	// The text is rewritten in either case: an accepted entry appears in the standard format, a
	// refused one gives way to the value still in force.
	m_percent[k]->setText(Text(WaveformEditing::PercentText(m_editing.Value(field))));
	if (!taken)
	{
		m_percent[k]->setFocus();
		m_percent[k]->selectAll();
		return false;
	}
	Redisplay();
	return true;
}

void WaveformEditorDialog::StepPercent(WavePercent field, int delta)
{
	const auto k = static_cast<size_t>(field);
	// Text still waiting in the field is applied first, so the arrows count from what the user
	// sees. If it is refused, no step is taken.
	if (!ApplyPercent(field))
		return;
	m_editing.Step(field, delta);
	m_percent[k]->setText(Text(WaveformEditing::PercentText(m_editing.Value(field))));
	Redisplay();
}

void WaveformEditorDialog::SelectPoint(int index)
{
	m_plot.Select(index);
	ShowSelectedPoint();
	m_graph->update();
}

// Steps from the typed point, else from the selected one, else from point 0. With unreadable text
// and no selection, GetSelected gives a negative index, max turns it into 0, and an up arrow asks
// for the step from 0 by 1.
void WaveformEditorDialog::StepPoint(int delta)
{
	const int current = m_editing.IndexOfTyped(m_pointX->text().toStdString()).value_or(std::max(0, m_plot.GetSelected()));
	SelectPoint(m_editing.StepIndex(current, delta));
}

// --- Commands ---

bool WaveformEditorDialog::SaveIfWanted()
{
	if (!m_editing.Modified())
		return true;
	switch (acs::CurrentPrompt().Ask({WaveformEditing::SaveQuestion, {}, acs::PromptButtons::YesNoCancel, acs::PromptIcon::Question}))
	{
	// The answer depends on whether the waveform is still modified, so cancelling the file dialog
	// also stops the command that asked.
	case acs::PromptAnswer::Yes: SaveAs(); return !m_editing.Modified();
	case acs::PromptAnswer::No: return true;
	default: return false;
	}
}

void WaveformEditorDialog::New()
{
	if (!SaveIfWanted())
		return;
	NewWaveformDialog dialog(this);
	if (dialog.exec() != QDialog::Accepted)
		return;
	m_editing.New(dialog.Kind(), dialog.Parameter());
	// Sets the whole graph up again instead of only redrawing, because the new waveform brings its
	// own display mode.
	SetDisplayMode(m_editing.Wave().displayMode);
	SelectPoint(1);
}

void WaveformEditorDialog::Open()
{
	// An unsaved waveform is not replaced without asking.
	if (!SaveIfWanted())
		return;
	const std::optional<WaveformFileDialog::Choice> choice = WaveformFileDialog::Ask(this, false, QString());
	if (!choice)
		return;
	if (!m_editing.Open(choice->path, choice->type, choice->harmonics, choice->tab))
		return;
	ShowValues();
	SetDisplayMode(m_editing.Wave().displayMode);
}

bool WaveformEditorDialog::SaveAs()
{
	const std::optional<WaveformFileDialog::Choice> choice =
		WaveformFileDialog::Ask(this, true, Text(m_document.Settings().lastWaveformFile));
	if (!choice)
		return false;
	if (!m_editing.SaveAs(choice->path, choice->type, choice->harmonics, choice->tab, m_document.Settings().lastWaveformFile))
		return false;
	// Saving changes no points, so only the title is renewed.
	m_plot.SetTitle(Text(m_editing.Title()));
	m_graph->update();
	return true;
}

void WaveformEditorDialog::DownloadWaveform()
{
	// The points are read from the plot, which holds WAVE_SAMPLES of them only in the voltage
	// display. A harmonic display is therefore switched over for the download and restored at the
	// end.
	const bool switched = m_editing.Wave().displayMode == acs::WaveModeHarmonics;
	if (switched)
		SetDisplayMode(acs::WaveModeVoltage);
	std::vector<double> points(acs::WAVE_SAMPLES);
	for (int i = 0; i < acs::WAVE_SAMPLES; i++)
		points[static_cast<size_t>(i)] = m_plot.GetY1(i);
	// This result stands when the document has no source; it is reported in the same way as a
	// closed dialog.
	int result = acs::WaveformDownload::ResultClosed;
	if (acs::CACPowerSource* source = m_document.GetSource())
	{
		DownloadWaveformDialog dialog(*source, std::move(points),
			[this] { m_document.UpdateAllViews(acs::HINT_WAVESHAPES); }, this);
		result = dialog.exec();
	}
	acs::ReportDownloadResult(result);
	if (switched)
		SetDisplayMode(acs::WaveModeHarmonics);
}

void WaveformEditorDialog::EditTable()
{
	// The table opens at the selected point, or at row 0 when there is none.
	WaveformTableDialog dialog(m_editing, std::max(0, m_plot.GetSelected()), this);
	if (dialog.exec() != QDialog::Accepted)
		return;
	m_editing.ApplyTable(dialog.Cells());
	Redisplay();
	ShowSelectedPoint();
}

void WaveformEditorDialog::UndoEdit()
{
	m_editing.Undo();
	Redisplay();
	ShowSelectedPoint();
}

// Run by both the button and the context menu. A click has already flipped the button's check mark
// but the menu has not, so the mark is set outright to match the capture state.
void WaveformEditorDialog::ToggleZoomCapture()
{
	if (m_zoomCapture)
	{
		EndZoomCapture();
		return;
	}
	m_zoomCapture = true;
	m_graph->setCursor(ZoomCursor());
	static_cast<QPushButton*>(Control(IDC_ZOOM_IN))->setChecked(true);
}

void WaveformEditorDialog::EndZoomCapture()
{
	m_zoomCapture = false;
	// Ending the drag as well makes the dotted rectangle disappear with the next paint.
	m_zoomDrag = false;
	m_graph->unsetCursor();
	static_cast<QPushButton*>(Control(IDC_ZOOM_IN))->setChecked(false);
	m_graph->update();
}

// Restores the full extents. They repeat those given to Init in SetDisplayMode and SetDegrees, so
// a change there belongs here too.
void WaveformEditorDialog::ZoomOut()
{
	if (m_editing.Wave().displayMode == acs::WaveModeHarmonics)
		m_plot.SetRange(0, acs::WAVE_HARMONICS - 1, 0, 1, m_plot.Count());
	else
		m_plot.SetRange(0, m_editing.Degrees() ? 360 : m_plot.Count(), VoltageYMin, VoltageYMax, m_plot.Count());
	m_graph->update();
}

void WaveformEditorDialog::AutoScale()
{
	m_plot.AutoScale(false, false, false);
	m_graph->update();
}

void WaveformEditorDialog::reject()
{
	if (SaveIfWanted())
		QDialog::reject();
}

// --- Mouse ---

void WaveformEditorDialog::OnPress(QPoint pos)
{
	// During zoom capture the plot never sees the press. A drag begins only inside the plotting
	// area.
	if (m_zoomCapture)
	{
		m_zoomDrag = m_plot.HitTest(pos.x(), pos.y());
		m_zoomStart = m_zoomEnd = pos;
		return;
	}
	// The plot gets the press wherever it falls on the graph, but a point is selected only inside
	// the plotting area.
	m_plot.OnButtonDown(Qt::NoModifier, pos.x(), pos.y());
	if (m_plot.HitTest(pos.x(), pos.y()))
		m_plot.Select(m_plot.NearestPoint(pos.x()));
	double x = 0;
	double y = 0;
	// Only the x field follows at once; level and phase are filled in on release, when a drag may
	// have changed them.
	if (m_plot.GetSelectedPoint(x, y) >= 0)
		m_pointX->setText(Text(m_editing.PointXText(m_plot.GetSelected())));
	// A press alone is no edit; OnMove sets this once the pointer is dragged.
	m_editUnderWay = false;
	m_graph->update();
}

void WaveformEditorDialog::OnMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos)
{
	if (m_zoomCapture)
	{
		if (m_zoomDrag)
		{
			m_zoomEnd = pos;
			m_graph->update();
		}
		return;
	}
	const bool drawing = (buttons & Qt::LeftButton) != 0;
	// Stops here before the plot sees the drag, so its points stay equal to the waveform when
	// editing is not allowed.
	if (drawing && !m_editing.CanEdit())
		return;
	m_plot.OnMouseMove(buttons, modifiers, pos.x(), pos.y());
	if (drawing && m_plot.HitTest(pos.x(), pos.y()))
	{
		m_editUnderWay = true;
		// The waveform counts as modified from the first drawn point, although the values reach
		// m_editing only in OnRelease.
		m_editing.SetModified(true);
	}
}

void WaveformEditorDialog::OnRelease(QPoint pos)
{
	if (m_zoomCapture)
	{
		// Released outside the plotting area, the drag is dropped but capture stays on, so the
		// user can try again. A completed zoom ends the capture.
		if (m_zoomDrag && m_plot.HitTest(pos.x(), pos.y()))
		{
			m_plot.Zoom(QRect(m_zoomStart, pos));
			EndZoomCapture();
		}
		m_zoomDrag = false;
		m_graph->update();
		return;
	}
	m_plot.OnButtonUp();
	ShowSelectedPoint();
	if (m_editUnderWay)
	{
		m_editUnderWay = false;
		// Hands over every point of the plot, not just those drawn, as one edit for the whole
		// stroke. The count follows the display mode.
		std::vector<double> values(static_cast<size_t>(m_plot.Count()));
		for (int i = 0; i < m_plot.Count(); i++)
			values[static_cast<size_t>(i)] = m_plot.GetY1(i);
		m_editing.TakeEdit(values);
	}
}

void WaveformEditorDialog::ShowContextMenu(QPoint globalPos)
{
	QMenu menu(this);
	menu.setObjectName(IdName(ContextMenuId));
	menu.addAction(QStringLiteral("Zoom In"), this, &WaveformEditorDialog::ToggleZoomCapture)->setData(ID_CONTEXT_ZOOM_IN);
	menu.addAction(QStringLiteral("Zoom Out"), this, &WaveformEditorDialog::ZoomOut)->setData(ID_CONTEXT_ZOOM_OUT);
	menu.addAction(QStringLiteral("AutoScale"), this, &WaveformEditorDialog::AutoScale)->setData(ID_AUTOSCALE);
	menu.exec(globalPos);
}

// Draws the graph and receives its mouse input in place of the frame. Returning true keeps the
// event from the frame, whose own painting would otherwise follow.
bool WaveformEditorDialog::eventFilter(QObject* watched, QEvent* event)
{
	if (watched != m_graph)
		return QDialog::eventFilter(watched, event);
	switch (event->type())
	{
	case QEvent::Paint:
	{
		QPainter painter(m_graph);
		m_plot.Paint(painter, m_graph->rect(), palette().base().color());
		if (m_zoomDrag)
		{
			painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
			painter.setBrush(Qt::NoBrush);
			// Normalized, so that the rectangle also shows when dragged up or to the left.
			painter.drawRect(QRect(m_zoomStart, m_zoomEnd).normalized());
		}
		return true;
	}
	case QEvent::MouseButtonPress:
	{
		auto* mouse = static_cast<QMouseEvent*>(event);
		if (mouse->button() == Qt::LeftButton)
			OnPress(mouse->position().toPoint());
		return true;
	}
	case QEvent::MouseMove:
	{
		auto* mouse = static_cast<QMouseEvent*>(event);
		OnMove(mouse->buttons(), mouse->modifiers(), mouse->position().toPoint());
		return true;
	}
	case QEvent::MouseButtonRelease:
	{
		auto* mouse = static_cast<QMouseEvent*>(event);
		if (mouse->button() == Qt::LeftButton)
			OnRelease(mouse->position().toPoint());
		else if (mouse->button() == Qt::RightButton && !m_zoomCapture)
			ShowContextMenu(mouse->globalPosition().toPoint());
		return true;
	}
	default: return QDialog::eventFilter(watched, event);
	}
}
