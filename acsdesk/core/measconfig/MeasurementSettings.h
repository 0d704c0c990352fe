// The document's side of the "Configure Measurements" sheet: what its pages start from, and how the
// document takes over what they hold after OK.
#pragma once

#include "measconfig/MeasurementChoices.h"

#include <cstdint>
#include <string>

namespace acs {

class CAcsdeskDoc;

// The document keeps 1 for frequency labels; the sheet's radio buttons count the other way.
inline constexpr int32_t HARMONIC_LABELS_BY_FREQUENCY = 1;
inline constexpr int32_t HARMONIC_LABELS_BY_NUMBER = 0;
inline constexpr int HARMONIC_RADIO_FREQUENCY = 0;
inline constexpr int HARMONIC_RADIO_NUMBER = 1;

inline constexpr int32_t MinUpdateInterval = 1;
inline constexpr int32_t MaxUpdateInterval = 64;

struct LogChoice
{
	bool on = false;
	std::string path;

	bool operator==(const LogChoice&) const = default;
};

// The waveform page: only the display bits of its words count.
struct WaveformPageValues
{
	SelectionMasks display;
	int harmonicRadio = HARMONIC_RADIO_FREQUENCY;

	bool operator==(const WaveformPageValues&) const = default;
};

// The measurement page: only the scalar and unused bits of its words count.
struct MeasurementPageValues
{
	SelectionMasks masks;
	int32_t updateInterval = 5;
	bool continuous = false;
	LogChoice measurementLog;
	LogChoice waveformLog;

	bool operator==(const MeasurementPageValues&) const = default;
};

struct MeasurementSheetValues
{
	WaveformPageValues waveform;
	MeasurementPageValues measurement;
};

MeasurementSheetValues SheetValuesFromDocument(const CAcsdeskDoc& document);
// After OK: the words, labels, interval and continuous flag, then each log (unchecked: off, path emptied;
// checked: on with the page's path, so an open log with an unchanged path carries on); marks the
// document modified and updates the views with HINT_MEASUREMENT_SETTINGS.
void ApplySheetValues(CAcsdeskDoc& document, const MeasurementSheetValues& values);

} // namespace acs
