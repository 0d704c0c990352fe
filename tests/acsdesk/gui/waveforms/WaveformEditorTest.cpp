// The waveform editor offscreen on the simulated source: display and edit modes, the percent fields,
// mouse editing with undo, the selected point, New, the table, the file dialog and Close.
#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "resources/Resource.h"
#include "waveforms/WaveformCommands.h"
#include "waveforms/WaveformDialogs.h"
#include "waveforms/WaveformEditorDialog.h"
#include "widgets/SpinArrows.h"

#include "MainWindow.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "TestApplication.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <functional>
#include <gtest/gtest.h>

using Editor = WaveformEditorDialog;

namespace {

// Runs the action on the next modal dialog of the type as soon as it is shown.
template <class Dialog>
void WhenShown(std::function<void(Dialog&)> action)
{
	// Polling is needed because the caller goes on to block in the dialog's modal loop, which
	// still delivers timer events. So this must be called before the click or call that opens the
	// dialog. The timer has no parent and deletes itself once it has met the dialog.
	auto* timer = new QTimer;
	timer->setInterval(10);
	QObject::connect(timer, &QTimer::timeout, [timer, action] {
		if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
		{
			// The timer stops before the action runs, because events processed inside the action
			// could otherwise tick it again and run the action twice. It is deleted with
			// deleteLater because it is still emitting the signal that called this lambda, and a
			// plain delete would destroy the lambda while it runs.
			timer->stop();
			timer->deleteLater();
			action(*dialog);
		}
	});
	timer->start();
}

// Typed into the dialog's name field, as a user does: selecting a file waits for the directory to load.
void SelectFile(WaveformFileDialog& dialog, const QString& path)
{
	// fileNameEdit is the object name Qt gives the name field of its own, non-native file dialog.
	// A failed ASSERT returns from this helper alone, and the calling test goes on.
	auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
	ASSERT_NE(nullptr, name);
	name->setText(path);
	EXPECT_EQ(path.toStdString(), dialog.Chosen().path);
}

// Gives every test a new document with an editor already shown on it. Clicks, drags and typing
// arrive as Qt events, while the tests read and preset the waveform directly through Editing().
// The editor is declared after the document it is built on, so it is destroyed first.
class EditorFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Qt needs its application object before the first widget is built, so this call comes
		// first. If the ASSERT below fails, GoogleTest skips the test body, which would otherwise
		// work on a window that is not shown.
		App();
		editor = std::make_unique<Editor>(document);
		ASSERT_TRUE(ShowActive(*editor));
	}

	template <class T = QWidget>
	T* Control(int id) const
	{
		// The cast gives null when the control is not a T, and most callers dereference the result
		// at once, so the type named must match the control behind the id.
		return qobject_cast<T*>(editor->Control(id));
	}

	void Click(int id) { QTest::mouseClick(Control(id), Qt::LeftButton); }

	QWidget* Graph() const { return Control(Editor::IDC_GRAPH); }

	// A drag across the graph at the height of the value, from one x to another, with the left button.
	void Draw(double x1, double x2, double value)
	{
		CWaveformPlot& plot = editor->Plot();
		// The value is rounded to a whole pixel row, so what a drag draws matches the value only
		// to about one pixel. Tests therefore compare drawn samples with a tolerance.
		const int py = plot.Y1ToPixel(value);
		const QPoint from(plot.XToPixel(x1), py);
		const QPoint to(plot.XToPixel(x2), py);
		QTest::mousePress(Graph(), Qt::LeftButton, {}, from);
		for (int step = 0; step <= 10; step++)
		{
			// A move during a drag names no button as changed but reports the left one as held, so
			// the event is built by hand that way. Steps 0 to 10 run from the press point to
			// exactly the release point, and sendEvent handles each move before the next is made.
			QMouseEvent move(QEvent::MouseMove, QPointF(from + (to - from) * step / 10), Graph()->mapToGlobal(QPointF(from + (to - from) * step / 10)),
				Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
			QApplication::sendEvent(Graph(), &move);
		}
		QTest::mouseRelease(Graph(), Qt::LeftButton, {}, to);
	}

	void TypeAndEnter(int id, const QString& text)
	{
		auto* edit = Control<QLineEdit>(id);
		// Selecting the old text makes the typed keys replace it instead of adding to it. Return
		// then commits the value while the field keeps the focus.
		edit->setFocus();
		edit->selectAll();
		QTest::keyClicks(edit, text);
		QTest::keyClick(edit, Qt::Key_Return);
	}

	ScriptedPrompt prompt;
	acs::CAcsdeskDoc document;
	std::unique_ptr<Editor> editor;
};

} // namespace

TEST_F(EditorFixture, StartsWithASineInTheVoltageDisplay)
{
	EXPECT_EQ(QStringLiteral("Waveform Editor"), editor->windowTitle());
	EXPECT_TRUE(Control<QRadioButton>(Editor::IDC_SAMPLES)->isChecked());
	EXPECT_TRUE(Control<QRadioButton>(Editor::IDC_VOLTAGE_DISPLAY)->isChecked());
	EXPECT_TRUE(Control<QRadioButton>(Editor::IDC_VOLTAGE_EDIT)->isChecked());
	EXPECT_EQ(QStringLiteral("100.00"), Control<QLineEdit>(Editor::IDC_CLIP)->text());
	EXPECT_EQ(QStringLiteral("100.00"), Control<QLineEdit>(Editor::IDC_SCALE)->text());
	EXPECT_EQ(QStringLiteral("0.00"), Control<QLineEdit>(Editor::IDC_NOISE)->text());
	EXPECT_EQ(1024, editor->Plot().Count());
	// One sine period spans the 1024 samples, so sample 256 is a quarter period in, where the sine
	// is at its peak of 1.
	EXPECT_NEAR(1, editor->Plot().GetY1(256), 1e-9);
	EXPECT_FALSE(Control(Editor::IDC_PHASE)->isVisible());
	EXPECT_FALSE(editor->Editing().Modified());
}

TEST_F(EditorFixture, HarmonicDisplayFollowsTheSamplesAndDrawsNothingInVoltageEditMode)
{
	// The shape is changed behind the dialog's back. The copy taken next shows later that
	// switching the display to harmonics and back leaves the samples untouched.
	editor->Editing().Wave().MakeStandardSamples(acs::WaveShapeKind::Square);
	const auto samples = editor->Editing().Wave().samples;
	Click(Editor::IDC_HARMONIC_DISPLAY);
	EXPECT_EQ(50, editor->Plot().Count());
	EXPECT_EQ(1, editor->Plot().DrawMode());
	// The fundamental of a square wave of height 1 is 4/pi, about 1.273. The plot index is the
	// harmonic number, with the 50 points running from 0 to 49.
	EXPECT_NEAR(4 / M_PI, editor->Plot().GetY1(1), 0.01);
	EXPECT_EQ(QStringLiteral("Harmonic #"), Control<QLabel>(Editor::IDC_POINT_LABEL)->text());
	EXPECT_TRUE(Control(Editor::IDC_PHASE)->isVisible());
	EXPECT_FALSE(Control(Editor::IDC_CLIP)->isEnabled());
	EXPECT_FALSE(Control(Editor::IDC_DEGREES)->isEnabled());
	EXPECT_TRUE(Control(Editor::IDC_SCALE)->isEnabled());

	const auto amplitudes = editor->Editing().Wave().amplitudes;
	// The drag passes over harmonic 4, which is zero in a square wave. If the drag drew anything,
	// that point would rise towards 0.8, so a value still at 0 shows that the drag was ignored.
	Draw(2, 10, 0.8);
	EXPECT_EQ(amplitudes, editor->Editing().Wave().amplitudes);
	EXPECT_NEAR(0, editor->Plot().GetY1(4), 1e-9);
	EXPECT_FALSE(editor->Editing().Modified());

	Click(Editor::IDC_VOLTAGE_DISPLAY);
	EXPECT_EQ(samples, editor->Editing().Wave().samples);
	EXPECT_EQ(1024, editor->Plot().Count());
}

TEST_F(EditorFixture, ClipSpinStopsAt150AndTyped160IsRefused)
{
	// The user's locale writes a decimal comma; the fields keep the point.
	std::setlocale(LC_ALL, "de_DE.UTF-8");
	auto* spin = Control<CSpinArrows>(Editor::IDC_CLIP_SPIN);
	// The value is set just under the limit. The first step must end at exactly 150, and the
	// second must leave it there.
	editor->Editing().Wave().clipLevel = 149.95;
	spin->stepUp();
	EXPECT_EQ(150, editor->Editing().Wave().clipLevel);
	EXPECT_EQ(QStringLiteral("150.00"), Control<QLineEdit>(Editor::IDC_CLIP)->text());
	spin->stepUp();
	EXPECT_EQ(150, editor->Editing().Wave().clipLevel);
	EXPECT_TRUE(editor->Editing().Modified());

	// A value out of range brings up the message, leaves the stored level alone and puts the old
	// text back in the field.
	TypeAndEnter(Editor::IDC_CLIP, QStringLiteral("160"));
	EXPECT_EQ((std::vector<std::string>{"Please enter a number between 0 and 150."}), prompt.Texts());
	EXPECT_EQ(150, editor->Editing().Wave().clipLevel);
	EXPECT_EQ(QStringLiteral("150.00"), Control<QLineEdit>(Editor::IDC_CLIP)->text());

	// A typed value is taken when the field loses the focus.
	auto* scale = Control<QLineEdit>(Editor::IDC_SCALE);
	scale->setFocus();
	scale->selectAll();
	QTest::keyClicks(scale, QStringLiteral("50.5"));
	Control(Editor::IDC_NOISE)->setFocus();
	EXPECT_EQ(50.5, editor->Editing().Wave().scale);
	// The scale is a percentage applied to the displayed value: the peak of 1 at 50.5 % is drawn
	// at 0.505. One step down then takes off 0.1, from 50.50 to 50.40.
	EXPECT_NEAR(0.505, editor->Plot().GetY1(256), 1e-9);
	Control<CSpinArrows>(Editor::IDC_SCALE_SPIN)->stepDown();
	EXPECT_EQ(QStringLiteral("50.40"), scale->text());
	// The C locale belongs to the whole process, so it is put back for the tests that run after
	// this one.
	std::setlocale(LC_ALL, "C");
}

TEST_F(EditorFixture, AMouseEditAtHalfScaleStoresTheDrawnValuesAndUndoRestoresThem)
{
	// Scaling changes what is plotted, not what is stored: the samples copied next still peak at
	// 1, while the plot peaks at 0.5.
	TypeAndEnter(Editor::IDC_SCALE, QStringLiteral("50"));
	const auto before = editor->Editing().Wave().samples;
	Draw(100, 200, -0.75);
	const auto& samples = editor->Editing().Wave().samples;
	EXPECT_NEAR(-0.75, samples[150], 0.01);
	// The edit stores the displayed values for the whole wave, including points outside the drag:
	// sample 256 goes from 1 to 0.5. The loop then finds plot and samples equal at every point, so
	// the 50 % no longer acts on top of them.
	EXPECT_NEAR(0.5, samples[256], 1e-9);  // a drawn, scaled value
	for (int i = 0; i < 1024; i++)
		ASSERT_EQ(editor->Plot().GetY1(i), samples[i]) << i;
	EXPECT_TRUE(editor->Editing().Modified());
	EXPECT_NE(QStringLiteral("0"), Control<QLineEdit>(Editor::IDC_POINT_X)->text());

	// Undo has to bring back the scale along with the samples: with sample 256 at 1 again, the
	// plot can show 0.5 only if the 50 % is in force once more.
	Click(Editor::IDC_UNDO);
	EXPECT_EQ(before, editor->Editing().Wave().samples);
	EXPECT_NEAR(0.5, editor->Plot().GetY1(256), 1e-9);
}

TEST_F(EditorFixture, TheSelectedPointInDegreesAndItsSpin)
{
	Click(Editor::IDC_DEGREES);
	// The 1024 samples span 360 degrees, so sample 512 lies at 512 * 360 / 1024 = 180 degrees.
	EXPECT_EQ(180, editor->Plot().GetX(512));
	TypeAndEnter(Editor::IDC_POINT_X, QStringLiteral("180"));
	EXPECT_EQ(512, editor->Plot().GetSelected());
	EXPECT_EQ(QStringLiteral("180.00"), Control<QLineEdit>(Editor::IDC_POINT_X)->text());
	EXPECT_EQ(QStringLiteral("0.000"), Control<QLineEdit>(Editor::IDC_POINT_LEVEL)->text());
	// The spin moves by one sample, about 0.35 degrees, and not by a whole degree. Back in samples
	// the field reads 513.
	Control<CSpinArrows>(Editor::IDC_POINT_SPIN)->stepUp();
	EXPECT_EQ(513, editor->Plot().GetSelected());
	Click(Editor::IDC_SAMPLES);
	EXPECT_EQ(QStringLiteral("513"), Control<QLineEdit>(Editor::IDC_POINT_X)->text());

	// A click picks the nearest point.
	QTest::mouseClick(Graph(), Qt::LeftButton, {}, QPoint(editor->Plot().XToPixel(256), editor->Plot().Y1ToPixel(0)));
	// The click was at height 0 while the curve stands near 1 there, so the point is picked by its
	// x position. Two samples off the peak the sine is still 0.9999, which reads 1.000. A click
	// without a drag does not count as an edit.
	const int picked = editor->Plot().GetSelected();
	EXPECT_NEAR(256, picked, 2) << "one pixel column holds two samples";
	EXPECT_EQ(QString::number(picked), Control<QLineEdit>(Editor::IDC_POINT_X)->text());
	EXPECT_EQ(QStringLiteral("1.000"), Control<QLineEdit>(Editor::IDC_POINT_LEVEL)->text());
	EXPECT_FALSE(editor->Editing().Modified());

	// The harmonic display shows the phase of the harmonic.
	editor->Editing().Wave().MakeStandardSamples(acs::WaveShapeKind::Triangle);
	Click(Editor::IDC_HARMONIC_DISPLAY);
	TypeAndEnter(Editor::IDC_POINT_X, QStringLiteral("3"));
	EXPECT_EQ(QStringLiteral("3"), Control<QLineEdit>(Editor::IDC_POINT_X)->text());
	EXPECT_EQ(QString::fromStdString(acs::WaveformEditing::PhaseText(editor->Editing().Wave().phases[3])),
		Control<QLineEdit>(Editor::IDC_PHASE)->text());
}

TEST_F(EditorFixture, NewAsksToSaveAndOffersTheParameterOfItsShape)
{
	editor->Editing().SetModified(true);
	prompt.Script(acs::PromptAnswer::Cancel);
	// No WhenShown is set up for this click: after Cancel the New dialog must not open, and the
	// click returns.
	Click(Editor::IDC_NEW);
	EXPECT_EQ((std::vector<std::string>{acs::WaveformEditing::SaveQuestion}), prompt.Texts());

	prompt.Script(acs::PromptAnswer::No);
	// Captures by reference are sound here because the click below returns only after the dialog
	// has closed. The flag proves that the action ran to its end.
	bool checked = false;
	WhenShown<NewWaveformDialog>([&](NewWaveformDialog& dialog) {
		auto* shape = qobject_cast<QComboBox*>(dialog.Control(NewWaveformDialog::IDC_SHAPE));
		EXPECT_EQ(5, shape->count());
		EXPECT_FALSE(dialog.Control(NewWaveformDialog::IDC_PARAMETER)->isVisible());
		shape->setCurrentIndex(3);
		EXPECT_EQ(QStringLiteral("Duty Cycle"), qobject_cast<QLabel*>(dialog.Control(NewWaveformDialog::IDC_PARAMETER_LABEL))->text());
		shape->setCurrentIndex(4);
		EXPECT_EQ(QStringLiteral("Number of Steps"), qobject_cast<QLabel*>(dialog.Control(NewWaveformDialog::IDC_PARAMETER_LABEL))->text());
		auto* edit = qobject_cast<QLineEdit*>(dialog.Control(NewWaveformDialog::IDC_PARAMETER));
		EXPECT_TRUE(edit->isVisible());
		EXPECT_EQ(QStringLiteral("25"), edit->text());
		// 51 is just over the limit of 50, so accept() shows the message and leaves the dialog
		// open. The same dialog then takes 4, which shows that a refusal can be corrected in
		// place.
		edit->setText(QStringLiteral("51"));
		dialog.accept();
		EXPECT_TRUE(dialog.isVisible());
		edit->setText(QStringLiteral("4"));
		checked = true;
		dialog.accept();
	});
	Click(Editor::IDC_NEW);
	ASSERT_TRUE(checked);
	EXPECT_EQ("Please enter a number between 2 and 50.", prompt.Texts().back());
	EXPECT_EQ(0.5, editor->Editing().Wave().samples[100]);
	EXPECT_EQ(0.5, editor->Plot().GetY1(100));
	EXPECT_EQ(1, editor->Plot().GetSelected());
	EXPECT_FALSE(editor->Editing().Modified());
}

TEST_F(EditorFixture, TheTableShowsTheMasterAndOkTakesEveryCellBack)
{
	std::setlocale(LC_ALL, "de_DE.UTF-8");
	// The point selected in the plot decides which table row is current when the table opens.
	TypeAndEnter(Editor::IDC_POINT_X, QStringLiteral("300"));
	WhenShown<WaveformTableDialog>([](WaveformTableDialog& dialog) {
		auto* model = dialog.Table()->model();
		EXPECT_EQ(1024, model->rowCount());
		EXPECT_EQ(1, model->columnCount());
		EXPECT_EQ(300, dialog.Table()->currentIndex().row());
		EXPECT_EQ(QStringLiteral("Amplitude"), model->headerData(0, Qt::Horizontal).toString());
		EXPECT_EQ(QStringLiteral("1.0000"), model->data(model->index(256, 0)).toString());
		// Cells are read with a decimal point even under the comma locale. -0.25 is exact in
		// binary, so the sample can be compared for equality afterwards.
		model->setData(model->index(5, 0), QStringLiteral("-0.25"));
		dialog.accept();
	});
	Click(Editor::IDC_EDIT_TABLE);
	EXPECT_EQ(-0.25, editor->Editing().Wave().samples[5]);
	EXPECT_EQ(-0.25, editor->Plot().GetY1(5));

	// In harmonic edit mode: amplitudes and phases, and the samples follow.
	Click(Editor::IDC_HARMONIC_EDIT);
	WhenShown<WaveformTableDialog>([](WaveformTableDialog& dialog) {
		auto* model = dialog.Table()->model();
		EXPECT_EQ(50, model->rowCount());
		EXPECT_EQ(QStringLiteral("Phase"), model->headerData(1, Qt::Horizontal).toString());
		EXPECT_EQ(QStringLiteral("0"), model->headerData(0, Qt::Vertical).toString());
		// Clearing all 50 harmonics first leaves one sine of amplitude 1 at 90.5 degrees. Rows
		// count from 0, so row 1 is the fundamental, and sample 0 becomes sin(90.5 degrees) =
		// 0.99996.
		for (int r = 0; r < 50; r++)
			for (int c = 0; c < 2; c++)
				model->setData(model->index(r, c), QStringLiteral("0.0000"));
		model->setData(model->index(1, 0), QStringLiteral("1.0000"));
		model->setData(model->index(1, 1), QStringLiteral("90.5"));
		dialog.accept();
	});
	Click(Editor::IDC_EDIT_TABLE);
	EXPECT_EQ(90.5, editor->Editing().Wave().phases[1]);
	EXPECT_NEAR(std::sin(90.5 * M_PI / 180), editor->Plot().GetY1(0), 1e-4);
	std::setlocale(LC_ALL, "C");
}

TEST_F(EditorFixture, TextExportAndImportThroughTheFileDialogInEveryForm)
{
	std::setlocale(LC_ALL, "de_DE.UTF-8");
	TempDir dir;
	editor->Editing().Wave().MakeStandardSamples(acs::WaveShapeKind::Triangle);
	// The shape was written straight into the samples, so the amplitudes and phases must be
	// computed from them before they are copied for comparison.
	editor->Editing().Wave().AnalyzeHarmonics();
	const auto samples = editor->Editing().Wave().samples;
	const auto amplitudes = editor->Editing().Wave().amplitudes;
	const auto phases = editor->Editing().Wave().phases;
	const struct
	{
		const char* file;
		int filter;
		bool harmonics;
		bool tab;
	} cases[] = {{"v.txt", 1, false, true}, {"v.prn", 2, false, false}, {"h.txt", 1, true, true}, {"h.prn", 2, true, false}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.file);
		const QString path = QString::fromStdString(dir.File(c.file));
		// The same steps serve both saving and opening. The captures by reference hold because
		// SaveAs() and Open() return after the dialog has closed.
		auto choose = [&](WaveformFileDialog& dialog) {
			auto* voltage = dialog.Control(WaveformFileDialog::IDC_TYPE_VOLTAGE);
			EXPECT_FALSE(voltage->isEnabled());
			dialog.selectNameFilter(dialog.nameFilters()[c.filter]);
			// selectNameFilter() does not emit filterSelected, which Qt sends when the user picks
			// a filter, so the signal is raised by hand. The voltage choice is disabled until a
			// text filter is chosen.
			emit dialog.filterSelected(dialog.nameFilters()[c.filter]);
			EXPECT_TRUE(voltage->isEnabled());
			qobject_cast<QRadioButton*>(dialog.Control(c.harmonics ? WaveformFileDialog::IDC_TYPE_HARMONICS : WaveformFileDialog::IDC_TYPE_VOLTAGE))
				->setChecked(true);
			qobject_cast<QRadioButton*>(dialog.Control(c.tab ? WaveformFileDialog::IDC_SEPARATOR_TAB : WaveformFileDialog::IDC_SEPARATOR_COMMA))
				->setChecked(true);
			SelectFile(dialog, path);
			// QFileDialog makes done() protected, so it is called through QDialog. It is virtual,
			// so the file dialog's own version still runs, but the checks of QFileDialog's
			// accept() are passed over.
			static_cast<QDialog&>(dialog).done(QDialog::Accepted);
		};
		WhenShown<WaveformFileDialog>(choose);
		// Set so that the false expected after the save proves that saving clears it. A text
		// export is not remembered as the last waveform file, unlike a .wfm save.
		editor->Editing().SetModified(true);
		ASSERT_TRUE(editor->SaveAs());
		EXPECT_FALSE(editor->Editing().Modified());
		EXPECT_TRUE(document.Settings().lastWaveformFile.empty());

		// Everything is zeroed so that whatever is found after Open() came from the file. The
		// modified flag is cleared so that opening asks no question, since the test ends by
		// expecting no prompts.
		editor->Editing().Wave().samples.fill(0);
		editor->Editing().Wave().amplitudes.fill(0);
		editor->Editing().Wave().phases.fill(0);
		editor->Editing().SetModified(false);
		WhenShown<WaveformFileDialog>(choose);
		editor->Open();
		// A text file carries either the samples or the harmonics, and the other kind must stay at
		// zero. The tolerance fits values written with four decimals, where rounding moves a value
		// by at most 0.00005.
		for (int i = 0; i < 1024; i++)
			ASSERT_NEAR(c.harmonics ? 0 : samples[i], editor->Editing().Wave().samples[i], 0.000051) << i;
		for (int k = 0; k < 50; k++)
		{
			ASSERT_NEAR(c.harmonics ? amplitudes[k] : 0, editor->Editing().Wave().amplitudes[k], 0.000051) << k;
			ASSERT_NEAR(c.harmonics ? phases[k] : 0, editor->Editing().Wave().phases[k], 0.000051) << k;
		}
		EXPECT_EQ("Arbitrary Waveform (" + std::string(c.file) + ")", editor->Editing().Title());
		// The cases share one editor, so the wave is put back before the next export.
		editor->Editing().Wave().samples = samples;
		editor->Editing().Wave().amplitudes = amplitudes;
		editor->Editing().Wave().phases = phases;
	}
	EXPECT_TRUE(prompt.Texts().empty());
	std::setlocale(LC_ALL, "C");
}

TEST_F(EditorFixture, AWfmSaveIsRememberedAndLoadedByTheNextEditor)
{
	TempDir dir;
	const std::string path = dir.File("square.wfm");
	editor->Editing().Wave().MakeStandardSamples(acs::WaveShapeKind::Square);
	editor->Editing().Wave().scale = 75;
	WhenShown<WaveformFileDialog>([&](WaveformFileDialog& dialog) {
		EXPECT_FALSE(dialog.Control(WaveformFileDialog::IDC_SEPARATOR_COMMA)->isEnabled());
		SelectFile(dialog, QString::fromStdString(path));
		static_cast<QDialog&>(dialog).done(QDialog::Accepted);
	});
	ASSERT_TRUE(editor->SaveAs());
	EXPECT_EQ(path, document.Settings().lastWaveformFile);

	// A second editor on the same document loads the remembered file while it is being built.
	// Sample 600 lies in the negative half of the square, and the file keeps samples and scale
	// apart: -1 is stored, and 75 % of it is plotted.
	Editor next(document);
	EXPECT_EQ(-1, next.Editing().Wave().samples[600]);
	EXPECT_EQ(QStringLiteral("75.00"), qobject_cast<QLineEdit*>(next.Control(Editor::IDC_SCALE))->text());
	EXPECT_EQ(-0.75, next.Plot().GetY1(600));
	EXPECT_FALSE(next.Editing().Modified());
}

TEST_F(EditorFixture, CloseAsksAboutAChangedWaveform)
{
	editor->Editing().SetModified(true);
	prompt.Script(acs::PromptAnswer::Cancel);
	Click(Editor::IDC_CLOSE);
	EXPECT_TRUE(editor->isVisible());
	prompt.Script(acs::PromptAnswer::Yes);
	// Yes leads on to the file dialog. Rejecting that cancels the save, and the close must be
	// given up with it so that the changes are not lost.
	WhenShown<WaveformFileDialog>([](WaveformFileDialog& dialog) { dialog.reject(); });
	Click(Editor::IDC_CLOSE);
	EXPECT_TRUE(editor->isVisible()) << "the save was cancelled";
	prompt.Script(acs::PromptAnswer::No);
	// Escape takes the same path as the Close button: its question is the third one, after those
	// answered Cancel and Yes.
	QTest::keyClick(editor.get(), Qt::Key_Escape);
	EXPECT_FALSE(editor->isVisible());
	EXPECT_EQ(3u, prompt.Texts().size());
}

TEST_F(EditorFixture, ZoomCaptureZoomsToTheDraggedRectangleOnce)
{
	Click(Editor::IDC_ZOOM_IN);
	EXPECT_TRUE(editor->IsZoomCapture());
	CWaveformPlot& plot = editor->Plot();
	const QPoint from(plot.XToPixel(100), plot.Y1ToPixel(0.5));
	const QPoint to(plot.XToPixel(300), plot.Y1ToPixel(-0.5));
	QTest::mousePress(Graph(), Qt::LeftButton, {}, from);
	QTest::mouseRelease(Graph(), Qt::LeftButton, {}, to);
	EXPECT_FALSE(editor->IsZoomCapture());
	double xmin, xmax, ymin, ymax;
	plot.GetRanges(xmin, xmax, ymin, ymax);
	// One pixel column holds about two samples, so a corner given in pixels converts back to x
	// only within 2.
	EXPECT_NEAR(100, xmin, 2);
	EXPECT_NEAR(300, xmax, 2);
	// The comparison is with a newly made WaveformEditing, which holds the same starting sine as
	// this untouched editor.
	EXPECT_EQ(editor->Editing().Wave().samples, acs::WaveformEditing().Wave().samples) << "zooming draws nothing";
	Click(Editor::IDC_ZOOM_OUT);
	plot.GetRanges(xmin, xmax, ymin, ymax);
	EXPECT_EQ(0, xmin);
	EXPECT_EQ(1024, xmax);
	EXPECT_EQ(-1.1, ymin);
}

TEST(WaveformCommands, TheMenuCommandIsEnabled)
{
	App();
	acs::CAcsdeskDoc document;
	CMainFrame frame(document);
	// The action stays disabled until its command is installed and the frame refreshes its command
	// states.
	EXPECT_FALSE(frame.Action(ID_ARBITRARY_WAVEFORMS)->isEnabled());
	InstallWaveformCommands(frame, document);
	frame.UpdateCommandUI();
	EXPECT_TRUE(frame.Action(ID_ARBITRARY_WAVEFORMS)->isEnabled());
	// Set up before trigger(), which blocks while the editor is open. The waveform is unchanged,
	// so reject() closes the editor without a question.
	WhenShown<WaveformEditorDialog>([](WaveformEditorDialog& editor) { editor.reject(); });
	frame.Action(ID_ARBITRARY_WAVEFORMS)->trigger();
}
