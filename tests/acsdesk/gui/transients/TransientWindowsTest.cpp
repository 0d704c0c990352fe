// The transient editor, its table and the test generator dialogs offscreen, on a simulated source.
#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "platform/Profile.h"
#include "resources/Resource.h"
#include "transients/DipsDialog.h"
#include "transients/GeneratorDialogs.h"
#include "transients/TransientCommands.h"
#include "transients/TransientEditor.h"
#include "transients/TransientTable.h"
#include "view/ACsrcView.h"

#include "MainWindow.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "TestApplication.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace acs;

namespace {

// Ties the installed profile to a scope: the constructor passes the address to InstallProfile and
// the destructor installs nullptr again. It only borrows the profile, so the Profile must outlive
// this object.
struct InstalledProfile
{
	explicit InstalledProfile(Profile& profile) { InstallProfile(&profile); }
	~InstalledProfile() { InstallProfile(nullptr); }
};

// Fixture that gives each test its own document, main frame, view and transient commands, along
// with an empty in-memory profile and a scripted prompt. Tests act through the frame's menu
// actions and the real widgets, then read the result from the editor's state, the prompt's
// recorded texts and the profile.
class TransientWindows : public ::testing::Test
{
protected:
	void SetUp() override
	{
		App();
		document.OnNewDocument();
		view = new CACsrcView(document, frame);
		frame.SetView(view);
		commands = InstallTransientCommands(frame, document, *view);
		ASSERT_TRUE(ShowActive(frame));
	}

	// A modified list asks about saving when its editor closes, so the flag is cleared first and
	// the close goes through without a scripted answer. Editor() is null once a test has closed
	// the editor itself, and then there is nothing to do.
	void TearDown() override
	{
		if (CTransientEditor* editor = commands->Editor())
		{
			editor->State().SetModified(false);
			editor->close();
		}
	}

	// Opens the editor through the menu action, or takes the one already open, and waits until its
	// window is active so that later key clicks reach its fields.
	CTransientEditor* Open()
	{
		frame.Action(ID_OUTPUT_TRANSIENTS)->trigger();
		CTransientEditor* editor = commands->Editor();
		EXPECT_NE(nullptr, editor);
		// Keys go to the active window, as for a user.
		editor->activateWindow();
		QApplication::setActiveWindow(editor);
		EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
		return editor;
	}

	// Widgets carry their resource ID in decimal as object name, so the ID is enough to find them
	// at any depth below the window. The result is null if no child has that name or if it isn't a
	// W; asking for a base such as QAbstractButton accepts each kind of button.
	template <typename W>
	static W* Find(QWidget* window, int id)
	{
		return window->findChild<W*>(QString::number(id));
	}

	// Types into the field and presses Enter, as a user does.
	static void Enter(QLineEdit* edit, const QString& text)
	{
		edit->setFocus();
		// Selecting everything makes the typed keys replace the old text; otherwise they would be
		// inserted into it.
		edit->selectAll();
		QTest::keyClicks(edit, text);
		QTest::keyClick(edit, Qt::Key_Return);
	}

	// Runs `fill` on the generator dialog once it is shown.
	static void WhenDialogShows(int dialogId, std::function<void(QDialog&)> fill)
	{
		// Call this before triggering the action: the action doesn't return until its modal dialog
		// closes, and the zero timer fires inside that dialog's event loop. The lambda keeps its
		// own copy of `fill` because it runs after this function has returned. `fill` has to end
		// the dialog by accepting or rejecting it, or the trigger never returns.
		QTimer::singleShot(0, [dialogId, fill] {
			auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
			// A failed ASSERT leaves just this lambda and not the test, so `fill` is then skipped
			// while the test body carries on.
			ASSERT_NE(nullptr, dialog);
			ASSERT_EQ(QString::number(dialogId), dialog->objectName());
			fill(*dialog);
		});
	}

	// Sets the text directly, without key events or focus changes, so the dialog sees the value
	// when a button is clicked.
	static void Set(QDialog& dialog, int editId, const char* text)
	{
		Find<QLineEdit>(&dialog, editId)->setText(QString::fromLatin1(text));
	}

	ScriptedPrompt prompt;
	MemoryProfile profile;
	// Member order matters here. Members are built top down and destroyed in reverse, so the
	// profile is installed before the document and frame exist and is taken out after they are
	// gone, but before `profile` itself is destroyed.
	InstalledProfile installed{profile};
	CAcsdeskDoc document;
	CMainFrame frame{document};
	CACsrcView* view = nullptr;
	CTransientCommands* commands = nullptr;
};

} // namespace

TEST_F(TransientWindows, EditorAndTransferTimeExcludeEachOther)
{
	EXPECT_TRUE(frame.Action(ID_OUTPUT_TRANSIENTS)->isEnabled());
	for (int id : {ID_INRUSH_CURRENT, ID_DROPOUT, ID_SURGE_SAG, ID_RING_GENERATOR})
		EXPECT_TRUE(frame.Action(id)->isEnabled()) << id;
	CTransientEditor* editor = Open();
	ASSERT_NE(nullptr, editor);
	EXPECT_TRUE(frame.IsTransientEditorOpen());
	EXPECT_TRUE(view->IsTransientEditorOpen());
	// While the editor is open, both the transfer time window and the I/O configuration are
	// blocked.
	EXPECT_FALSE(frame.Action(ID_TRANSFER_TIME)->isEnabled());
	EXPECT_FALSE(frame.Action(ID_IO_CONFIGURATION)->isEnabled());
	// A second command takes the editor that is open.
	frame.Action(ID_OUTPUT_TRANSIENTS)->trigger();
	EXPECT_EQ(editor, commands->Editor());
	EXPECT_TRUE(editor->close());
	EXPECT_FALSE(frame.IsTransientEditorOpen());
	EXPECT_EQ(nullptr, commands->Editor());

	frame.SetTransferTimeOpen(true);
	EXPECT_FALSE(frame.Action(ID_OUTPUT_TRANSIENTS)->isEnabled());
	// OpenEditor is called directly because the disabled action would never reach it; the command
	// has to refuse by itself as well.
	EXPECT_EQ(nullptr, commands->OpenEditor());
	frame.SetTransferTimeOpen(false);
}

TEST_F(TransientWindows, SameAxisTwiceBeepsAndResetsTheCombo)
{
	CTransientEditor* editor = Open();
	int beeps = 0;
	// Replaces the audible beep with a counter, so the refusal can be checked.
	editor->SetBeep([&beeps] { beeps++; });
	auto* left = Find<QComboBox>(editor, IDC_TE_LEFT_AXIS);
	auto* right = Find<QComboBox>(editor, IDC_TE_RIGHT_AXIS);
	EXPECT_EQ(QStringLiteral("Voltage"), left->currentText());
	EXPECT_EQ(QStringLiteral("None"), right->currentText());

	right->setCurrentIndex(right->findText(QStringLiteral("Voltage")));
	// setCurrentIndex doesn't emit activated(), which Qt reserves for a choice by the user, so the
	// test emits it by hand to reach the editor's handler.
	emit right->activated(right->currentIndex());
	EXPECT_EQ(1, beeps);
	EXPECT_EQ(QStringLiteral("None"), right->currentText());
	// Axis 0 stands for "None". The refused choice must leave the combo, the state and the graph
	// all without a right axis.
	EXPECT_EQ(0, editor->State().RightAxis());
	EXPECT_FALSE(editor->Graph().Model().Y2Shown());

	right->setCurrentIndex(right->findText(QStringLiteral("Frequency")));
	emit right->activated(right->currentIndex());
	// The count stays at 1 because Frequency differs from the left axis and is accepted silently.
	EXPECT_EQ(1, beeps);
	EXPECT_EQ(TC_FREQUENCY, editor->State().RightAxis());
	EXPECT_TRUE(editor->Graph().Model().Y2Shown());
	EXPECT_EQ(QStringLiteral("Frequency"), editor->Graph().Y2Title());
}

// Out-of-range counts are clamped without a message. Typing 150 has to give 100 in the state's
// step count, in the list itself and in the field, which is rewritten; the last case then shrinks
// the list from 100 steps to 5.
TEST_F(TransientWindows, NumberOfStepsIsKeptWithinOneToAHundred)
{
	CTransientEditor* editor = Open();
	auto* steps = Find<QLineEdit>(editor, IDC_TE_STEPS);
	EXPECT_EQ(QStringLiteral("3"), steps->text());
	EXPECT_FALSE(editor->State().IsModified());
	const struct
	{
		const char* typed;
		int stored;
	} cases[] = {{"0", 1}, {"150", 100}, {"5", 5}};
	for (const auto& c : cases)
	{
		Enter(steps, QString::fromLatin1(c.typed));
		EXPECT_EQ(c.stored, editor->State().StepCount()) << c.typed;
		EXPECT_EQ(c.stored, editor->State().List().Count()) << c.typed;
		EXPECT_EQ(QString::number(c.stored), steps->text()) << c.typed;
	}
	EXPECT_TRUE(editor->State().IsModified());
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(TransientWindows, ClosingAModifiedListAsksToSave)
{
	CTransientEditor* editor = Open();
	editor->State().EditValue(0, TC_VOLTAGE, 50, true);
	// Yes, then the save dialog is cancelled: the editor stays.
	prompt.Script(PromptAnswer::Yes);
	// Queued before close(), which blocks in the save dialog until this callback rejects it.
	QTimer::singleShot(0, [] {
		auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
		ASSERT_NE(nullptr, dialog);
		EXPECT_EQ(QFileDialog::AcceptSave, dialog->acceptMode());
		dialog->reject();
	});
	// close() returns false when the window refuses to close, so a cancelled save counts as not
	// having answered the question and no edit is lost.
	EXPECT_FALSE(editor->close());
	EXPECT_EQ(editor, commands->Editor());
	EXPECT_EQ((std::vector<std::string>{CTransientEditor::SaveQuestion}), prompt.Texts());

	prompt.Script(PromptAnswer::Cancel);
	EXPECT_FALSE(editor->close());
	EXPECT_EQ(editor, commands->Editor());

	prompt.Script(PromptAnswer::No);
	EXPECT_TRUE(editor->close());
	// The prompt's texts add up over the test: one question each for Yes, Cancel and No.
	EXPECT_EQ(3u, prompt.Texts().size());
}

TEST_F(TransientWindows, EnterRefusesAFieldOutsideItsRangeOnce)
{
	CTransientEditor* editor = Open();
	Find<QAbstractButton>(editor, IDC_TE_REPEAT)->click();
	Enter(Find<QLineEdit>(editor, IDC_TE_REPEAT_TIMES), QStringLiteral("0"));
	// The whole vector is compared, so a second message for the same Enter would fail the test
	// too.
	EXPECT_EQ((std::vector<std::string>{"Please enter an integer between 1 and 200000000."}), prompt.Texts());
	// Unlike the number of steps, a refused repeat count isn't clamped; the state keeps its
	// earlier value of 1.
	EXPECT_EQ(1, editor->State().RepeatTimes());
}

TEST_F(TransientWindows, QuittingAsksAboutAChangedList)
{
	CTransientEditor* editor = Open();
	editor->State().EditValue(0, TC_VOLTAGE, 50, true);
	prompt.Script(PromptAnswer::Cancel);
	// The answer given to the editor's question decides for the main window too: Cancel keeps both
	// of them open.
	EXPECT_FALSE(frame.close());
	EXPECT_EQ((std::vector<std::string>{CTransientEditor::SaveQuestion}), prompt.Texts());
	EXPECT_EQ(editor, commands->Editor());
	EXPECT_TRUE(frame.isVisible());
}

TEST_F(TransientWindows, SavedListOpensAgainWithItsRanges)
{
	TempDir dir;
	CTransientEditor* editor = Open();
	editor->State().EditValue(1, TC_VOLTAGE, 77, true);
	editor->State().EditValue(2, TC_DURATION, 0.25, true);
	auto* right = Find<QComboBox>(editor, IDC_TE_RIGHT_AXIS);
	right->setCurrentIndex(right->findText(QStringLiteral("Phase")));
	emit right->activated(right->currentIndex());
	// The steps last 0.1, 0.1 and 0.25 s, 0.45 s together, so 0.05 to 0.3 s is a zoomed part that
	// can't be mistaken for the full range when the file is opened again.
	editor->Graph().SetRange(0.05, 0.3, 10, 200);
	editor->Graph().SetRangeY2(-90, 90);
	const std::string path = dir.File("list.tls");
	// SaveTo takes the path directly, so no file dialog appears. It also clears the modified flag,
	// which lets the close below pass without a question.
	ASSERT_TRUE(editor->SaveTo(QString::fromStdString(path)));
	EXPECT_FALSE(editor->State().IsModified());
	EXPECT_EQ(QStringLiteral("Output Transients (list.tls)"), editor->Graph().Title());
	// Snapshot of the encoded state, compared byte for byte with what the next editor loads.
	const std::vector<uint8_t> saved = editor->State().Encode();
	ASSERT_TRUE(editor->close());

	// The document remembers the file, and the next editor opens it at its start.
	EXPECT_EQ(path, document.Settings().lastTransientFile);
	editor = Open();
	EXPECT_EQ(QStringLiteral("Output Transients (list.tls)"), editor->Graph().Title());
	EXPECT_EQ(saved, editor->State().Encode());
	EXPECT_DOUBLE_EQ(77, editor->State().List().GetStep(1)->Get(TC_VOLTAGE));
	double xmin, xmax, ymin, ymax;
	editor->Graph().Model().GetRanges(xmin, xmax, ymin, ymax);
	EXPECT_DOUBLE_EQ(0.05, xmin);
	EXPECT_DOUBLE_EQ(0.3, xmax);
	EXPECT_DOUBLE_EQ(10, ymin);
	EXPECT_DOUBLE_EQ(200, ymax);
	// This call overwrites xmin and xmax as well; only the y pair belongs to the right axis and is
	// checked.
	editor->Graph().Model().GetRangesY2(xmin, xmax, ymin, ymax);
	EXPECT_DOUBLE_EQ(-90, ymin);
	EXPECT_DOUBLE_EQ(90, ymax);
	EXPECT_EQ(QStringLiteral("Phase"), right->currentText());
	EXPECT_FALSE(editor->State().IsModified());
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(TransientWindows, TableEditsThroughTheEditor)
{
	CTransientEditor* editor = Open();
	Find<QAbstractButton>(editor, IDC_TE_VIEW_TABLE)->click();
	CTransientTable* table = editor->Table();
	ASSERT_NE(nullptr, table);
	QAbstractItemModel* model = table->Grid()->model();
	ASSERT_EQ(3, model->rowCount());
	EXPECT_EQ(QStringLiteral("Step#"), model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString());
	EXPECT_EQ(QStringLiteral("Elaspsed Time (s)"), model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString());
	EXPECT_EQ(QStringLiteral("Waveform"), model->headerData(11, Qt::Horizontal, Qt::DisplayRole).toString());
	EXPECT_EQ(QStringLiteral("2"), model->index(1, 0).data().toString());
	// Cell text is padded on the left to six characters, hence the three blanks. Rows count from
	// 0, while the step number shown in the first column counts from 1.
	EXPECT_EQ(QStringLiteral("   0.1"), model->index(1, TC_START).data().toString());

	EXPECT_TRUE(model->setData(model->index(0, TC_DURATION), QStringLiteral("0.5")));
	// Start times follow from the durations before them: 0.5 s for the first step plus 0.1 s for
	// the second puts the third at 0.6 s.
	EXPECT_EQ(QStringLiteral("   0.6"), model->index(2, TC_START).data().toString());
	EXPECT_TRUE(model->setData(model->index(1, TC_VOLTAGE), QStringLiteral("123.456789")));
	EXPECT_EQ(QStringLiteral("123.46"), model->index(1, TC_VOLTAGE).data().toString());
	// Only the display is rounded; the list keeps all the digits that were entered.
	EXPECT_DOUBLE_EQ(123.456789, editor->State().List().GetStep(1)->Get(TC_VOLTAGE));
	EXPECT_TRUE(model->setData(model->index(2, TC_WAVEFORM), QStringLiteral("SQUARE")));
	EXPECT_EQ("SQUARE", editor->State().List().GetStep(2)->GetText(TC_WAVEFORM));
	EXPECT_TRUE(editor->State().IsModified());
	// Refused: not a number, and a start for the first step.
	EXPECT_FALSE(model->setData(model->index(1, TC_VOLTAGE), QStringLiteral("abc")));
	EXPECT_FALSE(model->setData(model->index(0, TC_START), QStringLiteral("1")));
	EXPECT_EQ(QStringLiteral("FLOATMAX"), CTransientTableModel::ValueText(std::numeric_limits<double>::infinity()));
	EXPECT_EQ(QStringLiteral("9.9e+37"), CTransientTableModel::ValueText(SLEW_INFINITE));

	// The waveform column offers the source's names.
	table->Grid()->setCurrentIndex(model->index(0, TC_WAVEFORM));
	// The delegate's combo box exists only while a cell is being edited, so editing is started
	// before looking for it.
	table->Grid()->edit(model->index(0, TC_WAVEFORM));
	auto* combo = table->Grid()->findChild<QComboBox*>();
	ASSERT_NE(nullptr, combo);
	EXPECT_GT(combo->count(), 0);
	EXPECT_EQ(combo->count(), static_cast<int>(editor->State().WaveformNames().size()));

	// Copy gives tab-separated rows; Paste writes them from the current cell on.
	table->Grid()->clearSelection();
	table->Grid()->selectionModel()->select(
		QItemSelection(model->index(1, TC_DURATION), model->index(1, TC_VOLTAGE)), QItemSelectionModel::Select);
	// Copy takes the displayed values without their padding, so the voltage goes out as 123.46 and
	// not as the stored 123.456789.
	EXPECT_EQ(QStringLiteral("0.1\t123.46\n"), table->SelectionText());
	table->Grid()->clearSelection();
	table->Grid()->setCurrentIndex(model->index(2, TC_DURATION));
	// Pasting starts in the last row, so the second line has no row to go to. It is dropped
	// instead of adding a step, and the row count stays at 3.
	table->PasteText(QStringLiteral("0.2\t99\n0.3\t98\n"));
	EXPECT_DOUBLE_EQ(0.2, editor->State().List().GetStep(2)->Get(TC_DURATION));
	EXPECT_DOUBLE_EQ(99, editor->State().List().GetStep(2)->Get(TC_VOLTAGE));
	EXPECT_EQ(3, model->rowCount());

	// Closing the table unchecks "View Table..." and remembers where it was.
	table->move(40, 50);
	table->close();
	QApplication::processEvents();
	EXPECT_EQ(nullptr, editor->Table());
	EXPECT_FALSE(Find<QAbstractButton>(editor, IDC_TE_VIEW_TABLE)->isChecked());
	EXPECT_EQ(40, document.Settings().transientTableRect.left);
	EXPECT_EQ(50, document.Settings().transientTableRect.top);
}

TEST_F(TransientWindows, InrushGoesToTheEditor)
{
	// The generator works from the source's present settings, so frequency and voltage are applied
	// before the dialog opens.
	ASSERT_EQ(IO_SUCCESS, view->ApplyFrequency(60));
	ASSERT_EQ(IO_SUCCESS, view->ApplyVoltage(0));
	WhenDialogShows(IDD_INRUSH, [](QDialog& dialog) {
		Set(dialog, 1221, "115");
		Set(dialog, 1280, "90");
		Find<QPushButton>(&dialog, 1)->click();
	});
	frame.Action(ID_INRUSH_CURRENT)->trigger();
	CTransientEditor* editor = commands->Editor();
	ASSERT_NE(nullptr, editor);
	const CTransientList& list = editor->State().List();
	ASSERT_EQ(2, list.Count());
	// Two whole cycles plus 90 of 360 degrees at 60 Hz: 2.25 / 60 = 0.0375 s. The second step,
	// with the inrush voltage, therefore begins at the chosen phase.
	EXPECT_NEAR(0.0375, list.GetStep(0)->Get(TC_DURATION), 1e-12);
	EXPECT_DOUBLE_EQ(115, list.GetStep(1)->Get(TC_VOLTAGE));
	// Measurement steps count from 1, so 2 is the step that GetStep(1) returns, where the 115 V
	// begin.
	EXPECT_EQ(2, editor->State().MeasurementStep());
	EXPECT_TRUE(editor->State().IsModified());
	EXPECT_EQ(QStringLiteral("2"), Find<QLineEdit>(editor, IDC_TE_STEPS)->text());
	EXPECT_EQ("115", profile.Read("Inrush", "Voltage").value_or(""));
	EXPECT_EQ("90", profile.Read("Inrush", "Phase").value_or(""));
	// Looks at four bits only: those of 0x600100 must be set and 0x40 must be clear. The other
	// bits of the mask may have any value.
	EXPECT_EQ(0x600100u, document.Settings().mainMask & 0x600140u);
	EXPECT_TRUE(prompt.Texts().empty());

	// Closing it asks to save the generated list.
	prompt.Script(PromptAnswer::No);
	EXPECT_TRUE(editor->close());
	EXPECT_EQ((std::vector<std::string>{CTransientEditor::SaveQuestion}), prompt.Texts());
}

TEST_F(TransientWindows, DropoutRemembersItsValues)
{
	ASSERT_EQ(IO_SUCCESS, view->ApplyFrequency(50));
	ASSERT_EQ(IO_SUCCESS, view->ApplyVoltage(120));
	WhenDialogShows(IDD_DROPOUT, [](QDialog& dialog) {
		EXPECT_EQ(QStringLiteral("1"), Find<QLineEdit>(&dialog, 1221)->text());
		Set(dialog, 1221, "2.5");
		Set(dialog, 1280, "0");
		Set(dialog, 1332, "0");
		Find<QPushButton>(&dialog, 1099)->click();
	});
	frame.Action(ID_DROPOUT)->trigger();
	CTransientEditor* editor = commands->Editor();
	ASSERT_NE(nullptr, editor);
	const CTransientList& list = editor->State().List();
	ASSERT_EQ(3, list.Count());
	// A cycle lasts 0.02 s at 50 Hz: two cycles before the dropout give 0.04 s, and its 2.5 cycles
	// give 0.05 s.
	const double durations[] = {0.04, 0.05, 0.04};
	for (int i = 0; i < 3; i++)
		EXPECT_NEAR(durations[i], list.GetStep(i)->Get(TC_DURATION), 1e-12) << i;
	EXPECT_DOUBLE_EQ(0, list.GetStep(1)->Get(TC_VOLTAGE));
	EXPECT_TRUE(editor->State().IsModified());
	// The value is stored with its padding, but the next dialog shows it as plain "2.5".
	EXPECT_EQ("   2.5", profile.Read("Dropout", "Cycles").value_or(""));

	// The next dialog starts from the remembered values.
	WhenDialogShows(IDD_DROPOUT, [](QDialog& dialog) {
		EXPECT_EQ(QStringLiteral("2.5"), Find<QLineEdit>(&dialog, 1221)->text());
		EXPECT_EQ(QStringLiteral("0"), Find<QLineEdit>(&dialog, 1332)->text());
		dialog.reject();
	});
	frame.Action(ID_DROPOUT)->trigger();
	// Rejecting the dialog leaves the list in the editor as it was.
	EXPECT_EQ(3, editor->State().List().Count());
}

TEST_F(TransientWindows, SurgeSagAndRingReplaceTheList)
{
	ASSERT_EQ(IO_SUCCESS, view->ApplyFrequency(60));
	ASSERT_EQ(IO_SUCCESS, view->ApplyVoltage(120));
	// The defaults: 60 V, T1 0.2 s, T2 3 s, T3 0.2 s.
	WhenDialogShows(IDD_SURGE_SAG, [](QDialog& dialog) { Find<QPushButton>(&dialog, 1)->click(); });
	frame.Action(ID_SURGE_SAG)->trigger();
	CTransientEditor* editor = commands->Editor();
	ASSERT_NE(nullptr, editor);
	// This reference stays in use after the ring generator has run, which relies on the editor
	// refilling the same list object.
	const CTransientList& list = editor->State().List();
	ASSERT_EQ(3, list.Count());
	// Two cycles at 60 Hz come first. The second step covers T1 and T2, 0.2 + 3 = 3.2 s, and the
	// third covers T3 and two more cycles.
	const double durations[] = {2.0 / 60, 3.2, 2.0 / 60 + 0.2};
	for (int i = 0; i < 3; i++)
		EXPECT_NEAR(durations[i], list.GetStep(i)->Get(TC_DURATION), 1e-9) << i;
	// The ramp from 120 V to 60 V within T1 gives (120 - 60) / 0.2 = 300 V/s; the way back within
	// T3 has the same slew.
	EXPECT_NEAR(300, list.GetStep(1)->Get(TC_VOLT_SLEW), 1e-6);
	EXPECT_NEAR(300, list.GetStep(2)->Get(TC_VOLT_SLEW), 1e-6);

	// The ring list replaces it without a question about the surge/sag list.
	prompt.Clear();
	WhenDialogShows(IDD_RING_GENERATOR, [](QDialog& dialog) { Find<QPushButton>(&dialog, 1)->click(); });
	frame.Action(ID_RING_GENERATOR)->trigger();
	EXPECT_EQ(editor, commands->Editor());
	ASSERT_EQ(2, list.Count());
	EXPECT_DOUBLE_EQ(3, list.GetStep(0)->Get(TC_DURATION));
	EXPECT_DOUBLE_EQ(80, list.GetStep(1)->Get(TC_VOLTAGE));
	EXPECT_DOUBLE_EQ(20, list.GetStep(1)->Get(TC_FREQUENCY));
	EXPECT_TRUE(list.IsListMode(TC_DC_OFFSET));
	EXPECT_EQ(1, editor->State().MeasurementStep());
	// Other messages are allowed here; only a question about saving would be wrong.
	for (const std::string& text : prompt.Texts())
		EXPECT_EQ(std::string::npos, text.find("save")) << text;
}

TEST_F(TransientWindows, ValueOutsideItsRangeKeepsTheDialogOpen)
{
	bool stillOpen = false;
	WhenDialogShows(IDD_INRUSH, [&stillOpen](QDialog& dialog) {
		Set(dialog, 1221, "500");
		Find<QPushButton>(&dialog, 1)->click();
		// Visibility is read inside the callback, after the refused click and before reject()
		// closes the dialog. If the dialog never showed, the flag would stay false and the test
		// would fail.
		stillOpen = dialog.isVisible();
		dialog.reject();
	});
	frame.Action(ID_INRUSH_CURRENT)->trigger();
	EXPECT_TRUE(stillOpen);
	EXPECT_EQ((std::vector<std::string>{"Please enter a number between 0 and 425."}), prompt.Texts());
	EXPECT_EQ(nullptr, commands->Editor());
	// A refused value must not be remembered for the next dialog, nor may an editor be opened for
	// it.
	EXPECT_FALSE(profile.Read("Inrush", "Voltage").has_value());
}

TEST_F(TransientWindows, GraphDragEditsTheList)
{
	CTransientEditor* editor = Open();
	// A fixed, wide window keeps one pixel small in seconds, and the events are processed so that
	// the layout is settled before DataRect() is read.
	editor->resize(1000, 600);
	QApplication::processEvents();
	CTransientGraph& graph = editor->Graph();
	const CTransientList& list = editor->State().List();
	// Drag step 2's start boundary in the band to the right.
	const int bandY = graph.DataRect().bottom() + graph.BandHeight() / 2;
	const QPoint from(graph.Model().XToPixel(list.GetStep(1)->Get(TC_START)), bandY);
	const QPoint to(graph.Model().XToPixel(0.15), bandY);
	QWidget* region = editor->GraphRegion();
	QTest::mousePress(region, Qt::LeftButton, {}, from);
	// The event names no newly changed button but lists the left one as held, which marks the move
	// as part of a drag.
	QMouseEvent move(QEvent::MouseMove, to, region->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
	QApplication::sendEvent(region, &move);
	QTest::mouseRelease(region, Qt::LeftButton, {}, to);
	// The drop point is rounded to a whole pixel, so the start can only be near 0.15. The previous
	// step's duration must match it far more closely, since the first step begins at 0 and the two
	// have to meet without a gap.
	EXPECT_NEAR(0.15, list.GetStep(1)->Get(TC_START), 0.005);
	EXPECT_NEAR(list.GetStep(1)->Get(TC_START), list.GetStep(0)->Get(TC_DURATION), 1e-12);
	EXPECT_EQ(1, graph.Model().Selected());
	EXPECT_TRUE(editor->State().IsModified());
}

TEST_F(TransientWindows, ContextMenuZoomAndNew)
{
	CTransientEditor* editor = Open();
	editor->resize(1000, 600);
	QApplication::processEvents();
	CTransientGraph& graph = editor->Graph();
	CTransientList& list = editor->State().List();
	const auto action = [editor](int id) { return editor->findChild<QAction*>(QString::number(id)); };

	// Nothing happens without a selected step.
	action(ID_TE_INSERT_STEP)->trigger();
	EXPECT_EQ(3, list.Count());
	graph.Model().SetSelected(1);
	// 77 V marks the step, so that its place can be followed through the insertions and deletions
	// below.
	editor->State().EditValue(1, TC_VOLTAGE, 77, false);
	action(ID_TE_INSERT_STEP)->trigger();
	ASSERT_EQ(4, list.Count());
	// The new step takes the selected place with the voltage of the step before it, and the marked
	// step moves from index 1 to 2.
	EXPECT_DOUBLE_EQ(list.GetStep(0)->Get(TC_VOLTAGE), list.GetStep(1)->Get(TC_VOLTAGE));
	EXPECT_DOUBLE_EQ(77, list.GetStep(2)->Get(TC_VOLTAGE));
	EXPECT_EQ(QStringLiteral("4"), Find<QLineEdit>(editor, IDC_TE_STEPS)->text());
	// Deleting the copy brings the list back.
	graph.Model().SetSelected(1);
	action(ID_TE_DELETE_STEP)->trigger();
	EXPECT_EQ(3, list.Count());
	EXPECT_DOUBLE_EQ(77, list.GetStep(1)->Get(TC_VOLTAGE));
	EXPECT_EQ(3, editor->State().StepCount());

	// Zoom In, then a click in the graph: half the width and height around the click.
	Find<QAbstractButton>(editor, IDC_TE_ZOOM_IN)->click();
	EXPECT_TRUE(editor->IsZoomMode());
	const QRect data = graph.DataRect();
	QTest::mouseClick(editor->GraphRegion(), Qt::LeftButton, {}, data.center());
	// Zoom mode lasts for one click.
	EXPECT_FALSE(editor->IsZoomMode());
	// The click position is a whole pixel, so the visible width may differ from half the duration
	// by up to 2 percent of the total.
	EXPECT_NEAR(list.GetTotalDuration() / 2, graph.Model().XMax() - graph.Model().XMin(),
		list.GetTotalDuration() * 0.02);
	Find<QAbstractButton>(editor, IDC_TE_ZOOM_OUT)->click();
	EXPECT_EQ(0, graph.Model().XMin());
	EXPECT_DOUBLE_EQ(list.GetTotalDuration(), graph.Model().XMax());

	// New asks about the changed list; Cancel keeps it.
	prompt.Script(PromptAnswer::Cancel);
	Find<QAbstractButton>(editor, IDC_TE_NEW)->click();
	EXPECT_EQ((std::vector<std::string>{CTransientEditor::SaveQuestion}), prompt.Texts());
	EXPECT_DOUBLE_EQ(77, list.GetStep(1)->Get(TC_VOLTAGE));
	// Open asks the same before its file dialog.
	prompt.Script(PromptAnswer::Cancel);
	// A way out only: if a file dialog did open after Cancel, its modal loop would block the test,
	// and this timer would reject it. The count of two questions is then checked as usual.
	QTimer::singleShot(200, [] {
		if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
			dialog->reject();
	});
	Find<QAbstractButton>(editor, IDC_TE_OPEN)->click();
	EXPECT_EQ(2u, prompt.Texts().size());
	EXPECT_DOUBLE_EQ(77, list.GetStep(1)->Get(TC_VOLTAGE));
	// Yes with the save dialog cancelled keeps it too.
	prompt.Script(PromptAnswer::Yes);
	QTimer::singleShot(0, [] { qobject_cast<QFileDialog*>(QApplication::activeModalWidget())->reject(); });
	// Yes followed by a cancelled save stops New altogether, so the list and its modified flag
	// both survive.
	Find<QAbstractButton>(editor, IDC_TE_NEW)->click();
	EXPECT_DOUBLE_EQ(77, list.GetStep(1)->Get(TC_VOLTAGE));
	EXPECT_TRUE(editor->State().IsModified());
	prompt.Script(PromptAnswer::No);
	Find<QAbstractButton>(editor, IDC_TE_NEW)->click();
	// Only No discards the changes: the marked voltage is gone, the state is unmodified and the
	// title is that of an untitled list.
	EXPECT_NE(77, list.GetStep(1)->Get(TC_VOLTAGE));
	EXPECT_FALSE(editor->State().IsModified());
	EXPECT_EQ(QString::fromLatin1(CTransientEditor::UntitledTitle), graph.Title());
}

TEST_F(TransientWindows, DipsDialogBuildsTheClassListAndTakesUserLevels)
{
	ASSERT_EQ(IO_SUCCESS, view->ApplyFrequency(50));
	ASSERT_EQ(IO_SUCCESS, view->ApplyVoltage(230));
	// Class 2, interruptions off, 90 degrees only.
	WhenDialogShows(IDD_DIPS, [](QDialog& dialog) {
		auto* classes = Find<QComboBox>(&dialog, IDC_DIPS_CLASS);
		EXPECT_EQ(QStringLiteral("Class 3"), classes->currentText());
		EXPECT_EQ(6, Find<QTableWidget>(&dialog, IDC_DIPS_LEVELS)->rowCount());
		classes->setCurrentIndex(0);
		Find<QCheckBox>(&dialog, IDC_DIPS_INTERRUPTIONS)->setChecked(false);
		EXPECT_EQ(3, Find<QTableWidget>(&dialog, IDC_DIPS_LEVELS)->rowCount());
		// The angle boxes have consecutive IDs. Boxes 0 and 4 are cleared and box 2 is set, which
		// the profile later holds as the bit mask 1 << 2 = 4.
		Find<QCheckBox>(&dialog, IDC_DIPS_ANGLE_0)->setChecked(false);
		Find<QCheckBox>(&dialog, IDC_DIPS_ANGLE_0 + 4)->setChecked(false);
		Find<QCheckBox>(&dialog, IDC_DIPS_ANGLE_0 + 2)->setChecked(true);
		// Three levels at one angle, three times each, make 9 events. Each event takes a lead-in
		// step and a dip step, and one closing step brings the total to 2 * 9 + 1 = 19.
		EXPECT_TRUE(Find<QLabel>(&dialog, IDC_DIPS_SUMMARY)->text().startsWith(QStringLiteral("9 events, 19 transient steps")));
		Find<QPushButton>(&dialog, IDC_DIPS_CREATE)->click();
	});
	frame.Action(ID_DIPS_INTERRUPTIONS)->trigger();
	CTransientEditor* editor = commands->Editor();
	ASSERT_NE(nullptr, editor);
	const CTransientList& list = editor->State().List();
	ASSERT_EQ(19, list.Count());
	// Two cycles and a quarter to 90 degrees, then half a cycle at 0 V.
	EXPECT_NEAR(0.045, list.GetStep(0)->Get(TC_DURATION), 1e-12);
	// Half a cycle at 50 Hz is 0.5 / 50 = 0.01 s.
	EXPECT_NEAR(0.01, list.GetStep(1)->Get(TC_DURATION), 1e-12);
	EXPECT_DOUBLE_EQ(0, list.GetStep(1)->Get(TC_VOLTAGE));
	// Dips sit at the odd indices, three for each level, so index 13 is the first dip of the third
	// level: 70 % of 230 V is 161 V.
	EXPECT_DOUBLE_EQ(161, list.GetStep(13)->Get(TC_VOLTAGE));
	EXPECT_EQ(2, editor->State().MeasurementStep());
	EXPECT_EQ("2", profile.Read("Dips", "Class").value_or(""));
	EXPECT_EQ("4", profile.Read("Dips", "Angles").value_or(""));

	// Class X: a level that is not one keeps the dialog open with a message.
	prompt.Clear();
	WhenDialogShows(IDD_DIPS, [this](QDialog& dialog) {
		EXPECT_EQ(QStringLiteral("Class 2"), Find<QComboBox>(&dialog, IDC_DIPS_CLASS)->currentText());
		Find<QComboBox>(&dialog, IDC_DIPS_CLASS)->setCurrentIndex(2);
		auto* table = Find<QTableWidget>(&dialog, IDC_DIPS_LEVELS);
		ASSERT_EQ(3, table->rowCount());
		table->item(0, 0)->setText(QStringLiteral("150"));
		Find<QPushButton>(&dialog, IDC_DIPS_CREATE)->click();
		EXPECT_TRUE(dialog.isVisible());
		EXPECT_EQ((std::vector<std::string>{"Enter a level between 0 and 100 %."}), prompt.Texts());
		table->item(0, 0)->setText(QStringLiteral("20"));
		// Remove Level works on the current row, so the third row is made current first.
		table->setCurrentCell(2, 0);
		Find<QPushButton>(&dialog, IDC_DIPS_REMOVE_LEVEL)->click();
		Find<QPushButton>(&dialog, IDC_DIPS_CREATE)->click();
	});
	frame.Action(ID_DIPS_INTERRUPTIONS)->trigger();
	// Two levels are left, at the one remembered angle and three times each: 6 events and 2 * 6 +
	// 1 = 13 steps.
	ASSERT_EQ(13, list.Count());
	// The corrected level of 20 % of 230 V is 46 V, in the first dip at index 1.
	EXPECT_DOUBLE_EQ(46, list.GetStep(1)->Get(TC_VOLTAGE));
	// Semicolons separate the levels, and each level is three numbers joined by colons, beginning
	// with the percentage. The removed third row is not stored.
	EXPECT_EQ("20:0.5:0.5;40:10:12", profile.Read("Dips", "UserLevels").value_or(""));
}
