// The transient editor against acsim through the real orna32 library: a list built in the table runs on
// the emulated source, and the measurement the list triggers sees each step's level where its dwell puts it,
// in the emulator's own time.
#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "measure/MeasurementArea.h"
#include "measurement/Readings.h"
#include "resources/Resource.h"
#include "transients/TransientCommands.h"
#include "transients/TransientEditor.h"
#include "transients/TransientTable.h"
#include "transport/TrafficSink.h"
#include "view/ACsrcView.h"

#include "AcsimSuite.h"
#include "MainWindow.h"
#include "ScriptedServices.h"
#include "TestApplication.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace acs;

namespace {

constexpr double kDwell = 0.5;
const double kLevels[] = {50, 150, 90};

class EditorOnAcsim : public AcsimSuite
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
		s_acsim->Send("volt 120");
		s_acsim->Send("outp on");
		view = SetLiveView(document, frame, "qxib7", 5, 5000);
		commands = InstallTransientCommands(frame, document, *view);
		ASSERT_TRUE(ShowActive(frame));
		ASSERT_TRUE(view->IsInitialized());
		frame.Action(ID_OUTPUT_TRANSIENTS)->trigger();
		editor = commands->Editor();
		ASSERT_NE(nullptr, editor);
	}

	void TearDown() override
	{
		if (editor)
		{
			editor->State().SetModified(false);
			if (editor->Run().IsRunning())
				Start()->click();
			editor->close();
		}
		if (document.GetSource())
			document.GetSource()->Close();
	}

	QAbstractButton* Start() const { return editor->findChild<QAbstractButton*>(QString::number(IDC_TE_START)); }
	QLineEdit* Field(int id) const { return editor->findChild<QLineEdit*>(QString::number(id)); }

	// Three steps of kDwell seconds at kLevels, typed into the table.
	void BuildList()
	{
		editor->findChild<QAbstractButton*>(QString::number(IDC_TE_VIEW_TABLE))->click();
		ASSERT_NE(nullptr, editor->Table());
		QAbstractItemModel* model = editor->Table()->Grid()->model();
		ASSERT_EQ(3, model->rowCount());
		for (int row = 0; row < 3; row++)
		{
			ASSERT_TRUE(model->setData(model->index(row, TC_DURATION), QString::number(kDwell)));
			ASSERT_TRUE(model->setData(model->index(row, TC_VOLTAGE), QString::number(kLevels[row])));
		}
	}

	// Runs the list once with the measurement at the step and offset; the triggered acquisition's Vac.
	double MeasuredAt(int step, double offset)
	{
		Field(IDC_TE_MEASURE_STEP)->setText(QString::number(step));
		Field(IDC_TE_OFFSET)->setText(QString::number(offset));
		Start()->click();
		EXPECT_EQ(QStringLiteral("ABORT"), Start()->text());
		EXPECT_TRUE(QTest::qWaitFor([this] { return !editor->Run().IsRunning(); }, 15000));
		EXPECT_EQ(QStringLiteral("Start Transient"), Start()->text());
		return view->MeasurementArea()->Readings().main[size_t(BitIndex(0x1))];
	}

	inline static AcsimProcess* s_acsim = nullptr;
	ScriptedPrompt prompt;
	CAcsdeskDoc document;
	CMainFrame frame{document};
	CACsrcView* view = nullptr;
	CTransientCommands* commands = nullptr;
	CTransientEditor* editor = nullptr;
};

} // namespace

TEST_F(EditorOnAcsim, OutputFollowsTheStepsAtTheirDwellTimes)
{
	// The acquisition must fit well inside one step.
	ASSERT_LT(4096 * document.Settings().sampleInterval, kDwell / 3);
	BuildList();
	ASSERT_TRUE(prompt.Texts().empty()) << prompt.Texts()[0];
	const struct
	{
		int step;
		double offset;
		double level;
	} cases[] = {
		{1, 0.1, kLevels[0]},
		{1, kDwell + 0.1, kLevels[1]},  // step 1 is over after its dwell
		{2, 0.2, kLevels[1]},
		{3, 0.1, kLevels[2]},
	};
	for (const auto& c : cases)
		EXPECT_NEAR(c.level, MeasuredAt(c.step, c.offset), 2) << "step " << c.step << " + " << c.offset << " s";
	EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts()[0];
	EXPECT_EQ(0, document.GetSource()->ReadErrorQueue());
}

TEST_F(EditorOnAcsim, AbortStopsARepeatingList)
{
	BuildList();
	editor->findChild<QAbstractButton*>(QString::number(IDC_TE_SYNC_REPEAT))->click();
	editor->findChild<QAbstractButton*>(QString::number(IDC_TE_MEASURE))->click();
	Start()->click();
	ASSERT_TRUE(editor->Run().IsRunning());
	EXPECT_EQ(QStringLiteral("ABORT"), Start()->text());
	QTest::qWait(700);
	EXPECT_TRUE(editor->Run().IsRunning());

	Start()->click();
	EXPECT_FALSE(editor->Run().IsRunning());
	EXPECT_EQ(QStringLiteral("Start Transient"), Start()->text());
	// The list no longer steps: two dwells later the output still has the same level.
	CACPowerSource& source = *document.GetSource();
	const double first = source.MeasureVoltageAC();
	QTest::qWait(static_cast<int>(2 * kDwell * 1000));
	EXPECT_NEAR(first, source.MeasureVoltageAC(), 2);
	EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts()[0];
}

namespace {

struct RecordedCommands : TrafficSink
{
	RecordedCommands() { InstallTrafficSink(this); }
	~RecordedCommands() override { InstallTrafficSink(nullptr); }
	void AddTraffic(const std::string& text, bool isCommand) override
	{
		if (isCommand)
			sent.push_back(text);
	}
	bool Sent(const std::string& command) const { return std::find(sent.begin(), sent.end(), command) != sent.end(); }
	std::vector<std::string> sent;
};

} // namespace

TEST_F(EditorOnAcsim, MeasureWhileTheEditorIsOpenLeavesTheOutputAlone)
{
	// The main window's Measure acquires at once instead of stepping the output to trigger itself.
	RecordedCommands commands;
	view->MeasurementArea()->MeasureButton()->click();
	EXPECT_TRUE(commands.Sent("TRIG:SEQ3:IMM"));
	EXPECT_FALSE(commands.Sent("OUTP:TTLT:SOUR BOT"));
	EXPECT_FALSE(commands.Sent("TRIG:IMM"));
	EXPECT_NEAR(120, view->MeasurementArea()->Readings().main[size_t(BitIndex(0x1))], 2);
	EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts()[0];
}
