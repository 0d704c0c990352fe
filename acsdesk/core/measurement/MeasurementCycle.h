// The instrument side of one measurement: the acquisition trigger and the fetch of the selected
// scalar readings of the main output and of the external analyzer input.
#pragma once

#include "measurement/Readings.h"

#include <cstdint>
#include <string>

namespace acs {

class CACPowerSource;
class CAcsdeskDoc;

// Percentiles of the "extV high" and "extV low" readings: profile section "DUAL".
double HighRankPercent();
double LowRankPercent();

// Makes the source's trigger-out line start the acquisitions (sent when the main view connects).
void SendAcquisitionSetUp(CACPowerSource& source);

// Puts frequency, DC offset, peak current, phase and waveshape in fixed mode and the voltage in the given
// mode ("STEP", "PULS"), ahead of a triggered change. Throws CAcSrcException.
void SendFixedModes(CACPowerSource& source, const char* voltageMode);

// Arms the acquisition. With the transient editor open only an immediate acquisition is started, which
// leaves the transient system alone; otherwise the transient system steps to the present voltage and its
// trigger-out pulse starts the acquisition in step with the output. Throws CAcSrcException.
void StartAcquisition(CACPowerSource& source, bool transientEditorOpen, double voltage);

// Sends the time base's sample interval. Throws CAcSrcException.
void SendSampleInterval(CACPowerSource& source, double interval);

// The main output's readings selected in mainMask (and the total power of multi-phase sources). The
// readings are cleared first; on an exception those fetched so far are kept.
void FetchMainReadings(CACPowerSource& source, uint32_t mainMask, MeasurementReadings& readings);

// True when extMask selects any external scalar or rank reading.
bool HasExternalReadings(uint32_t extMask);
// Selects sensor 2 and fetches the external readings selected in extMask; the caller selects sensor 1
// again. Throws CAcSrcException.
void FetchExternalReadings(CACPowerSource& source, uint32_t extMask, MeasurementReadings& readings);

// " (Phase n)" behind the plot titles of multi-phase sources, else nothing.
std::string PhaseSuffix(int sourceCaps, int phase);
// "Output vs Time" or "Ext Input vs Time", with the phase suffix.
std::string InputPlotTitle(bool external, int sourceCaps, int phase);

// Shows an input's waveform or spectrum and writes its waveform log block.
class MeasurementDisplay
{
public:
	virtual void Display(bool external) = 0;

protected:
	~MeasurementDisplay() = default;
};

// The main-output and external-input measurement routines of one measurement cycle: readings, the
// measurement log record (main columns, then the external ones on the same line) and the display.
// Each routine can also run on its own.
class MeasurementRoutines
{
public:
	MeasurementRoutines(CAcsdeskDoc& document, MeasurementDisplay& display) : m_document(document), m_display(display) {}

	// Throws CAcSrcException; the readings fetched so far stay.
	void MeasureMain(uint32_t mainMask, uint32_t extMask, double programmedFrequency);
	// Only with the analyzer input. Throws CAcSrcException after ending the log record and selecting
	// sensor 1 again.
	void MeasureExternal(uint32_t mainMask, uint32_t extMask, double programmedFrequency);

	MeasurementReadings& Readings() { return m_readings; }
	const MeasurementReadings& Readings() const { return m_readings; }

private:
	// Without a simulated output frequency there is nothing to show.
	bool ShowsDisplay(double programmedFrequency) const;
	void EndOpenLogLine(uint32_t mainMask, uint32_t extMask, double programmedFrequency);
	void WriteLog(bool external, uint32_t mainMask, uint32_t extMask, double programmedFrequency);

	CAcsdeskDoc& m_document;
	MeasurementDisplay& m_display;
	MeasurementReadings m_readings;
	// The main record was written without its line end and waits for the external columns.
	bool m_logLineOpen = false;
};

} // namespace acs
