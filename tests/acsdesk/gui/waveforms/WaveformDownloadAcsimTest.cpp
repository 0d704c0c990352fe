// The editor's "Download..." against acsim through the real orna32 library, with the main panel beside it:
// what reaches the instrument's waveform memory, the naming rules, the standard and the active shapes.
#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "instrument/ScpiText.h"
#include "view/ACsrcView.h"
#include "waveforms/WaveformDialogs.h"
#include "waveforms/WaveformEditorDialog.h"

#include "AcsimSuite.h"
#include "MainWindow.h"
#include "ScriptedServices.h"
#include "TestApplication.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <numeric>
#include <gtest/gtest.h>
#include <sstream>

using Editor = WaveformEditorDialog;
using Download = DownloadWaveformDialog;

namespace {

// Arms an action for a dialog that does not exist yet. Call it before DownloadWaveform, which
// blocks in the dialog's event loop; the timer keeps running there and polls every 10 ms until the
// active modal widget is the download dialog. The action is captured by value because this
// function returns long before it runs.
void WhenDownloadShown(std::function<void(Download&)> action)
{
	auto* timer = new QTimer;
	timer->setInterval(10);
	QObject::connect(timer, &QTimer::timeout, [timer, action] {
		if (auto* dialog = qobject_cast<Download*>(QApplication::activeModalWidget()))
		{
			// Stopped before the action, since clicks in the dialog can process events and a
			// running timer would start the action a second time. The timer is released with
			// deleteLater because this code runs within its own signal.
			timer->stop();
			timer->deleteLater();
			action(*dialog);
		}
	});
	timer->start();
}

QLineEdit* Name(Download& dialog)
{
	return qobject_cast<QLineEdit*>(dialog.Control(Download::IDC_NAME));
}

QPushButton* Button(Download& dialog, int id)
{
	return qobject_cast<QPushButton*>(dialog.Control(id));
}

// Splits at commas, so "0.5,-0.5" gives two values and an empty text gives none. Callers check the
// size before indexing.
std::vector<double> Numbers(const std::string& text)
{
	std::vector<double> values;
	std::stringstream in(text);
	std::string item;
	while (std::getline(in, item, ','))
		values.push_back(acs::ParseScpiNumber(item));
	return values;
}

// The main panel and the waveform editor share one document connected to the emulator. The
// emulator serves the whole suite while the windows are new for each test, so a waveform left in
// its memory would be seen by the tests that follow; each test deletes what it stored.
class DownloadOnAcsim : public AcsimSuite
{
protected:
	static void SetUpTestSuite()
	{
		s_acsim = &StartAcsim(7, {"--model", "3522B"});
		InstallConfiguration();
	}

	void SetUp() override
	{
		App();
		// The live view is set before the frame is shown, because the first display is what
		// connects.
		view = SetLiveView(document, frame, "qxib7", 5, 3000);
		frame.show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
		editor = std::make_unique<Editor>(document, &frame);
		editor->show();
	}

	void TearDown() override
	{
		// The editor uses the document and is a child of the frame, so it goes first, before the
		// source is closed and long before the frame is destroyed.
		editor.reset();
		if (document.GetSource())
			document.GetSource()->Close();
	}

	// Types the name into the dialog and presses the accept button.
	void DownloadAs(const QString& name)
	{
		// Armed first, because DownloadWaveform returns only once the dialog is closed. The keys
		// are sent one by one, so the name passes the dialog's character check as typed input
		// does.
		WhenDownloadShown([name](Download& dialog) {
			Name(dialog)->setFocus();
			QTest::keyClicks(Name(dialog), name);
			QTest::mouseClick(Button(dialog, Download::IDC_ACCEPT), Qt::LeftButton);
		});
		editor->DownloadWaveform();
	}

	inline static AcsimProcess* s_acsim = nullptr;
	ScriptedPrompt prompt;
	VirtualClock clock;
	acs::CAcsdeskDoc document;
	CMainFrame frame{document};
	CACsrcView* view = nullptr;
	std::unique_ptr<Editor> editor;
};

// Compared letter for letter with the prompt's text.
const char* const Success = "The waveform download was sucessfull.\nTo make this waveform the Active Waveshape, select it "
							"from the list of waveshapes on the main screen.";

} // namespace

TEST_F(DownloadOnAcsim, ASteppedSineReachesTheMemoryAndBecomesTheActiveShapeFromThePanel)
{
	editor->Editing().New(acs::WaveShapeKind::SteppedSine, 4);
	editor->Editing().Wave().scale = 90;
	editor->Editing().Wave().noise = 1;
	editor->Editing().SetDisplayMode(acs::WaveModeVoltage);
	qobject_cast<QLineEdit*>(editor->Control(Editor::IDC_SCALE))->setText(QStringLiteral("90"));
	// Return makes the editor take over the typed scale, so the plot read next shows the final
	// curve.
	QTest::keyClick(editor->Control(Editor::IDC_SCALE), Qt::Key_Return);
	// The plotted curve is saved before the download as the reference for what the instrument must
	// hold.
	std::vector<double> shown(1024);
	for (int i = 0; i < 1024; i++)
		shown[i] = editor->Plot().GetY1(i);

	DownloadAs(QStringLiteral("STEP4"));
	EXPECT_EQ((std::vector<std::string>{Success}), prompt.Texts());
	EXPECT_NE(std::string::npos, s_acsim->Query("DATA:CAT?").find("\"STEP4\""));
	// Read back from the instrument itself, so the comparison does not depend on what the program
	// believes it sent.
	const std::vector<double> stored = Numbers(s_acsim->Query("TRAC? STEP4"));
	ASSERT_EQ(1024u, stored.size());
	for (int i = 0; i < 1024; i++)
		ASSERT_NEAR(shown[i], stored[i], 0.00005 + std::abs(shown[i]) * 1e-4) << i;
	// The source's 3000 ms, in slices between which the windows repaint.
	EXPECT_EQ(3000u, std::accumulate(clock.Sleeps().begin(), clock.Sleeps().end(), 0u));
	// More than one sleep shows that the wait was divided up and not spent in a single block.
	EXPECT_GT(clock.Sleeps().size(), 1u);

	// The main panel's list was refilled; choosing the name makes it the output's shape.
	auto* shapes = qobject_cast<QComboBox*>(view->Control(IDC_WAVESHAPE));
	const int index = shapes->findText(QStringLiteral("STEP4"));
	ASSERT_GE(index, 0);
	shapes->setCurrentIndex(index);
	// setCurrentIndex alone does not emit activated, so the user's choice is completed by hand.
	emit shapes->activated(index);
	EXPECT_EQ("STEP4", s_acsim->Query("FUNC?"));
	// Another shape is made active before STEP4 is deleted, because it is the output's shape at
	// this point.
	s_acsim->Send("FUNC SIN");
	s_acsim->Send("TRAC:DEL STEP4");
}

TEST_F(DownloadOnAcsim, LongNamesAreCutAndBadCharactersRefused)
{
	WhenDownloadShown([](Download& dialog) {
		// Pasted at once: refused at its first character.
		Name(dialog)->insert(QStringLiteral("9ab"));
		EXPECT_EQ(QString(), Name(dialog)->text());
		// The refused paste leaves the name empty, and without a name there is nothing to accept.
		EXPECT_FALSE(Button(dialog, Download::IDC_ACCEPT)->isEnabled());
		QTest::keyClicks(Name(dialog), QStringLiteral("ab-"));
		// Typed key by key, "a" and "b" are taken and only the "-" is refused; the message quotes
		// the text as it would have become, "ab-".
		EXPECT_EQ(QStringLiteral("ab"), Name(dialog)->text());
		Name(dialog)->clear();
		// Fourteen characters, of which the first twelve, LONGWAVENAME, are kept.
		QTest::keyClicks(Name(dialog), QStringLiteral("LONGWAVENAME14"));
		EXPECT_EQ(QStringLiteral("Add Waveform"), Button(dialog, Download::IDC_ACCEPT)->text());
		QTest::mouseClick(Button(dialog, Download::IDC_ACCEPT), Qt::LeftButton);
	});
	editor->DownloadWaveform();
	const std::vector<std::string> texts = prompt.Texts();
	// Two refusals and the success message: cutting the long name raises no message of its own.
	ASSERT_EQ(3u, texts.size());
	EXPECT_EQ("\"9ab\" :Non-alphanumeric chars and initial digits not permitted.", texts[0]);
	EXPECT_EQ("\"ab-\" :Non-alphanumeric chars and initial digits not permitted.", texts[1]);
	EXPECT_EQ(Success, texts[2]);
	const std::string catalog = s_acsim->Query("DATA:CAT?");
	EXPECT_NE(std::string::npos, catalog.find("\"LONGWAVENAME\""));
	EXPECT_EQ(std::string::npos, catalog.find("LONGWAVENAME1"));
	s_acsim->Send("TRAC:DEL LONGWAVENAME");
}

TEST_F(DownloadOnAcsim, StandardShapesAndTheActiveShapeAreNeverDeleted)
{
	// Defined, filled with 1024 points (512 at 0.5, then 512 at -0.5) and only then selected, so
	// that the dialog meets a user waveform that is the active one.
	s_acsim->Send("TRAC:DEF INUSE");
	std::string points = "TRAC INUSE";
	for (int i = 0; i < 1024; i++)
		points += i < 512 ? ",0.5" : ",-0.5";
	s_acsim->Send(points);
	s_acsim->Send("FUNC INUSE");
	ASSERT_EQ("INUSE", s_acsim->Query("FUNC?"));
	WhenDownloadShown([](Download& dialog) {
		QListWidget* list = dialog.List();
		ASSERT_FALSE(list->findItems(QStringLiteral("SINUSOID"), Qt::MatchExactly).isEmpty());
		list->setCurrentItem(list->findItems(QStringLiteral("SINUSOID"), Qt::MatchExactly).first());
		// Item rectangles are in viewport coordinates, so the click goes to the viewport and not
		// to the list widget.
		QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->currentItem()).center());
		EXPECT_EQ(QStringLiteral("SINUSOID"), Name(dialog)->text());
		// A standard shape's name is recognized as existing, hence "Replace", but both buttons
		// stay disabled.
		EXPECT_EQ(QStringLiteral("Replace"), Button(dialog, Download::IDC_ACCEPT)->text());
		EXPECT_FALSE(Button(dialog, Download::IDC_ACCEPT)->isEnabled());
		EXPECT_FALSE(Button(dialog, Download::IDC_DELETE)->isEnabled());

		Name(dialog)->clear();
		QTest::keyClicks(Name(dialog), QStringLiteral("inuse"));
		EXPECT_FALSE(Button(dialog, Download::IDC_DELETE)->isEnabled()) << "the list holds INUSE, not inuse";
		Name(dialog)->clear();
		QTest::keyClicks(Name(dialog), QStringLiteral("INUSE"));
		EXPECT_EQ(QStringLiteral("Replace Waveform"), Button(dialog, Download::IDC_ACCEPT)->text());
		ASSERT_TRUE(Button(dialog, Download::IDC_DELETE)->isEnabled());
		// Unlike a standard shape, the active one leaves Delete enabled; the refusal comes on the
		// click, with a message, and the entry stays in the list.
		QTest::mouseClick(Button(dialog, Download::IDC_DELETE), Qt::LeftButton);
		EXPECT_FALSE(list->findItems(QStringLiteral("INUSE"), Qt::MatchExactly).isEmpty());
		// Closes the dialog so that the blocked DownloadWaveform call can return.
		QTest::mouseClick(dialog.Control(Download::IDC_CLOSE), Qt::LeftButton);
	});
	editor->DownloadWaveform();
	ASSERT_EQ(1u, prompt.Texts().size());
	EXPECT_EQ(0u, prompt.Texts()[0].find("Error: Can not delete the active waveform."));
	EXPECT_NE(std::string::npos, s_acsim->Query("DATA:CAT?").find("\"INUSE\""));
	// The refused deletion leaves no error in the instrument's queue.
	EXPECT_EQ("0,\"No error.\"", s_acsim->Query("SYST:ERR?"));

	// Once another shape is active the user waveshape goes.
	s_acsim->Send("FUNC SIN");
	WhenDownloadShown([](Download& dialog) {
		QListWidget* list = dialog.List();
		list->setCurrentItem(list->findItems(QStringLiteral("INUSE"), Qt::MatchExactly).first());
		QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->currentItem()).center());
		QTest::mouseClick(Button(dialog, Download::IDC_DELETE), Qt::LeftButton);
		EXPECT_TRUE(list->findItems(QStringLiteral("INUSE"), Qt::MatchExactly).isEmpty());
		dialog.reject();
	});
	editor->DownloadWaveform();
	// Still the one message from the first part: a deletion that succeeds is silent.
	EXPECT_EQ(1u, prompt.Texts().size());
	EXPECT_EQ(std::string::npos, s_acsim->Query("DATA:CAT?").find("\"INUSE\""));
}

TEST_F(DownloadOnAcsim, ADownloadFromTheHarmonicDisplaySendsTheSamplesAndShowsHarmonicsAgain)
{
	editor->Editing().Wave().MakeStandardSamples(acs::WaveShapeKind::Square);
	QTest::mouseClick(editor->Control(Editor::IDC_HARMONIC_DISPLAY), Qt::LeftButton);
	// The harmonic display plots 50 points, so sending the plotted data would store harmonics in
	// place of the 1024 samples.
	ASSERT_EQ(50, editor->Plot().Count());
	DownloadAs(QStringLiteral("SQ"));
	// The display mode must be the same after the download as before it.
	EXPECT_EQ(50, editor->Plot().Count());
	EXPECT_EQ(acs::WaveModeHarmonics, editor->Editing().Wave().displayMode);
	const std::vector<double> stored = Numbers(s_acsim->Query("TRAC? SQ"));
	ASSERT_EQ(1024u, stored.size());
	// One point from each half of the square: index 0 is in the positive half, index 1000 lies
	// beyond 512 in the negative one.
	EXPECT_EQ(1, stored[0]);
	EXPECT_EQ(-1, stored[1000]);
	s_acsim->Send("TRAC:DEL SQ");
}
