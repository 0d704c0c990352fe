// The instrument side of one measurement: the acquisition trigger and the fetch of the selected
// scalar readings of the main output and of the external analyzer input.
#pragma once

#include "measurement/Readings.h"

#include <cstdint>

namespace acs {

class CACPowerSource;

// Percentiles of the "extV high" and "extV low" readings: profile section "DUAL".
double HighRankPercent();
double LowRankPercent();

// Arms the acquisition. With the transient editor open only an immediate acquisition is started, which
// leaves the transient system alone; otherwise the transient system steps to the present voltage and its
// trigger-out pulse starts the acquisition in step with the output. Throws CAcSrcException.
void StartAcquisition(CACPowerSource& source, bool transientEditorOpen, double voltage);

// The main output's readings selected in mainMask (and the total power of multi-phase sources). The
// readings are cleared first; on an exception those fetched so far are kept.
void FetchMainReadings(CACPowerSource& source, uint32_t mainMask, MeasurementReadings& readings);

// True when extMask selects any external scalar or rank reading.
bool HasExternalReadings(uint32_t extMask);
// Selects sensor 2 and fetches the external readings selected in extMask; the caller selects sensor 1
// again. Throws CAcSrcException.
void FetchExternalReadings(CACPowerSource& source, uint32_t extMask, MeasurementReadings& readings);

} // namespace acs
