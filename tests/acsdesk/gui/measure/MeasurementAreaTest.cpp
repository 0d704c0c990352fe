/*
 * Exercises the measurement area: acquisition, plots, scales, zooming, copying, saving and
 * printing. Most tests use a fixture with a simulated source and a host that records errors and
 * status texts, and take the same route: set the document's settings, let the area take them over,
 * trigger, measure and then look at plots and readings. Tests that need pixel positions render
 * first, because drawing lays out the plots. One test goes through the real I/O library to an
 * emulated source, and the last one saves to a path that cannot be written.
 */
#include "measure/MeasurementArea.h"

#include "app/MainFrame.h"
#include "resources/Resource.h"

#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "TestApplication.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "measurement/MeasurementCycle.h"
#include "platform/Profile.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrinter>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

using namespace acs;

namespace {

// The main view's side of the contract, with a panel the test sets.
class TestHost : public CMeasurementHost
{
public:
	PanelReadout ReadPanel() override { return panel; }
	PanelReadout Panel() const override { return panel; }
	bool IsEditing() const override { return false; }
	void CancelEdits() override {}
	void ReportViewError(const QString& prefix, const std::exception& error) override
	{
		// Prefix and exception text are joined by a space, so a test can check either the start of
		// an entry or that nothing was reported.
		errors.push_back(prefix.toStdString() + " " + error.what());
	}
	void SetStatusText(const QString& text) override { statusTexts.push_back(text.toStdString()); }
	bool IsTransientEditorOpen() const override { return false; }

	PanelReadout panel;
	std::vector<std::string> errors;
	std::vector<std::string> statusTexts;
};


// A simulated document and the area, laid out by one paint.
struct SimulatedArea : ::testing::Test
{
	SimulatedArea()
	{
		// The source is opened but not identified; tests that need the second input call Identify
		// themselves.
		document.NewConfiguration(true);
		document.GetSource()->Open();
		host.panel.values.voltage = 120;
		host.panel.values.frequency = 60;
		host.panel.voltageRange = 150;
		area = std::make_unique<CMeasurementArea>(document, host);
		area->resize(700, 560);
		area->show();
	}

	// Paints into an image of the plot area's size. Several tests drop the result and call this
	// only to have the plots placed, since DataRect depends on the last drawing.
	QImage Render()
	{
		QImage image(area->PlotArea()->size(), QImage::Format_ARGB32);
		QPainter painter(&image);
		area->DrawArea(painter, image.rect(), false);
		return image;
	}

	// The members are built in this order: the application has to exist before any widget, and the
	// area comes last so that it is destroyed before the document and host it works with.
	QApplication& app = App();
	ScriptedPrompt prompt;
	MemoryProfile profile;
	CAcsdeskDoc document;
	TestHost host;
	std::unique_ptr<CMeasurementArea> area;
};

} // namespace

TEST_F(SimulatedArea, StartsWaitingForTheFirstMeasurement)
{
	EXPECT_EQ(area->MeasureButton()->text(), "Measure");
	EXPECT_EQ(area->Plot(1).Count(), 1024);
	double xmin, xmax, ymin, ymax;
	area->Plot(1).GetRanges(xmin, xmax, ymin, ymax);
	EXPECT_EQ(xmax, 0.1);
	EXPECT_EQ(ymin, -200);
	EXPECT_EQ(area->TimeBaseList()->count(), 9);
	EXPECT_EQ(area->VoltScaleList()->currentText(), "Automatic");
	EXPECT_EQ(area->AmpScaleList()->currentText(), "Automatic");
	// No reading may look like a measured zero before the first measurement, so each holds the
	// NO_READING mark.
	for (double reading : area->Readings().main)
		EXPECT_EQ(reading, NO_READING);
}

TEST_F(SimulatedArea, TimeBaseSetsPointsIntervalAndRange)
{
	area->SelectTimeBase(8);
	// 4095 points of 0.25 ms make 1.02375 s, and a sixth of that is the 170.625 ms of the label.
	// The axis uses whole milliseconds, six divisions of 170 ms, and so ends at 1.02 s.
	EXPECT_EQ(area->TimeBaseList()->currentText(), "170.625ms");
	EXPECT_EQ(document.Settings().waveformPoints, 4095);
	EXPECT_EQ(document.Settings().sampleInterval, 0.00025);
	EXPECT_EQ(document.Settings().timeBaseIndex, 8);
	double xmin, xmax, ymin, ymax;
	area->Plot(1).GetRanges(xmin, xmax, ymin, ymax);
	EXPECT_DOUBLE_EQ(xmax, 170 * 0.006);
	area->SelectTimeBase(5);
	EXPECT_EQ(area->TimeBaseList()->currentText(), "20ms/div");
	EXPECT_EQ(document.Settings().waveformPoints, 2400);
	EXPECT_TRUE(host.errors.empty());
}

TEST_F(SimulatedArea, MeasurementFillsReadingsPlotsAndScales)
{
	area->SelectTimeBase(2);
	// The trigger has to succeed, with the result 1, before MeasureNow can fetch the data of that
	// acquisition.
	ASSERT_EQ(area->TriggerAcquisition(), 1);
	area->MeasureNow();
	EXPECT_EQ(host.statusTexts, (std::vector<std::string>{"Performing measurement; please wait.", "Ready"}));
	// The message is evaluated only when the check fails, so front is not called on an empty list.
	EXPECT_TRUE(host.errors.empty()) << host.errors.front();
	EXPECT_NE(area->Readings().main[0], NO_READING);
	EXPECT_EQ(area->Plot(1).Count(), document.Settings().waveformPoints);
	EXPECT_TRUE(area->VoltScaleList()->isEnabled());

	// A V/div entry sets ±3 divisions and is remembered in the profile.
	InstallProfile(&profile);
	// Emits the signal that a user's choice sends; setting the index from code would not send it.
	area->VoltScaleList()->activated(3);
	double xmin, xmax, ymin, ymax;
	area->Plot(1).GetRanges(xmin, xmax, ymin, ymax);
	// Entry 3 stands for 0.5 V per division here, so three divisions reach 1.5 V on either side of
	// zero.
	EXPECT_DOUBLE_EQ(ymax, 1.5);
	EXPECT_DOUBLE_EQ(ymin, -1.5);
	// The default of -1 is no valid entry, so a value that was never stored would show.
	EXPECT_EQ(profile.GetInt("Settings", "VertPerDiv", -1), 3);
	area->AmpScaleList()->activated(12);
	EXPECT_EQ(profile.GetInt("Settings", "AmpsPerDiv", -1), 12);
	InstallProfile(nullptr);
}

// Continuous mode repeats this every second: only the plot area has new contents to draw.
TEST_F(SimulatedArea, MeasurementRedrawsOnlyThePlots)
{
	// Counts paint events per widget and returns false, so that each event still reaches its
	// widget.
	struct PaintCounter : QObject
	{
		std::map<QObject*, int> paints;
		bool eventFilter(QObject* watched, QEvent* event) override
		{
			if (event->type() == QEvent::Paint)
				++paints[watched];
			return false;
		}
	} counter;
	// The first ones also settle the window (activation, focus).
	for (int i = 0; i < 4; ++i)
	{
		ASSERT_EQ(area->TriggerAcquisition(), 1);
		area->MeasureNow();
		// Pending repaints are delivered within each round; without this several rounds could
		// merge into one paint.
		QApplication::processEvents();
		// The filter goes in at the end of the second round, so only the last two rounds are
		// counted, which gives the 2 expected below.
		if (i == 1)
		{
			area->installEventFilter(&counter);
			for (QWidget* child : area->findChildren<QWidget*>())
				child->installEventFilter(&counter);
		}
	}
	EXPECT_EQ(counter.paints[area->PlotArea()], 2);
	for (const auto& [widget, paints] : counter.paints)
	{
		// Scroll bars are exempt, since they may be redrawn with the plots they belong to. Each
		// other widget that was painted is reported by class, name and count.
		if (widget != area->PlotArea() && qobject_cast<QScrollBar*>(widget) == nullptr)
			ADD_FAILURE() << widget->metaObject()->className() << " " << widget->objectName().toStdString()
						  << " drawn " << paints << " times";
	}
}

TEST_F(SimulatedArea, BothInputsShareTheAreaAndTheUpperPlotIsActive)
{
	// Identify gives the simulated source its external input; the mask then selects a waveform and
	// one reading for it.
	document.GetSource()->Identify();
	document.Settings().extMask = SEL_VOLTAGE_WAVEFORM | 0x1;
	area->TakeDocumentSettings();
	Render();
	ASSERT_TRUE(area->Plot(1).IsVisible());
	ASSERT_TRUE(area->Plot(2).IsVisible());
	EXPECT_LT(area->Plot(1).DataRect().bottom(), area->Plot(2).DataRect().top());
	// The readout list takes the bottom: the lower plot ends above it.
	EXPECT_LT(area->Plot(2).DataRect().bottom(), area->PlotArea()->height() - 30);
	EXPECT_EQ(area->ActivePlot(), 1);

	// Only a reading is left for the main input and no display, so the upper plot goes away. The
	// active plot's number stays 1 even so.
	document.Settings().mainMask = 0x1;
	area->TakeDocumentSettings();
	Render();
	EXPECT_FALSE(area->Plot(1).IsVisible());
	EXPECT_TRUE(area->Plot(2).IsVisible());
	EXPECT_EQ(area->ActivePlot(), 1);
}

TEST_F(SimulatedArea, RubberBandAndScrollingKeepBothTimeAxesTogether)
{
	document.GetSource()->Identify();
	document.Settings().extMask = SEL_VOLTAGE_WAVEFORM;
	area->TakeDocumentSettings();
	ASSERT_EQ(area->TriggerAcquisition(), 1);
	area->MeasureNow();
	Render();
	// The drag goes from a quarter to half of the plot's width, with both ends kept 5 pixels
	// inside the plot's top and bottom.
	const QRect data = area->Plot(1).DataRect();
	const QPoint from = data.topLeft() + QPoint(data.width() / 4, 5);
	const QPoint to = data.topLeft() + QPoint(data.width() / 2, data.height() - 5);
	const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
		// Events are sent straight to the plot area. The release carries no pressed buttons,
		// because the button is already up by then.
		QMouseEvent event(type, QPointF(at), area->PlotArea()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
			Qt::NoModifier);
		QCoreApplication::sendEvent(area->PlotArea(), &event);
	};
	// Computed before the drag, because the zoom changes what PixelToX returns for the same
	// pixels.
	const double span = area->Plot(1).PixelToX(to.x()) - area->Plot(1).PixelToX(from.x());
	send(QEvent::MouseButtonPress, from, Qt::LeftButton);
	send(QEvent::MouseMove, to, Qt::LeftButton);
	send(QEvent::MouseButtonRelease, to, Qt::NoButton);
	double xmin1, xmax1, xmin2, xmax2, ymin, ymax;
	area->Plot(1).GetRanges(xmin1, xmax1, ymin, ymax);
	// The new range must equal the dragged span, up to rounding. Plot 2 is compared exactly, as it
	// has to take over the same numbers.
	EXPECT_NEAR(xmax1 - xmin1, span, span * 1e-9);
	area->Plot(2).GetRanges(xmin2, xmax2, ymin, ymax);
	EXPECT_EQ(xmin2, xmin1);
	EXPECT_EQ(xmax2, xmax1);

	// Only plot 1 scrolls sideways; plot 2 follows.
	ASSERT_FALSE(area->Plot(2).HorizontalBar()->isVisibleTo(area->PlotArea()));
	// A page step acts like a click beside the slider, so this goes through the same path as the
	// user's scrolling.
	area->Plot(1).HorizontalBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
	area->Plot(1).GetRanges(xmin1, xmax1, ymin, ymax);
	area->Plot(2).GetRanges(xmin2, xmax2, ymin, ymax);
	EXPECT_EQ(xmin2, xmin1);
	EXPECT_EQ(xmax2, xmax1);
}

TEST_F(SimulatedArea, SpectraAsBarsWithTheirScaleList)
{
	// Label mode 1 puts the harmonics at their frequency, so the second point lies at the panel's
	// 60 Hz; mode 0 puts them at their number, 1. The first scale entry changes its unit with the
	// display: volts, degrees or amperes.
	const struct
	{
		uint32_t bit;
		int labelMode;
		const char* title;
		const char* firstScale;
		double xOfSecond;
	} cases[] = {
		{SEL_VOLTAGE_HARMONICS, 1, "Voltage Harmonics", "50mV/div", 60},
		{SEL_CURRENT_HARMONIC_PHASES, 1, "Current Harmonic Phase", "50mDeg/div", 60},
		{SEL_CURRENT_HARMONICS, 0, "Current Harmonics", "5mA/div", 1},
	};
	for (const auto& c : cases)
	{
		document.Settings().mainMask = 0x1 | c.bit;
		document.Settings().harmonicLabelMode = c.labelMode;
		area->TakeDocumentSettings();
		ASSERT_EQ(area->TriggerAcquisition(), 1);
		area->MeasureNow();
		const CWaveformPlot& plot = area->Plot(1);
		// A spectrum has 51 points, numbers 0 to 50, whatever the number of waveform points in the
		// settings.
		EXPECT_EQ(plot.Count(), 51) << c.title;
		EXPECT_EQ(plot.DrawMode(), 1) << c.title;
		EXPECT_EQ(plot.GetX(1), c.xOfSecond) << c.title;
		EXPECT_EQ(area->VoltScaleList()->itemText(0), c.firstScale) << c.title;
		// Each change of display fills the list anew, and the choice must be back at automatic.
		EXPECT_EQ(area->VoltScaleList()->currentText(), "Automatic") << c.title;
	}
	EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST_F(SimulatedArea, FailedTriggerStopsContinuousMode)
{
	document.Settings().continuous = true;
	area->TakeDocumentSettings();
	ASSERT_EQ(area->MeasureButton()->text(), "Start");
	// With the source closed the trigger fails at once. The button must return to "Start" and the
	// error must be reported once, not again with each round of the continuous mode.
	document.GetSource()->Close();
	area->MeasureButton()->click();
	EXPECT_EQ(area->MeasureButton()->text(), "Start");
	EXPECT_FALSE(area->IsContinuousRunning());
	ASSERT_EQ(host.errors.size(), 1u);
	// rfind with position 0 looks only at the very start, so this tests for a prefix; the rest of
	// the text depends on the I/O error.
	EXPECT_EQ(host.errors[0].rfind("Error setting trigger parameters:", 0), 0u) << host.errors[0];

	// A working trigger keeps it running until the button is pressed again.
	document.GetSource()->Open();
	area->MeasureButton()->click();
	EXPECT_EQ(area->MeasureButton()->text(), "Stop");
	EXPECT_TRUE(area->IsContinuousRunning());
	area->MeasureButton()->click();
	EXPECT_EQ(area->MeasureButton()->text(), "Start");
	EXPECT_FALSE(area->IsContinuousRunning());
}

TEST_F(SimulatedArea, EditLockDisablesTheMeasurementControls)
{
	area->SetEditLock(true);
	// The casts give the list one element type, as the controls are of different classes.
	for (QWidget* control : {static_cast<QWidget*>(area->MeasureButton()), static_cast<QWidget*>(area->TimeBaseList()),
			 static_cast<QWidget*>(area->VoltScaleList()), static_cast<QWidget*>(area->AmpScaleList())})
		EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
	area->SetEditLock(false);
	EXPECT_TRUE(area->MeasureButton()->isEnabled());
	EXPECT_TRUE(area->VoltScaleList()->isEnabled());
}

TEST_F(SimulatedArea, CommandsCopyZoomAndTheirEnableRules)
{
	CMainFrame frame(document);
	// The commands need the area connected to the frame first; UpdateCommandUI then brings their
	// enabled states up to date with the measurement just taken.
	area->InstallCommands(frame);
	ASSERT_EQ(area->TriggerAcquisition(), 1);
	area->MeasureNow();
	Render();
	frame.UpdateCommandUI();
	EXPECT_TRUE(frame.Action(ID_SAVE_WAVEFORM)->isEnabled());

	// Copy puts the active plot on the clipboard as SVG and as an image of the same drawing.
	QGuiApplication::clipboard()->clear();
	frame.Action(ID_EDIT_COPY)->trigger();
	const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
	ASSERT_NE(copied, nullptr);
	EXPECT_TRUE(copied->data("image/svg+xml").startsWith("<?xml"));
	EXPECT_EQ(qvariant_cast<QImage>(copied->imageData()).size(), QSize(500, 350));

	// Zoom In waits for a click; a click inside the plot halves its x range around the point.
	Render();
	frame.Action(ID_ZOOM_IN)->trigger();
	EXPECT_TRUE(area->IsZoomClickMode());
	double xmin, xmax, ymin, ymax;
	area->Plot(1).GetRanges(xmin, xmax, ymin, ymax);
	// The centre of the plot is used so that the halved range lies within the old one and is not
	// cut at an edge.
	const QPoint inside = area->Plot(1).DataRect().center();
	// The zoom takes a full click, press and release, and ends the waiting mode by itself.
	for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
	{
		QMouseEvent click(type, QPointF(inside), area->PlotArea()->mapToGlobal(QPointF(inside)), Qt::LeftButton,
			type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
		QCoreApplication::sendEvent(area->PlotArea(), &click);
	}
	EXPECT_FALSE(area->IsZoomClickMode());
	double zxmin, zxmax;
	area->Plot(1).GetRanges(zxmin, zxmax, ymin, ymax);
	EXPECT_NEAR(zxmax - zxmin, (xmax - xmin) / 2, (xmax - xmin) * 1e-9);

	// Choosing Zoom In again, or Esc, leaves the mode without zooming.
	frame.Action(ID_ZOOM_IN)->trigger();
	frame.Action(ID_ZOOM_IN)->trigger();
	EXPECT_FALSE(area->IsZoomClickMode());
	frame.Action(ID_ZOOM_IN)->trigger();
	area->CancelZoomClick();
	EXPECT_FALSE(area->IsZoomClickMode());

	// Zoom Out returns to the whole acquisition.
	frame.Action(ID_ZOOM_OUT)->trigger();
	area->Plot(1).GetRanges(zxmin, zxmax, ymin, ymax);
	// The tolerance is a fifth of the old span, so the check tells the full range from the halved
	// one without asking for identical limits.
	EXPECT_NEAR(zxmax - zxmin, xmax - xmin, (xmax - xmin) * 0.2);

	// With a spectrum on display there is no waveform to save, so the command is disabled.
	document.Settings().mainMask = 0x1 | SEL_VOLTAGE_HARMONICS;
	area->TakeDocumentSettings();
	frame.UpdateCommandUI();
	EXPECT_FALSE(frame.Action(ID_SAVE_WAVEFORM)->isEnabled());
	EXPECT_TRUE(prompt.Requests().empty());
}

TEST_F(SimulatedArea, SaveWaveformDialogTakesTheChosenFilter)
{
	TempDir dir;
	CMainFrame frame(document);
	area->InstallCommands(frame);
	ASSERT_EQ(area->TriggerAcquisition(), 1);
	area->MeasureNow();
	const struct
	{
		int filter;
		const char* saved;
		bool header;
	} cases[] = {{0, "waveform.txt", true}, {1, "waveform.prn", false}};
	for (const auto& c : cases)
	{
		// Triggering the command blocks in the file dialog, so the answers to it are queued
		// beforehand.
		QTimer::singleShot(0, [&] {
			auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
			ASSERT_NE(dialog, nullptr);
			ASSERT_EQ(dialog->nameFilters().size(), 2);
			const QString filter = dialog->nameFilters()[c.filter];
			dialog->selectNameFilter(filter);
			// Selecting the filter from code does not send the signal that a user's choice would,
			// so it is emitted here.
			emit dialog->filterSelected(filter);
			// The name has no suffix; it must follow from the filter, "waveform.txt" for the first
			// and "waveform.prn" for the second.
			dialog->selectFile(QString::fromStdString(dir.File("waveform")));
			// Called by name because QFileDialog does not make accept public.
			QMetaObject::invokeMethod(dialog, "accept");
		});
		frame.Action(ID_SAVE_WAVEFORM)->trigger();
		const std::string text = ReadTextFile(dir.File(c.saved));
		// True on both sides for the text format and false on both for the other, so one
		// comparison covers both cases.
		EXPECT_EQ(text.rfind("Time of Waveform Measurement: ", 0) == 0, c.header) << c.saved;
	}
}

TEST_F(SimulatedArea, PrintsToPdf)
{
	TempDir dir;
	ASSERT_EQ(area->TriggerAcquisition(), 1);
	area->MeasureNow();
	QPrinter printer(QPrinter::HighResolution);
	printer.setOutputFormat(QPrinter::PdfFormat);
	printer.setOutputFileName(QString::fromStdString(dir.File("page.pdf")));
	area->PrintPage(printer);
	const std::string pdf = ReadTextFile(dir.File("page.pdf"));
	// The signature shows that a PDF was written, and the size that it holds more than a bare
	// page.
	EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
	EXPECT_GT(pdf.size(), 2000u);
}

// One measurement of the emulated source through the real I/O library.
TEST(MeasurementAreaAcsim, MeasuresTheEmulatedOutputAndSavesItsWaveform)
{
	QApplication& app = App();
	(void)app;
	ScriptedPrompt prompt;
	// Started before the configuration is written, because the configuration needs the port that
	// the emulator listens on.
	const AcsimProcess acsim({"--model", "3522B"});
	TempDir dir;
	OrnaConfig().Interface(0, "tcpip", "7", "qxib7", {"127.0.0.1", std::to_string(acsim.Port()), "5"}).Install(dir);
	// Has to be set before Open, so that the source loads the library built with the tests.
	setenv("ACSDESK_ORNA_LIB", BuiltLibrary("liborna32.so").c_str(), 1);

	CAcsdeskDoc document;
	document.NewConfiguration(false);
	ASSERT_FALSE(document.IsSimulated());
	CACPowerSource& source = *document.GetSource();
	ASSERT_EQ(source.Open(IOT_QXIB, "qxib7", 5, 5000), 0) << source.IO().GetLastError().text;
	source.Identify();
	ASSERT_EQ(source.QueryLimits(), 0);
	ASSERT_EQ(source.SetFrequency(50), 0);
	ASSERT_EQ(source.SetVoltage(120), 0);
	ASSERT_EQ(source.SetOutputState(true), 0);
	// The output is set and switched on before the acquisition is set up, so the measurements see
	// a running 120 V, 50 Hz output.
	SendAcquisitionSetUp(source);
	document.Settings().measurementLogPath = dir.File("live.mlg");
	document.SetMeasurementLogOn(true);

	TestHost host;
	host.panel.values.voltage = 120;
	host.panel.values.frequency = 50;
	host.panel.voltageRange = 150;
	CMeasurementArea area(document, host);
	// 10 ms/div: 60 ms, three whole periods at 50 Hz.
	area.SelectTimeBase(4);
	ASSERT_EQ(document.Settings().waveformPoints, 2400);
	// Measured twice, to show that a second acquisition works on the same connection and to get
	// two records into the log.
	for (int measurement = 0; measurement < 2; ++measurement)
	{
		ASSERT_EQ(area.TriggerAcquisition(), 1);
		area.MeasureNow();
		ASSERT_TRUE(host.errors.empty()) << host.errors.front();
		EXPECT_NEAR(area.Readings().main[0], 120, 0.12) << measurement;
	}

	const double vac = area.Readings().main[0];
	const CWaveformPlot& plot = area.Plot(1);
	ASSERT_EQ(plot.Count(), 2400);
	double sum = 0;
	// The mean square of the samples is a true RMS only over whole periods, which the time base
	// chosen above provides. It must agree within 1 percent with the voltage that the source
	// itself reports.
	for (int i = 0; i < plot.Count(); ++i)
		sum += plot.GetY1(i) * plot.GetY1(i);
	EXPECT_NEAR(std::sqrt(sum / plot.Count()), vac, vac * 0.01);
	// 60 ms spread over 2400 points is 25 microseconds a point.
	EXPECT_NEAR(plot.GetX(1) - plot.GetX(0), 25e-6, 1e-12);

	// Outside simulation the log keeps its header and gets one record per measurement.
	const std::vector<std::string> log = CrLfLines(ReadTextFile(dir.File("live.mlg")));
	// The header and the records of the two measurements.
	ASSERT_EQ(log.size(), 3u);
	EXPECT_EQ(log[0].rfind("<  date and time  >,<VoltageDc->", 0), 0u);
	EXPECT_EQ(log[1].size(), log[0].size());

	// The ".prn" export: only the rows and a final empty line.
	ASSERT_TRUE(area.SaveWaveform(QString::fromStdString(dir.File("wave.prn")), 1));
	const std::vector<std::string> rows = CrLfLines(ReadTextFile(dir.File("wave.prn")));
	ASSERT_EQ(rows.size(), 2401u);
	EXPECT_EQ(rows.back(), "");
	// Time, voltage and current of the first point.
	EXPECT_EQ(std::count(rows[0].begin(), rows[0].end(), ','), 2) << rows[0];
	// Time counts from the first interval, so the first row is at 25 microseconds and not at zero.
	EXPECT_EQ(rows[0].rfind("  2.5e-05,", 0), 0u) << rows[0];
	EXPECT_EQ(rows[0].find("Time"), std::string::npos);
	// The ".txt" export starts with the descriptive header.
	ASSERT_TRUE(area.SaveWaveform(QString::fromStdString(dir.File("wave.txt")), 0));
	const std::vector<std::string> text = CrLfLines(ReadTextFile(dir.File("wave.txt")));
	// Ten header lines come before the same 2401 lines as above; the last of them, at index 9,
	// names the columns.
	ASSERT_EQ(text.size(), 2401u + 10);
	EXPECT_EQ(text[0].rfind("Time of Waveform Measurement: ", 0), 0u);
	EXPECT_EQ(text[9], "< Time  >,<Voltage>,<Current>");
	EXPECT_TRUE(prompt.Requests().empty()) << prompt.Texts().front();
}

TEST(MeasurementAreaSave, UnwritablePathReportedAndNothingLeft)
{
	QApplication& app = App();
	(void)app;
	ScriptedPrompt prompt;
	TempDir dir;
	CAcsdeskDoc document;
	document.NewConfiguration(true);
	TestHost host;
	CMeasurementArea area(document, host);
	// The subdirectory does not exist, so the file cannot be created. SaveWaveform must return
	// false and tell the user with a single warning.
	EXPECT_FALSE(area.SaveWaveform(QString::fromStdString(dir.File("missing/wave.txt")), 0));
	ASSERT_EQ(prompt.Requests().size(), 1u);
	EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Warning);
}
