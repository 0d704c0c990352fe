// Download of the editor's list to the source, the run with its optional triggered measurement, and
// the timer that follows the run's expected end.
#pragma once

#include "transients/TransientEditorState.h"

#include <cstdint>
#include <functional>

namespace acs {

class CACPowerSource;

// A list value as the source receives it: the download sends six significant digits.
double AsDownloaded(double value);

class CTransientRun
{
public:
	static constexpr int kTimerId = 1776;
	static constexpr int kTimerPeriodMs = 500;

	explicit CTransientRun(CTransientEditorState& editor) : m_editor(editor) {}

	// The main panel's main-output and then external-input measurement, when a triggered one is due.
	void SetMeasure(std::function<void()> measure) { m_measure = std::move(measure); }
	// Called with true when a run starts (caption "ABORT", timer 1776 on) and false when it is over.
	void SetRunningChanged(std::function<void(bool)> changed) { m_runningChanged = std::move(changed); }

	// The source's present settings, its limits and its waveform names; a failure is reported and the
	// values read before it stay.
	void ReadInitialState(CACPowerSource& source);
	// 0, or the instrument's last error number after the download. A waveform list holding a name that
	// the source does not accept is refused before the first command, after a message naming the step
	// and the name; the result is then 100.
	int16_t DownloadList(CACPowerSource& source);
	// sampleInterval: seconds per acquisition point. Checks the waveform names before anything is sent.
	void StartTransient(CACPowerSource& source, double sampleInterval);
	void AbortTransient(CACPowerSource& source);
	void OnRunTimer();

	bool IsRunning() const { return m_running; }
	const char* Caption() const { return m_running ? "ABORT" : "Start Transient"; }
	bool IsRunEndPending() const { return m_runEndPending; }
	uint32_t RunEndTick() const { return m_runEndTick; }
	bool IsMeasurementDue() const { return m_measurementDue; }
	uint32_t MeasurementDueTick() const { return m_measurementDueTick; }

private:
	void SetRunning(bool running);
	bool ValuesAreValid() const;
	bool WaveformNamesAreValid() const;

	CTransientEditorState& m_editor;
	std::function<void()> m_measure;
	std::function<void(bool)> m_runningChanged;
	bool m_running = false;
	// Ticks are compared through their signed difference, so that a wrap of the tick count in the middle
	// of a run does not end or extend it.
	bool m_runEndPending = false;
	uint32_t m_runEndTick = 0;
	bool m_measurementDue = false;
	uint32_t m_measurementDueTick = 0;
};

} // namespace acs
