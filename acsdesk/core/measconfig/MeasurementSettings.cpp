/*
 * Copies the document's measurement settings into the sheet's values and, after OK, back again.
 * Each selection word is split between two pages on the way out and joined again by CombinedWord
 * on the way back. The log paths live in the settings, while their on states go through the
 * document's own methods.
 */
#include "measconfig/MeasurementSettings.h"

#include "document/AcsdeskDoc.h"

namespace acs {

namespace {

uint32_t CombinedWord(uint32_t displayWord, uint32_t measurementWord)
{
	// The two masks are complements, so each bit comes from exactly one page: display 0x200001 and
	// measurement 0x400004 give 0x200004.
	return (displayWord & MASK_DISPLAY_BITS) | (measurementWord & MASK_NON_DISPLAY_BITS);
}

// Returns the log's new on state. A checked box always means a log that is on: a path kept from before
// a new configuration must not leave the log silently off.
bool ApplyLogChoice(const LogChoice& choice, std::string& storedPath)
{
	if (!choice.on)
	{
		storedPath.clear();
		return false;
	}
	storedPath = choice.path;
	return true;
}

} // namespace

MeasurementSheetValues SheetValuesFromDocument(const CAcsdeskDoc& document)
{
	const DocumentSettings& s = document.Settings();
	MeasurementSheetValues values;
	values.waveform.display = {s.mainMask & MASK_DISPLAY_BITS, s.extMask & MASK_DISPLAY_BITS};
	values.waveform.harmonicRadio =
		s.harmonicLabelMode == HARMONIC_LABELS_BY_FREQUENCY ? HARMONIC_RADIO_FREQUENCY : HARMONIC_RADIO_NUMBER;
	// The whole words go in, display bits included; CombinedWord ignores those bits when the page
	// comes back.
	values.measurement.masks = {s.mainMask, s.extMask};
	values.measurement.updateInterval = s.updateInterval;
	values.measurement.continuous = s.continuous;
	values.measurement.measurementLog = {document.IsMeasurementLogOn(), s.measurementLogPath};
	values.measurement.waveformLog = {document.IsWaveformLogOn(), s.waveformLogPath};
	return values;
}

void ApplySheetValues(CAcsdeskDoc& document, const MeasurementSheetValues& values)
{
	DocumentSettings& s = document.Settings();
	const MeasurementPageValues& page = values.measurement;
	s.harmonicLabelMode = values.waveform.harmonicRadio == HARMONIC_RADIO_FREQUENCY ? HARMONIC_LABELS_BY_FREQUENCY
																					 : HARMONIC_LABELS_BY_NUMBER;
	s.mainMask = CombinedWord(values.waveform.display.mainMask, page.masks.mainMask);
	s.extMask = CombinedWord(values.waveform.display.extMask, page.masks.extMask);
	s.updateInterval = page.updateInterval;
	s.continuous = page.continuous;
	// ApplyLogChoice runs before the setter it feeds, so the path is already stored when the log's
	// on state is set.
	document.SetMeasurementLogOn(ApplyLogChoice(page.measurementLog, s.measurementLogPath));
	document.SetWaveformLogOn(ApplyLogChoice(page.waveformLog, s.waveformLogPath));
	document.SetModifiedFlag(true);
	// Comes last, so the settings and log states are complete when the views are told.
	document.UpdateAllViews(HINT_MEASUREMENT_SETTINGS);
}

} // namespace acs
