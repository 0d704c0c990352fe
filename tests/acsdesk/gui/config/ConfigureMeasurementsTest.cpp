/*
 * Drives the measurement configuration sheet against a simulated document, through real clicks,
 * keys and buttons. Some tests build the sheet directly from the document's values and look at its
 * controls; the others go through Show, which runs the modal entry point and lets a queued action
 * operate the sheet, and then compare the document's settings, modified flag and update hints.
 * Controls are found by their resource number, tree rows by their text, and messages to the user
 * are collected by the fixture's prompt.
 */
#include "config/ConfigPages.h"
#include "config/ConfigureMeasurements.h"
#include "config/TreeCtrlX.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"

#include "ScriptedServices.h"
#include "TestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

template <typename Widget>
Widget* Control(const QWidget& root, int id)
{
	// The sheet's widgets carry their decimal control id as object name. The failure names the id,
	// and the template argument also checks the widget's type.
	auto* widget = root.findChild<Widget*>(QString::number(id));
	EXPECT_NE(nullptr, widget) << "control " << id;
	return widget;
}

QTreeWidgetItem* Item(const CTreeCtrlX& tree, const QString& group, const QString& reading = {})
{
	for (int i = 0; i < tree.topLevelItemCount(); i++)
	{
		QTreeWidgetItem* top = tree.topLevelItem(i);
		if (top->text(0) != group)
			continue;
		// Without a reading the group row itself is wanted. Texts are compared whole, so "AC" does
		// not find "AC RMS".
		if (reading.isEmpty())
			return top;
		for (int j = 0; j < top->childCount(); j++)
		{
			if (top->child(j)->text(0) == reading)
				return top->child(j);
		}
	}
	ADD_FAILURE() << group.toStdString() << " / " << reading.toStdString() << " not found";
	return nullptr;
}

void ClickBox(CTreeCtrlX& tree, QTreeWidgetItem* item)
{
	// The row has to be inside the viewport first, or the computed point would lie where no click
	// can reach it.
	tree.scrollToItem(item);
	QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.StateImageRect(item).center());
}

acs::CheckState State(const CTreeCtrlX& tree, QTreeWidgetItem* item)
{
	// Reads the check state from the tree's own model, so a test sees what the sheet will work
	// with and not just what is painted.
	return tree.Tree().State(tree.IdOf(item));
}

QStringList Entries(const QComboBox& list)
{
	QStringList entries;
	for (int i = 0; i < list.count(); i++)
		entries << list.itemText(i);
	return entries;
}

void PressOk(const QWidget& sheet)
{
	sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// The simulator, identified, so that it has the external analyzer.
class ConfigureMeasurements : public ::testing::Test
{
protected:
	void SetUp() override
	{
		App();
		// Open and Identify have to come before the capability check, since the analyzer is known
		// only for an identified source. An assertion here stops the test before its body runs.
		ASSERT_TRUE(m_doc.NewConfiguration(true));
		m_doc.GetSource()->Open();
		m_doc.GetSource()->Identify();
		ASSERT_TRUE(m_doc.GetSource()->HasCap(acs::CAP_ANALYZER_INPUT));
		// Cleared after the set-up, so that a modified document later can only come from the
		// sheet. The listener is added last for the same reason: m_hints starts empty.
		m_doc.SetModifiedFlag(false);
		m_doc.AddUpdateListener([this](int hint) { m_hints.push_back(hint); });
	}

	int Caps() const { return m_doc.GetSource()->GetSourceCaps(); }

	// Runs the entry point; the action works on the open sheet, whatever it leaves open is cancelled.
	bool Show(const std::function<void(CConfigureMeasurementsSheet&)>& action)
	{
		// ShowConfigureMeasurements blocks in the sheet's modal loop, so the action is queued
		// beforehand and runs as soon as that loop turns. Capturing the action by reference is
		// sound because this function does not return before the sheet is closed.
		QTimer::singleShot(0, [&action] {
			auto* sheet = qobject_cast<CConfigureMeasurementsSheet*>(QApplication::activeModalWidget());
			ASSERT_NE(nullptr, sheet);
			action(*sheet);
			// An action that has pressed OK successfully or cancelled leaves the sheet hidden. In
			// the other cases the sheet must be closed here, or the modal loop would never end and
			// the test would hang.
			if (sheet->isVisible())
				sheet->reject();
		});
		return ShowConfigureMeasurements(m_doc, nullptr);
	}

	ScriptedPrompt m_prompt;
	acs::CAcsdeskDoc m_doc;
	std::vector<int> m_hints;
};

} // namespace

TEST_F(ConfigureMeasurements, PagesAndControls)
{
	CConfigureMeasurementsSheet sheet(acs::SheetValuesFromDocument(m_doc), Caps());
	EXPECT_EQ(QStringLiteral("Configure Measurements"), sheet.windowTitle());
	ASSERT_EQ(2, sheet.Pages()->count());
	EXPECT_EQ(QStringLiteral("Config Waveform Display"), sheet.Pages()->tabText(0));
	EXPECT_EQ(QStringLiteral("Configure Measurements"), sheet.Pages()->tabText(1));
	EXPECT_EQ(0, sheet.Pages()->currentIndex());
	const auto buttons = sheet.findChild<QDialogButtonBox*>()->buttons();
	EXPECT_EQ(2, buttons.size()) << "OK and Cancel only";

	auto* mainList = Control<QComboBox>(sheet, IDC_MAIN_DISPLAY);
	auto* extList = Control<QComboBox>(sheet, IDC_EXT_DISPLAY);
	const QStringList entries = {"None", "Voltage", "Current", "Voltage + Current", "Voltage Harmonics",
		"V Phase Harmonics", "Current Harmonics", "Curr Phase Harmonics"};
	EXPECT_EQ(entries, Entries(*mainList));
	EXPECT_EQ(entries, Entries(*extList));
	EXPECT_EQ(QStringLiteral("Voltage + Current"), mainList->currentText());
	EXPECT_EQ(QStringLiteral("None"), extList->currentText());
	EXPECT_TRUE(extList->isEnabled());
	EXPECT_TRUE(Control<QRadioButton>(sheet, IDC_LABELS_FREQUENCY)->isChecked());

	auto* spin = Control<QScrollBar>(sheet, IDC_UPDATE_RATE_SPIN);
	EXPECT_EQ(1, spin->minimum());
	EXPECT_EQ(64, spin->maximum());
	EXPECT_EQ(QStringLiteral("5"), Control<QLineEdit>(sheet, IDC_UPDATE_RATE)->text());
	// Moving the scroll bar must rewrite the edit field, which is what the user reads.
	spin->setValue(9);
	EXPECT_EQ(QStringLiteral("9"), Control<QLineEdit>(sheet, IDC_UPDATE_RATE)->text());

	auto* tree = Control<CTreeCtrlX>(sheet, IDC_MEASUREMENT_TREE);
	ASSERT_EQ(6, tree->topLevelItemCount());
	EXPECT_EQ(QStringLiteral("Voltage"), tree->topLevelItem(0)->text(0));
	for (int i = 0; i < tree->topLevelItemCount(); i++)
		EXPECT_TRUE(tree->topLevelItem(i)->isExpanded()) << i;

	// Each log's box enables its path and Browse button.
	struct Log
	{
		int check, edit, browse;
	};
	for (const Log& log : {Log{IDC_MEASUREMENT_LOG, IDC_MEASUREMENT_LOG_PATH, IDC_MEASUREMENT_LOG_BROWSE},
			 Log{IDC_WAVEFORM_LOG, IDC_WAVEFORM_LOG_PATH, IDC_WAVEFORM_LOG_BROWSE}})
	{
		auto* check = Control<QCheckBox>(sheet, log.check);
		EXPECT_FALSE(check->isChecked());
		EXPECT_FALSE(Control<QLineEdit>(sheet, log.edit)->isEnabled());
		EXPECT_FALSE(Control<QPushButton>(sheet, log.browse)->isEnabled());
		// The boxes start unchecked, so one click turns each on; the field and button are tested
		// before and after it.
		check->click();
		EXPECT_TRUE(Control<QLineEdit>(sheet, log.edit)->isEnabled());
		EXPECT_TRUE(Control<QPushButton>(sheet, log.browse)->isEnabled());
	}
}

TEST_F(ConfigureMeasurements, WithoutTheAnalyzer)
{
	// The capabilities are an argument of the sheet, so a source with a neutral but no analyzer is
	// played without touching the document's simulator.
	CConfigureMeasurementsSheet sheet(acs::SheetValuesFromDocument(m_doc), acs::CAP_NEUTRAL);
	auto* extList = Control<QComboBox>(sheet, IDC_EXT_DISPLAY);
	EXPECT_FALSE(extList->isEnabled());
	// The eight entries of a source without a neutral and two more for the neutral current, the
	// last at index 9. The tree has three groups here against six with the analyzer.
	EXPECT_EQ(10, extList->count());
	EXPECT_EQ(QStringLiteral("N Curr Phase Harmonics"), extList->itemText(9));
	EXPECT_EQ(3, Control<CTreeCtrlX>(sheet, IDC_MEASUREMENT_TREE)->topLevelItemCount());

	// A neutral-current display kept from a source that had one shows as "None" on one that has not.
	acs::MeasurementSheetValues values = acs::SheetValuesFromDocument(m_doc);
	values.waveform.display.mainMask = 0x8000000;
	CConfigureMeasurementsSheet plain(values, 0);
	EXPECT_EQ(QStringLiteral("None"), Control<QComboBox>(plain, IDC_MAIN_DISPLAY)->currentText());
}

TEST_F(ConfigureMeasurements, ClickingTheBoxOfAGroup)
{
	CConfigureMeasurementsSheet sheet(acs::SheetValuesFromDocument(m_doc), Caps());
	// The tree is on the second page. It has to be shown and exposed before its rows have the
	// positions that the clicks are aimed at.
	sheet.Pages()->setCurrentIndex(1);
	sheet.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
	auto* tree = Control<CTreeCtrlX>(sheet, IDC_MEASUREMENT_TREE);
	QTreeWidgetItem* power = Item(*tree, "Power");
	// The default word checks only "AC" of the power readings.
	ASSERT_EQ(acs::CHECK_UNCHECKED_MIXED, State(*tree, power));
	// From the mixed state the first click checks every child, also those that were off; the
	// second click then clears them all. Group and children are checked both times, as each must
	// follow the other.
	ClickBox(*tree, power);
	for (int i = 0; i < power->childCount(); i++)
		EXPECT_EQ(acs::CHECK_CHECKED, State(*tree, power->child(i))) << i;
	EXPECT_TRUE(tree->Tree().IsChecked(tree->IdOf(power)));
	ClickBox(*tree, power);
	EXPECT_EQ(acs::CHECK_UNCHECKED, State(*tree, power));
	for (int i = 0; i < power->childCount(); i++)
		EXPECT_EQ(acs::CHECK_UNCHECKED, State(*tree, power->child(i))) << i;

	// Two quick clicks on a box (press, release, double click) are two clicks; the group stays open.
	for (QTreeWidgetItem* item : {power, Item(*tree, "Voltage", "THD")})
	{
		const QPoint box = tree->StateImageRect(item).center();
		QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box);
		QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, box);
		EXPECT_EQ(acs::CHECK_UNCHECKED, State(*tree, item)) << item->text(0).toStdString();
		EXPECT_TRUE(power->isExpanded());
	}

	// A click on the text selects without changing the box.
	QTreeWidgetItem* peak = Item(*tree, "Current", "Peak");
	QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(peak).center());
	EXPECT_EQ(peak, tree->currentItem());
	EXPECT_EQ(acs::CHECK_UNCHECKED, State(*tree, peak));
	// The space key acts on the current row, which the click on the text has just chosen.
	QTest::keyClick(tree, Qt::Key_Space);
	EXPECT_EQ(acs::CHECK_CHECKED, State(*tree, peak));
	sheet.reject();
}

TEST_F(ConfigureMeasurements, OkAppliesTheChoicesToTheDocument)
{
	// Set before the sheet opens, because the sheet takes its starting values from the document.
	m_doc.Settings().extMask = 0x200000;
	const bool accepted = Show([](CConfigureMeasurementsSheet& sheet) {
		Control<QComboBox>(sheet, IDC_MAIN_DISPLAY)->setCurrentIndex(6);  // current harmonics
		Control<QRadioButton>(sheet, IDC_LABELS_HARMONIC)->click();
		sheet.Pages()->setCurrentIndex(1);
		auto* tree = Control<CTreeCtrlX>(sheet, IDC_MEASUREMENT_TREE);
		// The two clicks toggle in opposite directions: one reading that is on by default goes off
		// and one that is off comes on.
		ClickBox(*tree, Item(*tree, "Voltage", "DC"));
		ClickBox(*tree, Item(*tree, "Voltage", "AC RMS"));
		QTreeWidgetItem* high = Item(*tree, "Ext Voltage", "High");
		// This row is reached by keyboard, so it needs no scrolling into view.
		tree->setCurrentItem(high);
		QTest::keyClick(tree, Qt::Key_Space);
		Control<QCheckBox>(sheet, IDC_CONTINUOUS)->click();
		PressOk(sheet);
	});
	EXPECT_TRUE(accepted);
	// The default word 0x600433 loses its display bits 0x600000 and the reading 0x1, which leaves
	// 0x432. With the new reading 0x4 and the display 0x2000000 the result is 0x2000436.
	EXPECT_EQ(0x2000000u | (0x600433u & ~0x600000u & ~0x1u) | 0x4u, m_doc.Settings().mainMask);
	// The reading adds 0x20000 to the 0x200000 set at the start.
	EXPECT_EQ(0x220000u, m_doc.Settings().extMask) << "the external display kind stays";
	EXPECT_EQ(acs::HARMONIC_LABELS_BY_NUMBER, m_doc.Settings().harmonicLabelMode);
	EXPECT_TRUE(m_doc.Settings().continuous);
	EXPECT_TRUE(m_doc.IsModified());
	// One OK sends exactly one hint, however many settings it changed.
	EXPECT_EQ(std::vector<int>{acs::HINT_MEASUREMENT_SETTINGS}, m_hints);
}

TEST_F(ConfigureMeasurements, CancelLeavesTheDocumentAlone)
{
	// A copy, not a reference, or the comparison below would compare the settings with themselves.
	const acs::DocumentSettings before = m_doc.Settings();
	EXPECT_FALSE(Show([](CConfigureMeasurementsSheet& sheet) {
		Control<QComboBox>(sheet, IDC_MAIN_DISPLAY)->setCurrentIndex(0);
		Control<QLineEdit>(sheet, IDC_UPDATE_RATE)->setText(QStringLiteral("30"));
		sheet.reject();
	}));
	EXPECT_EQ(before, m_doc.Settings());
	EXPECT_FALSE(m_doc.IsModified());
	EXPECT_TRUE(m_hints.empty());
}

TEST_F(ConfigureMeasurements, UpdateRateOutsideItsRangeKeepsTheSheetOpen)
{
	int updateRateMessages = 0;
	const bool accepted = Show([&updateRateMessages, this](CConfigureMeasurementsSheet& sheet) {
		auto* rate = Control<QLineEdit>(sheet, IDC_UPDATE_RATE);
		// Tries OK with one bad text. The prompt is cleared first, so the single message counted
		// belongs to this attempt.
		const auto expectKept = [&](const char* text) {
			m_prompt.Clear();
			rate->setText(QString::fromLatin1(text));
			PressOk(sheet);
			EXPECT_TRUE(sheet.isVisible()) << text;
			EXPECT_EQ(1, sheet.Pages()->currentIndex()) << text;
			EXPECT_EQ(1u, m_prompt.Requests().size()) << text;
			updateRateMessages += static_cast<int>(m_prompt.Requests().size());
		};
		// OK from the first page brings the measurement page to the front with the field to correct.
		ASSERT_EQ(0, sheet.Pages()->currentIndex());
		expectKept("65");
		// Clear runs at the start of each attempt, so Texts still holds the message of the last
		// one here. A number out of range and a text that is no number get different messages.
		EXPECT_EQ(std::vector<std::string>{"Please enter an integer between 1 and 64."}, m_prompt.Texts());
		EXPECT_EQ(rate, sheet.focusWidget());
		expectKept("0");
		expectKept("many");
		EXPECT_EQ(std::vector<std::string>{"Please enter an integer."}, m_prompt.Texts());

		// Leaving the page is checked too.
		m_prompt.Clear();
		rate->setText(QStringLiteral("65"));
		// The page change is refused: the index asked for is 0, but the measurement page is
		// current again and one message has been given.
		sheet.Pages()->setCurrentIndex(0);
		EXPECT_EQ(1, sheet.Pages()->currentIndex());
		EXPECT_EQ(1u, m_prompt.Requests().size());

		// 64 is the highest rate allowed, so the same two steps, leaving the page and pressing OK,
		// now go through.
		rate->setText(QStringLiteral("64"));
		sheet.Pages()->setCurrentIndex(0);
		EXPECT_EQ(0, sheet.Pages()->currentIndex());
		PressOk(sheet);
	});
	// Three attempts with one message each: "65", "0" and "many". The message for leaving the page
	// is not counted. Checking this outside the action also shows that the action got that far,
	// since a failed assertion in a lambda only leaves the lambda.
	EXPECT_EQ(3, updateRateMessages);
	EXPECT_TRUE(accepted);
	EXPECT_EQ(64, m_doc.Settings().updateInterval);
}

TEST_F(ConfigureMeasurements, CheckedLogNeedsAFile)
{
	EXPECT_TRUE(Show([this](CConfigureMeasurementsSheet& sheet) {
		Control<QCheckBox>(sheet, IDC_WAVEFORM_LOG)->click();
		PressOk(sheet);
		// The first OK is refused with the message and the focus on the empty path field; the same
		// sheet accepts the second OK once a path is there.
		EXPECT_TRUE(sheet.isVisible());
		EXPECT_EQ(1, sheet.Pages()->currentIndex());
		EXPECT_EQ(std::vector<std::string>{"Please enter a file name for \"Log waveforms to file:\"."}, m_prompt.Texts());
		EXPECT_EQ(Control<QLineEdit>(sheet, IDC_WAVEFORM_LOG_PATH), sheet.focusWidget());
		Control<QLineEdit>(sheet, IDC_WAVEFORM_LOG_PATH)->setText(QStringLiteral("/data/bench.wlg"));
		PressOk(sheet);
	}));
	EXPECT_TRUE(m_doc.IsWaveformLogOn());
	EXPECT_EQ("/data/bench.wlg", m_doc.Settings().waveformLogPath);
	// The log that was not checked is not asked for a path and stays off.
	EXPECT_FALSE(m_doc.IsMeasurementLogOn());
}

TEST_F(ConfigureMeasurements, ChangingOnlyTheRateKeepsTheLogs)
{
	// Both logs are running before the sheet opens, so the sheet starts with both boxes checked
	// and must carry the paths through unchanged.
	m_doc.Settings().measurementLogPath = "/data/run.mlg";
	m_doc.Settings().waveformLogPath = "/data/run.wlg";
	m_doc.SetMeasurementLogOn(true);
	m_doc.SetWaveformLogOn(true);
	EXPECT_TRUE(Show([](CConfigureMeasurementsSheet& sheet) {
		Control<QScrollBar>(sheet, IDC_UPDATE_RATE_SPIN)->setValue(20);
		PressOk(sheet);
	}));
	EXPECT_EQ(20, m_doc.Settings().updateInterval);
	EXPECT_TRUE(m_doc.IsMeasurementLogOn());
	EXPECT_TRUE(m_doc.IsWaveformLogOn());
	EXPECT_EQ("/data/run.mlg", m_doc.Settings().measurementLogPath);
	EXPECT_EQ("/data/run.wlg", m_doc.Settings().waveformLogPath);

	// Unchecking a log turns it off and forgets its path.
	EXPECT_TRUE(Show([](CConfigureMeasurementsSheet& sheet) {
		// The box is on when this second sheet opens, so the click turns it off.
		Control<QCheckBox>(sheet, IDC_WAVEFORM_LOG)->click();
		PressOk(sheet);
	}));
	EXPECT_TRUE(m_doc.IsMeasurementLogOn());
	EXPECT_FALSE(m_doc.IsWaveformLogOn());
	EXPECT_EQ("", m_doc.Settings().waveformLogPath);
}

TEST_F(ConfigureMeasurements, BrowseChoosesTheLogFile)
{
	CConfigureMeasurementsSheet sheet(acs::SheetValuesFromDocument(m_doc), Caps());
	sheet.Pages()->setCurrentIndex(1);
	sheet.show();
	struct Case
	{
		int check, edit, browse;
		QString filter;
		QString suffix;
	};
	const QString directory = QDir::tempPath();
	for (const Case& c : {Case{IDC_MEASUREMENT_LOG, IDC_MEASUREMENT_LOG_PATH, IDC_MEASUREMENT_LOG_BROWSE,
							  "Measurement Logs (*.mlg)", "mlg"},
			 Case{IDC_WAVEFORM_LOG, IDC_WAVEFORM_LOG_PATH, IDC_WAVEFORM_LOG_BROWSE, "Waveform Logs (*.wlg)", "wlg"}})
	{
		// The Browse button is enabled only while the log's box is checked.
		Control<QCheckBox>(sheet, c.check)->click();
		bool seen = false;
		// Clicking Browse blocks until the file dialog closes, so its handling is queued first.
		// The sheet was opened with show and is not modal, which leaves the file dialog as the
		// active modal widget.
		QTimer::singleShot(0, [&] {
			auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
			ASSERT_NE(nullptr, dialog);
			seen = true;
			EXPECT_EQ(QStringLiteral("Specify Measurement Logging File"), dialog->windowTitle());
			EXPECT_EQ(QStringList{c.filter}, dialog->nameFilters());
			EXPECT_EQ(c.suffix, dialog->defaultSuffix());
			EXPECT_EQ(QFileDialog::AcceptSave, dialog->acceptMode());
			dialog->setDirectory(directory);
			// Chosen without a suffix, so the dialog has to add its default: "bench" becomes
			// "bench.mlg" for the first case.
			dialog->selectFile(QStringLiteral("bench"));
			// QFileDialog makes accept protected, while QDialog has it public. The call is
			// virtual, so the file dialog's own version still runs.
			static_cast<QDialog*>(dialog)->accept();
		});
		Control<QPushButton>(sheet, c.browse)->click();
		// Without this a dialog that never opened could go unnoticed by the checks in the queued
		// action.
		EXPECT_TRUE(seen);
		EXPECT_EQ(directory + "/bench." + c.suffix, Control<QLineEdit>(sheet, c.edit)->text());
	}
	sheet.reject();
}
