/*
 * Builds the editor window in code and keeps three things in step: the controls, the list and
 * settings in m_state, and the graph drawn in m_graphRegion. Handlers carry user input into
 * m_state; ShowValues carries the state back to the controls, ApplyAxes and NormalizeOffset carry
 * it to the graph model, and RefreshTable and Repaint then show the result. The repeat count and a
 * typed offset wait for ReadValues, which runs on Enter, before saving and before a start. m_run
 * works on the same m_state and is driven by m_timer while a run is on. The controls must exist
 * before the graph is attached and the values are shown, which sets the order of the constructor.
 */
#include "transients/TransientEditor.h"

#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "platform/UserPrompt.h"
#include "transients/TestGenerators.h"
#include "transients/TransientTable.h"
#include "widgets/NumberFields.h"
#include "widgets/SpinArrows.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>

namespace {

constexpr int kStartSteps = 3;
// The limit of the arrows alone. A typed repeat count is checked against acs::kMaxRepeatTimes in
// ReadValues.
constexpr int kRepeatSpinMax = 100;
// Room around the data area of the graph for the titles, the axis labels, the band and the scroll bar.
constexpr int kGraphLeftMargin = 72;
constexpr int kGraphRightMargin = 64;
constexpr int kGraphTopMargin = 44;
constexpr int kGraphLabelHeight = 22;

// One choice of the axis combos: its text, the list column it plots, and the capability the source
// must have for it to be offered, 0 when none is needed.
struct AxisEntry
{
	const char* text;
	int column;
	int requiredCap;
};

// "None" must stay first: OnAxisChanged takes index 0 as no column, and SelectAxisEntries falls
// back on index 0 for a column that is not in the combo.
constexpr AxisEntry kAxisEntries[] = {
	{"None", acs::TC_STEP, 0},
	{"Voltage", acs::TC_VOLTAGE, 0},
	{"Frequency", acs::TC_FREQUENCY, 0},
	{"Phase", acs::TC_PHASE, 0},
	{"DC Offset", acs::TC_DC_OFFSET, acs::CAP_DC_OFFSET},
	{"Peak Current", acs::TC_PEAK_CURRENT, acs::CAP_PEAK_CURRENT},
};

// The decimal text of a control number serves as the object name, and Control() finds the widget
// again by that name.
QString IdName(int id)
{
	return QString::number(id);
}

template <typename W>
W* Named(W* widget, int id)
{
	widget->setObjectName(IdName(id));
	// Spin arrows stand beside their field, as narrow as the arrows.
	if constexpr (std::is_base_of_v<CSpinArrows, W>)
		widget->setFixedWidth(18);
	return widget;
}

QPushButton* PlainButton(const QString& text, int id, QWidget* parent)
{
	auto* button = Named(new QPushButton(text, parent), id);
	// Enter belongs to the fields: it takes their values, it does not press a button.
	button->setAutoDefault(false);
	button->setDefault(false);
	return button;
}

// A magnifier with a plus or a minus.
QIcon ZoomIcon(bool in)
{
	// The same 20 by 20 picture serves as the button icon and as the zoom cursor in
	// ToggleZoomMode. The lens spans 2.5 to 13.5 both ways, so its middle is the point (8, 8),
	// which is the cursor's hot spot there.
	QPixmap pixmap(20, 20);
	pixmap.fill(Qt::transparent);
	QPainter painter(&pixmap);
	painter.setRenderHint(QPainter::Antialiasing);
	painter.setPen(QPen(QColor(0, 0, 128), 1.6));
	painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
	painter.drawLine(QPointF(12, 12), QPointF(18, 18));
	painter.drawLine(QPointF(5, 8), QPointF(11, 8));
	if (in)
		painter.drawLine(QPointF(8, 5), QPointF(8, 11));
	return QIcon(pixmap);
}

} // namespace

// Sets up the controls, then the graph, then the run, and only then fills in values. The last used
// file is opened at the end, so a file that cannot be opened leaves the fresh list of kStartSteps
// steps in view.
CTransientEditor::CTransientEditor(acs::CAcsdeskDoc& document, std::function<void()> measure, QWidget* parent)
	: QDialog(parent), m_document(document), m_measure(std::move(measure)), m_beep([] { QApplication::beep(); })
{
	setObjectName(IdName(DialogId));
	setWindowTitle(QStringLiteral("Output Transient Editor"));
	setModal(false);
	setAttribute(Qt::WA_DeleteOnClose);
	m_state.SetStepCount(kStartSteps);
	CreateControls();
	// The rectangle is provisional: LayOutGraph sets the real data area when the region gets its
	// first resize event. The graph is handed the address of the list inside m_state, so it works
	// on the same list as the editor.
	m_graph.Attach(m_graphRegion, QRect(0, 0, 100, 100), IDC_TE_GRAPH_SCROLL, &m_state.List());
	m_graph.SetYDivisions(3);
	// Repaint uses both m_graphRegion and m_graph, so the callback is set after both are ready.
	m_state.SetRepaint([this] { Repaint(); });

	m_timer.setInterval(acs::CTransientRun::kTimerPeriodMs);
	connect(&m_timer, &QTimer::timeout, this, [this] { m_run.OnRunTimer(); });
	m_run.SetMeasure([this] {
		// The callback may be empty, and calling an empty std::function would throw.
		if (m_measure)
			m_measure();
	});
	m_run.SetRunningChanged([this](bool running) { OnRunningChanged(running); });

	FillAxisCombos();
	if (acs::CACPowerSource* source = Source())
		m_run.ReadInitialState(*source);
	m_state.RebuildList();
	m_graph.SetTitle(QString::fromLatin1(UntitledTitle));
	m_graph.SetXLabel(QStringLiteral("(sec)"));
	m_state.SetAxes(acs::TC_VOLTAGE, acs::TC_STEP);
	SelectAxisEntries();
	ApplyAxes();
	m_graph.Model().SetSelected(-1);
	m_state.SetOffsetTime(0.0);
	NormalizeOffset();
	ShowValues();
	const std::string& remembered = m_document.Settings().lastTransientFile;
	if (!remembered.empty())
		OpenPath(QString::fromStdString(remembered));
	// ShowValues checks the radio button of the mode but does not enable the repeat fields, and
	// OpenPath may not have run or may have failed, so this is done here in either case.
	EnableTimes();
	// Filling the window is not a change by the user, so closing at once brings no question about
	// saving.
	m_state.SetModified(false);
	// Until this is set, OnStepsEdited ignores the steps field.
	m_complete = true;
}

// The child widgets are deleted by the base class, after the members of this class are gone. The
// table works with m_state, so it is deleted here while m_state still exists, and the repaint
// callback is cleared so that the state cannot call into a half destroyed window. Deleting a null
// m_table does nothing.
CTransientEditor::~CTransientEditor()
{
	m_timer.stop();
	m_state.SetRepaint({});
	delete m_table;
}

acs::CACPowerSource* CTransientEditor::Source() const
{
	return m_document.GetSource();
}

double CTransientEditor::SampleInterval() const
{
	return m_document.Settings().sampleInterval;
}

// Searches the whole tree of children, so controls inside the group boxes are found too. Gives
// null when no control has that number.
QWidget* CTransientEditor::Control(int id) const
{
	return findChild<QWidget*>(IdName(id));
}

void CTransientEditor::CreateControls()
{
	auto* layout = new QHBoxLayout(this);
	// The graph's whole region: the data frame, its labels, the band and the scroll bar.
	m_graphRegion = new QWidget(this);
	m_graphRegion->setObjectName(QStringLiteral("graphRegion"));
	m_graphRegion->setMinimumSize(560, 380);
	// Qt does not clear the background of such a widget, so the paint branch of eventFilter has to
	// fill the whole region itself.
	m_graphRegion->setAttribute(Qt::WA_OpaquePaintEvent);
	// The region is a plain QWidget. Its painting, layout and mouse handling are all done in
	// eventFilter.
	m_graphRegion->installEventFilter(this);
	auto* frame = Named(new QWidget(m_graphRegion), IDC_TE_GRAPH_FRAME);
	// The frame stays hidden. It only carries the geometry of the data area, which LayOutGraph
	// gives it, so that the area can be looked up by control number.
	frame->hide();
	layout->addWidget(m_graphRegion, 1);

	auto* side = new QVBoxLayout;
	layout->addLayout(side);

	auto* files = new QHBoxLayout;
	auto* newButton = PlainButton(QStringLiteral("New..."), IDC_TE_NEW, this);
	auto* openButton = PlainButton(QStringLiteral("Open..."), IDC_TE_OPEN, this);
	auto* saveButton = PlainButton(QStringLiteral("Save As..."), IDC_TE_SAVE_AS, this);
	for (QPushButton* button : {newButton, openButton, saveButton})
		files->addWidget(button);
	side->addLayout(files);
	connect(newButton, &QPushButton::clicked, this, &CTransientEditor::OnNew);
	connect(openButton, &QPushButton::clicked, this, &CTransientEditor::OnOpen);
	connect(saveButton, &QPushButton::clicked, this, [this] { SaveAs(); });

	auto* axes = new QGroupBox(QStringLiteral("Graph axes"), this);
	auto* axesLayout = new QGridLayout(axes);
	m_leftAxis = Named(new QComboBox(axes), IDC_TE_LEFT_AXIS);
	m_rightAxis = Named(new QComboBox(axes), IDC_TE_RIGHT_AXIS);
	axesLayout->addWidget(new QLabel(QStringLiteral("Left:"), axes), 0, 0);
	axesLayout->addWidget(m_leftAxis, 0, 1);
	axesLayout->addWidget(new QLabel(QStringLiteral("Right:"), axes), 1, 0);
	axesLayout->addWidget(m_rightAxis, 1, 1);
	side->addWidget(axes);
	// activated comes from the user's choice alone, so the setCurrentIndex calls in
	// SelectAxisEntries and OnAxisChanged do not come back to the handler.
	connect(m_leftAxis, &QComboBox::activated, this, [this] { OnAxisChanged(m_leftAxis); });
	connect(m_rightAxis, &QComboBox::activated, this, [this] { OnAxisChanged(m_rightAxis); });

	auto* stepsRow = new QHBoxLayout;
	stepsRow->addWidget(new QLabel(QStringLiteral("Number\nof steps"), this));
	m_steps = Named(new QLineEdit(this), IDC_TE_STEPS);
	m_steps->setMaximumWidth(60);
	m_stepsSpin = Named(new CSpinArrows(this), IDC_TE_STEPS_SPIN);
	stepsRow->addWidget(m_steps);
	stepsRow->addWidget(m_stepsSpin);
	stepsRow->addStretch();
	m_viewTable = Named(new QCheckBox(QStringLiteral("View Table..."), this), IDC_TE_VIEW_TABLE);
	stepsRow->addWidget(m_viewTable);
	side->addLayout(stepsRow);
	connect(m_steps, &QLineEdit::editingFinished, this, &CTransientEditor::OnStepsEdited);
	connect(m_stepsSpin, &CSpinArrows::DeltaPos, this, &CTransientEditor::OnStepsSpin);
	// toggled, unlike clicked, is also emitted when code changes the box. ShowValues, and the
	// table when it closes, rely on that to open or close the table.
	connect(m_viewTable, &QCheckBox::toggled, this, &CTransientEditor::OnViewTableToggled);

	auto* execution = new QGroupBox(QStringLiteral("Execution"), this);
	auto* executionLayout = new QGridLayout(execution);
	m_modes = new QButtonGroup(this);
	const struct
	{
		const char* text;
		int id;
		acs::TransientExecutionMode mode;
	} modes[] = {{"Once", IDC_TE_ONCE, acs::TransientExecutionMode::Once},
		{"Synchronous Repeat", IDC_TE_SYNC_REPEAT, acs::TransientExecutionMode::SynchronousRepeat},
		{"Repeat", IDC_TE_REPEAT, acs::TransientExecutionMode::Repeat}};
	int row = 0;
	for (const auto& mode : modes)
	{
		auto* radio = Named(new QRadioButton(QString::fromLatin1(mode.text), execution), mode.id);
		// The button's id in the group is the value of the mode itself, so checkedId() can be cast
		// straight back to TransientExecutionMode.
		m_modes->addButton(radio, static_cast<int>(mode.mode));
		executionLayout->addWidget(radio, row++, 0);
	}
	m_repeatTimes = Named(new QLineEdit(execution), IDC_TE_REPEAT_TIMES);
	m_repeatTimes->setMaximumWidth(90);
	m_repeatSpin = Named(new CSpinArrows(execution), IDC_TE_REPEAT_SPIN);
	auto* times = new QHBoxLayout;
	times->addWidget(m_repeatTimes);
	times->addWidget(m_repeatSpin);
	times->addWidget(new QLabel(QStringLiteral("Times"), execution));
	// After the loop row is 3, so row - 1 is 2 and the times field stands beside "Repeat", the
	// last of the three modes and the one that uses it.
	executionLayout->addLayout(times, row - 1, 1);
	side->addWidget(execution);
	connect(m_modes, &QButtonGroup::idClicked, this, &CTransientEditor::OnModeClicked);
	connect(m_repeatSpin, &CSpinArrows::DeltaPos, this, [this](int delta) {
		bool ok = false;
		const int value = m_repeatTimes->text().trimmed().toInt(&ok);
		// The delta is subtracted, so a negative one raises the number: 5 with a delta of -1 gives
		// 6. Text that is not a number counts as 1, and the result is kept within 1 to 100. Only
		// the text changes here; the state takes it in ReadValues.
		m_repeatTimes->setText(QString::number(std::clamp((ok ? value : 1) - delta, 1, kRepeatSpinMax)));
	});

	auto* measurement = new QGroupBox(QStringLiteral("Measurement"), this);
	auto* measurementLayout = new QGridLayout(measurement);
	m_measureCheck = Named(new QCheckBox(QStringLiteral("Start measurement at"), measurement), IDC_TE_MEASURE);
	measurementLayout->addWidget(m_measureCheck, 0, 0, 1, 4);
	m_measureStepLabel = Named(new QLabel(QStringLiteral("Step #:"), measurement), IDC_TE_MEASURE_STEP_LABEL);
	m_measureStep = Named(new QLineEdit(measurement), IDC_TE_MEASURE_STEP);
	m_measureStep->setMaximumWidth(60);
	m_measureStepSpin = Named(new CSpinArrows(measurement), IDC_TE_MEASURE_STEP_SPIN);
	measurementLayout->addWidget(m_measureStepLabel, 1, 0);
	measurementLayout->addWidget(m_measureStep, 1, 1);
	measurementLayout->addWidget(m_measureStepSpin, 1, 2);
	measurementLayout->addWidget(new QLabel(QStringLiteral("Offset time:"), measurement), 2, 0);
	m_offset = Named(new QLineEdit(measurement), IDC_TE_OFFSET);
	m_offset->setMaximumWidth(90);
	m_offsetSpin = Named(new CSpinArrows(measurement), IDC_TE_OFFSET_SPIN);
	m_offsetUnit = Named(new QLabel(QStringLiteral("sec"), measurement), IDC_TE_OFFSET_UNIT);
	measurementLayout->addWidget(m_offset, 2, 1);
	measurementLayout->addWidget(m_offsetSpin, 2, 2);
	measurementLayout->addWidget(m_offsetUnit, 2, 3);
	side->addWidget(measurement);
	connect(m_measureCheck, &QCheckBox::clicked, this, &CTransientEditor::OnMeasureClicked);
	connect(m_measureStep, &QLineEdit::textEdited, this, &CTransientEditor::OnMeasureStepEdited);
	connect(m_measureStepSpin, &CSpinArrows::DeltaPos, this, [this](int delta) {
		bool ok = false;
		const int value = m_measureStep->text().trimmed().toInt(&ok);
		m_measureStep->setText(QString::number(std::clamp((ok ? value : 1) - delta, 1, m_measureStepMax)));
		// setText does not emit textEdited, so the handler is called by hand to bring the new step
		// to the state and the marker.
		OnMeasureStepEdited();
	});
	connect(m_offsetSpin, &CSpinArrows::DeltaPos, this, &CTransientEditor::OnOffsetSpin);

	auto* zoom = new QHBoxLayout;
	m_zoomIn = Named(new QToolButton(this), IDC_TE_ZOOM_IN);
	m_zoomIn->setIcon(ZoomIcon(true));
	m_zoomIn->setToolTip(QStringLiteral("Zoom in: click the graph where to zoom"));
	m_zoomIn->setCheckable(true);
	m_zoomOut = Named(new QToolButton(this), IDC_TE_ZOOM_OUT);
	m_zoomOut->setIcon(ZoomIcon(false));
	m_zoomOut->setToolTip(QStringLiteral("Zoom out to the whole list"));
	zoom->addWidget(m_zoomIn);
	zoom->addWidget(m_zoomOut);
	zoom->addStretch();
	side->addLayout(zoom);
	connect(m_zoomIn, &QToolButton::clicked, this, &CTransientEditor::ToggleZoomMode);
	connect(m_zoomOut, &QToolButton::clicked, this, &CTransientEditor::ZoomOut);

	side->addStretch();
	m_start = PlainButton(QStringLiteral("Start Transient"), IDC_TE_START, this);
	m_start->setMinimumHeight(36);
	side->addWidget(m_start);
	connect(m_start, &QPushButton::clicked, this, &CTransientEditor::OnStartClicked);
	auto* closeButton = PlainButton(QStringLiteral("Close"), IDC_TE_CLOSE, this);
	side->addWidget(closeButton);
	connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

	m_zoomInAction = new QAction(QStringLiteral("Zoom In"), this);
	m_zoomOutAction = new QAction(QStringLiteral("Zoom Out"), this);
	m_insertAction = new QAction(QStringLiteral("Insert Step"), this);
	m_deleteAction = new QAction(QStringLiteral("Delete Step"), this);
	m_zoomInAction->setObjectName(IdName(ID_TE_ZOOM_IN));
	m_zoomOutAction->setObjectName(IdName(ID_TE_ZOOM_OUT));
	m_insertAction->setObjectName(IdName(ID_TE_INSERT_STEP));
	m_deleteAction->setObjectName(IdName(ID_TE_DELETE_STEP));
	connect(m_zoomInAction, &QAction::triggered, this, &CTransientEditor::ToggleZoomMode);
	connect(m_zoomOutAction, &QAction::triggered, this, &CTransientEditor::ZoomOut);
	connect(m_insertAction, &QAction::triggered, this, &CTransientEditor::InsertStep);
	connect(m_deleteAction, &QAction::triggered, this, &CTransientEditor::DeleteStep);
}

// Runs once, from the constructor, so the choices follow the capabilities the source has at that
// moment. Without a source, only the entries that need no capability are offered.
void CTransientEditor::FillAxisCombos()
{
	for (QComboBox* combo : {m_leftAxis, m_rightAxis})
	{
		combo->clear();
		for (const AxisEntry& entry : kAxisEntries)
		{
			const acs::CACPowerSource* source = Source();
			if (entry.requiredCap == 0 || (source && source->HasCap(entry.requiredCap)))
				combo->addItem(QString::fromLatin1(entry.text), entry.column);
		}
	}
}

// Sets both combos from the state and writes back what they could show, so that the state does not
// keep a column the combo lacks. It has to run before ApplyAxes, which reads the columns from the
// state.
void CTransientEditor::SelectAxisEntries()
{
	// A column that the source does not offer shows, and stands for, "None".
	const auto select = [](QComboBox* combo, int column) {
		// findData gives -1 for a missing column. That selects entry 0, "None", and returns column
		// 0.
		const int index = combo->findData(column);
		combo->setCurrentIndex(std::max(0, index));
		return index < 0 ? 0 : column;
	};
	const int left = select(m_leftAxis, m_state.LeftAxis());
	const int right = select(m_rightAxis, m_state.RightAxis());
	m_state.SetAxes(left, right);
}

// Gives the title of a column and the limits of the source for it. Without a source the title is
// still set and the range stays 0 to 1; for a column not listed here the title is left as it was.
void CTransientEditor::AxisRange(int column, QString& title, double& min, double& max) const
{
	const acs::CACPowerSource* source = Source();
	min = 0;
	max = 1;
	switch (column)
	{
	case acs::TC_VOLTAGE:
		title = QStringLiteral("Output Voltage");
		if (source)
			min = source->VoltageMin(), max = source->VoltageMax();
		break;
	case acs::TC_FREQUENCY:
		title = QStringLiteral("Frequency");
		if (source)
			min = source->FrequencyMin(), max = source->FrequencyMax();
		break;
	case acs::TC_DC_OFFSET:
		title = QStringLiteral("DC Offset");
		if (source)
			min = source->DcOffsetMin(), max = source->DcOffsetMax();
		break;
	case acs::TC_PHASE:
		title = QStringLiteral("Phase");
		if (source)
			min = source->PhaseMin(), max = source->PhaseMax();
		break;
	case acs::TC_PEAK_CURRENT:
		title = QStringLiteral("Peak Current");
		if (source)
			min = source->PeakCurrentMin(), max = source->PeakCurrentMax();
		break;
	default: break;
	}
}

// Fits the graph to the axes in the state: the limits come from the source and, with a left axis,
// the time runs from 0 to the whole duration of the list. This drops a zoom, so callers that want
// other ranges, such as AfterOpen, set them afterwards. Column 0 means that the axis shows no
// curve, and its titles and ranges are then left alone.
void CTransientEditor::ApplyAxes()
{
	acs::TransientGraphModel& model = m_graph.Model();
	model.ShowY1(false);
	model.ShowY2(false);
	QString title;
	double min, max;
	if (m_state.LeftAxis() != 0)
	{
		AxisRange(m_state.LeftAxis(), title, min, max);
		m_graph.SetY1Title(title);
		m_graph.SetRange(0, m_state.List().GetTotalDuration(), min, max);
		model.ShowY1(true);
	}
	if (m_state.RightAxis() != 0)
	{
		AxisRange(m_state.RightAxis(), title, min, max);
		m_graph.SetY2Title(title);
		m_graph.SetRangeY2(min, max);
		model.ShowY2(true);
	}
	model.SetColumns(m_state.LeftAxis(), m_state.RightAxis());
}

// Both axes may be "None", but they may not show the same column. With Voltage on the left,
// choosing Voltage on the right beeps, and the right combo, being the one just changed, goes back
// to "None" while the left one keeps its curve.
void CTransientEditor::OnAxisChanged(QComboBox* combo)
{
	const auto columnOf = [](QComboBox* box) { return box->currentIndex() <= 0 ? 0 : box->currentData().toInt(); };
	const int left = columnOf(m_leftAxis);
	const int right = columnOf(m_rightAxis);
	if (left != 0 && left == right)
	{
		m_beep();
		combo->setCurrentIndex(0);
		// The axis that was refused shows nothing, as its combo says.
		m_state.SetAxes(combo == m_leftAxis ? 0 : left, combo == m_rightAxis ? 0 : right);
	}
	else
		m_state.SetAxes(left, right);
	ApplyAxes();
	Repaint();
}

void CTransientEditor::OnStepsEdited()
{
	if (!m_complete)
		return;
	// A number of steps outside 1..100 is taken as the nearest that fits.
	bool ok = false;
	// Read as long long so that a number too large for an int is still brought into range:
	// 5000000000 becomes 100 instead of failing to parse. Text that is no number leaves the list
	// alone.
	const long long typed = m_steps->text().trimmed().toLongLong(&ok);
	if (ok)
		ApplyStepCount(static_cast<int>(std::clamp<long long>(typed, 1, acs::kTransientMaxSteps)));
}

void CTransientEditor::OnStepsSpin(int delta)
{
	bool ok = false;
	const int value = m_steps->text().trimmed().toInt(&ok);
	// With unreadable text the step starts from the count in the state. A delta of -1 turns 3 into
	// 4, while 100 stays at 100.
	ApplyStepCount(std::clamp((ok ? value : m_state.StepCount()) - delta, 1, acs::kTransientMaxSteps));
}

// The one place where a new count reaches the field, the state and the list together. The field is
// written even when the count is unchanged, because the typed text may have been out of range: 250
// typed into a list of 100 steps must show 100 again.
void CTransientEditor::ApplyStepCount(int count)
{
	m_steps->setText(QString::number(count));
	m_measureStepMax = count;
	// The state and the list each hold a count, and both must match before the work can be
	// skipped. Leaving here also spares an unchanged list from being marked as modified and a
	// zoomed graph from being reset.
	if (count == m_state.StepCount() && count == m_state.List().Count())
		return;
	m_state.SetStepCount(count);
	m_state.List().SetStepCount(count);
	RefreshTable();
	// The total duration may have changed with the number of steps, so the time axis is fitted
	// again.
	ApplyAxes();
	m_state.SetModified(true);
	Repaint();
}

void CTransientEditor::OnModeClicked()
{
	m_state.SetExecutionMode(static_cast<acs::TransientExecutionMode>(m_modes->checkedId()));
	EnableTimes();
}

void CTransientEditor::EnableTimes()
{
	const bool repeat = m_modes->checkedId() == static_cast<int>(acs::TransientExecutionMode::Repeat);
	m_repeatTimes->setEnabled(repeat);
	m_repeatSpin->setEnabled(repeat);
}

// Connected to clicked, so it runs for the user's own clicks and not when ShowValues sets the box.
// NormalizeOffset is what places or removes the marker on the graph.
void CTransientEditor::OnMeasureClicked()
{
	m_state.SetMeasurementEnabled(m_measureCheck->isChecked());
	EnableMeasurementControls();
	NormalizeOffset();
	Repaint();
}

void CTransientEditor::EnableMeasurementControls()
{
	const bool on = m_measureCheck->isChecked();
	for (QWidget* control : std::initializer_list<QWidget*>{
			 m_measureStep, m_measureStepLabel, m_measureStepSpin, m_offset, m_offsetSpin, m_offsetUnit})
		control->setEnabled(on);
}

void CTransientEditor::OnMeasureStepEdited()
{
	bool ok = false;
	const int step = m_measureStep->text().trimmed().toInt(&ok);
	// This runs at each keystroke, so an empty or half typed field is normal and simply leaves the
	// last good step in place. Enter reports such a field through ReadValues.
	if (!ok || step < 1 || step > acs::kTransientMaxSteps)
		return;
	m_state.SetMeasurementStep(step);
	// The field counts steps from 1 and the model from 0, so step 3 is marker index 2. An index of
	// -1 takes the marker off the graph.
	m_graph.Model().SetMeasurementMarker(m_state.MeasurementEnabled() ? step - 1 : -1, m_state.OffsetTime());
	Repaint();
}

void CTransientEditor::OnOffsetSpin(int delta)
{
	// One click moves the offset by one acquisition point.
	const int points = std::clamp(m_state.OffsetPoints() - delta, acs::kMinOffsetPoints, acs::kMaxOffsetPoints);
	// The state keeps the offset as a time, so the points are multiplied by the sample interval: 4
	// points and a delta of -1 give 5 intervals.
	m_state.SetOffsetTime(points * SampleInterval());
	NormalizeOffset();
	m_offset->setText(NumberText(m_state.OffsetTime()));
	Repaint();
}

// Takes the fields into the state and shows them again as the state holds them, so that adjusted
// values replace the typed ones.
void CTransientEditor::OnEnter()
{
	if (!ReadValues())
		return;
	NormalizeOffset();
	ShowValues();
	Repaint();
}

// Moves the fields into the state; false means a field was refused, and callers must then not go
// on to save or start. The fields are all read before the assignments below, so one bad field
// keeps the others from being stored. The step count is the exception, as OnStepsEdited may
// already have applied it.
bool CTransientEditor::ReadValues()
{
	int steps, times, measureStep;
	double offset;
	// Brings an out of range step count to the nearest valid one before the check below reads the
	// field: 250 becomes 100 and passes. Text that is no number is left for ReadIntField to
	// refuse.
	OnStepsEdited();
	if (!ReadIntField(m_steps, 1, acs::kTransientMaxSteps, steps)
		|| !ReadIntField(m_repeatTimes, 1, acs::kMaxRepeatTimes, times)
		|| !ReadIntField(m_measureStep, 1, acs::kTransientMaxSteps, measureStep) || !ReadNumberField(m_offset, offset))
		return false;
	ApplyStepCount(steps);
	m_state.SetRepeatTimes(times);
	m_state.SetMeasurementStep(measureStep);
	m_state.SetOffsetTime(offset);
	m_state.SetExecutionMode(static_cast<acs::TransientExecutionMode>(m_modes->checkedId()));
	m_state.SetMeasurementEnabled(m_measureCheck->isChecked());
	return true;
}

// Writes the state to the controls. setText and setChecked do not set off textEdited,
// editingFinished, clicked or idClicked, so the handlers of these fields stay quiet. The repeat
// fields are not enabled here; callers that may change the mode call EnableTimes afterwards.
void CTransientEditor::ShowValues()
{
	m_steps->setText(QString::number(m_state.StepCount()));
	m_measureStepMax = m_state.StepCount();
	m_repeatTimes->setText(QString::number(m_state.RepeatTimes()));
	m_measureStep->setText(QString::number(m_state.MeasurementStep()));
	m_offset->setText(NumberText(m_state.OffsetTime()));
	// A mode without a button of its own leaves the present choice checked.
	if (QAbstractButton* mode = m_modes->button(static_cast<int>(m_state.ExecutionMode())))
		mode->setChecked(true);
	m_measureCheck->setChecked(m_state.MeasurementEnabled());
	EnableMeasurementControls();
	// The check box opens or closes the table through its own handler.
	m_viewTable->setChecked(m_state.ViewTable());
}

// Lets the state adjust the offset to the present sample interval, then passes step and offset to
// the marker. It is to be called after a change to the step, the offset or the measurement switch,
// or the marker stays where it was.
void CTransientEditor::NormalizeOffset()
{
	m_state.NormalizeOffset(SampleInterval());
	m_graph.Model().SetMeasurementMarker(
		m_state.MeasurementEnabled() ? m_state.MeasurementStep() - 1 : -1, m_state.OffsetTime());
}

// True means that the present list may be given up. OnNew, OnOpen and closeEvent stop at false and
// leave the list as it is.
bool CTransientEditor::SaveModified()
{
	if (!m_state.IsModified())
		return true;
	const acs::PromptAnswer answer =
		acs::CurrentPrompt().Ask({SaveQuestion, {}, acs::PromptButtons::YesNoCancel, acs::PromptIcon::Question});
	// A save that was cancelled or failed keeps the list rather than losing it.
	return answer == acs::PromptAnswer::No || (answer == acs::PromptAnswer::Yes && SaveAs());
}

void CTransientEditor::OnNew()
{
	if (!SaveModified())
		return;
	m_state.NewList();
	ResetView();
}

// Shows a state that belongs to no opened file. The offset is normalised before ShowValues so that
// the field gets the adjusted value, and SelectAxisEntries comes before ApplyAxes because it may
// replace columns.
void CTransientEditor::ResetView()
{
	m_graph.SetTitle(QString::fromLatin1(UntitledTitle));
	NormalizeOffset();
	ShowValues();
	SelectAxisEntries();
	m_graph.Model().SetSelected(-1);
	ApplyAxes();
	EnableTimes();
	RefreshTable();
	Repaint();
}

void CTransientEditor::OnOpen()
{
	if (!SaveModified())
		return;
	QFileDialog dialog(this, QStringLiteral("Open"), QString::fromStdString(m_state.FilePath()),
		QString::fromLatin1(FileFilter));
	dialog.setAcceptMode(QFileDialog::AcceptOpen);
	dialog.setFileMode(QFileDialog::ExistingFile);
	dialog.setDefaultSuffix(QStringLiteral("tls"));
	if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
		return;
	OpenPath(dialog.selectedFiles().constFirst());
}

// Only a file that opened is remembered for the next editor. When the file cannot be opened the
// window stays as it was; with an unknown format the state is shown anew under the untitled title.
bool CTransientEditor::OpenPath(const QString& path)
{
	switch (m_state.OpenFile(path.toStdString()))
	{
	case acs::CTransientEditorState::OpenResult::CannotOpen: return false;
	case acs::CTransientEditorState::OpenResult::UnknownFormat: ResetView(); return false;
	case acs::CTransientEditorState::OpenResult::Opened: break;
	}
	m_document.Settings().lastTransientFile = path.toStdString();
	m_graph.SetTitle(QStringLiteral("Output Transients (%1)").arg(QFileInfo(path).fileName()));
	AfterOpen();
	return true;
}

// Shows the state read from a file. Unlike ResetView, it ends with the ranges stored with the
// list, so the user gets back the part of the graph that was in view when the file was saved.
void CTransientEditor::AfterOpen()
{
	ShowValues();
	SelectAxisEntries();
	EnableTimes();
	ApplyAxes();
	const acs::TransientGraphRanges& ranges = m_state.GraphRanges();
	// Must follow ApplyAxes, which would otherwise replace these ranges with the full ones.
	m_graph.SetRange(ranges.timeStart, ranges.timeEnd, ranges.leftMin, ranges.leftMax);
	m_graph.SetRangeY2(ranges.rightMin, ranges.rightMax);
	m_graph.Model().SetSelected(-1);
	EnableMeasurementControls();
	NormalizeOffset();
	RefreshTable();
	Repaint();
}

bool CTransientEditor::SaveAs()
{
	// The fields are taken over first, so values typed but not yet confirmed with Enter are saved
	// too. A refused field ends the save before the dialog opens.
	if (!ReadValues())
		return false;
	QFileDialog dialog(this, QStringLiteral("Save As"), QString::fromStdString(m_state.FilePath()),
		QString::fromLatin1(FileFilter));
	dialog.setAcceptMode(QFileDialog::AcceptSave);
	dialog.setDefaultSuffix(QStringLiteral("tls"));
	if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
		return false;
	return SaveTo(dialog.selectedFiles().constFirst());
}

bool CTransientEditor::SaveTo(const QString& path)
{
	acs::TransientGraphRanges ranges;
	// The visible ranges go into the state before SaveFile, so that they are kept with the list
	// and AfterOpen can restore them.
	m_graph.Model().GetRanges(ranges.timeStart, ranges.timeEnd, ranges.leftMin, ranges.leftMax);
	double xmin, xmax;
	// The time range is already known from the first call, so the one that comes with the second
	// axis is dropped.
	m_graph.Model().GetRangesY2(xmin, xmax, ranges.rightMin, ranges.rightMax);
	m_state.SetGraphRanges(ranges);
	if (!m_state.SaveFile(path.toStdString()))
		return false;
	m_graph.SetTitle(QStringLiteral("Output Transients (%1)").arg(QFileInfo(path).fileName()));
	m_document.Settings().lastTransientFile = path.toStdString();
	Repaint();
	return true;
}

void CTransientEditor::LoadGeneratedList(const acs::GeneratedList& list)
{
	// Must come first: the steps below only show what the state now holds.
	list.LoadInto(m_state);
	m_graph.SetTitle(QString::fromLatin1(UntitledTitle));
	NormalizeOffset();
	ShowValues();
	SelectAxisEntries();
	m_graph.Model().SetSelected(-1);
	ApplyAxes();
	EnableTimes();
	RefreshTable();
	Repaint();
}

// One button both starts and aborts. An abort does not read the fields, so a bad value in one of
// them cannot keep the user from stopping a run.
void CTransientEditor::OnStartClicked()
{
	acs::CACPowerSource* source = Source();
	if (source == nullptr)
		return;
	if (m_run.IsRunning())
	{
		m_run.AbortTransient(*source);
		return;
	}
	if (!ReadValues())
		return;
	m_run.StartTransient(*source, SampleInterval());
	NormalizeOffset();
	m_offset->setText(NumberText(m_state.OffsetTime()));
	Repaint();
}

// Called by m_run when a run begins or ends. The timer ticks only in between, and the caption
// comes from m_run, so the button always matches the state of the run.
void CTransientEditor::OnRunningChanged(bool running)
{
	m_start->setText(QString::fromLatin1(m_run.Caption()));
	if (running)
		m_timer.start();
	else
		m_timer.stop();
}

void CTransientEditor::OnViewTableToggled(bool on)
{
	m_state.SetViewTable(on);
	// The table is created only when there is none yet, so setting the box again does not open a
	// second one.
	if (on && m_table == nullptr)
	{
		m_table = new CTransientTable(m_state, m_document.Settings().transientTableRect, this);
		// Unchecking the box emits toggled, which leads through OnViewTableToggled to CloseTable,
		// so a table closed by its own window and one closed by the box end the same way.
		connect(m_table, &CTransientTable::Closed, this, [this] { m_viewTable->setChecked(false); });
		m_table->show();
	}
	else if (!on && m_table != nullptr)
		CloseTable();
}

// May be reached from the table's own Closed signal, so the table is hidden now and deleted later,
// when its handlers have returned. m_table is cleared before hide(), so a nested call finds null
// and returns. The window's place is stored first, for the next table.
void CTransientEditor::CloseTable()
{
	if (m_table == nullptr)
		return;
	m_document.Settings().transientTableRect = m_table->WindowRect();
	CTransientTable* table = m_table;
	m_table = nullptr;
	table->deleteLater();
	table->hide();
	// Without the blocker, unchecking the box would enter OnViewTableToggled again.
	const QSignalBlocker blocker(m_viewTable);
	m_viewTable->setChecked(false);
	m_state.SetViewTable(false);
}

void CTransientEditor::RefreshTable()
{
	if (m_table)
		m_table->Reload();
}

void CTransientEditor::ToggleZoomMode()
{
	m_zoomMode = !m_zoomMode;
	// Zoom mode can also change from the menu or after a click in the graph, so the button is set
	// to match. setChecked does not emit clicked, so this does not call itself.
	m_zoomIn->setChecked(m_zoomMode);
	if (m_zoomMode)
		m_graphRegion->setCursor(QCursor(ZoomIcon(true).pixmap(20, 20), 8, 8));
	else
		m_graphRegion->unsetCursor();
}

// There is no stack of earlier zooms: with a left axis shown, fitting the axes again brings back
// the whole list in one go.
void CTransientEditor::ZoomOut()
{
	ApplyAxes();
	Repaint();
}

void CTransientEditor::InsertStep()
{
	acs::CTransientList& list = m_state.List();
	const int selected = m_graph.Model().Selected();
	// The source holds at most 100 steps.
	if (selected < 0 || list.Count() >= acs::kTransientMaxSteps || list.InsertStep(selected) != 0)
		return;
	m_state.SetStepCount(list.Count());
	m_state.SetModified(true);
	ShowValues();
	RefreshTable();
	Repaint();
}

void CTransientEditor::DeleteStep()
{
	acs::CTransientList& list = m_state.List();
	const int selected = m_graph.Model().Selected();
	// A list keeps at least one step.
	if (selected < 0 || list.Count() <= 1 || list.DeleteStep(selected) != 0)
		return;
	m_state.SetStepCount(list.Count());
	// The selection stays at the same index, which is now the step that followed. After deleting
	// the last of 5 steps, index 4, the count is 4 and the selection moves to index 3.
	m_graph.Model().SetSelected(std::min(selected, list.Count() - 1));
	m_state.SetModified(true);
	ShowValues();
	RefreshTable();
	Repaint();
}

// The actions belong to the dialog and outlive this menu. They are enabled anew each time by the
// same limits that InsertStep and DeleteStep check.
void CTransientEditor::ShowContextMenu(QPoint globalPos)
{
	QMenu menu(this);
	menu.setObjectName(QStringLiteral("158"));
	menu.addAction(m_zoomInAction);
	menu.addAction(m_zoomOutAction);
	menu.addSeparator();
	const bool selected = m_graph.Model().Selected() >= 0;
	m_insertAction->setEnabled(selected && m_state.List().Count() < acs::kTransientMaxSteps);
	m_deleteAction->setEnabled(selected && m_state.List().Count() > 1);
	menu.addAction(m_insertAction);
	menu.addAction(m_deleteAction);
	menu.exec(globalPos);
}

void CTransientEditor::LayOutGraph()
{
	const int band = m_graph.BandHeight();
	const QRect region = m_graphRegion->rect();
	// A QRect made from two points includes both corners. In a region 560 wide, the left edge is
	// 72 and the right edge 559 - 64 = 495, so the data area is 424 wide. Below it, room is kept
	// for the labels and twice the band height.
	const QRect data(QPoint(region.left() + kGraphLeftMargin, region.top() + kGraphTopMargin),
		QPoint(region.right() - kGraphRightMargin, region.bottom() - 2 * band - 3 - kGraphLabelHeight));
	if (QWidget* frame = Control(IDC_TE_GRAPH_FRAME))
		frame->setGeometry(data);
	m_graph.SetDataRect(data);
}

// update() only asks Qt for a paint event, so several calls in a row end in one drawing. The
// scroll bar is a matter of its own and is brought up to date at once.
void CTransientEditor::Repaint()
{
	m_graphRegion->update();
	m_graph.UpdateScrollBar();
}

// Each question can keep the window open by ignoring the event, and the one about a running list
// comes first. Closing during a run does not abort it: only the timer stops here, and the source
// is left as it is, as the question tells the user.
void CTransientEditor::closeEvent(QCloseEvent* event)
{
	if (m_run.IsRunning()
		&& acs::CurrentPrompt().Ask({RunningQuestion, {}, acs::PromptButtons::YesNo, acs::PromptIcon::Question})
			!= acs::PromptAnswer::Yes)
	{
		event->ignore();
		return;
	}
	CloseTable();
	if (!SaveModified())
	{
		event->ignore();
		return;
	}
	m_timer.stop();
	event->accept();
	// The editor still exists at this point: with WA_DeleteOnClose, Qt deletes it after this
	// handler returns.
	emit Closed();
}

void CTransientEditor::keyPressEvent(QKeyEvent* event)
{
	switch (event->key())
	{
	case Qt::Key_Return:
	case Qt::Key_Enter: OnEnter(); return;
	// Escape takes the same way as the Close button, so closeEvent can ask its questions.
	case Qt::Key_Escape: close(); return;
	default: QDialog::keyPressEvent(event);
	}
}

// Handles the events of the graph region for it. Returning true ends the event here; a break
// passes it on to the base class, as for a resize, where the region still has its own work to do.
bool CTransientEditor::eventFilter(QObject* watched, QEvent* event)
{
	if (watched != m_graphRegion)
		return QDialog::eventFilter(watched, event);
	switch (event->type())
	{
	case QEvent::Paint:
	{
		QPainter painter(m_graphRegion);
		painter.fillRect(m_graphRegion->rect(), palette().window());
		m_graph.Draw(painter);
		return true;
	}
	case QEvent::Resize: LayOutGraph(); break;
	case QEvent::MouseButtonPress:
	{
		auto* mouse = static_cast<QMouseEvent*>(event);
		if (mouse->button() != Qt::LeftButton)
			break;
		const QPoint point = mouse->position().toPoint();
		if (m_zoomMode)
		{
			const QRect data = m_graph.DataRect();
			if (data.contains(point))
			{
				// The new view is half as wide and half as high as the data area, centred on the
				// click. In a data area 424 wide, a click at x = 300 takes a strip of 212 pixels
				// around it, so time is shown at twice the scale.
				QRect zoom(0, 0, data.width() / 2, data.height() / 2);
				zoom.moveCenter(point);
				m_graph.ZoomRect(zoom);
			}
			// Zoom mode lasts for one click, even one that falls outside the data area and changes
			// nothing.
			ToggleZoomMode();
			Repaint();
			return true;
		}
		if (m_graph.OnButtonDown(point))
			Repaint();
		return true;
	}
	case QEvent::MouseMove:
	{
		auto* mouse = static_cast<QMouseEvent*>(event);
		// True from OnMouseMove is taken as a change to the list by dragging, so it marks the list
		// as modified. The table is not reloaded during the drag but once, when the button is
		// released.
		if (!m_zoomMode && (mouse->buttons() & Qt::LeftButton) && m_graph.OnMouseMove(mouse->position().toPoint()))
		{
			m_state.SetModified(true);
			Repaint();
		}
		return true;
	}
	case QEvent::MouseButtonRelease:
	{
		auto* mouse = static_cast<QMouseEvent*>(event);
		if (mouse->button() != Qt::LeftButton || m_zoomMode)
			break;
		m_graph.OnButtonUp(mouse->position().toPoint());
		if (m_graph.Model().Selected() >= 0)
			m_state.SetModified(true);
		RefreshTable();
		Repaint();
		return true;
	}
	case QEvent::ContextMenu: ShowContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos()); return true;
	default: break;
	}
	return QDialog::eventFilter(watched, event);
}
