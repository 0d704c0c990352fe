/*
 * Lets the user edit a table of modulation steps and plays it through m_run, which is driven by
 * the ticks of m_timer. The cell texts are the dialog's working copy of the profile: SetSteps
 * fills them, and Steps parses them again for a run, a save or a copied step. m_run gets the
 * source and the present output through the ModulationHost overrides. ShowRunState has to follow
 * each start, stop and tick, because it starts and stops the timer and locks the grid.
 */
#include "tools/ModulationDialog.h"

#include "document/AcsdeskDoc.h"
#include "tools/ToolControls.h"
#include "view/ACsrcView.h"
#include "widgets/RealSpin.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* FileFilter = "Modulation Profile (*.mpf)";

// A cell edited with a choice list of fixed texts.
class ChoiceDelegate : public QStyledItemDelegate
{
public:
	ChoiceDelegate(QStringList choices, QObject* parent) : QStyledItemDelegate(parent), m_choices(std::move(choices)) {}

	QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
	{
		auto* box = new QComboBox(parent);
		box->addItems(m_choices);
		return box;
	}

	void setEditorData(QWidget* editor, const QModelIndex& index) const override
	{
		auto* box = static_cast<QComboBox*>(editor);
		// MatchFixedString ignores case, so "linear" finds "Linear" at index 1. An unknown text
		// gives -1, which becomes 0, so committing such a cell stores the first choice.
		const int found = box->findText(index.data().toString(), Qt::MatchFixedString);
		box->setCurrentIndex(std::max(found, 0));
	}

	void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
	{
		// The text is stored, not the index, because Steps() parses the cell's text.
		model->setData(index, static_cast<QComboBox*>(editor)->currentText());
	}

private:
	QStringList m_choices;
};

QString NumberText(double value)
{
	// Ten significant digits are kept, so 1/3 becomes 0.3333333333. Since steps are parsed back
	// from the cells, digits beyond these are lost to runs and saved files too.
	return QString::number(value, 'g', 10);
}

double CellNumber(const QStandardItemModel& model, int row, int column)
{
	return CRealSpin::TextValue(model.index(row, column).data().toString());
}

} // namespace

// Members are initialised in declaration order, so m_document and m_view are set before m_run
// receives the host that uses them.
CModulationDlg::CModulationDlg(acs::CAcsdeskDoc& document, CACsrcView& view, QWidget* parent)
	: QDialog(parent), m_document(document), m_view(view), m_run(*this)
{
	setWindowTitle(QStringLiteral("AM and FM Modulation"));
	m_timer.setInterval(acs::ModulationRun::TimerIntervalMs);
	connect(&m_timer, &QTimer::timeout, this, &CModulationDlg::OnTimer);
	CreateControls();
	// This needs the model made by CreateControls. The table starts with one step.
	SetSteps({acs::ReadFirstStepFromProfile()});
}

void CModulationDlg::CreateControls()
{
	m_model = new QStandardItemModel(0, COLUMN_COUNT, this);
	m_model->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("Start Ampl (RMS)"),
		QStringLiteral("Stop Ampl (RMS)"), QStringLiteral("Start Freq"), QStringLiteral("Stop Freq"),
		QStringLiteral("Sweep Type"), QStringLiteral("Sweep Time (sec)")});
	m_grid = new QTableView(this);
	m_grid->setObjectName(ControlName(IDC_GRID));
	m_grid->setModel(m_model);
	m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
	m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
	m_grid->setItemDelegateForColumn(COL_TYPE,
		new ChoiceDelegate({QStringLiteral("NONE"), QStringLiteral("AM"), QStringLiteral("FM")}, m_grid));
	m_grid->setItemDelegateForColumn(COL_SWEEP_TYPE,
		new ChoiceDelegate({QStringLiteral("NONE"), QStringLiteral("Linear"), QStringLiteral("Log")}, m_grid));
	// The columns share the width, none narrower than the longest title.
	QHeaderView* header = m_grid->horizontalHeader();
	int widest = 0;
	for (int column = 0; column < COLUMN_COUNT; column++)
	{
		const QString title = m_model->headerData(column, Qt::Horizontal).toString();
		widest = std::max(widest, header->fontMetrics().horizontalAdvance(title) + 16);
	}
	header->setMinimumSectionSize(widest);
	header->setSectionResizeMode(QHeaderView::Stretch);
	const int rowHeader = m_grid->fontMetrics().horizontalAdvance(QStringLiteral("Step 100")) + 16;
	// The minimum width fits all columns, the row titles and both frame edges, so no sideways
	// scrolling is needed. With widest 120, rowHeader 70 and a frame of 1 it is 7 * 120 + 70 + 2 +
	// 4 = 916.
	m_grid->setMinimumWidth(widest * COLUMN_COUNT + rowHeader + 2 * m_grid->frameWidth() + 4);

	auto button = [this](int id, const char* text) {
		auto* b = new QPushButton(QString::fromUtf8(text), this);
		b->setObjectName(ControlName(id));
		// With auto-default off, Enter in the dialog cannot press one of these buttons and start a
		// run by accident.
		b->setAutoDefault(false);
		return b;
	};
	m_runButton = button(IDC_RUN, "Run ");
	m_closeButton = button(IDC_CLOSE, "Close");
	QPushButton* add = button(IDC_ADD_STEP, "Add Step");
	QPushButton* remove = button(IDC_DELETE_STEP, "Delete Step");
	QPushButton* save = button(IDC_SAVE_PROFILE, "Save Profile");
	QPushButton* load = button(IDC_LOAD_PROFILE, "Load Profile");
	connect(m_runButton, &QPushButton::clicked, this, &CModulationDlg::OnRunClicked);
	connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
	connect(add, &QPushButton::clicked, this, &CModulationDlg::AddStep);
	connect(remove, &QPushButton::clicked, this, &CModulationDlg::DeleteStep);
	connect(save, &QPushButton::clicked, this, [this] {
		// SaveProfileTo reads the cells as they are, so an open editor has to be committed before
		// it is called.
		TakeEdits();
		const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Profile"), m_path,
			QString::fromUtf8(FileFilter));
		if (path.isEmpty())
			return;
		// The suffix is added only where it is lacking in either case: "a" becomes "a.mpf", while
		// "A.MPF" stays.
		SaveProfileTo(path.endsWith(QStringLiteral(".mpf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".mpf"));
	});
	connect(load, &QPushButton::clicked, this, [this] {
		const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load Profile"), m_path,
			QString::fromUtf8(FileFilter));
		if (!path.isEmpty())
			LoadProfileFrom(path);
	});

	auto* side = new QVBoxLayout;
	for (QPushButton* b : {m_runButton, m_closeButton, add, remove, save, load})
		side->addWidget(b);
	side->addStretch();
	auto* layout = new QHBoxLayout(this);
	layout->addWidget(m_grid, 1);
	layout->addLayout(side);
	resize(sizeHint().width(), 300);
}

acs::CACPowerSource* CModulationDlg::Source()
{
	return m_document.GetSource();
}

bool CModulationDlg::PresentOutput(double& voltage, double& frequency)
{
	// The values come from the main panel, not from a query to the source, so this host has no
	// failure to report.
	const acs::PanelValues values = m_view.Panel().values;
	voltage = values.voltage;
	frequency = values.frequency;
	return true;
}

void CModulationDlg::SetRow(int row, const acs::ModulationStep& step)
{
	// The texts are placed by index, so their order must follow the Column enum; a new column
	// needs an entry here and in Steps().
	const QString texts[COLUMN_COUNT] = {QString::fromUtf8(acs::ModulationTypeText(step.type)), NumberText(step.startDepth),
		NumberText(step.stopDepth), NumberText(step.startRate), NumberText(step.stopRate),
		QString::fromUtf8(acs::ModulationSweepText(step.sweepType)), NumberText(step.sweepTime)};
	for (int column = 0; column < COLUMN_COUNT; column++)
		m_model->setItem(row, column, new QStandardItem(texts[column]));
	m_model->setVerticalHeaderItem(row, new QStandardItem(QStringLiteral("Step %1").arg(row + 1)));
}

void CModulationDlg::SetSteps(const std::vector<acs::ModulationStep>& steps)
{
	// With the old rows gone, setItem in SetRow extends the model by a row for each step.
	m_model->setRowCount(0);
	for (size_t row = 0; row < steps.size(); row++)
		SetRow(static_cast<int>(row), steps[row]);
}

std::vector<acs::ModulationStep> CModulationDlg::Steps() const
{
	std::vector<acs::ModulationStep> steps;
	for (int row = 0; row < m_model->rowCount(); row++)
	{
		acs::ModulationStep step;
		step.type = acs::ModulationTypeFromText(m_model->index(row, COL_TYPE).data().toString().toStdString());
		step.startDepth = CellNumber(*m_model, row, COL_START_DEPTH);
		step.stopDepth = CellNumber(*m_model, row, COL_STOP_DEPTH);
		step.startRate = CellNumber(*m_model, row, COL_START_RATE);
		step.stopRate = CellNumber(*m_model, row, COL_STOP_RATE);
		step.sweepType = acs::ModulationSweepFromText(m_model->index(row, COL_SWEEP_TYPE).data().toString().toStdString());
		step.sweepTime = CellNumber(*m_model, row, COL_SWEEP_TIME);
		steps.push_back(step);
	}
	return steps;
}

void CModulationDlg::TakeEdits()
{
	// Leaving the cell commits what its editor holds.
	const QModelIndex current = m_grid->currentIndex();
	m_grid->setCurrentIndex(QModelIndex());
	// Making the same cell current again keeps the row that Add Step and Delete Step work on.
	m_grid->setCurrentIndex(current);
}

void CModulationDlg::OnRunClicked()
{
	if (m_run.IsRunning())
		m_run.Stop();
	else
	{
		// The order matters: Steps() reads the model and would miss a number still held by an open
		// editor.
		TakeEdits();
		m_run.Run(Steps());
	}
	ShowRunState();
}

void CModulationDlg::OnTimer()
{
	m_run.OnTimer();
	ShowRunState();
}

void CModulationDlg::ShowRunState()
{
	const bool running = m_run.IsRunning();
	m_runButton->setText(QString::fromUtf8(m_run.RunButtonCaption()));
	m_closeButton->setEnabled(!running);
	// The cells are locked during a run, since the steps were taken from the grid when it started
	// and later edits would not reach it.
	m_grid->setEnabled(!running);
	if (running)
		m_grid->selectRow(m_run.CurrentStep());
	else
		m_grid->clearSelection();
	// The next step begins on a tick, so the ticks go on at their pace.
	if (!m_run.TimerActive())
		m_timer.stop();
	else if (!m_timer.isActive())
		m_timer.start();
}

void CModulationDlg::AddStep()
{
	// The new step goes below the current row, or below the last if no cell is current. In an
	// empty table this gives -1, so a default step is inserted at row 0.
	const int current = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : m_model->rowCount() - 1;
	const std::vector<acs::ModulationStep> steps = Steps();
	const acs::ModulationStep copy = current >= 0 ? steps[current] : acs::ModulationStep{};
	m_model->insertRow(current + 1);
	SetRow(current + 1, copy);
	// Rows below the new one have moved down and still carry their old titles. Inserting at index
	// 2 of three rows turns the former "Step 3" into "Step 4".
	for (int row = current + 2; row < m_model->rowCount(); row++)
		m_model->setVerticalHeaderItem(row, new QStandardItem(QStringLiteral("Step %1").arg(row + 1)));
	// The column is kept for the new row; with no current cell it is -1, which becomes 0.
	m_grid->setCurrentIndex(m_model->index(current + 1, std::max(m_grid->currentIndex().column(), 0)));
}

void CModulationDlg::DeleteStep()
{
	const QModelIndex current = m_grid->currentIndex();
	// The last remaining step cannot be deleted.
	if (!current.isValid() || m_model->rowCount() <= 1)
		return;
	m_model->removeRow(current.row());
	// The row that moved into the gap has the deleted row's index, so renumbering starts there.
	for (int row = current.row(); row < m_model->rowCount(); row++)
		m_model->setVerticalHeaderItem(row, new QStandardItem(QStringLiteral("Step %1").arg(row + 1)));
}

bool CModulationDlg::SaveProfileTo(const QString& path)
{
	if (!acs::SaveModulationProfile(path.toStdString(), Steps()))
		return false;
	// The path changes only after a successful save; the next file dialog starts from it.
	m_path = path;
	return true;
}

bool CModulationDlg::LoadProfileFrom(const QString& path)
{
	const std::optional<std::vector<acs::ModulationStep>> steps = acs::LoadModulationProfile(path.toStdString());
	// A failed load leaves both the grid and the remembered path as they were.
	if (!steps)
		return false;
	SetSteps(*steps);
	m_path = path;
	return true;
}

void CModulationDlg::reject()
{
	// Escape and the window's own close button also arrive here, so disabling m_closeButton alone
	// would not keep the dialog open during a run.
	if (!m_run.IsRunning())
		QDialog::reject();
}
