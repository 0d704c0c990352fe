// The main view offscreen on the simulated source: controls, the edit cycle, Enter and Esc, spins, the
// waveshape list, the output switch, the status panes, the layout and the application's wiring.
#include "app/AcsdeskApp.h"
#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "measure/MeasurementArea.h"
#include "panel/CommandViewer.h"
#include "resources/Resource.h"
#include "view/ACsrcView.h"
#include "view/ClippedSineDialog.h"
#include "widgets/SpinArrows.h"

#include "MainWindow.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "TestApplication.h"
#include "TransportFakes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The main window with its view on a simulated document, shown and active so that focus moves as it
// does for a user.
class ViewOnSimulator : public ::testing::Test
{
protected:
	// The document gets its simulated source before the view is created on it, and showing the
	// frame is what makes the view connect and measure. A test body therefore starts with a
	// connected, initialized view.
	void SetUp() override
	{
		App();
		document.OnNewDocument();
		view = new CACsrcView(document, frame);
		frame.SetView(view);
		ASSERT_TRUE(ShowActive(frame));
		// The first display has already talked to the source; clearing here means that Commands()
		// and Settings() return only what the test itself causes.
		sink.lines.clear();
	}

	QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(view->Control(id)); }
	QAbstractButton* Button(int id) const { return qobject_cast<QAbstractButton*>(view->Control(id)); }
	// Controls of the measurement area carry their decimal id as object name, so they are found by
	// that name and not through view->Control().
	QWidget* AreaControl(int id) const { return view->MeasurementArea()->findChild<QWidget*>(QString::number(id)); }

	// Types into the field as a user does; without focus the keys go to the field without moving it.
	void Type(int id, const QString& text, bool focus = true)
	{
		// Selecting the whole text first makes the typed keys replace the present value instead of
		// being inserted into it. With focus set to false the focus stays where it is, so no focus
		// change can discard an edit that is already pending in another field.
		QLineEdit* edit = Edit(id);
		if (focus)
			edit->setFocus();
		edit->selectAll();
		QTest::keyClicks(edit, text);
	}

	// Keeps the order of sending and drops the recorded lines that are not flagged as commands.
	// The vector is a new copy on each call, so iterators of two calls must not be mixed.
	std::vector<std::string> Commands() const
	{
		std::vector<std::string> commands;
		for (const auto& [text, isCommand] : sink.lines)
			if (isCommand)
				commands.push_back(text);
		return commands;
	}

	// The commands sent that begin with one of the output setters' headers.
	std::vector<std::string> Settings() const
	{
		// The comparison is case-sensitive and looks at the beginning only: "volt" also catches
		// "volt:offset     5.000" and "Func" also "Func:Csin 50", while "OUTP:STAT 0" is left out.
		// The four headers differ in their first letter, so no command is listed twice.
		std::vector<std::string> settings;
		for (const std::string& command : Commands())
			for (const char* header : {"volt", "freq", "curr", "Func"})
				if (command.rfind(header, 0) == 0)
					settings.push_back(command);
		return settings;
	}

	ScriptedPrompt prompt;
	// Declared before the frame, which is constructed with it; members are destroyed in reverse
	// order, so the document outlives the window.
	acs::CAcsdeskDoc document;
	CMainFrame frame{document};
	// Handed to the frame through SetView and not deleted by the fixture.
	CACsrcView* view = nullptr;
	RecordingSink sink;
};

// The fields that lock one another: while one holds a pending edit the others are disabled.
const int EditIds[] = {IDC_VOLTAGE, IDC_DC_OFFSET, IDC_FREQUENCY, IDC_CURRENT_LIMIT, IDC_PEAK_CURRENT};
const int SpinIds[] = {IDC_VOLTAGE_SPIN, IDC_DC_OFFSET_SPIN, IDC_FREQUENCY_SPIN, IDC_CURRENT_LIMIT_SPIN,
	IDC_PEAK_CURRENT_SPIN};
// Measurement controls that are disabled while an edit is pending; they are looked up with
// AreaControl, not with view->Control().
const int LockedAreaIds[] = {IDC_MEASURE, IDC_CONFIG, IDC_TIME_BASE};

} // namespace

TEST_F(ViewOnSimulator, ControlsCarryTheirTextsTipsAndTheSimulatedSourcesState)
{
	struct Case
	{
		int id;
		const char* text;  // nullptr: no text to compare
		const char* tip;
	};
	// The numeric texts are padded on the left to eight characters with three decimals, so the
	// leading blanks belong to the expected value: 60 is shown as two blanks and "60.000".
	const Case cases[] = {
		{IDC_OUTPUT_ON, "Output ON", "Turn the AC source output ON"},
		{IDC_OUTPUT_OFF, "Output OFF", "Turn the AC source output OFF"},
		{IDC_ENTER, "Enter", "Send the numeric values to the AC source. Escape to cancel "},
		{IDC_VOLTAGE, " 120.000", "RMS Output Voltage"},
		{IDC_DC_OFFSET, "   0.000", "DC offset voltage"},
		{IDC_FREQUENCY, "  60.000", "Output frequency"},
		{IDC_CURRENT_LIMIT, "  13.130", "RMS Current limit"},
		{IDC_PEAK_CURRENT, "  26.000", "Peak Current Limit"},
		{IDC_WAVESHAPE, nullptr, "Select the Output waveshape. "},
		{IDC_ALL_PHASES, "All Phases", "Check this to send settings to all phases at once."},
		{IDC_PHASE1, "1", "Select phase 1 for all new measurements and settings."},
		{IDC_PHASE2, "2", "Select phase 2 for all new measurements and settings."},
		{IDC_PHASE3, "3", "Select phase 3 for all new measurements and settings."},
	};
	for (const Case& c : cases)
	{
		QWidget* control = view->Control(c.id);
		ASSERT_NE(nullptr, control) << c.id;
		EXPECT_EQ(QString::fromUtf8(c.tip), control->toolTip()) << c.id;
		if (!c.text)
			continue;
		// The table mixes fields and buttons, so the cast decides which text is compared. The
		// waveshape list is neither, which is why its text is nullptr and it has left the loop
		// body before this point.
		if (auto* edit = qobject_cast<QLineEdit*>(control))
			EXPECT_EQ(QString::fromUtf8(c.text), edit->text()) << c.id;
		else
			EXPECT_EQ(QString::fromUtf8(c.text), qobject_cast<QAbstractButton*>(control)->text()) << c.id;
	}
	EXPECT_EQ(QStringLiteral("Output Control"), qobject_cast<QGroupBox*>(view->Control(IDC_OUTPUT_GROUP))->title());
	EXPECT_EQ(QStringLiteral("Selected Phase"), qobject_cast<QGroupBox*>(view->Control(IDC_PHASE_GROUP))->title());
	// The probe is not meant to be seen; the layout test below uses its position as the left limit
	// for the output group.
	EXPECT_FALSE(view->Control(IDC_LAYOUT_PROBE)->isVisible());

	// Normal enable state of the simulated 3522B: DC offset and peak current, one phase.
	EXPECT_FALSE(Button(IDC_ENTER)->isEnabled());
	for (int id : EditIds)
		EXPECT_TRUE(view->Control(id)->isEnabled()) << id;
	EXPECT_FALSE(Button(IDC_ALL_PHASES)->isEnabled());
	EXPECT_FALSE(Button(IDC_PHASE2)->isEnabled());
	EXPECT_FALSE(Button(IDC_PHASE3)->isEnabled());
	EXPECT_TRUE(Button(IDC_PHASE1)->isChecked());

	auto* shapes = qobject_cast<QComboBox*>(view->Control(IDC_WAVESHAPE));
	EXPECT_EQ(3, shapes->count());
	EXPECT_EQ(QStringLiteral("Simulation"), frame.Pane(ID_PANE_CONNECTION)->text());
	EXPECT_EQ(QStringLiteral("QX 3522B"), frame.Pane(ID_PANE_MODEL)->text());
	// Depth zero means that each wait cursor started while connecting has been ended again.
	EXPECT_EQ(0, prompt.WaitCursorDepth());
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(ViewOnSimulator, FirstDisplayConnectsAndMeasuresOnceInSimulation)
{
	EXPECT_TRUE(view->IsInitialized());
	// The readings start out as NO_READING is the marker for a missing value, so one differing
	// entry is enough to show that a measurement was taken.
	const acs::MeasurementReadings& readings = view->MeasurementArea()->Readings();
	EXPECT_NE(readings.main.end(),
		std::find_if(readings.main.begin(), readings.main.end(), [](double v) { return v != acs::NO_READING; }));
	// Later displays neither reconnect nor measure.
	view->hide();
	// SetUp cleared the sink after the first display, so a command recorded now could only come
	// from this second one.
	view->show();
	EXPECT_TRUE(Commands().empty());
}

TEST_F(ViewOnSimulator, TypingLocksEverythingButTheFieldUntilEscapeRestoresTheStoredValue)
{
	Type(IDC_VOLTAGE, QStringLiteral("99"));
	EXPECT_TRUE(view->IsEditing());
	// Compared for equality, not tested as a bit: the mask must hold the voltage and nothing else.
	EXPECT_EQ(acs::EDIT_VOLTAGE, view->OutputPanel().State().editMask);
	EXPECT_TRUE(document.IsModified());
	EXPECT_TRUE(Button(IDC_ENTER)->isEnabled());
	EXPECT_TRUE(Edit(IDC_VOLTAGE)->isEnabled());
	// Enabled is expected for the voltage field alone; the other four must be locked.
	for (int id : EditIds)
		EXPECT_EQ(id == IDC_VOLTAGE, view->Control(id)->isEnabled()) << id;
	for (int id : {IDC_OUTPUT_ON, IDC_OUTPUT_OFF})
		EXPECT_FALSE(view->Control(id)->isEnabled()) << id;
	for (int id : LockedAreaIds)
		EXPECT_FALSE(AreaControl(id)->isEnabled()) << id;

	QTest::keyClick(Edit(IDC_VOLTAGE), Qt::Key_Escape);
	EXPECT_FALSE(view->IsEditing());
	EXPECT_EQ(QStringLiteral(" 120.000"), Edit(IDC_VOLTAGE)->text());
	EXPECT_FALSE(Button(IDC_ENTER)->isEnabled());
	for (int id : EditIds)
		EXPECT_TRUE(view->Control(id)->isEnabled()) << id;
	for (int id : LockedAreaIds)
		EXPECT_TRUE(AreaControl(id)->isEnabled()) << id;
	// Covers the typing as well as the Escape: neither may send a setting.
	EXPECT_TRUE(Settings().empty());

	// What the program writes into the fields is no edit.
	EXPECT_EQ(0, view->ApplyVoltage(110));
	// ApplyVoltage rewrites the field's text just as typing does, yet the view must not take that
	// change for the start of an edit, or the controls would lock after each setting sent by the
	// program.
	EXPECT_EQ(QStringLiteral(" 110.000"), Edit(IDC_VOLTAGE)->text());
	EXPECT_FALSE(view->IsEditing());
}

TEST_F(ViewOnSimulator, AnEditIsDiscardedWhenTheFocusGoesAnywhereButEnter)
{
	Type(IDC_VOLTAGE, QStringLiteral("99"));
	// Moving the focus to the list stands for a user clicking elsewhere in the window while the
	// typed 99 is still unsent.
	view->Control(IDC_WAVESHAPE)->setFocus(Qt::MouseFocusReason);
	EXPECT_FALSE(view->IsEditing());
	EXPECT_EQ(QStringLiteral(" 120.000"), Edit(IDC_VOLTAGE)->text());
	EXPECT_TRUE(Settings().empty());

	// Going to Enter keeps the edit, and Enter sends it.
	Type(IDC_VOLTAGE, QStringLiteral("99"));
	QTest::mouseClick(Button(IDC_ENTER), Qt::LeftButton);
	// A single command also shows that the edit discarded above left nothing behind that Enter
	// could send later.
	EXPECT_EQ((std::vector<std::string>{"volt    99.000"}), Settings());
	EXPECT_FALSE(view->IsEditing());
	EXPECT_EQ(QStringLiteral("  99.000"), Edit(IDC_VOLTAGE)->text());
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(ViewOnSimulator, AVoltageOutsideTheUserLimitsShowsString144AndSendsNothing)
{
	// 350 lies above both the user maximum of 300 and the instrument maximum of 300.517. The
	// message names 300, so the user limits are checked first.
	Type(IDC_VOLTAGE, QStringLiteral("350"));
	QTest::keyClick(Edit(IDC_VOLTAGE), Qt::Key_Return);
	EXPECT_EQ((std::vector<std::string>{
				  "The value 350 is not within the user defined limits. Please enter a value between 0 and 300"}),
		prompt.Texts());
	EXPECT_TRUE(Settings().empty());
	// A refused value keeps the edit open, with the focus in the field and its text selected, so
	// that the next key replaces it.
	EXPECT_TRUE(view->IsEditing());
	EXPECT_EQ(Edit(IDC_VOLTAGE), QApplication::focusWidget());
	EXPECT_EQ(QStringLiteral("350"), Edit(IDC_VOLTAGE)->selectedText());

	// A text that is no number is refused by the instrument-limit check.
	prompt.Clear();
	Type(IDC_VOLTAGE, QStringLiteral("1x"));
	// Commits directly, without a key, and must go through the same checks as Enter.
	view->CommitEdits();
	EXPECT_EQ((std::vector<std::string>{"Please enter a number between    0.000 and  300.517 for voltage"}), prompt.Texts());
	EXPECT_TRUE(Settings().empty());
}

TEST_F(ViewOnSimulator, EnterSendsSeveralEditsVoltageFrequencyCurrentPeakDc)
{
	// Editing one field disables the others; re-enabled, each adds its bit. The focus stays on the list,
	// which no edit disables.
	view->Control(IDC_WAVESHAPE)->setFocus();
	// Typed in the reverse of the order in which the voltage, frequency and current limit are
	// sent, so the expected sequence below can come only from the commit and not from the order of
	// typing.
	const std::pair<int, const char*> typed[] = {{IDC_DC_OFFSET, "5"}, {IDC_PEAK_CURRENT, "30"},
		{IDC_CURRENT_LIMIT, "10"}, {IDC_FREQUENCY, "50"}, {IDC_VOLTAGE, "115"}};
	for (const auto& [id, text] : typed)
	{
		Edit(id)->setEnabled(true);
		// Typed without moving the focus, because a focus change would discard the edits collected
		// so far.
		Type(id, QString::fromUtf8(text), false);
	}
	// 31 is 1 + 2 + 4 + 8 + 16: all five edit bits are pending together.
	EXPECT_EQ(31, view->OutputPanel().State().editMask);
	// The command's action is found by its object name, "command" followed by the id, and
	// triggered directly; this leaves the focus on the list.
	view->findChild<QAction*>(QStringLiteral("command%1").arg(ID_COMMIT_EDITS))->trigger();
	EXPECT_EQ((std::vector<std::string>{"volt   115.000", "freq    50.000", "curr:lev    10.000", "curr:peak    30.000",
				  "volt:offset     5.000"}),
		Settings());
	EXPECT_EQ(0, view->OutputPanel().State().editMask);
	EXPECT_EQ(QStringLiteral("   5.000"), Edit(IDC_DC_OFFSET)->text());
}

TEST_F(ViewOnSimulator, SpinsSendAtOnceAndClampIntoTheUserLimits)
{
	// Stored while the minimum still allows it; raising the minimum to 50 afterwards leaves a
	// stored value below the limit. The sink is then cleared so that this setting is not counted.
	ASSERT_EQ(0, view->ApplyVoltage(10));
	document.Settings().userVoltageMin = 50;
	sink.lines.clear();
	// The spin starts from the stored value and ends a pending edit.
	Type(IDC_VOLTAGE, QStringLiteral("7"));
	qobject_cast<CSpinArrows*>(view->Control(IDC_VOLTAGE_SPIN))->stepUp();
	// The step starts from the stored 10 and not from the typed 7; its result is raised to the
	// user minimum, so exactly one command with 50.000 goes out and no message appears.
	EXPECT_EQ((std::vector<std::string>{"volt    50.000"}), Settings());
	EXPECT_EQ(QStringLiteral("  50.000"), Edit(IDC_VOLTAGE)->text());
	EXPECT_FALSE(view->IsEditing());
	EXPECT_TRUE(Edit(IDC_FREQUENCY)->isEnabled());

	document.Settings().frequencyStep = 2.5;
	qobject_cast<CSpinArrows*>(view->Control(IDC_FREQUENCY_SPIN))->stepDown();
	// 60.000 less the step of 2.5 gives 57.500.
	EXPECT_EQ(QStringLiteral("  57.500"), Edit(IDC_FREQUENCY)->text());
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(ViewOnSimulator, TheClippedSineAsksForItsLevelFirstAndCancelKeepsThePresentShape)
{
	auto* shapes = qobject_cast<QComboBox*>(view->Control(IDC_WAVESHAPE));
	const int square = shapes->findText(QStringLiteral("SQUARE"));
	shapes->setCurrentIndex(square);
	// QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
	// emits it itself.
	emit shapes->activated(square);
	EXPECT_EQ((std::vector<std::string>{"Func SQUARE"}), Settings());
	sink.lines.clear();

	const int clipped = shapes->findText(QStringLiteral("CSINUSOID"));
	// Cancel comes first, so that it has SQUARE to fall back to and the commands recorded at the
	// end belong to the accepted pass alone.
	for (const bool accept : {false, true})
	{
		// Must be queued before activated is emitted: that call does not return until the modal
		// dialog closes, and the timer fires inside the dialog's own event loop.
		QTimer::singleShot(0, [accept] {
			auto* dialog = qobject_cast<CClippedSineDialog*>(QApplication::activeModalWidget());
			ASSERT_NE(nullptr, dialog);
			dialog->findChild<QDoubleSpinBox*>(QStringLiteral("level"))->setValue(50);
			accept ? dialog->accept() : dialog->reject();
		});
		shapes->setCurrentIndex(clipped);
		emit shapes->activated(clipped);
		if (!accept)
		{
			EXPECT_TRUE(Settings().empty());
			// The list already stood on CSINUSOID when the dialog opened, so cancelling has to set
			// the selection back.
			EXPECT_EQ(QStringLiteral("SQUARE"), shapes->currentText());
		}
	}
	// The level is sent before the shape is selected.
	EXPECT_EQ((std::vector<std::string>{"Func:Csin 50", "Func CSINUSOID"}), Settings());
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(ViewOnSimulator, TheOutputSwitchSetsTheSourceThePaneAndTheMenuCheck)
{
	Button(IDC_OUTPUT_OFF)->click();
	// Commands() is used here because the output switch is not among the headers that Settings()
	// lets through.
	EXPECT_EQ((std::vector<std::string>{"OUTP:STAT 0"}), Commands());
	EXPECT_EQ(QStringLiteral("Output OFF"), frame.Pane(ID_PANE_OUTPUT)->text());
	EXPECT_FALSE(frame.Pane(ID_PANE_OUTPUT)->isEnabled());
	EXPECT_FALSE(frame.Action(ID_OUTPUT_ON)->isChecked());

	frame.Action(ID_OUTPUT_ON)->trigger();
	// The sink is not cleared between the two switches, so the list holds both in order.
	EXPECT_EQ((std::vector<std::string>{"OUTP:STAT 0", "OUTP:STAT 1"}), Commands());
	EXPECT_TRUE(Button(IDC_OUTPUT_ON)->isChecked());
	EXPECT_EQ(QStringLiteral("Output ON"), frame.Pane(ID_PANE_OUTPUT)->text());
	EXPECT_TRUE(frame.Pane(ID_PANE_OUTPUT)->isEnabled());
	EXPECT_TRUE(frame.Action(ID_OUTPUT_ON)->isChecked());
}

TEST_F(ViewOnSimulator, ErrorsOfferTheIoConfiguration)
{
	bool configured = false;
	frame.SetCommandHandler(ID_IO_CONFIGURATION, [&configured] { configured = true; });
	// The answers are used in the order scripted: No for the first report, Yes for the second.
	prompt.Script(acs::PromptAnswer::No);
	prompt.Script(acs::PromptAnswer::Yes);
	for (int i = 0; i < 2; i++)
		view->ReportViewError(QStringLiteral("Error setting value: "), acs::CAcSrcException(205, "Write failed."));
	ASSERT_EQ(2u, prompt.Requests().size());
	// Heading, the exception's message and the question each stand on a line of their own; the
	// error number 205 does not appear.
	EXPECT_EQ("Error setting value: \nWrite failed.\nWould you like to edit the I/O Configuration parameters?",
		prompt.Requests()[0].text);
	EXPECT_EQ(acs::PromptButtons::YesNo, prompt.Requests()[0].buttons);
	EXPECT_EQ(acs::PromptIcon::Error, prompt.Requests()[0].icon);
	EXPECT_TRUE(configured);
}

TEST_F(ViewOnSimulator, TheGroupKeepsToTheRightEdgeUntilTheProbeStopsIt)
{
	QWidget* group = view->Control(IDC_OUTPUT_GROUP);
	// Taken before resizing, because the group must move with the window without changing its
	// width.
	const int groupWidth = group->width();
	frame.resize(1200, 800);
	QApplication::processEvents();
	// Left plus width is used since QRect::right() is one pixel less for historical reasons. With
	// a view 1200 wide and a group 200 wide, the group ends at 1198 and starts at 998, and the
	// area ends at 994.
	EXPECT_EQ(view->width() - 2, group->geometry().left() + group->width());
	QWidget* area = view->MeasurementArea();
	EXPECT_EQ(view->width() - groupWidth - 6, area->geometry().left() + area->width());
	EXPECT_EQ(view->height() - 4, area->geometry().top() + area->height());
	EXPECT_EQ(groupWidth, group->width());

	// Too narrow: the group stays where the probe still fitted; the area still ends 6 pixels before it.
	const int probeRight = view->Control(IDC_LAYOUT_PROBE)->geometry().left() + 1;
	// At this width the right-edge rule would put the group's left side at probeRight - 2, just
	// past the probe, so the limit has to take effect.
	view->resize(probeRight + groupWidth, 500);
	EXPECT_GE(group->geometry().left(), probeRight);
	EXPECT_EQ(view->width() - groupWidth - 6, area->geometry().left() + area->width());
}

TEST_F(ViewOnSimulator, ReconnectHintReadsTheSourceAgainAndWaveshapeHintRefillsTheList)
{
	// A text the source would not return, so its replacement proves that the identification was
	// read again.
	view->OutputPanel().State().modelText = "stale";
	document.OnRefreshInstrumentState();
	EXPECT_EQ(QStringLiteral("QX 3522B"), view->ModelText());
	// Kept in a variable because the iterators compared below must come from one and the same
	// vector.
	const std::vector<std::string> commands = Commands();
	EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "TRIG:ACQ:SOUR TTLT"));

	auto* shapes = qobject_cast<QComboBox*>(view->Control(IDC_WAVESHAPE));
	shapes->clear();
	document.UpdateAllViews(acs::HINT_WAVESHAPES);
	EXPECT_EQ(3, shapes->count());
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(ViewOnSimulator, TimeBaseHintSelectsTheDocumentsTimeBaseAndADoubleClickInTheGroupOpensOutputControl)
{
	document.Settings().timeBaseIndex = 4;
	document.UpdateAllViews(acs::HINT_TIME_BASE);
	EXPECT_EQ(4, view->MeasurementArea()->TimeBaseList()->currentIndex());

	int outputControl = 0;
	// Counted rather than flagged, so that a double click handled twice would show.
	frame.SetCommandHandler(ID_OUTPUT_CONTROL, [&outputControl] { outputControl++; });
	QTest::mouseDClick(view->Control(IDC_OUTPUT_GROUP), Qt::LeftButton, {}, QPoint(100, 360));
	EXPECT_EQ(1, outputControl);
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST(ViewOnFakeLibrary, ASwitchTheSourceRefusesLeavesTheOutputAsItWas)
{
	App();
	// Declared first and therefore destroyed last, after the document whose source works through
	// it.
	FakeOrna orna;
	ScriptedPrompt prompt;
	acs::CAcsdeskDoc document;
	document.NewConfiguration(false);
	// The window is not shown in this test, so the view's first display does not connect; the
	// source is opened by hand instead.
	ASSERT_EQ(acs::IO_SUCCESS, document.GetSource()->Open(acs::IOT_QXIB, "qxib7", 5, 5000));
	CMainFrame frame(document);
	auto* view = new CACsrcView(document, frame);
	frame.SetView(view);

	// From here on writes fail, until the value is set back to 0.
	orna.State().failWriteWith = 5;
	qobject_cast<QAbstractButton*>(view->Control(IDC_OUTPUT_ON))->click();
	ASSERT_EQ(1u, prompt.Texts().size());
	EXPECT_EQ(0u, prompt.Texts()[0].rfind("Error setting the output state: \n", 0)) << prompt.Texts()[0];
	EXPECT_FALSE(view->OutputPanel().State().outputOn);
	// The click itself has already checked the ON button, so a refused switch must move the check
	// back to OFF along with the state and the pane.
	EXPECT_TRUE(qobject_cast<QAbstractButton*>(view->Control(IDC_OUTPUT_OFF))->isChecked());
	EXPECT_EQ(QStringLiteral("Output OFF"), frame.Pane(ID_PANE_OUTPUT)->text());

	orna.State().failWriteWith = 0;
	qobject_cast<QAbstractButton*>(view->Control(IDC_OUTPUT_ON))->click();
	EXPECT_EQ("OUTP:STAT 1", orna.State().writes.back());
	EXPECT_TRUE(view->OutputPanel().State().outputOn);
	document.GetSource()->Close();
}

TEST(ViewInApplication, BothModesHaveTheViewAndTheViewMenuShowsTheCommandViewer)
{
	App();
	TempDir dir;
	// An empty directory keeps a default.set lying in the real working directory from influencing
	// the start.
	ScopedWorkingDirectory cwd(dir.Path());
	// Shared by both runs, so the count at the end covers the automation start as well as the
	// normal one.
	ScriptedPrompt prompt;
	{
		// The inner block destroys this application object before the second one is created.
		CAcsdeskApp automation;
		automation.InitInstance({QStringLiteral("acsdesk"), QStringLiteral("--automation")});
		ASSERT_NE(nullptr, automation.View());
		EXPECT_EQ(automation.View(), automation.MainFrame()->centralWidget());
		EXPECT_TRUE(automation.View()->IsInitialized());
		EXPECT_EQ(QStringLiteral("QX 3522B"), automation.View()->ModelText());
	}
	CAcsdeskApp application;
	application.InitInstance({QStringLiteral("acsdesk")});
	CACsrcView* view = application.View();
	ASSERT_NE(nullptr, view);
	EXPECT_TRUE(view->isVisible());
	EXPECT_EQ(QStringLiteral("QX 3522B"), application.MainFrame()->Pane(ID_PANE_MODEL)->text());

	QAction* commands = application.MainFrame()->Action(ID_INSTRUMENT_COMMANDS);
	ASSERT_TRUE(commands->isEnabled());
	// The viewer is looked up among the main window's children after the command has run.
	commands->trigger();
	EXPECT_NE(nullptr, application.MainFrame()->findChild<CCommandViewer*>());
	EXPECT_TRUE(application.MainFrame()->Action(ID_CONFIG_MEASUREMENTS)->isEnabled());
	// Only the missing default.set was reported.
	EXPECT_EQ(1u, prompt.Texts().size());
}
