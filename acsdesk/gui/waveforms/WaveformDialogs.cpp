/*
 * Implements the dialogs around arbitrary waveforms: picking a basic shape, editing the points as
 * a table, storing them in the source and choosing a file. The shape, table and file dialogs only
 * collect input, which the caller reads once exec() has returned. The download dialog works on the
 * source while it is open: its slots pass each action to m_download and then copy that object's
 * state back into the widgets. Storing and deleting run under a replacement clock that keeps the
 * windows painted during long waits.
 */
#include "waveforms/WaveformDialogs.h"

#include "instrument/ScpiText.h"
#include "platform/Clock.h"
#include "platform/UserPrompt.h"
#include "widgets/NumberFields.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The constructors use this text as object name and Control() searches by it, so both sides have
// to use the same conversion.
QString IdName(int id)
{
	return QString::number(id);
}

// While the source stores or removes a waveshape the program waits seconds: the waits go in short slices
// between which the windows repaint (user input stays queued), so they show the wait cursor instead of
// freezing.
class RepaintingWaits : public acs::Clock
{
public:
	// The current clock is saved in the initializer before this object takes its place; the other
	// way round, m_inner would refer to this object and Sleep would call itself without end.
	RepaintingWaits() : m_inner(acs::CurrentClock()) { acs::InstallClock(this); }
	// Puts back the clock found at construction, so nested instances have to end in reverse order
	// of their creation.
	~RepaintingWaits() override { acs::InstallClock(&m_inner); }
	// A copy would reinstall the inner clock when it is destroyed, while the first object still
	// counts on being the current one.
	RepaintingWaits(const RepaintingWaits&) = delete;
	RepaintingWaits& operator=(const RepaintingWaits&) = delete;

	uint32_t TickCount() override { return m_inner.TickCount(); }
	// A wait of 120 ms becomes slices of 50, 50 and 20 ms with pending events handled before each
	// one. Handling events takes time of its own, so the wait can last longer than asked. With 0
	// ms the loop is skipped and events are handled once.
	void Sleep(uint32_t milliseconds) override
	{
		constexpr uint32_t Slice = 50;
		for (uint32_t done = 0; done < milliseconds; done += Slice)
		{
			QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
			m_inner.Sleep(std::min(Slice, milliseconds - done));
		}
		// Handles what arrived during the last slice, so the windows are up to date when the
		// caller goes on.
		QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
	}

private:
	acs::Clock& m_inner;
};

} // namespace

// --- New Arbitrary Waveform ---

NewWaveformDialog::NewWaveformDialog(QWidget* parent)
	: QDialog(parent), m_shape(new QComboBox(this)), m_label(new QLabel(this)), m_edit(new QLineEdit(this))
{
	setWindowTitle(QStringLiteral("New Arbitrary Waveform"));
	setObjectName(IdName(DialogId));
	m_shape->setObjectName(IdName(IDC_SHAPE));
	// The order has to match acs::WaveShapeKind, because Kind() casts the list index straight to
	// it.
	m_shape->addItems({"Sine", "Triangle", "Square", "Pulse", "Stepped Sine"});
	m_label->setObjectName(IdName(IDC_PARAMETER_LABEL));
	m_edit->setObjectName(IdName(IDC_PARAMETER));
	m_edit->setText(QStringLiteral("25"));
	m_label->setBuddy(m_edit);

	auto* shapeLabel = new QLabel(QStringLiteral("Select basic &waveshape"), this);
	shapeLabel->setBuddy(m_shape);
	auto* grid = new QGridLayout;
	grid->addWidget(shapeLabel, 0, 0);
	grid->addWidget(m_shape, 0, 1);
	grid->addWidget(m_label, 1, 0);
	grid->addWidget(m_edit, 1, 1);
	auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
	auto* layout = new QVBoxLayout(this);
	layout->addLayout(grid);
	layout->addStretch();
	layout->addWidget(buttons);
	// Connected after the list is filled, since adding the first item already changes the current
	// index. The direct call below then sets up the parameter row for the initial shape.
	connect(m_shape, &QComboBox::currentIndexChanged, this, &NewWaveformDialog::OnShapeChanged);
	OnShapeChanged();
}

QWidget* NewWaveformDialog::Control(int id) const
{
	return findChild<QWidget*>(IdName(id));
}

acs::WaveShapeKind NewWaveformDialog::Kind() const
{
	return static_cast<acs::WaveShapeKind>(m_shape->currentIndex());
}

// Shows the parameter row only for shapes that have a parameter. The edit's text is left alone, so
// a number typed for one shape is still there after switching to another.
void NewWaveformDialog::OnShapeChanged()
{
	const std::optional<acs::ShapeParameter> parameter = acs::ParameterOf(Kind());
	m_label->setVisible(parameter.has_value());
	m_edit->setVisible(parameter.has_value());
	if (parameter)
		m_label->setText(QString::fromUtf8(parameter->label));
}

// The parameter is checked against the limits of the shape selected now. If the field is refused,
// the dialog stays open and m_parameter keeps its earlier value; a shape without a parameter
// closes the dialog without reading the hidden field.
void NewWaveformDialog::accept()
{
	const std::optional<acs::ShapeParameter> parameter = acs::ParameterOf(Kind());
	if (parameter)
	{
		double value = 0;
		if (!ReadNumberField(m_edit, parameter->minimum, parameter->maximum, value))
			return;
		m_parameter = value;
	}
	QDialog::accept();
}

// --- Waveform Table Editor ---

WaveformTableDialog::WaveformTableDialog(const acs::WaveformEditing& editing, int selectedRow, QWidget* parent)
	: QDialog(parent), m_table(new QTableView(this)), m_model(new QStandardItemModel(editing.TableRows(), editing.TableColumns(), this))
{
	setWindowTitle(QStringLiteral("Waveform Table Editor"));
	setObjectName(IdName(DialogId));
	m_table->setObjectName(IdName(TableId));
	m_table->setAccessibleName(QStringLiteral("WaveTable"));
	m_model->setHorizontalHeaderItem(0, new QStandardItem(QStringLiteral("Amplitude")));
	if (editing.TableColumns() > 1)
		m_model->setHorizontalHeaderItem(1, new QStandardItem(QStringLiteral("Phase")));
	for (int r = 0; r < editing.TableRows(); r++)
	{
		// Rows are numbered from 0, the same index that CellText() takes.
		m_model->setVerticalHeaderItem(r, new QStandardItem(QString::number(r)));
		for (int c = 0; c < editing.TableColumns(); c++)
		{
			auto* item = new QStandardItem(QString::fromStdString(editing.CellText(r, c)));
			item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
			m_model->setItem(r, c, item);
		}
	}
	m_table->setModel(m_model);
	m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
	m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
	// Brings a row from outside the table to the nearest end: with 50 rows, -1 selects row 0 and
	// 70 selects row 49. The table needs at least one row, otherwise the upper bound falls below
	// the lower one.
	const int row = std::clamp(selectedRow, 0, editing.TableRows() - 1);
	m_table->setCurrentIndex(m_model->index(row, 0));
	m_table->scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtCenter);

	auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
	auto* layout = new QVBoxLayout(this);
	layout->addWidget(m_table);
	layout->addWidget(buttons);
	resize(editing.TableColumns() > 1 ? 320 : 240, 480);
}

// Returns the texts as they stand in the model, indexed by row and then column. Nothing is parsed
// or range-checked here, so that is left to the caller.
std::vector<std::vector<std::string>> WaveformTableDialog::Cells() const
{
	std::vector<std::vector<std::string>> cells(static_cast<size_t>(m_model->rowCount()));
	for (int r = 0; r < m_model->rowCount(); r++)
		for (int c = 0; c < m_model->columnCount(); c++)
			cells[static_cast<size_t>(r)].push_back(m_model->data(m_model->index(r, c)).toString().toStdString());
	return cells;
}

// --- Download Waveform ---

DownloadWaveformDialog::DownloadWaveformDialog(acs::CACPowerSource& source, std::vector<double> points,
	std::function<void()> catalogChanged, QWidget* parent)
	: QDialog(parent),
	  m_download(source, std::move(points), std::move(catalogChanged)),
	  m_name(new QLineEdit(this)),
	  m_list(new QListWidget(this)),
	  m_accept(new QPushButton(QStringLiteral("Add Waveform"), this)),
	  m_delete(new QPushButton(QStringLiteral("&Delete"), this))
{
	setWindowTitle(QStringLiteral("Download Waveform"));
	setObjectName(IdName(DialogId));
	m_name->setObjectName(IdName(IDC_NAME));
	m_list->setObjectName(IdName(IDC_NAME) + QStringLiteral("list"));
	m_list->setSortingEnabled(true);
	m_accept->setObjectName(IdName(IDC_ACCEPT));
	m_accept->setDefault(true);
	m_delete->setObjectName(IdName(IDC_DELETE));
	auto* close = new QPushButton(QStringLiteral("Close"), this);
	close->setObjectName(IdName(IDC_CLOSE));
	// Close and Delete must not become the default button when they get the focus, so that Enter
	// in the name field keeps meaning the accept button.
	close->setAutoDefault(false);
	m_delete->setAutoDefault(false);

	auto* label = new QLabel(QStringLiteral("AC Source Waveform &Name:"), this);
	label->setBuddy(m_name);
	auto* left = new QVBoxLayout;
	left->addWidget(label);
	left->addWidget(m_name);
	left->addWidget(m_list);
	auto* right = new QVBoxLayout;
	right->addSpacing(label->sizeHint().height());
	right->addWidget(m_accept);
	right->addWidget(m_delete);
	right->addWidget(close);
	right->addStretch();
	auto* layout = new QHBoxLayout(this);
	layout->addLayout(left, 1);
	layout->addLayout(right);

	// textEdited fires for user input only, so the setText calls in OnNameEdited and OnNamePicked
	// do not come back here as typing.
	connect(m_name, &QLineEdit::textEdited, this, &DownloadWaveformDialog::OnNameEdited);
	connect(m_list, &QListWidget::itemClicked, this, &DownloadWaveformDialog::OnNamePicked);
	connect(m_list, &QListWidget::itemActivated, this, &DownloadWaveformDialog::OnNamePicked);
	connect(m_accept, &QPushButton::clicked, this, &DownloadWaveformDialog::OnAccept);
	connect(m_delete, &QPushButton::clicked, this, &DownloadWaveformDialog::OnDelete);
	connect(close, &QPushButton::clicked, this, &DownloadWaveformDialog::reject);

	// Has to run before the two calls below, which fill the list and the buttons from the state of
	// m_download.
	m_download.Start();
	FillList();
	ShowState();
}

QWidget* DownloadWaveformDialog::Control(int id) const
{
	return findChild<QWidget*>(IdName(id));
}

// Escape and the window's close button end up here as well as Close, so all of them give
// ResultClosed as the dialog result instead of the usual rejected code.
void DownloadWaveformDialog::reject()
{
	done(acs::WaveformDownload::ResultClosed);
}

// m_download decides which text is kept. The field is rewritten only when that differs from what
// was typed, because setText moves the cursor to the end and would disturb editing in the middle
// of a name.
void DownloadWaveformDialog::OnNameEdited(const QString& text)
{
	m_download.NameTyped(text.toStdString());
	const QString kept = QString::fromStdString(m_download.NameField());
	if (kept != text)
		m_name->setText(kept);
	ShowState();
}

void DownloadWaveformDialog::OnNamePicked()
{
	// The slot takes the current item rather than the signal's argument, and the list can be
	// without one.
	QListWidgetItem* item = m_list->currentItem();
	if (item == nullptr)
		return;
	m_download.NamePicked(item->text().toStdString());
	m_name->setText(item->text());
	ShowState();
}

void DownloadWaveformDialog::OnAccept()
{
	// Stays disabled from here on, as the dialog closes with whatever result AddOrReplace()
	// returns.
	m_accept->setEnabled(false);
	RepaintingWaits waits;
	done(m_download.AddOrReplace());
}

void DownloadWaveformDialog::OnDelete()
{
	{
		// The inner block ends the wait cursor and the replacement clock before the list and
		// buttons are refreshed.
		acs::ScopedWaitCursor wait;
		RepaintingWaits waits;
		// ShowState() below sets the button again from DeleteEnabled().
		m_delete->setEnabled(false);
		m_download.Delete();
	}
	FillList();
	ShowState();
}

// Rebuilds the whole list from m_download instead of patching single items. The widget sorts by
// itself, so the order of Names() does not matter.
void DownloadWaveformDialog::FillList()
{
	m_list->clear();
	for (const std::string& name : m_download.Names())
		m_list->addItem(QString::fromStdString(name));
}

// Call it after each change to m_download, since the caption and both enabled states depend on it
// and nothing refreshes them automatically.
void DownloadWaveformDialog::ShowState()
{
	m_accept->setText(QString::fromStdString(m_download.AcceptCaption()));
	m_accept->setEnabled(m_download.AcceptEnabled());
	m_delete->setEnabled(m_download.DeleteEnabled());
}

// --- File dialog ---

WaveformFileDialog::WaveformFileDialog(QWidget* parent, bool save, const QString& initialPath)
	: QFileDialog(parent),
	  m_voltage(new QRadioButton(QStringLiteral("&Voltage"), this)),
	  m_harmonics(new QRadioButton(QStringLiteral("&Harmonics"), this)),
	  m_tab(new QRadioButton(QStringLiteral("&Tab"), this)),
	  m_comma(new QRadioButton(QStringLiteral("&Comma"), this))
{
	// The extra option row needs Qt's own dialog with its widget layout; a native dialog could not
	// take it. That is why this is set before layout() is used further down.
	setOption(QFileDialog::DontUseNativeDialog);
	setWindowTitle(save ? QStringLiteral("Save As") : QStringLiteral("Open"));
	setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
	setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
	// Both lists keep the order of acs::WaveFileType, since Type() turns the position of the
	// selected filter into that enum.
	m_filters = save ? QStringList{"Waveform Files (*.wfm)", "Export Text File (*.txt)", "Mathcad Export (*.prn)"}
					 : QStringList{"Waveform Files (*.wfm)", "Import Text File (*.txt)", "Mathcad Import (*.prn)"};
	setNameFilters(m_filters);
	setDefaultSuffix(QStringLiteral("wfm"));
	if (!initialPath.isEmpty())
		selectFile(initialPath);

	m_voltage->setObjectName(IdName(IDC_TYPE_VOLTAGE));
	m_harmonics->setObjectName(IdName(IDC_TYPE_HARMONICS));
	m_tab->setObjectName(IdName(IDC_SEPARATOR_TAB));
	m_comma->setObjectName(IdName(IDC_SEPARATOR_COMMA));
	m_voltage->setChecked(true);
	m_tab->setChecked(true);
	auto* type = new QGroupBox(QStringLiteral("Waveform Type"), this);
	auto* typeLayout = new QHBoxLayout(type);
	typeLayout->addWidget(m_voltage);
	typeLayout->addWidget(m_harmonics);
	typeLayout->addStretch();
	auto* separator = new QGroupBox(QStringLiteral("Separator"), this);
	auto* separatorLayout = new QHBoxLayout(separator);
	separatorLayout->addWidget(m_tab);
	separatorLayout->addWidget(m_comma);
	separatorLayout->addStretch();
	auto* options = new QWidget(this);
	auto* optionsLayout = new QHBoxLayout(options);
	optionsLayout->setContentsMargins(0, 0, 0, 0);
	optionsLayout->addWidget(type);
	optionsLayout->addWidget(separator);
	// The non-native dialog lays itself out on a grid; the options go in a row of their own below it.
	if (auto* grid = qobject_cast<QGridLayout*>(layout()))
		grid->addWidget(options, grid->rowCount(), 0, 1, grid->columnCount());
	else
		layout()->addWidget(options);

	connect(this, &QFileDialog::filterSelected, this, &WaveformFileDialog::OnFilterSelected);
	// The signal reports later choices only, so the initial filter is applied by hand.
	OnFilterSelected();
}

QWidget* WaveformFileDialog::Control(int id) const
{
	return findChild<QWidget*>(IdName(id));
}

// A filter not found in the list counts as index 0, the wfm type; the prn filter at index 2 gives
// Mathcad.
acs::WaveFileType WaveformFileDialog::Type() const
{
	const qsizetype index = m_filters.indexOf(selectedNameFilter());
	return static_cast<acs::WaveFileType>(index < 0 ? 0 : index);
}

void WaveformFileDialog::OnFilterSelected()
{
	const acs::WaveFileType type = Type();
	// Type and separator can be changed only for the two text formats. Disabling leaves the check
	// marks as they are, so Chosen() reports them for wfm files too.
	const bool text = type != acs::WaveFileType::Wfm;
	for (QRadioButton* button : {m_voltage, m_harmonics, m_tab, m_comma})
		button->setEnabled(text);
	// The suffix follows the filter: with the text filter, a typed name "ramp" comes back as
	// "ramp.txt".
	setDefaultSuffix(type == acs::WaveFileType::Text ? QStringLiteral("txt")
					 : type == acs::WaveFileType::Mathcad ? QStringLiteral("prn")
														  : QStringLiteral("wfm"));
}

// Takes the first selected file; with no selection the path is empty, which Ask() turns into no
// choice.
WaveformFileDialog::Choice WaveformFileDialog::Chosen() const
{
	const QStringList files = selectedFiles();
	return {files.isEmpty() ? std::string() : files.first().toStdString(), Type(), m_harmonics->isChecked(), m_tab->isChecked()};
}

// Runs the dialog and returns nothing on cancel, on an empty path or when the path is a directory,
// so a returned choice always has a path that is not an existing directory.
std::optional<WaveformFileDialog::Choice> WaveformFileDialog::Ask(QWidget* parent, bool save, const QString& initialPath)
{
	WaveformFileDialog dialog(parent, save, initialPath);
	if (dialog.exec() != QDialog::Accepted)
		return std::nullopt;
	Choice choice = dialog.Chosen();
	// Without a file name the dialog gives its directory.
	if (choice.path.empty() || QFileInfo(QString::fromStdString(choice.path)).isDir())
		return std::nullopt;
	return choice;
}
