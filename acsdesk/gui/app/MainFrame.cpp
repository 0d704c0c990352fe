/*
 * Builds the main window from static tables and routes its commands. Each command id has one entry
 * in m_commands, holding the shared QAction and the handler with its optional enabled and checked
 * tests. A click goes through RunCommand to the handler, after which UpdateCommandUI works out the
 * state of the actions again; document updates and opening menus trigger the same refresh. The
 * file commands ask SaveModified before they replace the document, then renew the title and tell
 * the views to reconnect. The recent-file list lives in the profile and is read anew at each use.
 */
#include "app/MainFrame.h"

#include "app/AboutDialog.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "platform/Profile.h"
#include "platform/UserPrompt.h"
#include "resources/Resource.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <cmath>
#include <numbers>

namespace {

// Menu text, then the string-table text: the status-bar prompt and, after "\n", the tool tip.
struct CommandText
{
	int id;
	const char* menuText;
	const char* prompt;
};

// Each id used in Menus or ToolBarCommands needs a row here, because CreateAction relies on
// FindText finding one. In the menu text "&" marks the access key.
constexpr CommandText CommandTexts[] = {
	{ID_FILE_NEW, "&New Configuration...", "Create a new configuration\nNew"},
	{ID_FILE_OPEN, "&Open Configuration...", "Open an existing configuration\nOpen"},
	{ID_FILE_SAVE, "&Save", "Save the active configuration\nSave"},
	{ID_FILE_SAVE_AS, "Save &As...", "Save the active configuration with a new name\nSave As"},
	{ID_FILE_PRINT, "&Print...", "Print the measurement display\nPrint"},
	{ID_FILE_PRINT_PREVIEW, "Print Pre&view", "Display full pages\nPrint Preview"},
	{ID_FILE_PAGE_SETUP, "P&rint Setup...", "Change the printer and printing options\nPrint Setup"},
	{ID_EXPORT_REPORT, "Export &Report...", "Write the settings, readings, plots and harmonic verdict as a PDF\nExport Report"},
	{ID_APP_EXIT, "E&xit", "Quit the application; prompts to save the configuration\nExit"},
	{ID_EDIT_COPY, "&Copy", "Copy the active plot to the clipboard\nCopy"},
	{ID_VIEW_TOOLBAR, "&Toolbar", "Show or hide the toolbar\nToggle ToolBar"},
	{ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar\nToggle StatusBar"},
	{ID_ZOOM_IN, "Zoom &In", "Zoom in on the active plot\nZoom In"},
	{ID_ZOOM_OUT, "Zoom &Out", "Zoom out of the active plot\nZoom Out"},
	{ID_INSTRUMENT_COMMANDS, "Instrument &Commands...", "Show the commands sent to the AC source\nInstrument Commands"},
	{ID_REFRESH_INSTRUMENT, "R&efresh Instrument State", "Read the AC source's settings again\nRefresh"},
	{ID_START_MEASUREMENT, "Start &Measurement", "Measure the output\nMeasure"},
	{ID_CONFIG_MEASUREMENTS, "&Config Measurements...", "Choose what is measured, displayed and logged\nConfig Measurements"},
	{ID_SAVE_WAVEFORM, "Save &Waveform...", "Save the active plot's waveform as text\nSave Waveform"},
	{ID_SAVE_READINGS_CSV, "Save Readings as &CSV...", "Save the readings as CSV, a row per measurement while continuous\nSave Readings as CSV"},
	{ID_OUTPUT_ON, "Output &On", "Switch the output on or off\nOutput On"},
	{ID_OUTPUT_CONTROL, "&Output Control...", "Slew rates, coupling, voltage range and stored states\nOutput Control"},
	{ID_OUTPUT_IMPEDANCE, "Output &Impedance...", "Program the output impedance\nOutput Impedance"},
	{ID_USER_LIMITS, "User Defined &Limits...", "Limits for the values you enter\nUser Limits"},
	{ID_RATINGS, "&Ratings...", "The AC source's ratings\nRatings"},
	{ID_FREQUENCY_MODULATION, "&Frequency Modulation", "Modulate the output frequency\nFrequency Modulation"},
	{ID_ARBITRARY_WAVEFORMS, "Arbitrary &Waveforms...", "Create, edit and download arbitrary waveforms\nArbitrary Waveforms"},
	{ID_OUTPUT_TRANSIENTS, "Output &Transients...", "Edit and run output transient lists\nOutput Transients"},
	{ID_IO_CONFIGURATION, "I/O &Configuration...", "Choose how the AC source is connected\nI/O Configuration"},
	{ID_SIMULATED_OPERATION, "&Simulated Operation", "Work with a simulated AC source\nSimulated Operation"},
	{ID_INRUSH_CURRENT, "&Inrush Current...", "Inrush current test\nInrush Current"},
	{ID_DROPOUT, "&Dropout...", "Dropout test\nDropout"},
	{ID_SURGE_SAG, "&Surge/Sag..", "Surge and sag test\nSurge/Sag"},
	{ID_RING_GENERATOR, "&Ring Generator...", "Telephone ring signal\nRing Generator"},
	{ID_DIPS_INTERRUPTIONS, "Dips and &Interruptions...", "Voltage dips and short interruptions by equipment class\nDips and Interruptions"},
	{ID_MODULATION, "&Modulation...", "Run AM and FM modulation profiles\nModulation"},
	{ID_TRANSFER_TIME, "&Transfer Time...", "Transfer time test\nTransfer Time"},
	{ID_PHASE_DIFFERENCE, "&Phase Difference...", "Voltage phase difference test\nPhase Difference"},
	{ID_HELP_CONTENTS, "&Contents...", "List the help topics\nHelp Contents"},
	{ID_HELP_SEARCH, "&Search for help on...", "Find help on a subject\nHelp Search"},
	{ID_APP_ABOUT, "&About QX AC Source GUI...", "Display program information, version number and copyright\nAbout"},
	{ID_RESET_SOURCE, "Reset", "Reset the AC source\nReset"},
};

// Stands between command ids in the tables below, so no command may have the id 0.
constexpr int Separator = 0;

struct MenuLayout
{
	const char* title;
	std::initializer_list<int> commands;
};

// File must stay first: CreateMenus appends the recent files and Exit to the first menu. That is
// why Exit has no entry here.
const MenuLayout Menus[] = {
	{"&File", {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, Separator, ID_FILE_PRINT,
				  ID_FILE_PRINT_PREVIEW, ID_FILE_PAGE_SETUP, ID_EXPORT_REPORT}},
	{"&Edit", {ID_EDIT_COPY}},
	{"&View", {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, Separator, ID_ZOOM_IN, ID_ZOOM_OUT, Separator,
				  ID_INSTRUMENT_COMMANDS, ID_REFRESH_INSTRUMENT}},
	{"&Measure", {ID_START_MEASUREMENT, ID_CONFIG_MEASUREMENTS, Separator, ID_SAVE_WAVEFORM, ID_SAVE_READINGS_CSV}},
	{"&Source", {ID_OUTPUT_ON, Separator, ID_OUTPUT_CONTROL, ID_OUTPUT_IMPEDANCE, ID_USER_LIMITS, ID_RATINGS,
					ID_FREQUENCY_MODULATION, Separator, ID_ARBITRARY_WAVEFORMS, ID_OUTPUT_TRANSIENTS, Separator,
					ID_IO_CONFIGURATION, ID_SIMULATED_OPERATION}},
	{"&Tests", {ID_INRUSH_CURRENT, ID_DROPOUT, ID_SURGE_SAG, ID_RING_GENERATOR, ID_DIPS_INTERRUPTIONS, Separator,
				   ID_MODULATION, Separator,
				   ID_TRANSFER_TIME, ID_PHASE_DIFFERENCE}},
	{"&Help", {ID_HELP_CONTENTS, ID_HELP_SEARCH, Separator, ID_APP_ABOUT}},
};

// Reset appears only here, so its action is created with the toolbar; the other ids reuse the
// actions that the menus made.
constexpr int ToolBarCommands[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, Separator, ID_FILE_PRINT, Separator,
	ID_ARBITRARY_WAVEFORMS, ID_OUTPUT_TRANSIENTS, Separator, ID_MODULATION, Separator, ID_ZOOM_IN, ID_ZOOM_OUT,
	Separator, ID_RESET_SOURCE};

// These actions show a check mark, which UpdateCommandUI sets from the checked test given to
// SetCommandHandler. Without such a test the mark stays off.
constexpr int CheckableCommands[] = {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_OUTPUT_ON, ID_SIMULATED_OPERATION};

const CommandText* FindText(int id)
{
	for (const CommandText& text : CommandTexts)
		if (text.id == id)
			return &text;
	return nullptr;
}

// The toolbar's 16 x 15 button faces for commands without a standard icon, drawn in one colour.
QIcon DrawnIcon(int id)
{
	QPixmap pixmap(16, 15);
	// A new pixmap has undefined contents, so it must be filled before painting.
	pixmap.fill(Qt::transparent);
	QPainter painter(&pixmap);
	painter.setRenderHint(QPainter::Antialiasing);
	painter.setPen(QPen(QColor(0, 0, 128), 1.4));
	QPainterPath path;
	switch (id)
	{
	case ID_FILE_PRINT:
		painter.drawRect(QRectF(1.5, 6.5, 13, 5));
		painter.drawRect(QRectF(4.5, 1.5, 7, 5));
		painter.drawRect(QRectF(4.5, 10.5, 7, 3));
		break;
	case ID_ARBITRARY_WAVEFORMS:
		// A sine with a clipped top.
		path.moveTo(1, 7.5);
		path.cubicTo(3, 1, 5, 2, 6, 3);
		path.lineTo(8, 3);
		path.cubicTo(9, 6, 11, 14, 15, 7.5);
		painter.drawPath(path);
		break;
	case ID_OUTPUT_TRANSIENTS:
		path.moveTo(1, 11);
		// Y grows downwards: the line rises from 11 to 3, falls to the middle level 8 and returns
		// to 11.
		for (const QPointF& point : {QPointF(4, 11), QPointF(4, 3), QPointF(8, 3), QPointF(8, 8), QPointF(12, 8),
				 QPointF(12, 11), QPointF(15, 11)})
			path.lineTo(point);
		painter.drawPath(path);
		break;
	case ID_MODULATION:
		// A carrier in a sine envelope.
		// Three carrier cycles: one a pixel would fill the face.
		painter.setPen(QPen(QColor(0, 0, 128), 1));
		path.moveTo(1, 7.5);
		for (double x = 1.25; x <= 15; x += 0.25)
		{
			const double envelope = 1.5 + 4.5 * std::sin((x - 1) * std::numbers::pi / 14);
			path.lineTo(x, 7.5 - envelope * std::sin((x - 1) * 2 * std::numbers::pi / 4.67));
		}
		painter.drawPath(path);
		break;
	case ID_ZOOM_IN:
	case ID_ZOOM_OUT:
		painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
		painter.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 13.5));
		painter.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
		// The second stroke turns the minus in the lens into a plus.
		if (id == ID_ZOOM_IN)
			painter.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
		break;
	case ID_RESET_SOURCE:
		// A circular arrow.
		painter.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, 290 * 16);
		// The head sits at the arc's start. Qt counts arcs in sixteenths of a degree,
		// counter-clockwise from three o'clock: the arc starts at 100 degrees, just left of the
		// top, and spans 290, which leaves a gap of 70.
		path.moveTo(6, 0.5);
		path.lineTo(9.5, 2.5);
		path.lineTo(6, 5);
		painter.drawPath(path);
		break;
	}
	return QIcon(pixmap);
}

QIcon ToolIcon(int id, QStyle* style)
{
	switch (id)
	{
	case ID_FILE_NEW: return style->standardIcon(QStyle::SP_FileIcon);
	case ID_FILE_OPEN: return style->standardIcon(QStyle::SP_DialogOpenButton);
	case ID_FILE_SAVE: return style->standardIcon(QStyle::SP_DialogSaveButton);
	// The desktop theme's printer icon is preferred, and the drawn one serves where the theme has
	// none.
	case ID_FILE_PRINT: return QIcon::fromTheme(QStringLiteral("document-print"), DrawnIcon(id));
	default: return DrawnIcon(id);
	}
}

const std::string RecentFileSection = "Recent File List";

std::string RecentFileKey(int index)
{
	// Keys count from 1: index 0 is "File1".
	return "File" + std::to_string(index + 1);
}

} // namespace

CMainFrame::CMainFrame(acs::CAcsdeskDoc& document, QWidget* parent) : QMainWindow(parent), m_document(document)
{
	// The order matters. The handlers need the actions to exist, and installing one runs
	// UpdateCommandUI, which ends in ShowLogging and uses the pane that CreateStatusBar makes.
	CreateMenus();
	CreateToolBar();
	CreateStatusBar();
	InstallOwnHandlers();
	// The signal goes out first, so slots connected directly have run before the command states
	// are worked out.
	m_updateListener = m_document.AddUpdateListener([this](int hint) {
		emit DocumentUpdated(hint);
		UpdateCommandUI();
	});
	m_document.SetModifiedListener([this](bool) { ShowModified(); });
	UpdateTitle();
	UpdateRecentFileMenu();
	UpdateCommandUI();
	resize(800, 600);
}

CMainFrame::~CMainFrame()
{
	// Both listeners hold this frame's pointer, and the document lives longer than the frame; left
	// in place, they would be called on a destroyed window.
	m_document.RemoveUpdateListener(m_updateListener);
	m_document.SetModifiedListener({});
	// A QPrinter has no Qt parent that would delete it; the pointer is null if nothing ever asked
	// for a printer.
	delete m_printer;
}

QAction* CMainFrame::CreateAction(int commandId)
{
	// Indexing creates the entry on first use. A second call for the same id returns the same
	// action, so a menu item and its toolbar button share their enabled and checked state.
	Command& command = m_commands[commandId];
	if (command.action)
		return command.action;
	const CommandText* text = FindText(commandId);
	auto* action = new QAction(QString::fromUtf8(text->menuText), this);
	// "Save the active configuration\nSave" gives the status-bar text and the tool tip "Save".
	// value() returns an empty string if a part is missing.
	const QStringList prompt = QString::fromUtf8(text->prompt).split(QLatin1Char('\n'));
	action->setStatusTip(prompt.value(0));
	action->setToolTip(prompt.value(1));
	action->setData(commandId);
	action->setObjectName(QStringLiteral("command%1").arg(commandId));
	for (int checkable : CheckableCommands)
		if (checkable == commandId)
			action->setCheckable(true);
	// The id is captured, not the handler, so handlers installed or replaced later take effect.
	connect(action, &QAction::triggered, this, [this, commandId] { RunCommand(commandId); });
	command.action = action;
	return action;
}

void CMainFrame::CreateMenus()
{
	for (const MenuLayout& layout : Menus)
	{
		QMenu* menu = menuBar()->addMenu(QString::fromUtf8(layout.title));
		// State can change without a document update, so the items are refreshed just before the
		// user sees them.
		connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
		for (int id : layout.commands)
		{
			if (id == Separator)
				menu->addSeparator();
			else
				menu->addAction(CreateAction(id));
		}
		if (!m_fileMenu)
			m_fileMenu = menu;
	}
	// Kept in a member so that UpdateRecentFileMenu can hide it when the list is empty.
	m_recentSeparator = m_fileMenu->addSeparator();
	for (int i = 0; i < RecentFileCount; i++)
	{
		auto* action = new QAction(this);
		// These actions call OpenRecentFile directly and have no handler in m_commands.
		// UpdateCommandUI has to skip their ids, or it would disable them.
		action->setData(ID_FILE_MRU_FILE1 + i);
		action->setObjectName(QStringLiteral("command%1").arg(ID_FILE_MRU_FILE1 + i));
		action->setStatusTip(QStringLiteral("Open this configuration"));
		connect(action, &QAction::triggered, this, [this, i] { OpenRecentFile(i); });
		m_commands[ID_FILE_MRU_FILE1 + i].action = action;
		m_fileMenu->addAction(action);
	}
	m_fileMenu->addSeparator();
	m_fileMenu->addAction(CreateAction(ID_APP_EXIT));

	// Action() returns null for a command not yet created, so the shortcuts come after the menus.
	Action(ID_FILE_NEW)->setShortcut(QKeySequence::New);
	Action(ID_FILE_OPEN)->setShortcut(QKeySequence::Open);
	Action(ID_FILE_SAVE)->setShortcut(QKeySequence::Save);
	Action(ID_FILE_PRINT)->setShortcut(QKeySequence::Print);
	Action(ID_EDIT_COPY)->setShortcut(QKeySequence::Copy);
	Action(ID_HELP_CONTENTS)->setShortcut(QKeySequence::HelpContents);
}

void CMainFrame::CreateToolBar()
{
	m_toolBar = addToolBar(QStringLiteral("Standard"));
	m_toolBar->setObjectName(QStringLiteral("toolbar128"));
	m_toolBar->setIconSize(QSize(16, 15));
	for (int id : ToolBarCommands)
	{
		if (id == Separator)
		{
			m_toolBar->addSeparator();
			continue;
		}
		QAction* action = CreateAction(id);
		// The action is shared, so its menu item gets the icon too where the style shows icons in
		// menus.
		action->setIcon(ToolIcon(id, style()));
		m_toolBar->addAction(action);
	}
}

void CMainFrame::CreateStatusBar()
{
	for (int id : {ID_PANE_CONNECTION, ID_PANE_MODEL, ID_PANE_OUTPUT})
	{
		const char* text = id == ID_PANE_CONNECTION ? " Simulation " : id == ID_PANE_MODEL ? "Model Unknown" : " OUTPUT OFF ";
		auto* pane = new QLabel(QString::fromUtf8(text), this);
		pane->setObjectName(QStringLiteral("pane%1").arg(id));
		pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
		// The initial texts set the panes' widths.
		pane->setMinimumWidth(pane->sizeHint().width());
		statusBar()->addPermanentWidget(pane);
		m_panes[id] = pane;
	}
	m_loggingPane = new QLabel(this);
	m_loggingPane->setObjectName(QStringLiteral("logFiles"));
	m_loggingPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
	// Left on automatic detection, a label could take a file name with tag-like characters for
	// rich text and not show it as written.
	m_loggingPane->setTextFormat(Qt::PlainText);
	m_loggingPane->hide();
	// Index 0 places it to the left of the three fixed panes.
	statusBar()->insertPermanentWidget(0, m_loggingPane);
	statusBar()->showMessage(QStringLiteral("Ready"));
}

void CMainFrame::InstallOwnHandlers()
{
	using acs::CAcsdeskDoc;
	SetCommandHandler(ID_FILE_NEW, [this] { NewDocument(); });
	SetCommandHandler(ID_FILE_OPEN, [this] {
		// The question about unsaved changes comes before the file dialog. Cancelling either one
		// leaves the document as it is.
		if (!SaveModified())
			return;
		const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(), FileFilter);
		if (!path.isEmpty())
			OpenDocumentFile(path);
	});
	SetCommandHandler(ID_FILE_SAVE, [this] { SaveDocument(); });
	SetCommandHandler(ID_FILE_SAVE_AS, [this] { SaveDocumentAs(); });
	SetCommandHandler(ID_FILE_PAGE_SETUP, [this] { PageSetup(); });
	SetCommandHandler(ID_APP_EXIT, [this] { close(); });
	SetCommandHandler(ID_APP_ABOUT, [this] { ShowAboutBox(); });
	SetCommandHandler(ID_HELP_CONTENTS, [this] { ShowHelp(QStringLiteral("contents")); });
	SetCommandHandler(ID_HELP_SEARCH, [this] { ShowHelp(QStringLiteral("index")); });
	// The check mark asks isHidden, not isVisible: a child is not visible while its window has not
	// been shown, although nobody has hidden it. The mark is therefore right even before the frame
	// appears.
	SetCommandHandler(
		ID_VIEW_TOOLBAR, [this] { m_toolBar->setVisible(!m_toolBar->isVisible()); }, {},
		[this] { return !m_toolBar->isHidden(); });
	SetCommandHandler(
		ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); }, {},
		[this] { return !statusBar()->isHidden(); });
	SetCommandHandler(ID_IO_CONFIGURATION, [this] { m_document.ConfigureIO(); });
	SetCommandHandler(
		ID_SIMULATED_OPERATION, [this] { m_document.OnSimulatedOperation(); }, {},
		[this] { return m_document.IsSimulated(); });
	SetCommandHandler(ID_REFRESH_INSTRUMENT, [this] { m_document.OnRefreshInstrumentState(); });
	SetCommandHandler(ID_RESET_SOURCE, [this] { ResetSource(); });
}

QAction* CMainFrame::Action(int commandId) const
{
	const auto it = m_commands.find(commandId);
	return it == m_commands.end() ? nullptr : it->second.action;
}

void CMainFrame::SetCommandHandler(int commandId, std::function<void()> handler, std::function<bool()> enabled,
	std::function<bool()> checked)
{
	// Replaces all three functions at once, so tests given earlier are dropped if left out now.
	// Without an enabled test only BuiltInRule decides. An id without an action is accepted too,
	// and its handler can be reached through RunCommand.
	Command& command = m_commands[commandId];
	command.handler = std::move(handler);
	command.enabled = std::move(enabled);
	command.checked = std::move(checked);
	if (command.action)
		UpdateCommandUI();
}

void CMainFrame::RunCommand(int commandId)
{
	const auto it = m_commands.find(commandId);
	// Unknown ids and commands without a handler are ignored. The enabled tests are not repeated
	// here; a disabled action does not trigger.
	if (it == m_commands.end() || !it->second.handler)
		return;
	// A copy: the handler may replace itself.
	const std::function<void()> handler = it->second.handler;
	handler();
	// Handlers may change state without a document update, such as the visibility of the toolbar.
	UpdateCommandUI();
}

bool CMainFrame::HasSourceCap(int cap) const
{
	const acs::CACPowerSource* source = m_document.GetSource();
	// Without a source no capability is present, so the commands that need one are disabled.
	return source && source->HasCap(cap);
}

bool CMainFrame::BuiltInRule(int commandId) const
{
	// Keeps apart windows that must not be open together. The transient editor blocks I/O changes
	// and the transfer time test; an open transfer time test blocks transients, modulation and
	// frequency modulation. Some commands also need a capability of the source.
	switch (commandId)
	{
	case ID_IO_CONFIGURATION:
	case ID_SIMULATED_OPERATION: return !m_transientEditorOpen;
	case ID_OUTPUT_TRANSIENTS:
	case ID_MODULATION: return !m_transferTimeOpen;
	case ID_OUTPUT_IMPEDANCE: return HasSourceCap(acs::CAP_IMPEDANCE);
	case ID_FREQUENCY_MODULATION: return HasSourceCap(acs::CAP_ANALYZER_INPUT) && !m_transferTimeOpen;
	case ID_TRANSFER_TIME: return HasSourceCap(acs::CAP_ANALYZER_INPUT) && !m_transientEditorOpen;
	case ID_PHASE_DIFFERENCE: return HasSourceCap(acs::CAP_ANALYZER_INPUT);
	default: return true;
	}
}

void CMainFrame::UpdateCommandUI()
{
	for (auto& [id, command] : m_commands)
	{
		if (!command.action || (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + RecentFileCount))
			continue;
		// The command needs a handler, the built-in rule and, if given, its own test. A command
		// nobody has installed stays grey.
		const bool enabled = command.handler && BuiltInRule(id) && (!command.enabled || command.enabled());
		command.action->setEnabled(enabled);
		// A click has already flipped the mark by itself; this puts back the true state, for
		// instance after the user declined a change. setChecked does not emit triggered, so no
		// handler runs.
		if (command.action->isCheckable())
			command.action->setChecked(command.checked && command.checked());
	}
	ShowLogging();
}

void CMainFrame::ShowLogging()
{
	// A settings file from elsewhere can switch logging on: the files written are always in sight.
	QStringList names;
	// The pane shows the bare names and the tool tip the full paths: logs /data/a.csv and
	// /data/b.csv give "Logging to a.csv, b.csv". With no log the pane is hidden.
	QStringList paths;
	for (const std::string& path : m_document.LogsBeingWritten())
	{
		paths << QString::fromStdString(path);
		names << QFileInfo(paths.back()).fileName();
	}
	m_loggingPane->setVisible(!paths.isEmpty());
	m_loggingPane->setText(QStringLiteral(" Logging to %1 ").arg(names.join(QStringLiteral(", "))));
	m_loggingPane->setToolTip(paths.join(QLatin1Char('\n')));
}

void CMainFrame::SetTransientEditorOpen(bool open)
{
	// The flag feeds BuiltInRule, so the commands are refreshed at once. The same holds for
	// SetTransferTimeOpen.
	m_transientEditorOpen = open;
	UpdateCommandUI();
}

void CMainFrame::SetTransferTimeOpen(bool open)
{
	m_transferTimeOpen = open;
	UpdateCommandUI();
}

void CMainFrame::SetView(QWidget* view)
{
	// The frame takes ownership and deletes the view it held before.
	setCentralWidget(view);
}

void CMainFrame::SetMessageText(const QString& text)
{
	statusBar()->showMessage(text);
	// Draws at once, so the text appears even if the caller goes on with work that keeps the event
	// loop waiting.
	statusBar()->repaint();
}

QLabel* CMainFrame::Pane(int paneId) const
{
	const auto it = m_panes.find(paneId);
	return it == m_panes.end() ? nullptr : it->second;
}

QPrinter& CMainFrame::Printer()
{
	// Created at first use and kept, so the choices made in the page setup last while the window
	// lives.
	if (!m_printer)
		m_printer = new QPrinter(QPrinter::HighResolution);
	return *m_printer;
}

void CMainFrame::PageSetup()
{
	QPageSetupDialog dialog(&Printer(), this);
	dialog.exec();
}

void CMainFrame::UpdateTitle()
{
	const std::string& path = m_document.GetPathName();
	if (path.empty())
		setWindowTitle(QString::fromUtf8(ProgramTitle));
	else
		setWindowTitle(QFileInfo(QString::fromStdString(path)).fileName() + QStringLiteral("[*] - ") +
			QString::fromUtf8(ProgramTitle));
	ShowModified();
}

void CMainFrame::ShowModified()
{
	// An untitled document's title has no place for the mark.
	if (windowTitle().contains(QStringLiteral("[*]")))
		setWindowModified(m_document.IsModified());
}

bool CMainFrame::SaveModified()
{
	// True means that the caller may discard the document: it is unchanged, was saved, or the user
	// said No. Cancel returns false, and so does Yes when the save fails or its file dialog is
	// cancelled.
	if (!m_document.IsModified())
		return true;
	const std::string& path = m_document.GetPathName();
	const std::string name = path.empty() ? "Untitled" : QFileInfo(QString::fromStdString(path)).fileName().toStdString();
	switch (acs::CurrentPrompt().Ask({"Save changes to " + name + "?", {}, acs::PromptButtons::YesNoCancel,
		acs::PromptIcon::Question}))
	{
	case acs::PromptAnswer::Yes: return SaveDocument();
	case acs::PromptAnswer::No: return true;
	default: return false;
	}
}

bool CMainFrame::NewDocument()
{
	if (!SaveModified())
		return false;
	// The document becomes untitled, so the next Save asks for a name and cannot overwrite the old
	// file.
	m_document.SetPathName({});
	m_document.OnNewDocument();
	UpdateTitle();
	// Sent last, when the document holds its new contents.
	m_document.UpdateAllViews(acs::HINT_RECONNECT);
	return true;
}

bool CMainFrame::OpenDocumentFile(const QString& path)
{
	// Does not ask about unsaved changes; callers run SaveModified first where there can be any.
	// The path is made absolute so that a recent-file entry such as "default.set" still works from
	// another directory.
	const QString absolute = QFileInfo(path).absoluteFilePath();
	// A file that could not be used leaves an untitled document and stays off the recent-file list.
	const bool opened = m_document.OnOpenDocument(absolute.toStdString());
	if (opened)
		AddRecentFile(absolute);
	// Done after a failure too, as the document has then changed as well.
	UpdateTitle();
	m_document.UpdateAllViews(acs::HINT_RECONNECT);
	return opened;
}

bool CMainFrame::SaveDocument()
{
	// An untitled document has no file to write to, so Save becomes Save As.
	if (m_document.GetPathName().empty())
		return SaveDocumentAs();
	return m_document.OnSaveDocument(m_document.GetPathName());
}

bool CMainFrame::SaveDocumentAs()
{
	const std::string& current = m_document.GetPathName();
	QFileDialog dialog(this, QStringLiteral("Save As"), QString::fromStdString(current), FileFilter);
	dialog.setAcceptMode(QFileDialog::AcceptSave);
	// A name typed without an extension gets one: "bench" becomes "bench.set".
	dialog.setDefaultSuffix(QStringLiteral("set"));
	if (current.empty())
		dialog.selectFile(QStringLiteral("Untitled.set"));
	if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
		return false;
	const QString path = dialog.selectedFiles().constFirst();
	// After a failed write the recent-file list and the title stay as they are.
	if (!m_document.OnSaveDocument(path.toStdString()))
		return false;
	AddRecentFile(path);
	UpdateTitle();
	return true;
}

QStringList CMainFrame::RecentFiles() const
{
	QStringList files;
	for (int i = 0; i < RecentFileCount; i++)
	{
		const std::string path = acs::CurrentProfile().GetString(RecentFileSection, RecentFileKey(i), {});
		// Empty slots are skipped, so the result has no gaps: "a", "", "b" gives two entries.
		if (!path.empty())
			files << QString::fromStdString(path);
	}
	return files;
}

void CMainFrame::AddRecentFile(const QString& path)
{
	QStringList files = RecentFiles();
	// Removing the path first moves a known file to the top instead of listing it twice. The
	// comparison is exact, including case.
	files.removeAll(path);
	files.prepend(path);
	// Writes every slot. Entries past the last slot drop off, and value(i) gives an empty string
	// beyond the list's end, which clears a slot no longer used.
	for (int i = 0; i < RecentFileCount; i++)
		acs::CurrentProfile().Write(RecentFileSection, RecentFileKey(i), files.value(i).toStdString());
	UpdateRecentFileMenu();
}

void CMainFrame::UpdateRecentFileMenu()
{
	const QStringList files = RecentFiles();
	for (int i = 0; i < RecentFileCount; i++)
	{
		QAction* action = Action(ID_FILE_MRU_FILE1 + i);
		action->setVisible(i < files.size());
		// The number is the access key: the first entry reads "&1 bench.set". Only the name is
		// shown, though the full path is opened.
		if (i < files.size())
			action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(files[i]).fileName()));
	}
	m_recentSeparator->setVisible(!files.isEmpty());
}

void CMainFrame::OpenRecentFile(int index)
{
	const QStringList files = RecentFiles();
	// The index refers to the list without gaps, as the menu shows it. The range test comes first,
	// so the user is not asked to save when there is nothing to open.
	if (index < files.size() && SaveModified())
		OpenDocumentFile(files[index]);
}

QString CMainFrame::ManualPath()
{
	// Relative to the program's directory: from /usr/bin this is /usr/share/acsdesk/manual.html,
	// and canonicalFilePath removes the "..". Without an installed manual, the path set at build
	// time is used.
	const QString installed =
		QCoreApplication::applicationDirPath() + QStringLiteral("/../share/acsdesk/manual.html");
	if (QFileInfo::exists(installed))
		return QFileInfo(installed).canonicalFilePath();
	return QStringLiteral(ACS_MANUAL_SOURCE);
}

void CMainFrame::ShowHelp(const QString& anchor)
{
	QUrl url = QUrl::fromLocalFile(ManualPath());
	// Set separately, because a "#" inside a local path would be taken as part of the file name.
	url.setFragment(anchor);
	if (!QDesktopServices::openUrl(url))
		acs::CurrentPrompt().Show("Cannot open the user manual " + ManualPath().toStdString() + ".",
			acs::PromptIcon::Warning);
}

void CMainFrame::ShowAboutBox()
{
	CAboutDlg dialog(this);
	dialog.exec();
}

void CMainFrame::ResetSource()
{
	try
	{
		m_document.OnResetSource();
	}
	catch (const std::exception& e)
	{
		// Caught here because the call comes from a Qt slot, which must not throw. RunCommand then
		// still refreshes the commands.
		acs::CurrentPrompt().Show(e.what(), acs::PromptIcon::Error);
	}
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
	// Both Exit and the window's own close button arrive here. Ignoring the event keeps the window
	// open when the user cancels or the save fails.
	if (!SaveModified())
	{
		event->ignore();
		return;
	}
	// Runs only once the user has agreed, as the window does not come back after this.
	m_document.OnCloseDocument();
	event->accept();
}
