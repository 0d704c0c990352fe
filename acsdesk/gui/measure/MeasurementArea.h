// The left side of the main view: the Measure and Config buttons, the time-base and scale lists, the
// readout list and the two waveform plots, with the measurement cycle that fills them and the logs it
// writes.
#pragma once

#include "analysis/HarmonicLimits.h"
#include "measure/MeasurementHost.h"
#include "measurement/DisplayScales.h"
#include "measurement/LogWriting.h"
#include "measurement/MeasurementCycle.h"
#include "measurement/Readings.h"
#include "plot/WaveformPlot.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class CMainFrame;
class QComboBox;
class QPainter;
class QPrinter;
class QPushButton;

namespace acs {
class CAcsdeskDoc;
class CACPowerSource;
}

// Control numbers of the measurement area.
enum MeasurementControlId : int
{
	IDC_PLOT_AREA = 1013,
	IDC_MEASURE = 1027,
	IDC_CONFIG = 1099,
	IDC_TIME_BASE = 1265,
	IDC_VOLT_SCALE = 1313,
	IDC_AMP_SCALE = 1317,
	IDC_HARMONIC_LIMITS = 2430,
};

enum MeasurementCommandId : int
{
	ID_CONTEXT_ZOOM_IN = 32773,
	ID_CONTEXT_ZOOM_OUT = 32774,
	ID_AUTOSCALE = 32824,
};

class CMeasurementArea : public QWidget, private acs::MeasurementDisplay
{
	Q_OBJECT

public:
	static constexpr int MeasureTimerId = 736;
	static constexpr int ContextMenuId = 134;

	CMeasurementArea(acs::CAcsdeskDoc& document, CMeasurementHost& host, QWidget* parent = nullptr);
	~CMeasurementArea() override;

	// 32807 Start Measurement, 32775/32776 Zoom In/Out, 57634 Copy, 57607/57609 Print/Print Preview,
	// 32856 Save Waveform, with their enable rules.
	void InstallCommands(CMainFrame& frame);
	// After a (re)connection: no readings, empty plots waiting for the first measurement.
	void ResetForConnection();
	// Masks, continuous flag, harmonic labels and the Measure button from the document.
	void TakeDocumentSettings();
	// Selects the time base and applies it; reports its own errors.
	void SelectTimeBase(int index);
	// Re-applies the present time base selection.
	void ApplyTimeBase();
	// 1 when the acquisition was started, 0 when it failed (reported).
	int TriggerAcquisition();
	// One complete measurement cycle of both inputs.
	void MeasureNow();
	// While a panel field is edited the measurement controls are disabled.
	void SetEditLock(bool editing);
	// Leaves the zoom-click mode and releases the mouse.
	void CancelZoomClick();

	// The two measurement routines of MeasureNow, also run by other windows' timers. Each reports its own
	// instrument errors.
	void MeasureMainOutput(const PanelReadout& panel);
	void MeasureExternalInput(const PanelReadout& panel);

	// Writes the active plot's waveform; filterIndex 1 (".prn") leaves out the headers. False after a
	// reported failure.
	bool SaveWaveform(const QString& path, int filterIndex);
	// The readings and plots as they stand.
	const acs::MeasurementReadings& Readings() const { return m_routines.Readings(); }
	CWaveformPlot& Plot(int which) { return which == 2 ? m_plot2 : m_plot1; }
	const CWaveformPlot& Plot(int which) const { return which == 2 ? m_plot2 : m_plot1; }
	// 1 or 2.
	int ActivePlot() const;
	bool IsZoomClickMode() const { return m_zoomClick; }
	bool IsContinuousRunning() const { return m_timer.isActive(); }
	// Started with Start and not yet stopped; true also while one of its measurements runs.
	bool IsContinuousOn() const;
	QPushButton* MeasureButton() const { return m_measureButton; }
	QComboBox* TimeBaseList() const { return m_timeBaseList; }
	QComboBox* VoltScaleList() const { return m_voltScaleList; }
	QComboBox* AmpScaleList() const { return m_ampScaleList; }
	// The harmonic current limits, shown while the main plot shows current harmonics.
	QComboBox* HarmonicLimitsList() const { return m_limitsList; }
	acs::HarmonicLimitClass HarmonicLimitClass() const;
	// The current-harmonic display as last judged against limits (its class None when it was not).
	const acs::HarmonicCheckResult& HarmonicCheck() const { return m_harmonicCheck; }
	QWidget* PlotArea() const { return m_plotArea; }
	// Lays out and draws the readouts and the plots in a rectangle of the painter's device.
	void DrawArea(QPainter& painter, QRect rect, bool printing);
	// One printed page: the area in the top half of the page, inside a tenth of its width.
	void PrintPage(QPrinter& printer);

signals:
	// After every complete measurement cycle (Measure, or each of the continuous ones).
	void Measured();

protected:
	void mouseDoubleClickEvent(QMouseEvent* event) override;
	bool eventFilter(QObject* watched, QEvent* event) override;

private:
	void OnMeasureClicked();
	void OnTimer();
	void OnConfigClicked();
	void OnTimeBaseChanged(int index);
	void OnVoltScaleChanged(int index);
	void OnAmpScaleChanged(int index);
	void OnLimitsChanged(int index);
	void OnHorizontalScroll();
	void OnLeftRelease(QPoint pos);
	void ToggleZoomClick();
	void ZoomOut();
	void AutoScaleActive();
	void Copy();
	void DrawClipboardPicture(QPainter& painter);
	void Print();
	void PrintPreview();
	QPrinter& OwnPrinter();
	void SaveWaveformDialog();
	void ShowContextMenu(QPoint globalPos);

	void Display(bool external) override;
	void DisplayPlot(bool external, const PanelReadout& panel, acs::CACPowerSource& source);
	void DisplaySpectrum(CWaveformPlot& plot, bool external, uint32_t mask, const PanelReadout& panel,
		acs::CACPowerSource& source);
	void JudgeHarmonics(CWaveformPlot& plot, const std::vector<double>& amplitudes, acs::CACPowerSource& source);
	void WriteWaveformLog(bool external, const PanelReadout& panel);
	static acs::WaveformColumns PlotColumns(const CWaveformPlot& plot);
	static acs::WaveformBlockHeader BlockHeader(const PanelReadout& panel);
	void ApplyVoltScale(CWaveformPlot& plot, int index);
	void ApplyAmpScale(CWaveformPlot& plot, int index);
	void RefillVoltScaleList(acs::ScaleKind kind);
	void LayoutPlots(QRect rect);
	void UpdateControls();
	void RedrawPlots();
	uint32_t ActiveMask() const;
	void OtherPlotTakesXRange();

	acs::CAcsdeskDoc& m_document;
	CMeasurementHost& m_host;
	CMainFrame* m_frame = nullptr;

	QPushButton* m_measureButton = nullptr;
	QPushButton* m_configButton = nullptr;
	QComboBox* m_timeBaseList = nullptr;
	QComboBox* m_voltScaleList = nullptr;
	QComboBox* m_ampScaleList = nullptr;
	QComboBox* m_limitsList = nullptr;
	acs::HarmonicCheckResult m_harmonicCheck;
	QWidget* m_plotArea = nullptr;
	CWaveformPlot m_plot1;
	CWaveformPlot m_plot2;
	QTimer m_timer;

	acs::MeasurementRoutines m_routines;
	// The panel's values for the running measurement.
	PanelReadout m_panel;
	uint32_t m_mainMask = 0;
	uint32_t m_extMask = 0;
	bool m_continuous = false;
	bool m_frequencyLabels = true;
	acs::ScaleKind m_voltScaleKind = acs::ScaleKind::VoltsPerDiv;
	// Scale selections per plot: [0] plot 1, [1] plot 2.
	int m_voltScale[2] = {0, 0};
	int m_ampScale[2] = {0, 0};
	bool m_voltScaleUsable = true;
	bool m_ampScaleUsable = true;
	// 0 none (fewer than two plots shown), else 1 or 2.
	int m_activePlot = 0;
	QRect m_plot1Rect;
	QRect m_plot2Rect;
	bool m_zoomClick = false;
	bool m_dragging = false;
	QPoint m_dragStart;
	QPoint m_dragEnd;
	bool m_editLock = false;
	std::unique_ptr<QPrinter> m_printer;
};
