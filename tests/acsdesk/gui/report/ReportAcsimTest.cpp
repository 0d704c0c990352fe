// The main view on acsim driving a capacitor-input rectifier: the harmonic current display judged against
// Class A, the PDF report of it read back with poppler, and the CSV readings of a continuous measurement.
#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "measure/MeasurementArea.h"
#include "measurement/Readings.h"
#include "report/MeasurementReport.h"
#include "report/ReportCommands.h"
#include "view/ACsrcView.h"

#include "AcsimSuite.h"
#include "MainWindow.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "TestApplication.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace acs;

namespace {

constexpr uint32_t kReadings = 0x1 | 0x10 | 0x400;  // Vac, Iac, AC Pwr

// One simulator process serves all tests of the suite, while document, frame, view and report
// commands are made anew for each test. Select() chooses what is measured, a click on the measure
// button acquires it, and the tests then look at the area, the report or the readings file.
class ReportOnAcsim : public AcsimSuite
{
protected:
	static void SetUpTestSuite()
	{
		// Kept in a static member because the suite's setup runs before any fixture object exists.
		s_acsim = &StartAcsim(7, {"--load", "rect:4"});
		InstallConfiguration();
	}

	void SetUp() override
	{
		App();
		// The simulator outlives each test, so its output is brought to 230 V and 50 Hz every time
		// instead of relying on what the last test left.
		s_acsim->Send("volt 230");
		s_acsim->Send("freq 50");
		s_acsim->Send("outp on");
		view = SetLiveView(document, frame, "qxib7", 5, 5000);
		// Comes after SetLiveView, since the commands are given the view it returns.
		commands = InstallReportCommands(frame, document, *view);
		ASSERT_TRUE(ShowActive(frame));
		ASSERT_TRUE(view->IsInitialized());
		area = view->MeasurementArea();
		ASSERT_NE(nullptr, area);
	}

	void TearDown() override
	{
		// A continuous measurement is stopped through its button before the source is closed, so
		// that no further reading is attempted on a closed source.
		if (area->IsContinuousOn())
			area->MeasureButton()->click();
		if (document.GetSource())
			document.GetSource()->Close();
	}

	void Select(uint32_t mainMask, bool continuous)
	{
		document.Settings().mainMask = mainMask;
		document.Settings().continuous = continuous;
		document.Settings().updateInterval = 1;
		// Changing the document's settings is not enough: the area works with them once it has
		// been told to take them over.
		area->TakeDocumentSettings();
	}

	inline static AcsimProcess* s_acsim = nullptr;
	ScriptedPrompt prompt;
	TempDir dir;
	// The frame refers to the document, so the document is declared first and outlives it.
	CAcsdeskDoc document;
	CMainFrame frame{document};
	CACsrcView* view = nullptr;
	CMeasurementArea* area = nullptr;
	CReportCommands* commands = nullptr;
};

} // namespace

TEST_F(ReportOnAcsim, RectifierFailsClassAOnScreenAndInTheReport)
{
	Select(SEL_CURRENT_HARMONICS | kReadings, false);
	QComboBox* limits = area->HarmonicLimitsList();
	// Index 0 of the list is no limits, 1 is Class A and 2 is Class D. The class is chosen before
	// anything is measured, so the first acquisition is already judged by it.
	limits->setCurrentIndex(1);
	area->MeasureButton()->click();
	ASSERT_TRUE(prompt.Texts().empty()) << prompt.Texts()[0];
	EXPECT_TRUE(limits->isVisibleTo(area));
	EXPECT_EQ(HarmonicLimitClass::ClassA, area->HarmonicLimitClass());
	EXPECT_EQ(HarmonicLimitClass::ClassA, area->HarmonicCheck().limitClass);

	// A copy, because choosing another class below replaces the area's verdict and this one is
	// needed for comparison.
	const HarmonicVerdict verdict = area->HarmonicCheck().verdict;
	ASSERT_TRUE(verdict.judged);
	EXPECT_FALSE(verdict.pass);
	// A rectifier loads both half-waves alike, so its current consists mainly of odd harmonics and
	// the worst one must have an odd order.
	EXPECT_EQ(1, verdict.worst % 2);
	EXPECT_GT(verdict.ratio, 1);
	// The limit is drawn over the bars, and the verdict on the plot.
	const CWaveformPlot& plot = area->Plot(1);
	// The limits are indexed by harmonic order, so orders 0 to 40 need 41 entries, and entry 3 is
	// the limit of the third harmonic in amperes.
	ASSERT_GE(plot.BarLimits().size(), 41u);
	EXPECT_EQ(2.30, plot.BarLimits()[3]);
	const QString verdictText = QString::fromStdString(HarmonicVerdictText(verdict, HarmonicLimitClass::ClassA));
	EXPECT_TRUE(plot.Note().startsWith(verdictText)) << plot.Note().toStdString();
	EXPECT_TRUE(plot.Note().contains(QStringLiteral("no IEC 61000-4-7 window averaging")));

	const std::string pdf = dir.File("report.pdf");
	QString error;
	ASSERT_TRUE(WriteMeasurementReport(QString::fromStdString(pdf), document, *view, error)) << error.toStdString();
	const std::string text = dir.File("report.txt");
	// The layout option keeps a table row on one line of text, which the search for names and
	// units below depends on. A result other than 0 means that the tool is absent or failed.
	ASSERT_EQ(0, std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str())) << "poppler-utils missing?";
	const std::string report = ReadTextFile(text);
	for (const char* expected : {"KORVANE,3522B,KV00001", "Connection: IEEE-488 through orna32, qxib7,5",
			 "Voltage", "230.000 V rms", "Class A: FAIL (worst:", "Harmonic currents, Class A limits"})
		EXPECT_NE(std::string::npos, report.find(expected)) << expected << " not in\n" << report;
	EXPECT_NE(std::string::npos, report.find(verdictText.toStdString()));
	// Each reading on its own line, its name first and its unit last.
	for (const SelectedReading& reading : SelectedReadings(area->Readings(), kReadings, 0))
	{
		bool found = false;
		std::istringstream lines(report);
		for (std::string line; std::getline(lines, line);)
		{
			const size_t first = line.find_first_not_of(' ');
			const size_t last = line.find_last_not_of(' ');
			if (first == std::string::npos)
				continue;
			// The space added after the name and before the unit makes both match as whole words,
			// so a longer name or a prefixed unit does not count. The size is compared first
			// because the subtraction would otherwise wrap around on a short line.
			const std::string trimmed = line.substr(first, last - first + 1);
			const std::string name = reading.Name() + " ";
			const std::string unit = std::string(" ") + reading.info->unit;
			found = found || (trimmed.rfind(name, 0) == 0 && trimmed.size() > unit.size()
								 && trimmed.compare(trimmed.size() - unit.size(), unit.size(), unit) == 0);
		}
		EXPECT_TRUE(found) << reading.Name() << " with " << reading.info->unit << " not in\n" << report;
	}
	// Every page renders.
	ASSERT_EQ(0, std::system(("pdftoppm -r 20 -png '" + pdf + "' '" + dir.File("page") + "'").c_str()));
	// Pages are numbered without leading zeros as long as the report has fewer than ten of them.
	EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.File("page-1.png"))));

	// Another class judges the bars on show at once: Class D from the same acquisition's power, never
	// looser than Class A.
	limits->setCurrentIndex(2);
	// Setting the index from code does not emit activated(), which QComboBox reserves for a choice
	// by the user, so the test emits it itself.
	emit limits->activated(2);
	EXPECT_EQ(HarmonicLimitClass::ClassD, area->HarmonicCheck().limitClass);
	EXPECT_NEAR(900, area->HarmonicCheck().activePower, 100);
	// Equality is allowed, since a Class D limit can be capped at the Class A value and then gives
	// the same ratio.
	EXPECT_GE(area->HarmonicCheck().verdict.ratio, verdict.ratio);
	EXPECT_TRUE(plot.Note().startsWith(QStringLiteral("Class D: FAIL"))) << plot.Note().toStdString();
	limits->setCurrentIndex(0);
	emit limits->activated(0);
	EXPECT_EQ(HarmonicLimitClass::None, area->HarmonicCheck().limitClass);
	// Choosing no limits removes both the limit marks and the note without a new measurement.
	EXPECT_TRUE(plot.BarLimits().empty());
	EXPECT_TRUE(plot.Note().isEmpty());

	// Back to waveforms: no limits list, and the next report has no harmonic verdict of the past.
	Select(SEL_VOLTAGE_WAVEFORM | kReadings, false);
	area->MeasureButton()->click();
	EXPECT_FALSE(limits->isVisibleTo(area));
	EXPECT_EQ(HarmonicLimitClass::None, area->HarmonicCheck().limitClass);
	// Written over the first report at the same path, so the text searched below can only come
	// from this one.
	ASSERT_TRUE(WriteMeasurementReport(QString::fromStdString(pdf), document, *view, error)) << error.toStdString();
	ASSERT_EQ(0, std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()));
	const std::string waveformReport = ReadTextFile(text);
	EXPECT_EQ(std::string::npos, waveformReport.find("Class A")) << waveformReport;
	EXPECT_NE(std::string::npos, waveformReport.find("Voltage")) << waveformReport;
}

TEST_F(ReportOnAcsim, ContinuousMeasurementAddsARowEach)
{
	Select(kReadings, true);
	// Connected before the click, so that the first measurement is counted too. It is made during
	// the click itself, as the count checked below shows.
	QSignalSpy measured(area, &CMeasurementArea::Measured);
	area->MeasureButton()->click();
	ASSERT_TRUE(area->IsContinuousOn());
	ASSERT_GE(measured.count(), 1);
	const std::string path = dir.File("readings.csv");
	// Recording begins with the readings already on show, which become the first row.
	ASSERT_TRUE(commands->StartReadingsFile(QString::fromStdString(path)));
	EXPECT_TRUE(commands->IsRecording());
	// Runs the event loop while it waits, which lets the repeated measurements happen, for at most
	// ten seconds.
	ASSERT_TRUE(QTest::qWaitFor([&] { return measured.count() >= 3; }, 10000));
	area->MeasureButton()->click();
	EXPECT_FALSE(area->IsContinuousOn());

	// Read only after the measurement has stopped, so the number of signals and the number of rows
	// can no longer change.
	std::istringstream lines(ReadTextFile(path));
	std::string line;
	ASSERT_TRUE(std::getline(lines, line));
	// The lines end in CR LF. getline removes the line feed and leaves the carriage return in the
	// text.
	EXPECT_EQ("Time,Vac (V),Iac (A),AC Pwr (W)\r", line);
	int rows = 0;
	while (std::getline(lines, line))
	{
		rows++;
		// A time and three readings need three commas. A decimal comma in any of them would raise
		// the number.
		EXPECT_EQ(3, std::count(line.begin(), line.end(), ',')) << line;
		EXPECT_NE(std::string::npos, line.find(",230,")) << line;
	}
	// One row at the start and one per later measurement.
	EXPECT_EQ(measured.count(), rows);

	// A single measurement afterwards closes the file without a row.
	document.Settings().continuous = false;
	area->TakeDocumentSettings();
	area->MeasureButton()->click();
	EXPECT_FALSE(commands->IsRecording());
	const std::string after = ReadTextFile(path);
	// The header and the earlier rows, and nothing more: the single measurement stopped the
	// recording before it could add a row.
	EXPECT_EQ(rows + 1, std::count(after.begin(), after.end(), '\n'));
}

TEST_F(ReportOnAcsim, NothingMeasuredNoFile)
{
	Select(kReadings, false);
	const std::string path = dir.File("readings.csv");
	// Refused before the file is created, with a message to the user, because there is no first
	// row to write.
	EXPECT_FALSE(commands->StartReadingsFile(QString::fromStdString(path)));
	EXPECT_EQ((std::vector<std::string>{"There are no readings yet. Press Measure first."}), prompt.Texts());
	EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}
