// What the transient editor window holds besides its widgets: the list, the run and measurement choices,
// the axis choices and the modified flag, and the ".tls" file that stores them together.
#pragma once

#include "transients/TransientList.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace acs {

enum class TransientExecutionMode : int32_t
{
	Once = 0,
	SynchronousRepeat = 1,
	Repeat = 2,
};

// The visible ranges of the editor's graph, stored in the file header.
struct TransientGraphRanges
{
	double timeStart = 0.0;
	double timeEnd = 1.0;
	double leftMin = 0.0;
	double leftMax = 1.0;
	double rightMin = 0.0;
	double rightMax = 1.0;
};

// Measurement offsets are kept as whole acquisition points inside this range.
constexpr int32_t kMinOffsetPoints = -4095;
constexpr int32_t kMaxOffsetPoints = 1000000;
constexpr int32_t kMaxRepeatTimes = 200000000;

class CTransientEditorState
{
public:
	enum class OpenResult { Opened, CannotOpen, UnknownFormat };

	CTransientEditorState();

	CTransientList& List() { return m_list; }
	const CTransientList& List() const { return m_list; }

	// Table, graph and generators edit through these two. Both refuse (return 1) a step index outside the
	// editor's steps; EditValue also refuses to move the first step's start away from time 0, EditText a
	// waveform name that breaks CACPowerSource::IsValidWaveformName. An accepted
	// edit makes its column a list column, marks the editor modified and repaints when asked.
	int EditValue(int index, int column, double value, bool redraw);
	int EditText(int index, int column, const std::string& text, bool redraw);

	// Fills a fresh list of `count` steps from a test generator. Absent (empty) vectors leave their
	// column alone; measureStep < 0 turns the measurement off. The list is left modified; the window then
	// normalizes the offset with the document's sample interval and shows the new state.
	void LoadGeneratedList(int count, const std::vector<double>& volts, const std::vector<double>& durations,
		const std::vector<double>& voltSlews, const std::vector<double>& dcOffsets,
		const std::vector<double>& frequencies, int measureStep);

	// The reset of "New...": default choices and a fresh list of three steps.
	void NewList();
	// Re-creates the list with the editor's step count, keeping only durations as list columns.
	void RebuildList();
	// Whole acquisition points from the offset time, clamped, and the offset time back from them.
	void NormalizeOffset(double sampleInterval);

	// Writes header and list; shows "Error opening file." and returns false when the file cannot be
	// written. On success the editor is no longer modified.
	bool SaveFile(const std::string& path);
	// On a format error the message is shown and the editor starts a new list.
	OpenResult OpenFile(const std::string& path);
	std::vector<uint8_t> Encode() const;
	// Throws TransientFormatError; the header is applied only when the whole file was read.
	void Decode(const std::vector<uint8_t>& bytes);

	int StepCount() const { return m_stepCount; }
	void SetStepCount(int count) { m_stepCount = count; }
	bool IsModified() const { return m_modified; }
	void SetModified(bool modified) { m_modified = modified; }
	int LeftAxis() const { return m_leftAxis; }
	int RightAxis() const { return m_rightAxis; }
	void SetAxes(int left, int right)
	{
		m_leftAxis = left;
		m_rightAxis = right;
	}
	bool ViewTable() const { return m_viewTable; }
	void SetViewTable(bool on) { m_viewTable = on; }
	TransientExecutionMode ExecutionMode() const { return m_executionMode; }
	void SetExecutionMode(TransientExecutionMode mode) { m_executionMode = mode; }
	int32_t RepeatTimes() const { return m_repeatTimes; }
	void SetRepeatTimes(int32_t times) { m_repeatTimes = times; }
	bool MeasurementEnabled() const { return m_measurementEnabled; }
	void SetMeasurementEnabled(bool on) { m_measurementEnabled = on; }
	int32_t MeasurementStep() const { return m_measurementStep; }
	void SetMeasurementStep(int32_t step) { m_measurementStep = step; }
	double OffsetTime() const { return m_offsetTime; }
	void SetOffsetTime(double seconds) { m_offsetTime = seconds; }
	int32_t OffsetPoints() const { return m_offsetPoints; }
	const TransientGraphRanges& GraphRanges() const { return m_graphRanges; }
	void SetGraphRanges(const TransientGraphRanges& ranges) { m_graphRanges = ranges; }
	const std::vector<std::string>& WaveformNames() const { return m_waveformNames; }
	std::vector<std::string>& WaveformNames() { return m_waveformNames; }
	const std::string& FilePath() const { return m_filePath; }

	// The editor window repaints its graph through this.
	void SetRepaint(std::function<void()> repaint) { m_repaint = std::move(repaint); }

private:
	CTransientList m_list;
	int m_stepCount = 3;
	int32_t m_leftAxis = TC_VOLTAGE;
	int32_t m_rightAxis = TC_STEP;
	// Kept only so that a file read and written again holds them unchanged.
	std::array<double, 3> m_reservedValues{0.0, 0.1, 0.1};
	std::array<int32_t, 16> m_reservedNumbers;
	TransientGraphRanges m_graphRanges;
	bool m_viewTable = false;
	int32_t m_repeatTimes = 1;
	int32_t m_measurementStep = 1;
	double m_offsetTime = 0.0;
	int32_t m_offsetPoints = 0;
	TransientExecutionMode m_executionMode = TransientExecutionMode::Once;
	bool m_measurementEnabled = true;
	bool m_modified = false;
	std::vector<std::string> m_waveformNames;
	std::string m_filePath;
	std::function<void()> m_repaint;
};

} // namespace acs
