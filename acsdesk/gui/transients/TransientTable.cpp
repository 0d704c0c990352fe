/*
 * Shows the transient list as an editable grid in its own modeless window. The table model keeps
 * no copy: cells are read from the shared editor state on demand, and edits go back through that
 * state's EditText and EditValue, which may refuse them. Typed, chosen and pasted values all meet
 * in setData. When the list changes elsewhere, Reload has to be called so that the grid asks
 * again. The editor state is held by reference and must outlive the window.
 */
#include "transients/TransientTable.h"

#include "instrument/ScpiText.h"
#include "transients/TransientEditorState.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 10;
constexpr int kEditCopy = 57634;
constexpr int kEditPaste = 57637;

} // namespace

CTransientTableModel::CTransientTableModel(acs::CTransientEditorState& state, QObject* parent)
	: QAbstractTableModel(parent), m_state(state)
{
}

int CTransientTableModel::rowCount(const QModelIndex& parent) const
{
	return parent.isValid() ? 0 : m_state.List().Count();
}

int CTransientTableModel::columnCount(const QModelIndex& parent) const
{
	return parent.isValid() ? 0 : acs::TC_WAVEFORM + 1;
}

QString CTransientTableModel::ValueText(double value)
{
	if (!std::isfinite(value))
		return QStringLiteral("FLOATMAX");
	// Pads to six characters, so 1.5 comes out with three leading spaces; data trims them for the
	// edit role.
	return QString::fromStdString(acs::FormatScpi("%6.5g", value));
}

QVariant CTransientTableModel::data(const QModelIndex& index, int role) const
{
	const acs::CTransientListStep* step = m_state.List().GetStep(index.row());
	if (!index.isValid() || step == nullptr)
		return {};
	const int column = index.column();
	if (role == Qt::TextAlignmentRole)
		return column == acs::TC_WAVEFORM ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignRight | Qt::AlignVCenter);
	if (role != Qt::DisplayRole && role != Qt::EditRole)
		return {};
	if (column == acs::TC_STEP)
		return QString::asprintf("%lu", static_cast<unsigned long>(index.row() + 1));
	if (column == acs::TC_WAVEFORM)
		return QString::fromStdString(step->GetText(column));
	const QString text = ValueText(step->Get(column));
	return role == Qt::EditRole ? text.trimmed() : text;
}

QVariant CTransientTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
	if (role != Qt::DisplayRole)
		return {};
	if (orientation == Qt::Vertical)
		return section + 1;
	if (section == acs::TC_STEP)
		return QStringLiteral("Step#");
	return QString::fromLatin1(acs::TransientColumnTitle(section));
}

Qt::ItemFlags CTransientTableModel::flags(const QModelIndex& index) const
{
	Qt::ItemFlags flags = QAbstractTableModel::flags(index);
	if (index.isValid() && index.column() != acs::TC_STEP)
		flags |= Qt::ItemIsEditable;
	return flags;
}

// The edit calls of the state answer 0 for success. Anything else makes this return false without
// a dataChanged.
bool CTransientTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
	if (!index.isValid() || role != Qt::EditRole || index.column() == acs::TC_STEP)
		return false;
	const int row = index.row();
	const int column = index.column();
	if (column == acs::TC_WAVEFORM)
	{
		if (m_state.EditText(row, column, value.toString().trimmed().toStdString(), true) != 0)
			return false;
		emit dataChanged(index, index);
		return true;
	}
	bool ok = false;
	// The C locale reads a decimal point whatever the system's language is. EditValue is not
	// reached when the text is no number, such as the FLOATMAX that ValueText shows.
	const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
	if (!ok || m_state.EditValue(row, column, number, true) != 0)
		return false;
	// The last valid row, which also caps the row + 1 below: with five rows, a new level in row 4
	// refreshes row 4 alone.
	const int last = rowCount() - 1;
	if (column == acs::TC_START || column == acs::TC_DURATION)
		// The start times of every later step moved.
		emit dataChanged(this->index(0, acs::TC_START), this->index(last, acs::TC_DURATION));
	else
		// A new level also changes the slew of the next step, whose ramp keeps its end.
		emit dataChanged(this->index(row, 0), this->index(std::min(row + 1, last), acs::TC_WAVEFORM));
	return true;
}

// The whole model is reset, so the number of steps may have changed as well. Views drop their
// selection and current cell with it.
void CTransientTableModel::Reload()
{
	beginResetModel();
	endResetModel();
}

QWidget* CWaveformNameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
	auto* combo = new QComboBox(parent);
	for (const std::string& name : m_state.WaveformNames())
		combo->addItem(QString::fromStdString(name));
	return combo;
}

void CWaveformNameDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
	auto* combo = static_cast<QComboBox*>(editor);
	const QString name = index.data(Qt::EditRole).toString();
	// Compares without regard to case. A name missing from the list is put on top and selected, so
	// opening and closing the editor does not swap the step's waveform for another; an empty name
	// shows the first entry.
	int found = combo->findText(name, Qt::MatchFixedString);
	if (found < 0 && !name.isEmpty())
	{
		combo->insertItem(0, name);
		found = 0;
	}
	combo->setCurrentIndex(std::max(0, found));
}

void CWaveformNameDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
	model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

CTransientTable::CTransientTable(acs::CTransientEditorState& state, const acs::WindowRect& remembered, QWidget* parent)
	: QDialog(parent, Qt::Window)
{
	setObjectName(QString::number(DialogId));
	setWindowTitle(QStringLiteral("Transient List Table"));
	setModal(false);

	auto* menuBar = new QMenuBar(this);
	menuBar->setObjectName(QStringLiteral("177"));
	QMenu* edit = menuBar->addMenu(QStringLiteral("&Edit"));
	QAction* copy = edit->addAction(QStringLiteral("&Copy"), this, &CTransientTable::Copy);
	copy->setObjectName(QString::number(kEditCopy));
	copy->setShortcut(QKeySequence::Copy);
	QAction* paste = edit->addAction(QStringLiteral("&Paste"), this, &CTransientTable::Paste);
	paste->setObjectName(QString::number(kEditPaste));
	paste->setShortcut(QKeySequence::Paste);

	m_model = new CTransientTableModel(state, this);
	m_grid = new QTableView(this);
	m_grid->setObjectName(QString::number(GridId));
	m_grid->setModel(m_model);
	// A view does not take ownership of its delegates, so this one gets the grid as parent.
	m_grid->setItemDelegateForColumn(acs::TC_WAVEFORM, new CWaveformNameDelegate(state, m_grid));
	m_grid->verticalHeader()->hide();
	m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
	m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
		| QAbstractItemView::AnyKeyPressed);

	auto* close = new QPushButton(QStringLiteral("Close"), this);
	close->setObjectName(QStringLiteral("2"));
	// An auto-default button in a dialog would be pressed by Enter, which here belongs to the
	// grid.
	close->setAutoDefault(false);
	connect(close, &QPushButton::clicked, this, &QWidget::close);

	// The grid fills the window within the margins; Close keeps its size, centred under it.
	auto* layout = new QVBoxLayout(this);
	layout->setMenuBar(menuBar);
	layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
	layout->setSpacing(kMargin);
	layout->addWidget(m_grid, 1);
	layout->addWidget(close, 0, Qt::AlignHCenter);
	// Wide enough for every column, as far as the screen allows.
	m_grid->resizeColumnsToContents();
	// Columns, the frame on both sides, room for a vertical scroll bar and 4 pixels to spare: 900
	// + 2 + 16 + 4 gives 922, and the margins added below make it 942.
	const int gridWidth = m_grid->horizontalHeader()->length() + 2 * m_grid->frameWidth()
		+ m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
	const QScreen* screen = QApplication::primaryScreen();
	const int screenWidth = screen ? screen->availableGeometry().width() : 1280;
	resize(std::min(gridWidth + 2 * kMargin, screenWidth - 40), 320);
	PlaceAt(remembered);
}

void CTransientTable::PlaceAt(const acs::WindowRect& remembered)
{
	// An empty rectangle, such as the all-zero one, keeps the default size and place.
	if (remembered.right <= remembered.left || remembered.bottom <= remembered.top)
		return;
	// The remembered right and bottom lie one past the window, while QRect counts them in: 100 to
	// 500 becomes 100 to 499, which is 400 wide.
	QRect rect(QPoint(remembered.left, remembered.top), QPoint(remembered.right - 1, remembered.bottom - 1));
	const QScreen* screen = QApplication::primaryScreen();
	const QRect desktop = screen ? screen->virtualGeometry() : rect;
	// A window that would start off the desktop comes back to its left or top edge.
	if (rect.left() < desktop.left() || rect.left() > desktop.right())
		rect.moveLeft(desktop.left());
	if (rect.top() < desktop.top() || rect.top() > desktop.bottom())
		rect.moveTop(desktop.top());
	move(rect.topLeft());
	resize(rect.size());
}

acs::WindowRect CTransientTable::WindowRect() const
{
	// Where the window stands and how large its inside is: placed with these, it comes back the same.
	const QPoint at = pos();
	return {at.x(), at.y(), at.x() + width(), at.y() + height()};
}

void CTransientTable::Reload()
{
	m_model->Reload();
}

// Copies the bounding rectangle of the selection, unselected cells inside it included: cells (0,
// 1) and (2, 3) give rows 0 to 2 and columns 1 to 3. The edit role supplies trimmed text.
QString CTransientTable::SelectionText() const
{
	const QModelIndexList selected = m_grid->selectionModel()->selectedIndexes();
	if (selected.isEmpty())
		return {};
	int top = selected.first().row(), bottom = top, left = selected.first().column(), right = left;
	for (const QModelIndex& index : selected)
	{
		top = std::min(top, index.row());
		bottom = std::max(bottom, index.row());
		left = std::min(left, index.column());
		right = std::max(right, index.column());
	}
	QStringList rows;
	for (int row = top; row <= bottom; row++)
	{
		QStringList cells;
		for (int column = left; column <= right; column++)
			cells << m_model->index(row, column).data(Qt::EditRole).toString();
		rows << cells.join(QLatin1Char('\t'));
	}
	return rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void CTransientTable::PasteText(const QString& text)
{
	QModelIndex start = m_grid->currentIndex();
	const QModelIndexList selected = m_grid->selectionModel()->selectedIndexes();
	// Pasting starts at the first cell in reading order among the current and the selected ones.
	// With the current cell at (3, 2) and (1, 4) selected it starts at (1, 4), as the row decides
	// before the column.
	for (const QModelIndex& index : selected)
		if (!start.isValid() || index.row() < start.row() || (index.row() == start.row() && index.column() < start.column()))
			start = index;
	if (!start.isValid())
		return;
	QStringList lines = text.split(QLatin1Char('\n'));
	// SelectionText ends with a newline, which split turns into an empty last line; without this
	// it would count as one more row.
	if (!lines.isEmpty() && lines.last().isEmpty())
		lines.removeLast();
	for (int r = 0; r < lines.size(); r++)
	{
		QString line = lines[r];
		if (line.endsWith(QLatin1Char('\r')))
			line.chop(1);
		const QStringList cells = line.split(QLatin1Char('\t'));
		for (int c = 0; c < cells.size(); c++)
		{
			// Outside the table the index is invalid, so surplus rows and columns are dropped and
			// no steps are added. The result of setData is not looked at: a refused cell does not
			// stop the rest.
			const QModelIndex index = m_model->index(start.row() + r, start.column() + c);
			if (index.isValid())
				m_model->setData(index, cells[c], Qt::EditRole);
		}
	}
}

void CTransientTable::Copy()
{
	const QString text = SelectionText();
	if (!text.isEmpty())
		QApplication::clipboard()->setText(text);
}

void CTransientTable::Paste()
{
	PasteText(QApplication::clipboard()->text());
}

void CTransientTable::closeEvent(QCloseEvent* event)
{
	event->accept();
	// Sent while the window still has its place and size, before Qt hides it.
	emit Closed();
}
