/*
 * Runs measurements on the power source and shows the results as waveforms or harmonic bars in two
 * plots, one for the main output and one for the external input, with numeric readouts below. A
 * measurement first triggers the source, then reads the panel once and hands the two selection
 * masks to the measuring routines; Display and DisplayPlot fetch the samples and fill the plots.
 * The masks decide what is fetched, drawn and logged, and are taken over from the document
 * settings. In continuous mode a single-shot timer repeats the cycle, and the text on the measure
 * button doubles as the running state.
 */
#include "measure/MeasurementArea.h"

#include "app/MainFrame.h"
#include "config/ConfigureMeasurements.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "transport/CAcSrcException.h"
#include "measurement/LogWriting.h"
#include "measurement/MeasurementCycle.h"
#include "platform/BinaryArchive.h"
#include "platform/Profile.h"
#include "platform/UserPrompt.h"
#include "resources/Resource.h"
#include "widgets/ZoomCursor.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <new>

namespace {

// The three captions are compared as well as shown: whether a continuous run is on is decided by
// the button carrying StopText. They must therefore stay different from one another.
constexpr const char* MeasureText = "Measure";
constexpr const char* StartText = "Start";
constexpr const char* StopText = "Stop";
constexpr const char* SettingsSection = "Settings";
constexpr const char* VoltScaleKey = "VertPerDiv";
constexpr const char* AmpScaleKey = "AmpsPerDiv";
constexpr const char* ClipboardError =
	"Could not open the clipboard for writing. Check that no other application is using the clipboard.";
// In seconds, since the update interval is multiplied by 1000 before it goes to the timer.
constexpr int LongestUpdateInterval = 64;
// Index 0 to 50, so the array index is the harmonic number itself.
constexpr int HarmonicPoints = 51;
// The upper plot's part of the height when both are shown. In an area 400 pixels high starting at
// 0, the lower plot starts at 224.
constexpr double UpperPlotShare = 0.56;
constexpr QSize ClipboardPicture(500, 350);
constexpr const char* HarmonicsSection = "Harmonics";
constexpr const char* LimitsKey = "Limits";
// In the order of the limits list.
constexpr acs::HarmonicLimitClass LimitChoices[] = {
	acs::HarmonicLimitClass::None, acs::HarmonicLimitClass::ClassA, acs::HarmonicLimitClass::ClassD};

// One row for each quantity that can be drawn as bars. DisplaySpectrum reads its titles, its range
// and its fetch call from here, so a new spectrum needs a row and no new branch.
struct SpectrumKind
{
	uint32_t bit;
	const char* title;
	const char* yTitle;
	// True gives a range from 0 up to the source's range or maximum current; false gives a fixed
	// -180 to 180 degrees.
	bool amplitude;
	bool voltage;
	// A pointer to the source's member function, called with a buffer and its length; the result
	// is used as the number of values filled in.
	int (acs::CACPowerSource::*fetch)(double*, int);
};

// The order is a priority: when a mask has several of these bits, the first matching row is drawn
// and the others are not.
constexpr SpectrumKind Spectra[] = {
	{acs::SEL_VOLTAGE_HARMONICS, "Voltage Harmonics", "Amplitude (V)", true, true,
		&acs::CACPowerSource::FetchVoltageHarmonics},
	{acs::SEL_VOLTAGE_HARMONIC_PHASES, "Voltage Harmonics Phase", "Phase (deg)", false, true,
		&acs::CACPowerSource::FetchVoltageHarmonicPhases},
	{acs::SEL_CURRENT_HARMONICS, "Current Harmonics", "Amplitude (A)", true, false,
		&acs::CACPowerSource::FetchCurrentHarmonics},
	{acs::SEL_CURRENT_HARMONIC_PHASES, "Current Harmonic Phase", "Phase (deg)", false, false,
		&acs::CACPowerSource::FetchCurrentHarmonicPhases},
	{acs::SEL_NEUTRAL_HARMONICS, "Neutral Current Harmonics", "Amplitude (A)", true, false,
		&acs::CACPowerSource::FetchNeutralCurrentHarmonics},
	{acs::SEL_NEUTRAL_HARMONIC_PHASES, "Neutral Current Harmonics Phase", "Phase (deg)", false, false,
		&acs::CACPowerSource::FetchNeutralCurrentHarmonicPhases},
};

QString FromStd(const std::string& text)
{
	return QString::fromStdString(text);
}

// A zero-filled buffer, so points that a fetch does not fill plot as 0. A negative count gives an
// empty buffer, since converting it straight to size_t would ask for a huge one.
std::vector<double> WaveformBuffer(int count)
{
	try
	{
		return std::vector<double>(size_t(count > 0 ? count : 0), 0.0);
	}
	catch (const std::bad_alloc&)
	{
		throw acs::CAcSrcException(101, "Failed to malloc while displaying meas volts.");
	}
}

// Half the voltage plot's height: the next of 0.707·R and 1.414·R above the expected peak, or the peak.
double VoltageHalfRange(const PanelReadout& panel)
{
	// With a range of 300 the steps are 212.1 and 424.2. 120 V without offset peaks at 169.7 and
	// gets 212.1; 200 V peaks at 282.8 and gets 424.2; 300 V with 50 V offset peaks at 474.2,
	// above both steps, and gets its own peak.
	const double peak = 1.414 * panel.values.voltage + panel.values.dcOffset;
	const double range = panel.voltageRange;
	if (peak < 0.707 * range)
		return 0.707 * range;
	if (peak < 1.414 * range)
		return 1.414 * range;
	return peak;
}

} // namespace

// Widgets are built first, then the plots that draw into the plot area, then the signal
// connections. The document settings are taken last, because that step uses the button, the limits
// list and the plot area.
CMeasurementArea::CMeasurementArea(acs::CAcsdeskDoc& document, CMeasurementHost& host, QWidget* parent)
	: QWidget(parent), m_document(document), m_host(host), m_routines(document, *this)
{
	m_measureButton = new QPushButton(MeasureText, this);
	m_measureButton->setObjectName(QString::number(IDC_MEASURE));
	m_configButton = new QPushButton("Config", this);
	m_configButton->setObjectName(QString::number(IDC_CONFIG));
	m_timeBaseList = new QComboBox(this);
	m_timeBaseList->setObjectName(QString::number(IDC_TIME_BASE));
	// Editable only so that an adjusted time base can show its real value.
	m_timeBaseList->setEditable(true);
	m_timeBaseList->lineEdit()->setReadOnly(true);
	for (const std::string& item : acs::TimeBaseItems())
		m_timeBaseList->addItem(FromStd(item));
	m_voltScaleList = new QComboBox(this);
	m_voltScaleList->setObjectName(QString::number(IDC_VOLT_SCALE));
	m_ampScaleList = new QComboBox(this);
	m_ampScaleList->setObjectName(QString::number(IDC_AMP_SCALE));
	for (const std::string& item : acs::ScaleItems(acs::ScaleKind::VoltsPerDiv))
		m_voltScaleList->addItem(FromStd(item));
	for (const std::string& item : acs::ScaleItems(acs::ScaleKind::AmpsPerDiv))
		m_ampScaleList->addItem(FromStd(item));
	const int automatic = acs::AutomaticScaleIndex();
	// The choices are kept per plot, index 0 for the main output and 1 for the external input,
	// while both plots share one pair of lists.
	m_voltScale[0] = m_voltScale[1] = m_ampScale[0] = m_ampScale[1] = automatic;
	m_voltScaleList->setCurrentIndex(automatic);
	m_ampScaleList->setCurrentIndex(automatic);

	m_limitsList = new QComboBox(this);
	m_limitsList->setObjectName(QString::number(IDC_HARMONIC_LIMITS));
	m_limitsList->addItems({QStringLiteral("No Limits"), QStringLiteral("Class A"), QStringLiteral("Class D")});
	m_limitsList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
	m_limitsList->setToolTip(QStringLiteral("Harmonic current limits: ") + QString::fromLatin1(acs::kHarmonicPreTestNote));
	// The stored choice is clamped, because a profile can hold any number: 7 becomes 2, the last
	// entry, and -1 becomes 0.
	m_limitsList->setCurrentIndex(
		std::clamp(acs::CurrentProfile().GetInt(HarmonicsSection, LimitsKey, 0), 0, int(std::size(LimitChoices)) - 1));
	// Hidden until DisplaySpectrum draws current harmonics of the main output.
	m_limitsList->setVisible(false);

	m_plotArea = new QWidget(this);
	m_plotArea->setObjectName(QString::number(IDC_PLOT_AREA));
	// Qt then does not clear the widget before painting, which avoids flicker but obliges the
	// paint code in eventFilter to fill the whole background itself.
	m_plotArea->setAttribute(Qt::WA_OpaquePaintEvent);
	m_plotArea->setMouseTracking(false);
	// The plot area is a plain QWidget; its painting and mouse handling happen in eventFilter.
	m_plotArea->installEventFilter(this);
	m_plotArea->setMinimumSize(200, 150);

	auto* controls = new QHBoxLayout;
	controls->addWidget(m_measureButton);
	controls->addWidget(m_configButton);
	controls->addWidget(m_timeBaseList, 1);
	controls->addWidget(m_voltScaleList, 1);
	controls->addWidget(m_ampScaleList, 1);
	controls->addWidget(m_limitsList);
	auto* layout = new QVBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->addLayout(controls);
	layout->addWidget(m_plotArea, 1);

	// The plot area must exist by now, as the plots are set up on it.
	for (CWaveformPlot* plot : {&m_plot1, &m_plot2})
		plot->Init(m_plotArea, 1024, 0, 0.1, -200, 200, 0);
	m_plot1.SetTraceColour(Qt::blue);
	m_plot1.SetScrollBars(true, true);
	m_plot2.SetScrollBars(false, true);
	// The main plot has the only horizontal bar, so scrolling it has to move the other plot too.
	connect(m_plot1.HorizontalBar(), &QAbstractSlider::actionTriggered, this, [this] { OnHorizontalScroll(); });

	m_timer.setObjectName(QString::number(MeasureTimerId));
	// Single shot, so a measurement that takes longer than the interval cannot pile up further
	// timeouts; OnTimer starts it again when it is done.
	m_timer.setSingleShot(true);
	connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
	connect(m_measureButton, &QPushButton::clicked, this, [this] { OnMeasureClicked(); });
	connect(m_configButton, &QPushButton::clicked, this, [this] { OnConfigClicked(); });
	// QComboBox::activated comes from a choice by the user and not from setCurrentIndex. The code
	// can therefore set these lists without running the handlers again.
	connect(m_timeBaseList, &QComboBox::activated, this, [this](int index) { OnTimeBaseChanged(index); });
	connect(m_voltScaleList, &QComboBox::activated, this, [this](int index) { OnVoltScaleChanged(index); });
	connect(m_ampScaleList, &QComboBox::activated, this, [this](int index) { OnAmpScaleChanged(index); });
	connect(m_limitsList, &QComboBox::activated, this, [this](int index) { OnLimitsChanged(index); });

	TakeDocumentSettings();
	ResetForConnection();
}

CMeasurementArea::~CMeasurementArea() = default;

// The handlers and their enabling conditions keep a pointer to this area, so it must live as long
// as the frame may call them. The conditions read the masks at the time of the call and follow
// later changes of the settings.
void CMeasurementArea::InstallCommands(CMainFrame& frame)
{
	m_frame = &frame;
	const auto anyPlot = [this] { return ((m_mainMask | m_extMask) & acs::SEL_DISPLAY_BITS) != 0; };
	frame.SetCommandHandler(ID_START_MEASUREMENT, [this] { OnMeasureClicked(); }, [this] { return !m_editLock; });
	frame.SetCommandHandler(ID_ZOOM_IN, [this] { ToggleZoomClick(); }, anyPlot);
	frame.SetCommandHandler(ID_ZOOM_OUT, [this] { ZoomOut(); }, anyPlot);
	frame.SetCommandHandler(ID_EDIT_COPY, [this] { Copy(); }, anyPlot);
	frame.SetCommandHandler(ID_FILE_PRINT, [this] { Print(); });
	frame.SetCommandHandler(ID_FILE_PRINT_PREVIEW, [this] { PrintPreview(); });
	frame.SetCommandHandler(ID_SAVE_WAVEFORM, [this] { SaveWaveformDialog(); },
		[this] { return (m_mainMask & acs::SEL_WAVEFORM_BITS) != 0; });
}

// Drops the readings and the harmonic verdict along with the curves, so nothing from an earlier
// connection stays on show.
void CMeasurementArea::ResetForConnection()
{
	m_routines.Readings() = acs::MeasurementReadings();
	m_harmonicCheck = acs::HarmonicCheckResult();
	for (CWaveformPlot* plot : {&m_plot1, &m_plot2})
	{
		plot->Init(m_plotArea, 1024, 0, 0.1, -200, 200, 0);
		plot->SetTitle("Press Measure to accquire a waveform");
		plot->SetY1Title("");
	}
	RedrawPlots();
}

// Copies the selection out of the document and ends a continuous run that is in progress. The run
// has to be started again by hand after the settings change.
void CMeasurementArea::TakeDocumentSettings()
{
	const acs::DocumentSettings& settings = m_document.Settings();
	const acs::CACPowerSource* source = m_document.GetSource();
	m_mainMask = settings.mainMask;
	// Without a source, or with one that has no analyzer input, the external selection is forced
	// to 0. The second plot then stays hidden whatever the document holds.
	m_extMask = source != nullptr && source->HasCap(acs::CAP_ANALYZER_INPUT) ? settings.extMask : 0;
	m_continuous = settings.continuous;
	m_frequencyLabels = settings.harmonicLabelMode != 0;
	if ((m_mainMask & acs::SEL_CURRENT_HARMONICS) == 0)
		m_limitsList->setVisible(false);
	// Asked before the caption is replaced below, because the caption is what tells that the timer
	// may be running.
	if (m_measureButton->text() == StopText)
		m_timer.stop();
	m_measureButton->setText(m_continuous ? StartText : MeasureText);
	RedrawPlots();
}

// An index outside the list falls back to the first entry.
void CMeasurementArea::SelectTimeBase(int index)
{
	if (index < 0 || index >= m_timeBaseList->count())
		index = 0;
	m_timeBaseList->setCurrentIndex(index);
	ApplyTimeBase();
}

// Turns the selected list entry into a number of points and a sample interval, sends the interval
// to the source and rescales the time axes.
void CMeasurementArea::ApplyTimeBase()
{
	const int index = m_timeBaseList->currentIndex();
	const acs::TimeBase timeBase = acs::ComputeTimeBase(m_timeBaseList->itemText(index).toStdString());
	// Changes the shown text and leaves the list entry as it is, so the next calculation starts
	// again from the nominal time base.
	m_timeBaseList->setEditText(timeBase.adjusted ? FromStd(timeBase.editText) : m_timeBaseList->itemText(index));
	acs::DocumentSettings& settings = m_document.Settings();
	settings.waveformPoints = timeBase.points;
	try
	{
		if (acs::CACPowerSource* source = m_document.GetSource())
			acs::SendSampleInterval(*source, timeBase.interval);
	}
	catch (const std::exception& error)
	{
		m_host.ReportViewError("Error setting sweep interval:", error);
		return;
	}
	// Reached when the source took the interval or when none is connected. After a failed send the
	// document keeps its previous interval and index.
	settings.sampleInterval = timeBase.interval;
	settings.timeBaseIndex = index;
	double xmin, xmax, ymin, ymax;
	m_plot1.GetRanges(xmin, xmax, ymin, ymax);
	// Six divisions, converted from milliseconds to seconds: 5 ms per division gives 5 * 0.006 =
	// 0.03 s.
	const double span = timeBase.msPerDivision * 0.006;
	// A plot that shows harmonics has harmonic numbers or hertz along its x axis, so a time span
	// must not be applied to it.
	if ((m_mainMask & acs::SEL_HARMONIC_BITS) == 0)
		m_plot1.SetRange(0, span, ymin, ymax, m_plot1.Count());
	if ((m_extMask & acs::SEL_HARMONIC_BITS) == 0)
		m_plot2.SetRange(0, span, ymin, ymax, m_plot2.Count());
	RedrawPlots();
}

// Returns 1 when the acquisition was started, and 0 without a source or after an error. Callers go
// on to MeasureNow only on 1.
int CMeasurementArea::TriggerAcquisition()
{
	acs::CACPowerSource* source = m_document.GetSource();
	if (source == nullptr)
		return 0;
	try
	{
		acs::StartAcquisition(*source, m_host.IsTransientEditorOpen(), m_host.Panel().values.voltage);
		return 1;
	}
	catch (const std::exception& error)
	{
		m_host.ReportViewError("Error setting trigger parameters:", error);
		// A failed trigger also ends a continuous run, so the same error is not reported again at
		// each interval.
		if (m_continuous)
		{
			m_measureButton->setText(StartText);
			m_timer.stop();
		}
		return 0;
	}
}

// Fetches and shows the results of an acquisition that TriggerAcquisition has started. The panel
// is read once, so both inputs are scaled and labelled from the same values.
void CMeasurementArea::MeasureNow()
{
	m_host.SetStatusText("Performing measurement; please wait.");
	const PanelReadout panel = m_host.ReadPanel();
	{
		// The inner block restores the cursor before the status text changes and before the slots
		// connected to Measured run.
		acs::ScopedWaitCursor wait;
		MeasureMainOutput(panel);
		MeasureExternalInput(panel);
	}
	m_host.SetStatusText("Ready");
	emit Measured();
}

void CMeasurementArea::MeasureMainOutput(const PanelReadout& panel)
{
	// Stored before the routines run, because Display takes the phase and the scaling values from
	// m_panel.
	m_panel = panel;
	try
	{
		// An exception ends here, so a failure on the main output does not keep MeasureNow from
		// measuring the external input.
		m_routines.MeasureMain(m_mainMask, m_extMask, panel.values.frequency);
	}
	catch (const std::exception& error)
	{
		m_host.ReportViewError("Error retrieving measurements: ", error);
	}
	RedrawPlots();
}

void CMeasurementArea::MeasureExternalInput(const PanelReadout& panel)
{
	m_panel = panel;
	try
	{
		m_routines.MeasureExternal(m_mainMask, m_extMask, panel.values.frequency);
	}
	catch (const std::exception& error)
	{
		m_host.ReportViewError("Error retrieving measurements: ", error);
	}
	RedrawPlots();
}

void CMeasurementArea::Display(bool external)
{
	acs::CACPowerSource* source = m_document.GetSource();
	if (source == nullptr)
		return;
	// A title for the waveform case; DisplaySpectrum puts its own over it when harmonics are
	// drawn.
	Plot(external ? 2 : 1).SetTitle(FromStd(acs::InputPlotTitle(external, source->GetSourceCaps(), m_panel.phase)));
	DisplayPlot(external, m_panel, *source);
}

// Fetches the selected curves of one input and draws them, voltage on the first y axis and current
// on the second. Waveforms are logged before a spectrum replaces them in the same plot. An
// exception from a fetch leaves the method with the plot partly filled; the callers report it.
void CMeasurementArea::DisplayPlot(bool external, const PanelReadout& panel, acs::CACPowerSource& source)
{
	CWaveformPlot& plot = external ? m_plot2 : m_plot1;
	const uint32_t mask = external ? m_extMask : m_mainMask;
	plot.SetXLabel("Time");
	plot.Clear();
	// The verdict belongs to the main plot, so drawing the external input leaves it alone.
	if (!external)
		m_harmonicCheck = acs::HarmonicCheckResult();
	double interval = source.GetSweepInterval();
	const int n = m_document.Settings().waveformPoints;
	const bool simulated = m_document.IsSimulated();
	// The scale lists take their final state once, also when a fetch fails: enabling them on the way
	// would repaint them (and the area behind them) every measurement for nothing.
	struct ControlsUpdate
	{
		// The destructor does the work, so it runs on a normal return and on an exception alike. A
		// null area, used for the external input, makes it do nothing.
		CMeasurementArea* area;
		~ControlsUpdate()
		{
			if (area != nullptr)
				area->UpdateControls();
		}
	} controlsUpdate{external ? nullptr : this};
	if (!external)
	{
		// Cleared first and set again below for the waveforms that are selected, so a scale list
		// without a curve ends up disabled.
		m_voltScaleUsable = false;
		m_ampScaleUsable = false;
	}
	// A simulated source may deliver fewer than n samples, which are then repeated to fill the
	// plot: with 100 samples, point 250 shows sample 50. A count of 0 draws a zero line and avoids
	// a division by zero.
	const auto sample = [simulated](const std::vector<double>& buffer, int count, int i) {
		if (!simulated)
			return buffer[size_t(i)];
		return count > 0 ? buffer[size_t(i % count)] : 0.0;
	};
	// Treats the simulated samples as exactly one period: 100 samples at 50 Hz give 1 / (100 * 50)
	// = 0.0002 s. It changes the interval used by the ranges and points below, so it has to run
	// between the fetch and SetRange.
	const auto simulatedInterval = [&](int count) {
		if (simulated && count > 0 && panel.values.frequency > 0)
			interval = 1.0 / (count * panel.values.frequency);
	};

	if ((mask & acs::SEL_VOLTAGE_WAVEFORM) != 0)
	{
		if (!external)
		{
			m_voltScaleUsable = true;
			// The list may still hold the units of a spectrum, and ApplyVoltScale converts the
			// index by the list's current kind.
			RefillVoltScaleList(acs::ScaleKind::VoltsPerDiv);
		}
		std::vector<double> buffer = WaveformBuffer(n);
		plot.SetDrawMode(0);
		plot.ShowY1(true);
		plot.SetY1Title("Voltage (V)");
		plot.SetUnit("s");
		plot.SetPrecision(1, 2, 2);
		const int count = source.FetchVoltageWaveform(buffer.data(), n);
		simulatedInterval(count);
		const double half = VoltageHalfRange(panel);
		// The points start at one interval, not at zero, so the last of the n points falls exactly
		// on the right edge, n * interval.
		plot.SetRange(0, n * interval, -half, half, n);
		for (int i = 0; i < n; ++i)
			plot.SetPoint(i, (i + 1) * interval, sample(buffer, count, i));
		// The error queue is emptied without a message.
		source.ReadErrorQueue();
		// Comes after the points are set, so that automatic scaling has this measurement's data to
		// work on. A fixed scale replaces the range set above.
		ApplyVoltScale(plot, m_voltScale[external ? 1 : 0]);
	}
	else
	{
		plot.ShowY1(false);
	}

	if ((mask & acs::SEL_CURRENT_WAVEFORM) != 0)
	{
		if (!external)
		{
			m_ampScaleUsable = true;
		}
		std::vector<double> buffer = WaveformBuffer(n);
		plot.SetDrawMode(0);
		plot.ShowY2(true);
		plot.SetY2Title("Current (A)");
		plot.SetUnit("s");
		const int count = source.FetchCurrentWaveform(buffer.data(), n);
		simulatedInterval(count);
		const double peak = 1.414 * source.CurrentMax();
		// SetRange also sets the first y axis. With a voltage curve present the time axis is
		// already right, and calling it here would replace the voltage range by amperes.
		if ((mask & acs::SEL_VOLTAGE_WAVEFORM) == 0)
			plot.SetRange(0, n * interval, -peak, peak, n);
		plot.SetRangeY2(-peak, peak);
		for (int i = 0; i < n; ++i)
			plot.SetPointY2(i, (i + 1) * interval, sample(buffer, count, i));
		ApplyAmpScale(plot, m_ampScale[external ? 1 : 0]);
	}
	else
	{
		plot.ShowY2(false);
	}

	// The log reads its columns back from the plot, so this must stay ahead of DisplaySpectrum,
	// which overwrites the points.
	WriteWaveformLog(external, panel);

	if ((mask & acs::SEL_HARMONIC_BITS) != 0)
		DisplaySpectrum(plot, external, mask, panel, source);
}

void CMeasurementArea::DisplaySpectrum(CWaveformPlot& plot, bool external, uint32_t mask, const PanelReadout& panel,
	acs::CACPowerSource& source)
{
	// The first row also serves as the fallback when no bit matches, so kind is never null.
	const SpectrumKind* kind = &Spectra[0];
	for (const SpectrumKind& candidate : Spectra)
	{
		if ((mask & candidate.bit) != 0)
		{
			kind = &candidate;
			break;
		}
	}
	plot.ShowY1(true);
	plot.ShowY2(false);
	plot.SetDrawMode(1);
	if (m_frequencyLabels)
	{
		plot.SetXLabel("Frequency (Hz)");
		plot.SetUnit("Hz");
		plot.SetPrecision(1, 2, 2);
	}
	else
	{
		plot.SetXLabel("Harmonic Number");
		plot.SetUnit("");
		plot.SetPrecision(0, 2, 2);
	}
	plot.SetY1Title(kind->yTitle);
	double ymin = -180;
	double ymax = 180;
	acs::ScaleKind scale = acs::ScaleKind::DegreesPerDiv;
	if (kind->amplitude)
	{
		ymin = 0;
		ymax = kind->voltage ? panel.voltageRange : source.CurrentMax();
		scale = kind->voltage ? acs::ScaleKind::VoltsPerDiv : acs::ScaleKind::AmpsPerDiv;
	}
	if (!external)
		RefillVoltScaleList(scale);
	plot.SetTitle(FromStd(kind->title + acs::PhaseSuffix(source.GetSourceCaps(), panel.phase)));
	// 51 points cover harmonics 0 to 50. On the frequency axis, 3000 Hz is where the 50th harmonic
	// of 60 Hz lies.
	plot.SetRange(0, m_frequencyLabels ? 3000 : 50, ymin, ymax, HarmonicPoints);
	// Gives the 51 points a zero height first, so harmonics beyond the number the source returns
	// show as empty.
	for (int i = 0; i < HarmonicPoints; ++i)
		plot.SetPoint(i, i, 0);
	std::vector<double> buffer(HarmonicPoints, 0.0);
	const int count = (source.*kind->fetch)(buffer.data(), HarmonicPoints);
	// Harmonic j lies at j times the panel's frequency: at 50 Hz the third is drawn at 150 Hz.
	for (int j = 0; j < count && j < HarmonicPoints; ++j)
		plot.SetPoint(j, m_frequencyLabels ? j * panel.values.frequency : j, buffer[size_t(j)]);
	if (!external)
	{
		const bool currentHarmonics = kind->bit == acs::SEL_CURRENT_HARMONICS;
		m_limitsList->setVisible(currentHarmonics);
		if (currentHarmonics)
		{
			// Cut to what was really fetched, so harmonics the source did not return are not
			// judged as zero. The clamp turns a negative count into an empty list.
			buffer.resize(size_t(std::clamp(count, 0, HarmonicPoints)));
			JudgeHarmonics(plot, buffer, source);
		}
	}

	const int automatic = acs::AutomaticScaleIndex();
	const int which = external ? 1 : 0;
	if (!external)
	{
		// Looked at before the list is reset two lines down. After a fixed choice the plot keeps
		// the range set above this time, and the list then goes back to automatic.
		if (m_voltScaleList->currentIndex() == automatic)
			plot.AutoScale(false, false, false);
		m_voltScale[which] = automatic;
		m_voltScaleList->setCurrentIndex(automatic);
		if (m_ampScaleList->currentIndex() == automatic)
			plot.AutoScaleY2(false, false);
		m_ampScale[which] = automatic;
		m_ampScaleList->setCurrentIndex(automatic);
		return;
	}
	if (m_voltScaleList->currentIndex() == automatic)
	{
		plot.AutoScale(false, false, false);
		m_voltScaleList->setCurrentIndex(automatic);
	}
	if (m_ampScaleList->currentIndex() == automatic)
	{
		plot.AutoScaleY2(false, false);
		m_ampScaleList->setCurrentIndex(automatic);
	}
}

// Stores the choice, then judges the bars on show again without a new acquisition, using the
// amplitudes held in the plot.
void CMeasurementArea::OnLimitsChanged(int index)
{
	acs::CurrentProfile().WriteInt(HarmonicsSection, LimitsKey, index);
	acs::CACPowerSource* source = m_document.GetSource();
	// The bars on show are judged again at once; the list is only shown over current harmonics.
	if (!m_limitsList->isVisible() || source == nullptr)
		return;
	std::vector<double> amplitudes;
	for (int i = 0; i < m_plot1.Count(); ++i)
		amplitudes.push_back(m_plot1.GetY1(i));
	// The old verdict, limit marks and note are removed first, because JudgeHarmonics returns at
	// once when no limits are chosen and would leave them standing.
	m_harmonicCheck = acs::HarmonicCheckResult();
	m_plot1.SetBarLimits({});
	m_plot1.SetNote({}, Qt::black);
	try
	{
		// May query the source for the real power, which is why a communication error has to be
		// expected here.
		JudgeHarmonics(m_plot1, amplitudes, *source);
	}
	catch (const std::exception& error)
	{
		m_host.ReportViewError("Error retrieving measurements: ", error);
	}
	RedrawPlots();
}

// Both conditions count: the mode alone says that a run is possible, the caption says that one is
// going on.
bool CMeasurementArea::IsContinuousOn() const
{
	return m_continuous && m_measureButton->text() == StopText;
}

acs::HarmonicLimitClass CMeasurementArea::HarmonicLimitClass() const
{
	// LimitChoices must keep the order of the list texts. The clamp turns the -1 of an empty
	// selection into the first entry, no limits.
	return LimitChoices[std::clamp(m_limitsList->currentIndex(), 0, int(std::size(LimitChoices)) - 1)];
}

// Compares the amplitudes with the chosen class, marks the limits on the bars and writes the
// verdict as a note. With no class chosen it changes nothing, so callers clear earlier results
// themselves.
void CMeasurementArea::JudgeHarmonics(CWaveformPlot& plot, const std::vector<double>& amplitudes,
	acs::CACPowerSource& source)
{
	const acs::HarmonicLimitClass limitClass = HarmonicLimitClass();
	if (limitClass == acs::HarmonicLimitClass::None)
		return;
	// Class, amplitudes, power and verdict are kept together, so that the stored result shows what
	// it was based on.
	m_harmonicCheck.limitClass = limitClass;
	m_harmonicCheck.amplitudes = amplitudes;
	// Class D scales with the power of the same acquisition.
	m_harmonicCheck.activePower = limitClass == acs::HarmonicLimitClass::ClassD ? source.ReadRealPower() : 0;
	m_harmonicCheck.verdict = acs::CheckHarmonics(amplitudes, limitClass, m_harmonicCheck.activePower);
	plot.SetBarLimits(acs::HarmonicLimits(limitClass, HarmonicPoints, m_harmonicCheck.activePower));
	const acs::HarmonicVerdict& verdict = m_harmonicCheck.verdict;
	// Black when nothing could be judged, dark green for a pass, red for a failure.
	const QColor colour = !verdict.judged ? QColor(Qt::black) : verdict.pass ? QColor(0, 128, 0) : QColor(Qt::red);
	plot.SetNote(FromStd(acs::HarmonicVerdictText(verdict, limitClass)) + QLatin1Char('\n')
			+ QString::fromLatin1(acs::kHarmonicPreTestNote),
		colour);
}

// Reads the points back out of the plot, so logs and saved files hold what is drawn, including
// repeated simulated samples. The three columns have equal length.
acs::WaveformColumns CMeasurementArea::PlotColumns(const CWaveformPlot& plot)
{
	acs::WaveformColumns columns;
	const int count = plot.Count();
	for (int i = 0; i < count; ++i)
	{
		columns.x.push_back(plot.GetX(i));
		columns.voltage.push_back(plot.GetY1(i));
		columns.current.push_back(plot.GetY2(i));
	}
	return columns;
}

acs::WaveformBlockHeader CMeasurementArea::BlockHeader(const PanelReadout& panel)
{
	acs::WaveformBlockHeader header;
	// The moment of the call: for a log entry that is just after the fetch, for a saved file it is
	// the time of saving.
	header.time = std::time(nullptr);
	header.shape = panel.waveshape;
	header.allPhases = panel.allPhases;
	header.phase = panel.phase;
	header.rmsVoltage = panel.values.voltage;
	header.dcOffset = panel.values.dcOffset;
	header.frequency = panel.values.frequency;
	header.currentLimit = panel.values.currentLimit;
	header.peakCurrentLimit = panel.values.peakCurrent;
	return header;
}

// Does nothing when the document hands out no open log file. The file is moved into the writer, so
// it must not be used here afterwards.
void CMeasurementArea::WriteWaveformLog(bool external, const PanelReadout& panel)
{
	const uint32_t mask = external ? m_extMask : m_mainMask;
	acs::LogFile file = m_document.GetWaveformLog();
	if (!file)
		return;
	const acs::WaveformBlockHeader header = BlockHeader(panel);
	acs::WriteWaveformBlock((mask & acs::SEL_CURRENT_WAVEFORM) != 0, (mask & acs::SEL_VOLTAGE_WAVEFORM) != 0,
		std::move(file), PlotColumns(external ? m_plot2 : m_plot1), &header);
}

// Writes the active plot's waveform to the path. Filter index 1 leaves the header out and gives
// bare columns; other values include it. Returns false after a write error, which has been shown
// to the user by then.
bool CMeasurementArea::SaveWaveform(const QString& path, int filterIndex)
{
	const bool external = ActivePlot() == 2;
	const uint32_t mask = external ? m_extMask : m_mainMask;
	// Taken from the panel as it stands now, not from the values stored with the last measurement.
	const acs::WaveformBlockHeader header = BlockHeader(m_host.Panel());
	const acs::WaveformColumns columns = PlotColumns(external ? m_plot2 : m_plot1);
	const std::string text =
		acs::LogFileText(acs::WaveformBlockText(filterIndex == 1 ? nullptr : &header,
			(mask & acs::SEL_VOLTAGE_WAVEFORM) != 0, (mask & acs::SEL_CURRENT_WAVEFORM) != 0, columns.x,
			columns.voltage, columns.current));
	try
	{
		acs::SaveFileAtomically(path.toStdString(), std::vector<uint8_t>(text.begin(), text.end()));
	}
	catch (const std::exception& error)
	{
		acs::CurrentPrompt().Show(error.what(), acs::PromptIcon::Warning);
		return false;
	}
	return true;
}

void CMeasurementArea::SaveWaveformDialog()
{
	QFileDialog dialog(this);
	dialog.setAcceptMode(QFileDialog::AcceptSave);
	dialog.setNameFilters({"Text files (*.txt)", " Mathcad Export (*.prn)"});
	dialog.setDefaultSuffix("txt");
	dialog.selectFile("waveform");
	// The dialog may tidy the filter texts; their patterns tell them apart.
	const auto isPrn = [](const QString& filter) { return filter.contains("*.prn"); };
	// Keeps the default suffix in step with the filter, so a name typed without one gets prn or
	// txt as chosen. The lambda refers to local variables, which is fine because the connection
	// ends with the dialog.
	connect(&dialog, &QFileDialog::filterSelected, &dialog,
		[&](const QString& filter) { dialog.setDefaultSuffix(isPrn(filter) ? "prn" : "txt"); });
	if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
		return;
	SaveWaveform(dialog.selectedFiles().front(), isPrn(dialog.selectedNameFilter()) ? 1 : 0);
}

// While the panel is being edited, measuring, configuring and the time base and scale lists are
// disabled.
void CMeasurementArea::SetEditLock(bool editing)
{
	m_editLock = editing;
	UpdateControls();
}

// The plots' scroll bars draw themselves when they change; left out of the region, they are not drawn
// again with every measurement.
void CMeasurementArea::RedrawPlots()
{
	QRegion region(m_plotArea->rect());
	// The plots' bars are direct children of the plot area. A hidden bar stays in the region,
	// since the plot has to paint the place where it would be.
	for (const QScrollBar* bar : m_plotArea->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
	{
		if (bar->isVisible())
			region -= bar->geometry();
	}
	// Schedules a repaint and draws nothing itself; several calls in a row are usually merged into
	// one paint event.
	m_plotArea->update(region);
}

void CMeasurementArea::UpdateControls()
{
	m_measureButton->setEnabled(!m_editLock);
	m_configButton->setEnabled(!m_editLock);
	m_timeBaseList->setEnabled(!m_editLock);
	// A scale list needs both: no editing going on, and a matching waveform in the last main
	// measurement.
	m_voltScaleList->setEnabled(!m_editLock && m_voltScaleUsable);
	m_ampScaleList->setEnabled(!m_editLock && m_ampScaleUsable);
}

void CMeasurementArea::CancelZoomClick()
{
	// Returning early when the mode is off keeps the release of the mouse paired with the grab in
	// ToggleZoomClick.
	if (!m_zoomClick)
		return;
	m_zoomClick = false;
	m_plotArea->releaseMouse();
	m_plotArea->unsetCursor();
	if (m_frame != nullptr)
		m_frame->UpdateCommandUI();
}

// Arms the zoom for the next left click, or disarms it if it is already armed.
void CMeasurementArea::ToggleZoomClick()
{
	if (m_zoomClick)
	{
		CancelZoomClick();
		return;
	}
	m_zoomClick = true;
	m_plotArea->setCursor(ZoomCursor());
	// The grab brings the next click to the plot area even when it falls elsewhere, which is what
	// ends the mode. Qt can grab the mouse only for a visible widget.
	if (m_plotArea->isVisible())
		m_plotArea->grabMouse();
	if (m_frame != nullptr)
		m_frame->UpdateCommandUI();
}

// Returns 1 or 2, never 0, although m_activePlot is 0 while fewer than two plots are shown.
// Callers rely on this when they subtract 1 to index the scale arrays.
int CMeasurementArea::ActivePlot() const
{
	return m_plot1.IsVisible() && m_plot2.IsVisible() && m_activePlot == 2 ? 2 : 1;
}

uint32_t CMeasurementArea::ActiveMask() const
{
	return ActivePlot() == 2 ? m_extMask : m_mainMask;
}

// Keeps both time axes aligned after the active plot was rescaled.
void CMeasurementArea::OtherPlotTakesXRange()
{
	if ((m_extMask & acs::SEL_DISPLAY_BITS) == 0)
		return;
	if (ActivePlot() == 2)
		m_plot1.CopyXRange(m_plot2);
	else
		m_plot2.CopyXRange(m_plot1);
}

// Goes back to the full time span and the source's largest values, then lets the plot scale
// itself; bars are simply scaled again.
void CMeasurementArea::ZoomOut()
{
	const acs::CACPowerSource* source = m_document.GetSource();
	if (source == nullptr)
		return;
	// Without a peak rating, four times the maximum current stands in: 10 A gives 40 A, and the
	// axis range becomes 56.56 either way from zero.
	const double peakCurrent =
		source->HasCap(acs::CAP_PEAK_CURRENT) ? source->PeakCurrentMax() : 4 * source->CurrentMax();
	const double voltage = source->VoltageMax();
	CWaveformPlot& plot = Plot(ActivePlot());
	if ((ActiveMask() & acs::SEL_HARMONIC_BITS) != 0)
	{
		plot.AutoScale(false, false, false);
	}
	else
	{
		const acs::DocumentSettings& settings = m_document.Settings();
		// The full span is points times interval: 1000 points at 0.0001 s give 0.1 s.
		plot.SetRange(0, settings.waveformPoints * settings.sampleInterval, -1.414 * voltage, 1.414 * voltage,
			plot.Count());
		plot.SetRangeY2(-1.414 * peakCurrent, 1.414 * peakCurrent);
		plot.AutoScale(true, true, false);
		plot.AutoScaleY2(true, true);
	}
	OtherPlotTakesXRange();
	RedrawPlots();
}

void CMeasurementArea::AutoScaleActive()
{
	CWaveformPlot& plot = Plot(ActivePlot());
	plot.AutoScale(false, (m_mainMask & acs::SEL_AMPLITUDE_SPECTRA) == 0, false);
	plot.AutoScaleY2(false, true);
	OtherPlotTakesXRange();
	RedrawPlots();
}

void CMeasurementArea::OnHorizontalScroll()
{
	// With harmonics in the main plot its x axis is not time, so the other plot does not follow
	// it.
	if ((m_mainMask & acs::SEL_HARMONIC_BITS) == 0)
		m_plot2.CopyXRange(m_plot1);
	RedrawPlots();
}

// Fills the list with the entries of another unit and keeps the selected position, not the value:
// the third entry stays selected even though it now means something else. A position beyond the
// new list becomes automatic.
void CMeasurementArea::RefillVoltScaleList(acs::ScaleKind kind)
{
	if (kind == m_voltScaleKind)
		return;
	m_voltScaleKind = kind;
	const int selected = m_voltScaleList->currentIndex();
	m_voltScaleList->clear();
	for (const std::string& item : acs::ScaleItems(kind))
		m_voltScaleList->addItem(FromStd(item));
	m_voltScaleList->setCurrentIndex(selected >= 0 && selected < m_voltScaleList->count()
			? selected
			: acs::AutomaticScaleIndex());
}

// Fits the first y axis to a list entry and stores the choice in the profile. The index is read in
// the list's current unit, so RefillVoltScaleList has to come first when the unit changes.
void CMeasurementArea::ApplyVoltScale(CWaveformPlot& plot, int index)
{
	const double perDivision = acs::ScaleValue(m_voltScaleKind, index);
	const bool amplitude = (m_mainMask & acs::SEL_AMPLITUDE_SPECTRA) != 0;
	if (perDivision > 0)
	{
		double xmin, xmax, ymin, ymax;
		plot.GetRanges(xmin, xmax, ymin, ymax);
		// The plot is six divisions high. At 100 V per division bars run from 0 to 600, and a
		// waveform, which swings around zero, from -300 to 300.
		if (amplitude)
			plot.SetRange(xmin, xmax, 0, 6 * perDivision, plot.Count());
		else
			plot.SetRange(xmin, xmax, -3 * perDivision, 3 * perDivision, plot.Count());
	}
	else
	{
		plot.AutoScale(false, !amplitude, true);
	}
	acs::CurrentProfile().WriteInt(SettingsSection, VoltScaleKey, index);
}

// The same for the second y axis, which stays centred on zero: 2 A per division gives -6 to 6.
void CMeasurementArea::ApplyAmpScale(CWaveformPlot& plot, int index)
{
	const double perDivision = acs::ScaleValue(acs::ScaleKind::AmpsPerDiv, index);
	if (perDivision > 0)
		plot.SetRangeY2(-3 * perDivision, 3 * perDivision);
	else
		plot.AutoScaleY2(false, true);
	acs::CurrentProfile().WriteInt(SettingsSection, AmpScaleKey, index);
}

void CMeasurementArea::OnVoltScaleChanged(int index)
{
	const int which = ActivePlot();
	// Remembered for this plot, so that clicking it later brings the choice back into the list.
	m_voltScale[which - 1] = index;
	ApplyVoltScale(Plot(which), index);
	RedrawPlots();
}

void CMeasurementArea::OnAmpScaleChanged(int index)
{
	const int which = ActivePlot();
	m_ampScale[which - 1] = index;
	ApplyAmpScale(Plot(which), index);
	RedrawPlots();
}

void CMeasurementArea::OnTimeBaseChanged(int index)
{
	// ApplyTimeBase works from the list's current entry, so that has to be set first.
	m_timeBaseList->setCurrentIndex(index);
	ApplyTimeBase();
}

// In single mode this measures once. In continuous mode the same button starts and stops the run,
// and its caption tells which.
void CMeasurementArea::OnMeasureClicked()
{
	if (!m_continuous)
	{
		acs::ScopedWaitCursor wait;
		if (TriggerAcquisition() == 1)
			MeasureNow();
		return;
	}
	if (m_measureButton->text() != StartText)
	{
		m_measureButton->setText(StartText);
		m_timer.stop();
		return;
	}
	const int interval = m_document.Settings().updateInterval;
	// An interval outside 0 to 64 seconds starts nothing, and the caption stays on start.
	if (interval < 0 || interval > LongestUpdateInterval)
		return;
	// Caption and timer are set before the trigger, because TriggerAcquisition puts both back when
	// it fails. In the other order a failed start would leave the run marked as going.
	m_measureButton->setText(StopText);
	m_timer.start(interval * 1000);
	acs::ScopedWaitCursor wait;
	if (TriggerAcquisition() == 1)
		MeasureNow();
}

// One step of a continuous run. The timer starts again only after the measurement is finished, so
// the interval counts from its end: 5 seconds with a 2 second measurement repeats about every 7.
void CMeasurementArea::OnTimer()
{
	m_timer.stop();
	// A failed trigger has already reset the button, so the run ends here, and edits in progress
	// are left untouched.
	if (TriggerAcquisition() == 0)
		return;
	// Done before MeasureNow, which reads the panel.
	if (m_host.IsEditing())
		m_host.CancelEdits();
	MeasureNow();
	// Read again after measuring, and together with the caption, so a run that was stopped or
	// reconfigured meanwhile is not started again.
	const int interval = m_document.Settings().updateInterval;
	if (m_continuous && m_measureButton->text() == StopText && interval >= 1 && interval <= LongestUpdateInterval)
		m_timer.start(interval * 1000);
}

void CMeasurementArea::OnConfigClicked()
{
	ShowConfigureMeasurements(m_document, this);
}

// Divides the rectangle between the plots the masks select and records where each lies. It runs
// with every drawing, so the stored rectangles always belong to the last target drawn; the mouse
// handling compares clicks with them.
void CMeasurementArea::LayoutPlots(QRect rect)
{
	const bool mainShown = (m_mainMask & acs::SEL_DISPLAY_BITS) != 0;
	const bool extShown = (m_extMask & acs::SEL_DISPLAY_BITS) != 0;
	m_plot1.SetVisible(mainShown);
	m_plot2.SetVisible(extShown);
	if (mainShown && extShown)
	{
		if (m_activePlot == 0)
			m_activePlot = 1;
		const int split = rect.top() + int(rect.height() * UpperPlotShare);
		// QRect includes its bottom right point, so the upper plot ends at split - 1 and shares no
		// pixel row with the lower one.
		m_plot1Rect = QRect(QPoint(rect.left(), rect.top()), QPoint(rect.right(), split - 1));
		m_plot2Rect = QRect(QPoint(rect.left(), split), rect.bottomRight());
	}
	else
	{
		// 0 means that no plot is marked as active; with a single plot there is nothing to choose
		// between.
		m_activePlot = 0;
		m_plot1Rect = mainShown ? rect : QRect();
		m_plot2Rect = extShown ? rect : QRect();
	}
	m_plot1.SetActive(m_activePlot == 1);
	m_plot2.SetActive(m_activePlot == 2);
}

// Draws the readouts as a strip along the bottom and gives the plots the rest. The strip comes
// first because its height, which depends on the font and the number of texts, decides how much is
// left.
void CMeasurementArea::DrawArea(QPainter& painter, QRect rect, bool printing)
{
	QRect plots = rect;
	const std::vector<std::string> texts = acs::ReadoutTexts(m_routines.Readings(), m_mainMask, m_extMask);
	if (!texts.empty())
	{
		// Restored after the strip, so its font and pens do not carry over into the plots.
		painter.save();
		QFont font(QStringLiteral("Sans Serif"), rect.width() > 499 ? 10 : 9, QFont::Thin);
		font.setStyleHint(QFont::SansSerif);
		painter.setFont(font);
		// Measured for the painter's own device, since a printer has a far finer resolution than
		// the screen.
		const QFontMetrics metrics(font, painter.device());
		const int b = metrics.boundingRect(FromStd(texts.front())).height();
		const int rows = acs::ReadoutRows(int(texts.size()));
		const std::vector<std::string> padded = acs::PaddedReadouts(texts);
		// Room for the rows, half a text height and 4 pixels: with the bottom at 499, a text
		// height of 16 and two rows, the strip starts at 499 - 8 - 32 - 4 = 455 and the plots end
		// at 454.
		const int y0 = rect.bottom() - b / 2 - rows * b - 4;
		painter.fillRect(QRect(QPoint(rect.left(), y0), rect.bottomRight()), Qt::white);
		painter.setPen(QColor(128, 128, 128));
		painter.drawLine(rect.left(), y0, rect.right(), y0);
		painter.setPen(Qt::black);
		painter.drawLine(rect.left(), y0 + 1, rect.right(), y0 + 1);
		painter.setBackgroundMode(Qt::TransparentMode);
		const int width = rect.width();
		const int margin = width / 40;
		// Four equal columns after a left margin: a width of 800 gives a margin of 20 and columns
		// of 195.
		const int column = (width - margin) / 4;
		for (int row = 0; row < rows; ++row)
		{
			for (int k = 0; k < 4; ++k)
			{
				const QRect cell(rect.left() + margin + k * column, y0 + b / 4 + row * b, column, b);
				// The texts are read row by row, so the padded list must hold four entries for
				// each row, blanks included.
				painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop, FromStd(padded[size_t(row * 4 + k)]));
			}
		}
		painter.restore();
		plots.setBottom(y0 - 1);
	}
	LayoutPlots(plots);
	for (auto [plot, area] : {std::pair{&m_plot1, m_plot1Rect}, std::pair{&m_plot2, m_plot2Rect}})
	{
		if (!plot->IsVisible())
			continue;
		if (printing)
			plot->Draw(painter, area, Qt::white);
		else
			plot->Paint(painter, area, Qt::white);
	}
}

// Draws onto a page in printer units: a page 5000 wide gets margins of 500 and a drawing 4000 wide
// and 2500 high.
void CMeasurementArea::PrintPage(QPrinter& printer)
{
	QPainter painter(&printer);
	const int page = painter.viewport().width();
	const int margin = page / 10;
	DrawArea(painter, QRect(QPoint(margin, margin), QPoint(page - margin, margin + page / 2)), true);
	painter.end();
	// Drawing the page has put page coordinates into the plot rectangles. The repaint lays the
	// plots out for the screen again, which the mouse handling depends on.
	RedrawPlots();
}

void CMeasurementArea::Print()
{
	// The frame's printer is shared, so settings made elsewhere apply here too; before
	// InstallCommands has run, the area uses its own.
	QPrinter& printer = m_frame != nullptr ? m_frame->Printer() : OwnPrinter();
	QPrintDialog dialog(&printer, this);
	if (dialog.exec() == QDialog::Accepted)
		PrintPage(printer);
}

void CMeasurementArea::PrintPreview()
{
	QPrinter& printer = m_frame != nullptr ? m_frame->Printer() : OwnPrinter();
	QPrintPreviewDialog dialog(&printer, this);
	// The preview can ask for the page several times, for instance after a change of the paper, so
	// PrintPage must be repeatable.
	connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) { PrintPage(*target); });
	dialog.exec();
}

// Created at the first use and kept, so later dialogs find the settings chosen before.
QPrinter& CMeasurementArea::OwnPrinter()
{
	if (!m_printer)
		m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
	return *m_printer;
}

void CMeasurementArea::DrawClipboardPicture(QPainter& painter)
{
	// Drawn without scroll bars; the next paint puts them back in place.
	CWaveformPlot& plot = Plot(ActivePlot());
	// Only the main plot gets its horizontal bar back, matching the setup in the constructor.
	const bool horizontal = &plot == &m_plot1;
	plot.SetScrollBars(false, false);
	painter.setFont(QFont(QStringLiteral("Ariel"), 16));
	painter.fillRect(QRect(QPoint(0, 0), ClipboardPicture), Qt::white);
	plot.Draw(painter, QRect(QPoint(0, 0), ClipboardPicture), Qt::white);
	plot.SetScrollBars(horizontal, true);
}

// Puts the active plot on the clipboard twice, as a vector drawing and as a bitmap, so the
// receiving program can take the form it handles.
void CMeasurementArea::Copy()
{
	QClipboard* clipboard = QGuiApplication::clipboard();
	if (clipboard == nullptr)
	{
		acs::CurrentPrompt().Show(ClipboardError, acs::PromptIcon::Warning);
		return;
	}
	QByteArray svg;
	{
		// The block matters: the painter, the generator and the buffer are destroyed in that order
		// at its end, which completes the drawing in svg before it is used.
		QBuffer buffer(&svg);
		buffer.open(QIODevice::WriteOnly);
		QSvgGenerator generator;
		generator.setOutputDevice(&buffer);
		generator.setSize(ClipboardPicture);
		generator.setViewBox(QRect(QPoint(0, 0), ClipboardPicture));
		QPainter painter(&generator);
		DrawClipboardPicture(painter);
	}
	// A new QImage has undefined content; DrawClipboardPicture covers it completely with white
	// first.
	QImage image(ClipboardPicture, QImage::Format_ARGB32);
	{
		QPainter painter(&image);
		DrawClipboardPicture(painter);
	}
	// The clipboard takes ownership in setMimeData, so it is not deleted here.
	auto* data = new QMimeData;
	data->setData(QStringLiteral("image/svg+xml"), svg);
	data->setImageData(image);
	clipboard->setMimeData(data);
	RedrawPlots();
}

void CMeasurementArea::ShowContextMenu(QPoint globalPos)
{
	QMenu menu(this);
	menu.setObjectName(QString::number(ContextMenuId));
	menu.addAction("Zoom In", this, [this] { ToggleZoomClick(); })->setData(ID_CONTEXT_ZOOM_IN);
	menu.addAction("Zoom Out", this, [this] { ZoomOut(); })->setData(ID_CONTEXT_ZOOM_OUT);
	menu.addAction("AutoScale", this, [this] { AutoScaleActive(); })->setData(ID_AUTOSCALE);
	menu.exec(globalPos);
}

// Ends whichever mouse action was under way: an armed zoom click, or a drag that zooms into a
// rectangle. Otherwise, and after a drag, the click also chooses the active plot.
void CMeasurementArea::OnLeftRelease(QPoint pos)
{
	if (m_zoomClick)
	{
		CancelZoomClick();
		CWaveformPlot& plot = Plot(ActivePlot());
		// Because of the mouse grab the click can lie outside the plot area or the active plot. It
		// then ends the mode without zooming.
		if (m_plotArea->rect().contains(pos) && plot.HitTest(pos.x(), pos.y()))
			plot.Zoom2x(&pos);
		RedrawPlots();
		return;
	}
	if (m_dragging)
	{
		m_dragging = false;
		CWaveformPlot& plot = Plot(ActivePlot());
		// A click without movement comes here as well, as a rectangle of one pixel by one.
		plot.Zoom(QRect(m_dragStart, pos));
		// The x range is passed on only when neither plot shows harmonics, since both axes are
		// time only then.
		if (((m_mainMask | m_extMask) & acs::SEL_HARMONIC_BITS) == 0)
			Plot(ActivePlot() == 2 ? 1 : 2).CopyXRange(plot);
	}
	if (m_plot1.IsVisible() && m_plot2.IsVisible())
	{
		// Chosen after the zoom, so a drag applies to the plot that was active when it began.
		if (m_plot2Rect.contains(pos))
			m_activePlot = 2;
		else if (m_plot1Rect.contains(pos))
			m_activePlot = 1;
		const int which = ActivePlot() - 1;
		// Shows the newly active plot's choices. Setting the index does not emit activated, so the
		// plot is not rescaled.
		m_voltScaleList->setCurrentIndex(m_voltScale[which]);
		m_ampScaleList->setCurrentIndex(m_ampScale[which]);
	}
	RedrawPlots();
}

void CMeasurementArea::mouseDoubleClickEvent(QMouseEvent* event)
{
	OnConfigClicked();
	event->accept();
}

// Handles painting and mouse input for the plot area. Returning true stops further processing, so
// a double click here opens the configuration once and does not also reach mouseDoubleClickEvent.
bool CMeasurementArea::eventFilter(QObject* watched, QEvent* event)
{
	if (watched != m_plotArea)
		return QWidget::eventFilter(watched, event);
	switch (event->type())
	{
	case QEvent::Paint:
	{
		QPainter painter(m_plotArea);
		// The widget is marked as opaque, so any part not filled here could show leftover pixels.
		painter.fillRect(m_plotArea->rect(), palette().window());
		DrawArea(painter, m_plotArea->rect(), false);
		if (m_dragging)
		{
			painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
			painter.setBrush(Qt::NoBrush);
			// Normalized because a drag up or to the left puts the end point before the start.
			painter.drawRect(QRect(m_dragStart, m_dragEnd).normalized());
		}
		return true;
	}
	case QEvent::MouseButtonPress:
	{
		auto* mouse = static_cast<QMouseEvent*>(event);
		const QPoint pos = mouse->position().toPoint();
		// A drag starts only inside the active plot and not while a zoom click is armed. Elsewhere
		// the press does nothing, and the release still selects a plot.
		if (mouse->button() == Qt::LeftButton && !m_zoomClick && Plot(ActivePlot()).HitTest(pos.x(), pos.y()))
		{
			m_dragging = true;
			m_dragStart = m_dragEnd = pos;
		}
		return true;
	}
	case QEvent::MouseMove:
		if (m_dragging)
		{
			m_dragEnd = static_cast<QMouseEvent*>(event)->position().toPoint();
			RedrawPlots();
		}
		return true;
	case QEvent::MouseButtonRelease:
	{
		auto* mouse = static_cast<QMouseEvent*>(event);
		if (mouse->button() == Qt::LeftButton)
			OnLeftRelease(mouse->position().toPoint());
		else if (mouse->button() == Qt::RightButton)
			ShowContextMenu(mouse->globalPosition().toPoint());
		return true;
	}
	case QEvent::MouseButtonDblClick:
		OnConfigClicked();
		return true;
	default:
		return QWidget::eventFilter(watched, event);
	}
}
