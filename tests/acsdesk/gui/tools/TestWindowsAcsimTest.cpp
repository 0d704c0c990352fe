// The Tests menu's windows and the main panel's way into Output Control, offscreen on acsim through the
// real orna32 library: a modulation profile that moves the emulated output, the transfer time of a unit
// under test of known dead time, and the phase difference of one of known lag.
#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "instrument/ScpiText.h"
#include "platform/Profile.h"
#include "resources/Resource.h"
#include "tools/ModulationDialog.h"
#include "tools/OutputControlDialog.h"
#include "tools/PhaseDifferenceDialog.h"
#include "tools/ToolCommands.h"
#include "tools/ToolControls.h"
#include "tools/TransferTimeWindow.h"
#include "view/ACsrcView.h"

#include "AcsimReadings.h"
#include "AcsimSuite.h"
#include "MainWindow.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "TestApplication.h"

#include <QAbstractButton>
#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// In seconds. Crossing times are compared to within one such step; the dead time of 12.5 ms is 500
// of them.
constexpr double SampleInterval = 25e-6;

// Each test gets its own profile, prompt, document and main window, while the two emulators are
// shared by the suite. Show has to be called first, as it sets the view and connects the document.
class TestWindowsOnAcsim : public AcsimSuite
{
protected:
	static void SetUpTestSuite()
	{
		// The pair describes the unit under test: a dead time in seconds and a lag in degrees.
		// This one has 12.5 ms and no lag, the next one no dead time and 30 degrees.
		s_transfer = &StartAcsim(7, {"--model", "3522B", "--options", "20", "--eut", "0.0125,0"});
		s_lagging = &StartAcsim(8, {"--model", "3522B", "--options", "20", "--eut", "0,30"});
		InstallConfiguration();
	}

	// The body runs after the members have been built, so the pointer refers to a finished
	// profile.
	TestWindowsOnAcsim() { acs::InstallProfile(&profile); }

	// The body runs before the members are destroyed, so the source is closed and the profile
	// withdrawn while both still exist.
	~TestWindowsOnAcsim() override
	{
		if (document.GetSource())
			document.GetSource()->Close();
		acs::InstallProfile(nullptr);
	}

	// A live document on the interface with the main view shown (which connects) and the tool commands
	// installed, as the program has them; 120 V, 60 Hz, output on.
	void Show(AcsimProcess& acsim, const char* interfaceName)
	{
		App();
		// The reset comes first because it would undo the other settings. All are sent before the
		// view connects, so the main panel reads them from the source.
		for (const char* command : {"*RST", "Volt 120", "Freq 60", "Outp 1"})
			acsim.Send(command);
		// The view is set before the tool commands, which need it, and it is shown last, because
		// showing it is what connects.
		view = SetLiveView(document, frame, interfaceName, 5, 3000);
		InstallToolCommands(frame, document, *view);
		// Fatal assertions need a function returning void, which is why the view is handed over
		// through the member.
		ASSERT_TRUE(ShowActive(frame));
		ASSERT_TRUE(prompt.Texts().empty()) << prompt.Texts()[0];
	}

	inline static AcsimProcess* s_transfer = nullptr;
	inline static AcsimProcess* s_lagging = nullptr;
	acs::MemoryProfile profile;
	ScriptedPrompt prompt;
	acs::CAcsdeskDoc document;
	// Built from the document, so it has to be declared after it; it is then also destroyed before
	// it.
	CMainFrame frame{document};
	CACsrcView* view = nullptr;
};

// "  12.500msec" -> 0.0125 for the unit given.
double SecondsOf(const QString& shown, const std::string& unit)
{
	// The leading :: is needed because this function hides the global one of the same name that
	// does the conversion.
	return ::SecondsOf(shown.trimmed().toStdString(), unit);
}

// Runs the command and closes the modal dialog it opens; the dialog's class name.
QString ModalDialogOf(const std::function<void()>& command)
{
	QString name;
	// Queued before the command runs, because a modal dialog does not let the command return until
	// it is closed. The timer fires inside the dialog's own event loop, and the name stays empty
	// if no modal widget is active.
	QTimer::singleShot(0, [&name] {
		if (QWidget* modal = QApplication::activeModalWidget())
		{
			name = QString::fromUtf8(modal->metaObject()->className());
			modal->close();
		}
	});
	command();
	return name;
}

} // namespace

TEST_F(TestWindowsOnAcsim, DoubleClickInTheOutputGroupOpensOutputControl)
{
	Show(*s_lagging, "qxib8");
	QWidget* group = view->Control(IDC_OUTPUT_GROUP);
	ASSERT_NE(nullptr, group);
	// A point 4 pixels in from the left and 4 up from the bottom of the group: a corner at (10,
	// 200) gives (14, 196). The double click goes to the view, so the point is in the view's
	// coordinates.
	const QPoint inside = group->geometry().bottomLeft() + QPoint(4, -4);
	EXPECT_EQ(QStringLiteral("COutputControlDlg"),
		ModalDialogOf([&] { QTest::mouseDClick(view, Qt::LeftButton, {}, inside); }));
	EXPECT_EQ(QStringLiteral("CModulationDlg"), ModalDialogOf([&] { frame.Action(ID_MODULATION)->trigger(); }));
}

TEST_F(TestWindowsOnAcsim, OutputControlsResetAndRecallMakeTheMainPanelReadTheSourceAgain)
{
	Show(*s_lagging, "qxib8");
	// Reads the field anew at each call and drops the padding around the number.
	auto voltage = [&] { return qobject_cast<QLineEdit*>(view->Control(IDC_VOLTAGE))->text().trimmed(); };
	EXPECT_EQ(QStringLiteral("120.000"), voltage());
	COutputControlDlg dialog(document, 1, &frame);
	FindControl<QLineEdit>(&dialog, COutputControlDlg::IDC_STATE)->setText(QStringLiteral("2"));
	FindControl<QAbstractButton>(&dialog, COutputControlDlg::IDC_STORE)->click();
	FindControl<QAbstractButton>(&dialog, COutputControlDlg::IDC_RESET_SOURCE)->click();
	// Nothing here refreshes the panel, so the new value must come from the dialog's reset. Recall
	// below brings 120 back the same way.
	EXPECT_EQ(QStringLiteral("0.000"), voltage());
	FindControl<QAbstractButton>(&dialog, COutputControlDlg::IDC_RECALL)->click();
	EXPECT_EQ(QStringLiteral("120.000"), voltage());
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(TestWindowsOnAcsim, AnAmProfileSwingsTheOutputUntilAStepWithoutTimeEndsIt)
{
	Show(*s_lagging, "qxib8");
	CModulationDlg dialog(document, *view);
	dialog.show();
	// 10 Hz: one acquisition sees a whole modulation period, 110 V to 130 V RMS.
	dialog.SetSteps({{10, 10, 10, 10, 5, acs::MOD_AM, acs::SWEEP_NONE}, {10, 10, 10, 10, 0, acs::MOD_AM, acs::SWEEP_NONE}});
	QAbstractButton* run = FindControl<QAbstractButton>(&dialog, CModulationDlg::IDC_RUN);
	// The same button starts and aborts the run, and its text is the visible sign of which it will
	// do next.
	run->click();
	ASSERT_TRUE(dialog.Run().IsRunning());
	EXPECT_TRUE(prompt.Texts().empty());
	EXPECT_EQ(QStringLiteral("Abort"), run->text());
	EXPECT_TRUE(dialog.IsTimerActive());
	// While a run is on, the grid and Close are locked, and the selected row marks the step being
	// played.
	EXPECT_FALSE(FindControl<QWidget>(&dialog, CModulationDlg::IDC_CLOSE)->isEnabled());
	EXPECT_FALSE(dialog.Grid()->isEnabled());
	EXPECT_TRUE(dialog.Grid()->selectionModel()->isRowSelected(0, {}));
	// In LIST mode the output follows a programmed list instead of the fixed voltage. FIX after
	// the run shows that this was undone.
	EXPECT_EQ("LIST", s_lagging->Query("VOLT:MODE?"));

	std::vector<double> crests = CycleCrests(*document.GetSource());
	// Guards the dereferences below, since minmax_element on an empty range returns its end.
	ASSERT_GE(crests.size(), 5u);
	const auto [low, high] = std::minmax_element(crests.begin(), crests.end());
	// The cycles' crests sample the envelope a dozen times per modulation period and miss its own crests
	// by up to a sample; the swing is centred on the set voltage.
	const double crest = 120 * std::sqrt(2.0);
	// 120 V RMS has a crest of about 169.7 V and 10 V of modulation moves it by about 14.1 V. The
	// bounds accept 8.5 to 15.6 V on either side.
	const double swing = 10 * std::sqrt(2.0);
	EXPECT_NEAR(crest, (*low + *high) / 2, 3);
	EXPECT_GE(*high - crest, swing * 0.6);
	EXPECT_LE(*high - crest, swing * 1.1);
	EXPECT_GE(crest - *low, swing * 0.6);
	EXPECT_LE(crest - *low, swing * 1.1);
	// The first step was remembered.
	EXPECT_EQ("10", profile.GetString("Modulation", "StartAmpl", ""));

	// Step 1 lasts five ticks; the second step has no time and ends the run.
	for (int tick = 1; tick <= 5; tick++)
		dialog.OnTimer();
	// The handler was called directly, so the test does not wait for real time. The fifth call
	// uses up the first step's 5, and the 0 of the next step ends the run.
	EXPECT_FALSE(dialog.Run().IsRunning());
	EXPECT_FALSE(dialog.IsTimerActive());
	EXPECT_EQ(QStringLiteral("Run "), run->text());
	EXPECT_TRUE(FindControl<QWidget>(&dialog, CModulationDlg::IDC_CLOSE)->isEnabled());
	EXPECT_FALSE(dialog.Grid()->selectionModel()->hasSelection());
	EXPECT_EQ("FIX", s_lagging->Query("VOLT:MODE?"));
	// The source must be back at the values set before the run, not at one taken from the
	// modulation.
	EXPECT_EQ(120, acs::ParseScpiNumber(s_lagging->Query("VOLT?")));
	EXPECT_EQ(60, acs::ParseScpiNumber(s_lagging->Query("FREQ?")));
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(TestWindowsOnAcsim, AbortReturnsTheSourceToItsFixedOutput)
{
	Show(*s_lagging, "qxib8");
	CModulationDlg dialog(document, *view);
	dialog.show();
	// Both steps are long enough that the run cannot end by itself before it is aborted.
	dialog.SetSteps({{10, 10, 10, 10, 30, acs::MOD_AM, acs::SWEEP_NONE}, {5, 5, 2, 2, 30, acs::MOD_FM, acs::SWEEP_NONE}});
	QAbstractButton* run = FindControl<QAbstractButton>(&dialog, CModulationDlg::IDC_RUN);
	run->click();
	ASSERT_TRUE(dialog.Run().IsRunning());
	// While it runs the window stays open.
	dialog.reject();
	// Qt also calls reject for the Escape key, so that key must not close the window during a run.
	EXPECT_TRUE(dialog.isVisible());

	// A second click on the same button, which now aborts.
	run->click();
	EXPECT_FALSE(dialog.Run().IsRunning());
	EXPECT_EQ(QStringLiteral("Run "), run->text());
	EXPECT_EQ("FIX", s_lagging->Query("VOLT:MODE?"));
	EXPECT_EQ("FIX", s_lagging->Query("FREQ:MODE?"));
	// Every crest has to be within 1.5 V of 169.7 V; modulation left running would move some of
	// them by up to 14.1 V.
	for (double crest : CycleCrests(*document.GetSource()))
		EXPECT_NEAR(120 * std::sqrt(2.0), crest, 1.5);
	EXPECT_EQ(60, acs::ParseScpiNumber(s_lagging->Query("FREQ?")));
	// The call that was refused during the run closes the window now.
	dialog.reject();
	EXPECT_FALSE(dialog.isVisible());
}

TEST_F(TestWindowsOnAcsim, AProfileSavedAndLoadedShowsTheSameGrid)
{
	Show(*s_lagging, "qxib8");
	TempDir dir;
	CModulationDlg dialog(document, *view);
	// The steps differ in modulation, sweep and decimals, so a mixed-up or rounded value would
	// show after loading.
	const std::vector<acs::ModulationStep> steps = {{2, 20, 1, 5, 10, acs::MOD_AM, acs::SWEEP_LOG},
		{3.5, 3.5, 0.25, 0.25, 2.5, acs::MOD_FM, acs::SWEEP_LINEAR}, {1, 1, 0, 0, 1, acs::MOD_NONE, acs::SWEEP_NONE}};
	dialog.SetSteps(steps);
	// Collects the texts row by row, so the cell at row r and column c has the index r *
	// COLUMN_COUNT + c.
	auto cells = [&] {
		QStringList texts;
		for (int row = 0; row < dialog.Grid()->model()->rowCount(); row++)
			for (int column = 0; column < CModulationDlg::COLUMN_COUNT; column++)
				texts << dialog.Grid()->model()->index(row, column).data().toString();
		return texts;
	};
	const QStringList shown = cells();
	EXPECT_EQ(QStringLiteral("Log"), shown[CModulationDlg::COL_SWEEP_TYPE]);
	// The first column of the third row.
	EXPECT_EQ(QStringLiteral("None"), shown[2 * CModulationDlg::COLUMN_COUNT]);
	const QString path = QString::fromStdString(dir.File("profile.mpf"));
	ASSERT_TRUE(dialog.SaveProfileTo(path));

	// Replaces the grid by one default step, so the contents compared below must come from the
	// file.
	dialog.SetSteps({acs::ModulationStep{}});
	ASSERT_TRUE(dialog.LoadProfileFrom(path));
	EXPECT_EQ(shown, cells());
	// The steps are compared as well as the texts, because a displayed text could hide a
	// difference in the value.
	EXPECT_EQ(steps, dialog.Steps());

	// A file of another kind changes nothing, without a word.
	std::ofstream(dir.File("other.mpf"), std::ios::binary) << '\x1f' << "QX AC Source Transient profile" << '\x01';
	dialog.SetSteps({acs::ModulationStep{}});
	EXPECT_FALSE(dialog.LoadProfileFrom(QString::fromStdString(dir.File("other.mpf"))));
	EXPECT_EQ(std::vector<acs::ModulationStep>{acs::ModulationStep{}}, dialog.Steps());
	// The refused file must not become the current one either.
	EXPECT_EQ(path, dialog.ProfilePath());
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(TestWindowsOnAcsim, AddStepCopiesTheCurrentRowAndDeleteKeepsTheLastOne)
{
	Show(*s_lagging, "qxib8");
	CModulationDlg dialog(document, *view);
	const acs::ModulationStep first{2, 20, 1, 5, 10, acs::MOD_AM, acs::SWEEP_LOG};
	const acs::ModulationStep second{3.5, 3.5, 0.25, 0.25, 2.5, acs::MOD_FM, acs::SWEEP_LINEAR};
	dialog.SetSteps({first, second});
	QAbstractButton* add = FindControl<QAbstractButton>(&dialog, CModulationDlg::IDC_ADD_STEP);
	QAbstractButton* remove = FindControl<QAbstractButton>(&dialog, CModulationDlg::IDC_DELETE_STEP);

	// Without a current cell the last row is copied below itself.
	add->click();
	// With no current cell the copy goes to the end: first, second becomes first, second, second.
	EXPECT_EQ((std::vector<acs::ModulationStep>{first, second, second}), dialog.Steps());
	dialog.Grid()->setCurrentIndex(dialog.Grid()->model()->index(0, CModulationDlg::COL_STOP_RATE));
	add->click();
	EXPECT_EQ((std::vector<acs::ModulationStep>{first, first, second, second}), dialog.Steps());
	// The new row becomes the current one, so a further click would copy the copy.
	EXPECT_EQ(1, dialog.Grid()->currentIndex().row());
	// Row headings follow the position, so they are renumbered after each insertion or deletion.
	EXPECT_EQ(QStringLiteral("Step 4"), dialog.Grid()->model()->headerData(3, Qt::Vertical).toString());

	// Four rows and five clicks: three rows go, and the last two clicks must leave the remaining
	// one alone.
	for (int i = 0; i < 5; i++)
		remove->click();
	EXPECT_EQ(1, dialog.Grid()->model()->rowCount());
	EXPECT_EQ(QStringLiteral("Step 1"), dialog.Grid()->model()->headerData(0, Qt::Vertical).toString());
}

TEST_F(TestWindowsOnAcsim, TransferTimeIsTheUnitsDeadTime)
{
	Show(*s_transfer, "qxib7");
	ASSERT_TRUE(frame.Action(ID_TRANSFER_TIME)->isEnabled());
	frame.Action(ID_TRANSFER_TIME)->trigger();
	// The window is not modal, so trigger returns with it open, and Instance gives access to it.
	CTransferTimeDlg* window = CTransferTimeDlg::Instance();
	ASSERT_NE(nullptr, window);
	EXPECT_TRUE(window->isVisible());
	EXPECT_TRUE(frame.IsTransferTimeOpen());
	// Other commands that change the output are disabled while this window is open.
	EXPECT_FALSE(frame.Action(ID_MODULATION)->isEnabled());
	EXPECT_FALSE(frame.Action(ID_FREQUENCY_MODULATION)->isEnabled());
	// The command again brings the same window up.
	frame.Action(ID_TRANSFER_TIME)->trigger();
	EXPECT_EQ(window, CTransferTimeDlg::Instance());

	auto set = [&](int id, const char* text) { FindControl<QLineEdit>(window, id)->setText(QString::fromUtf8(text)); };
	// Dropped at 180° for 50 ms, the unit comes back 12.5 ms later at its crest.
	set(CTransferTimeDlg::IDC_ANGLE, "180");
	set(CTransferTimeDlg::IDC_DURATION, "0.05");
	set(CTransferTimeDlg::IDC_THRESHOLD, "100");
	// Control 1 starts the measurement and control 2 closes the window.
	FindControl<QAbstractButton>(window, 1)->click();
	EXPECT_TRUE(window->IsTimerActive());
	// The measurement goes on in timer events, so the event loop has to run until the window stops
	// its timer.
	QTRY_VERIFY(!window->IsTimerActive());
	EXPECT_NEAR(0.0125, SecondsOf(window->ResultText(), "sec"), SampleInterval) << window->ResultText().toStdString();
	// The measurement must leave the first input selected, whichever it used meanwhile.
	EXPECT_EQ("1", s_transfer->Query("SENS:NSEL?"));

	// Above the unit's crest there is no crossing at all.
	set(CTransferTimeDlg::IDC_THRESHOLD, "250");
	// Enter in a field starts the measurement just as the button does.
	QTest::keyClick(FindControl<QLineEdit>(window, CTransferTimeDlg::IDC_THRESHOLD), Qt::Key_Return);
	QTRY_VERIFY(!window->IsTimerActive());
	EXPECT_EQ(QStringLiteral("Error"), window->ResultText());

	// A value out of its range runs nothing.
	set(CTransferTimeDlg::IDC_DURATION, "0");
	FindControl<QAbstractButton>(window, 1)->click();
	EXPECT_FALSE(window->IsTimerActive());
	EXPECT_EQ(std::vector<std::string>{"Please enter a number between 0.0001 and 2000."}, prompt.Texts());
	// A refused start leaves the previous result on display.
	EXPECT_EQ(QStringLiteral("Error"), window->ResultText());

	// Closing keeps the settings as last run and lets the other commands back.
	FindControl<QAbstractButton>(window, 2)->click();
	// The instance is gone for the program at once, even though the object itself is deleted
	// later.
	EXPECT_EQ(nullptr, CTransferTimeDlg::Instance());
	EXPECT_FALSE(frame.IsTransferTimeOpen());
	EXPECT_TRUE(frame.Action(ID_MODULATION)->isEnabled());
	// Values are stored right-aligned in eight characters. The duration is still 0.05, as the
	// refused 0 never ran.
	EXPECT_EQ("     250", profile.GetString("Xfertime", "VThreshold", ""));
	EXPECT_EQ("     180", profile.GetString("Xfertime", "Angle", ""));
	EXPECT_EQ("    0.05", profile.GetString("Xfertime", "Duration", ""));
	// Outside an event loop a deferred deletion would stay pending. Sending it here destroys the
	// window while the frame and document still exist.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TestWindowsOnAcsim, PhaseDifferenceIsTheUnitsLag)
{
	Show(*s_lagging, "qxib8");
	acs::CACPowerSource& source = *document.GetSource();
	// Arms and triggers an acquisition, so that there is waveform data to evaluate.
	source.SendCommand("INIT:IMM:SEQ3");
	source.SendCommand("TRIG:SEQ3:IMM");
	CPhaseDiffDlg dialog(source);
	dialog.show();
	FindControl<QAbstractButton>(&dialog, CPhaseDiffDlg::IDC_MEASURE)->click();
	EXPECT_TRUE(prompt.Texts().empty());
	// 30 degrees of a 60 Hz cycle are about 1.39 ms. The dialog shows it as negative because the
	// external signal comes later, and minimum and maximum agree because the lag is constant.
	const double lag = 30.0 / 360 / 60;
	auto text = [&](int id) { return FindControl<QLineEdit>(&dialog, id)->text(); };
	EXPECT_NEAR(-lag, SecondsOf(text(CPhaseDiffDlg::IDC_MIN), "s"), SampleInterval);
	EXPECT_NEAR(-lag, SecondsOf(text(CPhaseDiffDlg::IDC_MAX), "s"), SampleInterval);

	// The count is the first cycle without a matching pair.
	auto crossings = [&](const char* input) {
		s_lagging->Send(input);
		std::vector<double> times;
		// Has no upper bound: it asks for the first, second, third crossing and so on until the
		// source answers that there is no reading.
		for (int k = 1;; k++)
		{
			const double t = acs::ParseScpiNumber(s_lagging->Query("Fetch:TVolt? 25, " + std::to_string(k)));
			if (t >= acs::NO_READING)
				return times;
			times.push_back(t);
		}
	};
	const std::vector<double> internal = crossings("Sens:Nsel 1");
	const std::vector<double> external = crossings("Sens:Nsel 2");
	// Goes back to the first input before the dialog measures again.
	s_lagging->Send("Sens:Nsel 1");
	ASSERT_GE(internal.size(), 5u);
	// An external crossing ahead of the first internal one has no partner and is skipped. With 5
	// internal and 6 external crossings and one skipped, 5 pairs remain and the count shown is 6.
	const size_t offset = external.front() < internal.front() ? 1 : 0;
	EXPECT_EQ(QString::number(std::min(internal.size(), external.size() - offset) + 1), text(CPhaseDiffDlg::IDC_CYCLES));

	// No internal crossing: message 168, "Error" in both fields, the count kept.
	const QString cycles = text(CPhaseDiffDlg::IDC_CYCLES);
	// 250 V is above the crest of about 169.7 V, so the internal signal never crosses it.
	FindControl<QLineEdit>(&dialog, CPhaseDiffDlg::IDC_INTERNAL_THRESHOLD)->setText(QStringLiteral("250"));
	FindControl<QAbstractButton>(&dialog, CPhaseDiffDlg::IDC_MEASURE)->click();
	EXPECT_EQ(std::vector<std::string>{"The test did not produce a meaningfull result. Please check the threshold values "
									   "and waveform data. At least two complete waveform cycles are needed. "},
		prompt.Texts());
	EXPECT_EQ(QStringLiteral("Error"), text(CPhaseDiffDlg::IDC_MIN));
	EXPECT_EQ(QStringLiteral("Error"), text(CPhaseDiffDlg::IDC_MAX));
	EXPECT_EQ(cycles, text(CPhaseDiffDlg::IDC_CYCLES));

	// Close keeps the thresholds of the last measurement.
	FindControl<QAbstractButton>(&dialog, CPhaseDiffDlg::IDC_CLOSE)->click();
	// Stored right-aligned in six characters. The external threshold was never changed here, so it
	// is the 25 the dialog started with, the same level the crossings above were fetched at.
	EXPECT_EQ("   250", profile.GetString("VPhase", "IntThreshold", ""));
	EXPECT_EQ("    25", profile.GetString("VPhase", "ExtThreshold", ""));
}
