/*
 * Tests the main window, the application's start-up, the message box and the settings store,
 * mostly with a real document on the simulated source. The document sends hints that the frame
 * passes on as DocumentUpdated, while the source's state and the open windows decide which
 * commands are enabled. A ScriptedPrompt stands in for message boxes and has to exist before the
 * action whose messages it collects. Tests that touch files work in temporary directories, and
 * App() comes before any widget.
 */
#include "app/AboutDialog.h"
#include "app/AcsdeskApp.h"
#include "app/MainFrame.h"
#include "app/MessageBoxPrompt.h"
#include "app/SettingsProfile.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSourceSimulator.h"
#include "resources/Resource.h"

#include "ScriptedServices.h"
#include "TestApplication.h"
#include "TempDir.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QFile>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Keeps the & of the keyboard shortcuts and writes a separator as "-", so one comparison covers
// texts, shortcuts, grouping and order.
QStringList MenuTexts(QMenu* menu)
{
	QStringList texts;
	for (QAction* action : menu->actions())
		texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
	return texts;
}

} // namespace

TEST(MainFrame, StartsAndQuitsOffscreen)
{
	QApplication& app = App();
	acs::CAcsdeskDoc document;
	CMainFrame frame(document);
	frame.show();
	EXPECT_EQ(QStringLiteral("QX AC Source GUI"), frame.windowTitle());
	// The quit is queued now and delivered once exec() runs the event loop. Called directly, it
	// would come before there is a loop to leave.
	QTimer::singleShot(0, &app, &QApplication::quit);
	EXPECT_EQ(0, app.exec());
}

TEST(MainFrame, MenusToolbarAndStatusBarAtStart)
{
	App();
	acs::CAcsdeskDoc document;
	document.OnNewDocument();
	CMainFrame frame(document);

	QStringList titles;
	for (QAction* menu : frame.menuBar()->actions())
		titles << menu->text();
	EXPECT_EQ((QStringList{"&File", "&Edit", "&View", "&Measure", "&Source", "&Tests", "&Help"}), titles);
	// The positions used below follow the titles just checked: 2 is View, 3 Measure, 4 Source, 5
	// Tests and 6 Help.
	const QList<QAction*> menus = frame.menuBar()->actions();
	const QStringList source = MenuTexts(menus[4]->menu());
	EXPECT_EQ((QStringList{"Output &On", "-", "&Output Control...", "Output &Impedance...", "User Defined &Limits...",
				  "&Ratings...", "&Frequency Modulation", "-", "Arbitrary &Waveforms...", "Output &Transients...", "-",
				  "I/O &Configuration...", "&Simulated Operation"}),
		source);
	EXPECT_EQ((QStringList{"&Inrush Current...", "&Dropout...", "&Surge/Sag..", "&Ring Generator...",
				  "Dips and &Interruptions...", "-", "&Modulation...", "-", "&Transfer Time...", "&Phase Difference..."}),
		MenuTexts(menus[5]->menu()));
	EXPECT_EQ((QStringList{"&Contents...", "&Search for help on...", "-", "&About QX AC Source GUI..."}),
		MenuTexts(menus[6]->menu()));
	const QStringList file = MenuTexts(menus[0]->menu());
	// value(0) gives an empty string if the menu has no entries, so the check fails instead of
	// reading past the end.
	EXPECT_EQ(QStringLiteral("&New Configuration..."), file.value(0));
	EXPECT_EQ(QStringLiteral("&Open Configuration..."), file.value(1));
	EXPECT_EQ(QStringLiteral("E&xit"), file.last());
	EXPECT_TRUE(file.contains(QStringLiteral("Export &Report...")));
	EXPECT_TRUE(MenuTexts(menus[3]->menu()).contains(QStringLiteral("Save Readings as &CSV...")));
	EXPECT_TRUE(MenuTexts(menus[2]->menu()).contains(QStringLiteral("R&efresh Instrument State")));
	EXPECT_TRUE(MenuTexts(menus[2]->menu()).contains(QStringLiteral("Instrument &Commands...")));
	EXPECT_TRUE(MenuTexts(menus[3]->menu()).contains(QStringLiteral("&Config Measurements...")));

	// The toolbar is compared by the command id stored in the data of each action, with 0 for a
	// separator. Tool tips are collected from the real buttons only.
	QList<int> order;
	QStringList tips;
	for (QAction* action : frame.ToolBar()->actions())
	{
		order << (action->isSeparator() ? 0 : action->data().toInt());
		if (!action->isSeparator())
			tips << action->toolTip();
	}
	EXPECT_EQ((QList<int>{57600, 57601, 57603, 0, 57607, 0, 32780, 32778, 0, 32839, 0, 32775, 32776, 0, 1173}), order);
	EXPECT_EQ(QStringLiteral("Reset"), tips.last());
	EXPECT_EQ(QStringLiteral("Reset the AC source"), frame.Action(ID_RESET_SOURCE)->statusTip());
	EXPECT_EQ(QSize(16, 15), frame.ToolBar()->iconSize());

	QStringList panes;
	// The status bar may own other labels, so only direct children whose object name starts with
	// "pane" are compared.
	for (QLabel* pane : frame.statusBar()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
		if (pane->objectName().startsWith(QStringLiteral("pane")))
			panes << pane->text();
	EXPECT_EQ((QStringList{" Simulation ", "Model Unknown", " OUTPUT OFF "}), panes);
	frame.SetMessageText(QStringLiteral("Measuring..."));
	EXPECT_EQ(QStringLiteral("Measuring..."), frame.statusBar()->currentMessage());
}

TEST(MainFrame, EnableAndCheckRules)
{
	App();
	acs::CAcsdeskDoc document;
	document.OnNewDocument();
	CMainFrame frame(document);
	// Looks the action up anew at each call, so it reports the state after the latest update.
	auto enabled = [&](int id) { return frame.Action(id)->isEnabled(); };

	// Available now: the file, document and help commands.
	for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_IO_CONFIGURATION, ID_SIMULATED_OPERATION,
			 ID_REFRESH_INSTRUMENT, ID_RESET_SOURCE, ID_APP_ABOUT, ID_HELP_CONTENTS, ID_APP_EXIT})
		EXPECT_TRUE(enabled(id)) << id;
	EXPECT_TRUE(frame.Action(ID_SIMULATED_OPERATION)->isChecked());
	// Windows that do not exist yet: present and disabled.
	for (int id : {ID_ARBITRARY_WAVEFORMS, ID_OUTPUT_TRANSIENTS, ID_MODULATION, ID_ZOOM_IN, ID_FILE_PRINT,
			 ID_CONFIG_MEASUREMENTS, ID_INRUSH_CURRENT})
		EXPECT_FALSE(enabled(id)) << id;

	// Shared by the handlers installed below. The final check expects exactly one run, from the
	// single trigger at the end.
	int runs = 0;
	for (int id : {ID_OUTPUT_TRANSIENTS, ID_TRANSFER_TIME, ID_FREQUENCY_MODULATION, ID_MODULATION, ID_PHASE_DIFFERENCE,
			 ID_OUTPUT_IMPEDANCE})
		frame.SetCommandHandler(id, [&runs] { runs++; });
	// The simulator has the impedance and analyzer features once identified.
	document.GetSource()->Open();
	// The features are known only after Identify(), and UpdateCommandUI() then applies them to the
	// actions.
	document.GetSource()->Identify();
	frame.UpdateCommandUI();
	struct Case
	{
		bool transientEditor;
		bool transferTime;
		std::map<int, bool> expected;
	};
	// The two windows exclude each other's command. An open transient editor also blocks the I/O
	// configuration and simulated operation, whereas an open transfer time window blocks both
	// modulation commands but leaves the I/O configuration available.
	const Case cases[] = {
		{false, false,
			{{ID_IO_CONFIGURATION, true}, {ID_SIMULATED_OPERATION, true}, {ID_OUTPUT_TRANSIENTS, true},
				{ID_TRANSFER_TIME, true}, {ID_FREQUENCY_MODULATION, true}, {ID_MODULATION, true},
				{ID_PHASE_DIFFERENCE, true}, {ID_OUTPUT_IMPEDANCE, true}}},
		{true, false,
			{{ID_IO_CONFIGURATION, false}, {ID_SIMULATED_OPERATION, false}, {ID_OUTPUT_TRANSIENTS, true},
				{ID_TRANSFER_TIME, false}, {ID_FREQUENCY_MODULATION, true}, {ID_MODULATION, true}}},
		{false, true,
			{{ID_IO_CONFIGURATION, true}, {ID_OUTPUT_TRANSIENTS, false}, {ID_TRANSFER_TIME, true},
				{ID_FREQUENCY_MODULATION, false}, {ID_MODULATION, false}, {ID_PHASE_DIFFERENCE, true}}},
	};
	for (const Case& c : cases)
	{
		// No UpdateCommandUI() follows here: the two setters have to refresh the actions
		// themselves.
		frame.SetTransientEditorOpen(c.transientEditor);
		frame.SetTransferTimeOpen(c.transferTime);
		for (const auto& [id, expected] : c.expected)
			EXPECT_EQ(expected, enabled(id)) << id << " editor " << c.transientEditor << " transfer " << c.transferTime;
	}

	// A live source that has not been identified lacks the analyzer and impedance features.
	frame.SetTransientEditorOpen(false);
	frame.SetTransferTimeOpen(false);
	document.NewConfiguration(false);
	frame.UpdateCommandUI();
	for (int id : {ID_TRANSFER_TIME, ID_FREQUENCY_MODULATION, ID_PHASE_DIFFERENCE, ID_OUTPUT_IMPEDANCE})
		EXPECT_FALSE(enabled(id)) << id;
	EXPECT_FALSE(frame.Action(ID_SIMULATED_OPERATION)->isChecked());
	// trigger() does nothing on a disabled action, so the count of 1 shows that modulation stays
	// available without the analyzer features.
	frame.Action(ID_MODULATION)->trigger();
	EXPECT_EQ(1, runs);
}

TEST(MainFrame, DocumentHintsReachTheViews)
{
	App();
	ScriptedPrompt prompt;
	acs::CAcsdeskDoc document;
	document.OnNewDocument();
	// The source has to be open, or the reset below would show an error and send no hint.
	document.GetSource()->Open();
	CMainFrame frame(document);
	QList<int> hints;
	QObject::connect(&frame, &CMainFrame::DocumentUpdated, [&](int hint) { hints << hint; });
	frame.Action(ID_REFRESH_INSTRUMENT)->trigger();
	frame.Action(ID_RESET_SOURCE)->trigger();
	document.UpdateAllViews(acs::HINT_WAVESHAPES);
	document.UpdateAllViews(acs::HINT_TIME_BASE);
	document.UpdateAllViews(acs::HINT_MEASUREMENT_SETTINGS);
	// Hints are plain integers, some of them written as character codes. The refresh and the reset
	// both send '*', and the three direct updates follow in the order of their calls.
	EXPECT_EQ((QList<int>{'*', '*', '+', ',', 0}), hints);
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST(MainFrame, AboutBoxShowsTheVersion)
{
	App();
	CAboutDlg about;
	QStringList texts;
	for (QLabel* label : about.findChildren<QLabel*>())
		texts << label->text();
	// The whole label text has to match, including the two spaces after "Version".
	EXPECT_TRUE(texts.contains(QStringLiteral("Version  A.01.03")));
	EXPECT_TRUE(texts.contains(QStringLiteral("QX AC Source GUI")));
}

TEST(MainFrame, HelpOpensTheBundledManual)
{
	// Only the presence of the file is checked. No viewer is started.
	EXPECT_TRUE(QFileInfo::exists(CMainFrame::ManualPath())) << CMainFrame::ManualPath().toStdString();
}

TEST(Application, FirstStartWithoutDefaultSetRunsOnTheSimulator)
{
	App();
	TempDir dir;
	// Start-up looks for default.set in the working directory, so an empty one gives the case of a
	// first start.
	ScopedWorkingDirectory cwd(dir.Path());
	ScriptedPrompt prompt;
	CAcsdeskApp application;
	application.InitInstance({QStringLiteral("acsdesk")});
	ASSERT_EQ(1u, prompt.Texts().size());
	EXPECT_NE(std::string::npos, prompt.Texts()[0].find("default.set"));
	acs::CAcsdeskDoc& doc = application.Document();
	EXPECT_TRUE(doc.IsSimulated());
	ASSERT_NE(nullptr, dynamic_cast<acs::CACPowerSourceSimulator*>(doc.GetSource()));
	// The simulator already takes settings at this point, without a further Open() from the test.
	EXPECT_EQ(0, doc.GetSource()->SetVoltage(115));
	EXPECT_TRUE(application.MainFrame()->isVisible());
	// Untitled: the missing file is not the document's.
	EXPECT_EQ(QStringLiteral("QX AC Source GUI"), application.MainFrame()->windowTitle());
	EXPECT_FALSE(application.MainFrame()->RecentFiles().contains(QString::fromStdString(dir.File("default.set"))));

	// Once saved as default.set, the next start opens it without a message.
	EXPECT_TRUE(doc.OnSaveDocument(dir.File("default.set")));
	// Drops the message of the first start, so that the empty list below speaks for the second
	// start alone.
	prompt.Clear();
	CAcsdeskApp second;
	second.InitInstance({QStringLiteral("acsdesk")});
	EXPECT_TRUE(prompt.Texts().empty());
	EXPECT_TRUE(second.Document().IsSimulated());
}

TEST(Application, CommandLineNamesTheFileOrAsksForAutomation)
{
	App();
	struct Case
	{
		const char* argument;
		bool automation;
	};
	// The switch is accepted with one dash, two dashes or a slash and in any case, but only as a
	// whole word: a trailing letter makes it an ordinary argument.
	for (const Case& c : {Case{"--automation", true}, Case{"-Automation", true}, Case{"-Embedding", true},
			 Case{"/embedding", true}, Case{"other.set", false}, Case{"-Automationx", false}})
		EXPECT_EQ(c.automation, CAcsdeskApp::IsAutomationSwitch(QString::fromUtf8(c.argument))) << c.argument;

	ScriptedPrompt prompt;
	CAcsdeskApp automation;
	automation.InitInstance({QStringLiteral("acsdesk"), QStringLiteral("-Embedding")});
	// Under automation the main window is created but stays hidden and no message appears, yet the
	// document already has a source.
	EXPECT_TRUE(automation.IsAutomation());
	EXPECT_FALSE(automation.MainFrame()->isVisible());
	EXPECT_TRUE(prompt.Texts().empty());
	EXPECT_NE(nullptr, automation.Document().GetSource());

	TempDir dir;
	acs::CAcsdeskDoc bench;
	bench.OnNewDocument();
	// Saved by a separate document first, so that the start below has a real settings file to
	// open.
	ASSERT_TRUE(bench.OnSaveDocument(dir.File("bench.set")));
	CAcsdeskApp named;
	named.InitInstance({QStringLiteral("acsdesk"), QString::fromStdString(dir.File("bench.set"))});
	EXPECT_EQ(dir.File("bench.set"), named.Document().GetPathName());
}

namespace {

// Answers the next modal dialog with Cancel and tells what it was.
class ModalCanceller
{
public:
	// Create it before the call that opens the dialog. That call blocks in the dialog's event
	// loop, where this timer goes on firing every 20 ms and closes what it finds.
	ModalCanceller()
	{
		m_timer.setInterval(20);
		QObject::connect(&m_timer, &QTimer::timeout, [this] {
			if (QWidget* modal = QApplication::activeModalWidget())
			{
				// The name is noted on every tick that finds a modal window. A QDialog is closed
				// at once and so appears once, but a modal window of another kind would stay open
				// and be noted again.
				m_seen << QString::fromUtf8(modal->metaObject()->className());
				if (auto* dialog = qobject_cast<QDialog*>(modal))
					dialog->reject();
			}
		});
		m_timer.start();
	}
	// The reference is valid only as long as this object lives.
	const QStringList& Seen() const { return m_seen; }

private:
	QTimer m_timer;
	QStringList m_seen;
};

} // namespace

// Settings files come from other benches: none of them may stop the program or be written over.
TEST(Application, StartUpSurvivesAFileItCannotUse)
{
	App();
	TempDir dir;
	acs::CAcsdeskDoc good;
	good.OnNewDocument();
	ASSERT_TRUE(good.OnSaveDocument(dir.File("good.set")));
	std::string valid = ReadTextFile(dir.File("good.set"));
	std::string otherTag = valid;
	// One character of a good file is changed, so the tag alone has to be enough for the file to
	// be refused.
	otherTag[9] = '1';  // "1999A0101"
	struct Case
	{
		const char* name;
		std::string content;
		bool asDefault;
	};
	// The cases are a foreign tag, a file cut in half, plain text, and the foreign tag again under
	// the name that is opened without being asked for.
	const Case cases[] = {
		{"other.set", otherTag, false},
		{"truncated.set", valid.substr(0, valid.size() / 2), false},
		{"README", "This folder holds the bench's settings files; see the wiki for details.\n", false},
		{"default.set", otherTag, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// A new working directory for each case, so a default.set from one case cannot be picked
		// up by another.
		TempDir work;
		ScopedWorkingDirectory cwd(work.Path());
		const std::string path = work.Write(c.name, c.content);
		ScriptedPrompt prompt;
		CAcsdeskApp application;
		QStringList arguments{QStringLiteral("acsdesk")};
		// default.set is left off the command line, because start-up has to find it by itself.
		if (!c.asDefault)
			arguments << QString::fromStdString(path);
		application.InitInstance(arguments);

		// The failure is reported once, and the program then goes on with the simulator and an
		// untitled document.
		EXPECT_EQ(1u, prompt.Texts().size());
		acs::CAcsdeskDoc& doc = application.Document();
		EXPECT_TRUE(doc.IsSimulated());
		EXPECT_NE(nullptr, dynamic_cast<acs::CACPowerSourceSimulator*>(doc.GetSource()));
		// The empty path is what protects the file: without a name, Save has to ask for one
		// instead of writing over the file that was refused.
		EXPECT_EQ("", doc.GetPathName());
		CMainFrame& frame = *application.MainFrame();
		EXPECT_EQ(QStringLiteral("QX AC Source GUI"), frame.windowTitle());
		EXPECT_FALSE(frame.RecentFiles().contains(QString::fromStdString(path)));

		// File > Save asks for a name (cancelled here) and leaves the file as it was.
		ModalCanceller canceller;
		frame.Action(ID_FILE_SAVE)->trigger();
		// Exactly one dialog, the file dialog, was seen. Any other question on the way would show
		// up in this list.
		EXPECT_EQ(QStringList{QStringLiteral("QFileDialog")}, canceller.Seen());
		EXPECT_EQ(c.content, ReadTextFile(path));

		frame.Action(ID_APP_EXIT)->trigger();
		EXPECT_FALSE(frame.isVisible());
		// Leaving the program closes the window and releases the source, and the prompt count
		// below shows that it happens without another message.
		EXPECT_EQ(nullptr, doc.GetSource());
		EXPECT_EQ(1u, prompt.Texts().size());
	}
}

TEST(Application, ASettingsFileThatSwitchesLoggingOnSaysSo)
{
	App();
	TempDir dir;
	acs::CAcsdeskDoc logging;
	logging.OnNewDocument();
	// The log path is part of the saved settings, so merely opening this file switches logging on.
	logging.Settings().measurementLogPath = dir.File("bench.mlg");
	ASSERT_TRUE(logging.OnSaveDocument(dir.File("logging.set")));
	ScriptedPrompt prompt;
	CAcsdeskApp application;
	application.InitInstance({QStringLiteral("acsdesk"), QString::fromStdString(dir.File("logging.set"))});
	QLabel* pane = application.MainFrame()->LoggingPane();
	EXPECT_TRUE(pane->isVisible());
	// The pane has room for the file name only, and the full path is in its tool tip.
	EXPECT_EQ(QStringLiteral(" Logging to bench.mlg "), pane->text());
	EXPECT_EQ(QString::fromStdString(dir.File("bench.mlg")), pane->toolTip());

	// Turned off (here by a new document), the pane goes.
	application.MainFrame()->Action(ID_FILE_NEW)->trigger();
	EXPECT_FALSE(pane->isVisible());
}

// Instrument error texts and file names can hold anything; a box never reads them as markup.
TEST(MessageBoxPrompt, ShowsTextsAsTheyAre)
{
	App();
	// Constructing the object is enough to make it the current prompt, which is why Show() is
	// called through CurrentPrompt() below.
	CMessageBoxPrompt prompt;
	const QString text = QStringLiteral("Cannot open <b>x</b>.set: <a href=\"file:///etc\">here</a>");
	QString shown;
	// Starts as AutoText, the mode in which Qt decides by itself whether a text is markup, so the
	// final check passes only if the box was really read.
	Qt::TextFormat format = Qt::AutoText;
	// Show() blocks until its box is closed, so reading and accepting the box are queued
	// beforehand and run in the box's event loop.
	QTimer::singleShot(0, [&] {
		auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
		ASSERT_NE(nullptr, box);
		shown = box->text();
		format = box->textFormat();
		box->accept();
	});
	acs::CurrentPrompt().Show(text.toStdString(), acs::PromptIcon::Error);
	EXPECT_EQ(text, shown);
	EXPECT_EQ(Qt::PlainText, format);
}

TEST(MainFrame, RecentFilesKeepTheLastFourNewestFirst)
{
	App();
	TempDir dir;
	ScriptedPrompt prompt;
	acs::CAcsdeskDoc document;
	document.OnNewDocument();
	// The files are saved before the frame exists, so the list is filled by the openings below.
	for (const char* name : {"a.set", "b.set", "c.set", "d.set", "e.set"})
		ASSERT_TRUE(document.OnSaveDocument(dir.File(name)));
	CMainFrame frame(document);
	// After the first five the list is e, d, c, b, with a dropped as the fifth. Opening c again
	// moves it to the front instead of adding it twice, which gives c, e, d, b.
	for (const char* name : {"a.set", "b.set", "c.set", "d.set", "e.set", "c.set"})
		EXPECT_TRUE(frame.OpenDocumentFile(QString::fromStdString(dir.File(name))));
	// Only files that really opened enter the list.
	EXPECT_FALSE(frame.OpenDocumentFile(QString::fromStdString(dir.File("missing.set"))));
	EXPECT_FALSE(frame.OpenDocumentFile(QString::fromStdString(dir.Write("notes.set", "not a settings file"))));
	QStringList names;
	for (const QString& path : frame.RecentFiles())
		names << QFileInfo(path).fileName();
	EXPECT_EQ((QStringList{"c.set", "e.set", "d.set", "b.set"}), names);
	EXPECT_EQ(QStringLiteral("&1 c.set"), frame.Action(ID_FILE_MRU_FILE1)->text());
	// The menu ids of the recent files are consecutive, so the first id plus 3 is the fourth and
	// last entry.
	EXPECT_TRUE(frame.Action(ID_FILE_MRU_FILE1 + 3)->isVisible());
}

TEST(SettingsProfile, KeepsSectionsAndKeysInTheIniFile)
{
	TempDir dir;
	// Set before the profile is made, so that its file lands in the temporary directory and not
	// among the user's own settings. The variable stays set for the rest of the process.
	setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
	{
		// The inner block ends the profile's life before the file is read, so that its values have
		// been written out by then.
		CSettingsProfile profile;
		EXPECT_EQ(&profile, &acs::CurrentProfile());
		acs::CurrentProfile().WriteInt("DUAL", "VHighPct", 90);
		EXPECT_EQ(90, acs::CurrentProfile().GetInt("DUAL", "VHighPct", 95));
		// Nothing was written under this key, so the default passed in comes back.
		EXPECT_EQ(5, acs::CurrentProfile().GetInt("DUAL", "VLowPct", 5));
	}
	QFile file(QString::fromStdString(dir.File("acsdesk/acsdesk.conf")));
	ASSERT_TRUE(file.open(QIODevice::ReadOnly));
	const QString text = QString::fromUtf8(file.readAll());
	EXPECT_TRUE(text.contains(QStringLiteral("[DUAL]\nVHighPct=90"))) << text.toStdString();
	CSettingsProfile reread;
	// The default here is 95, so 90 can only have come from the file.
	EXPECT_EQ(90, acs::CurrentProfile().GetInt("DUAL", "VHighPct", 95));
}

TEST(MainFrame, ResetErrorsAreShownWithTheirMessage)
{
	App();
	ScriptedPrompt prompt;
	acs::CAcsdeskDoc document;
	document.OnNewDocument();  // not yet connected
	CMainFrame frame(document);
	QList<int> hints;
	QObject::connect(&frame, &CMainFrame::DocumentUpdated, [&](int hint) { hints << hint; });
	// The reset fails on the unopened connection. Its error text is shown with "Error: " in front,
	// and as nothing changed, the views get no hint.
	frame.Action(ID_RESET_SOURCE)->trigger();
	EXPECT_EQ(std::vector<std::string>{"Error: The connection to the AC Source has not been opened. Please check the IO "
									   "settings."},
		prompt.Texts());
	EXPECT_TRUE(hints.isEmpty());
}
