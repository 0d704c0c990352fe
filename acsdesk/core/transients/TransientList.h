// The output transient list: timed steps of output levels and slews that the source plays back on its
// own, with the editing rules that keep start times, slews and limits consistent.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace acs {

class ArchiveReader;
class ArchiveWriter;

// Column numbers address every quantity of a step. They are stored in files (list-mode flags, axis
// choices) and must never change.
enum TransientColumn : int
{
	TC_STEP = 0,
	TC_START = 1,
	TC_DURATION = 2,
	TC_VOLTAGE = 3,
	TC_VOLT_SLEW = 4,
	TC_FREQUENCY = 5,
	TC_FREQ_SLEW = 6,
	TC_DC_OFFSET = 7,
	TC_DC_SLEW = 8,
	TC_PHASE = 9,
	TC_PEAK_CURRENT = 10,
	TC_WAVEFORM = 11,
	TC_VOLT_RAMP_END = 12,
	TC_FREQ_RAMP_END = 13,
	TC_DC_RAMP_END = 14,
};

// Table header of a column; "" for columns the table does not show and for unknown numbers.
const char* TransientColumnTitle(int column);
// Unit text of a column; "" where the column has none.
const char* TransientColumnUnit(int column);

// An instantaneous slew, and an unlimited value.
constexpr double SLEW_INFINITE = 9.9e37;
constexpr int kTransientListFlagCount = 16;
constexpr int kTransientMaxSteps = 100;

// Thrown when a ".tls" file holds something other than what the program writes, or ends early.
class TransientFormatError : public std::exception
{
public:
	const char* what() const noexcept override { return "unknown transient file format"; }
};

class CTransientListStep
{
public:
	// Columns 1-10 and 12-14; 0.0 for any other column.
	double Get(int column) const;
	// Ignores columns outside 1-14 and column 11. Only voltage, DC offset, phase and peak current keep a
	// negative value; the others store 0.0 instead.
	void Set(int column, double value);
	const std::string& GetText(int column) const;
	void SetText(int column, const std::string& text);
	void CopyFrom(const CTransientListStep& other);

	void Serialize(ArchiveWriter& out) const;
	void Deserialize(ArchiveReader& in);

	bool operator==(const CTransientListStep& other) const = default;

private:
	double* Slot(int column);

	double m_voltage = 0.0;
	double m_peakCurrent = 0.0;
	double m_frequency = 0.0;
	double m_phase = 0.0;
	double m_dcOffset = 0.0;
	double m_start = 0.0;
	double m_duration = 0.0;
	double m_voltSlew = 0.0;
	double m_freqSlew = 0.0;
	double m_dcSlew = 0.0;
	double m_voltRampEnd = 0.0;
	double m_freqRampEnd = 0.0;
	double m_dcRampEnd = 0.0;
	std::string m_waveform;
};

// Steps are addressed by 0-based index; index -1 is the initial-state step (the source's present
// settings), which stands before step 0 wherever an operation needs the previous step. Operations given
// an index outside their range change nothing.
class CTransientList
{
public:
	using ListModeFlags = std::array<int32_t, kTransientListFlagCount>;

	CTransientList();

	int Count() const { return static_cast<int>(m_steps.size()); }
	// nullptr outside -1 .. Count()-1.
	CTransientListStep* GetStep(int index);
	const CTransientListStep* GetStep(int index) const;
	CTransientListStep& InitialState() { return m_initialState; }
	CTransientListStep& LowerLimit() { return m_lowerLimit; }
	CTransientListStep& UpperLimit() { return m_upperLimit; }
	const CTransientListStep& InitialState() const { return m_initialState; }
	const CTransientListStep& LowerLimit() const { return m_lowerLimit; }
	const CTransientListStep& UpperLimit() const { return m_upperLimit; }

	// Drops steps beyond n or appends new all-zero steps up to n; 1 on success, 0 on failure.
	int Resize(int n);
	// Resize plus the defaults of new steps; 0 on success, 1 on failure.
	int SetStepCount(int n);
	void RemoveAll() { m_steps.clear(); }
	// 0 on success, 1 when first < 0, last < first or last > Count().
	int FillRange(int first, int last, int column, double value, int factor);
	int FillTextRange(int first, int last, int column, const std::string& text);
	// Inserts a copy of the step before index (of step 0 for index 0); 0 on success, 1 when refused.
	int InsertStep(int index);
	int DeleteStep(int index);
	void UpdateStartTimes(int index);
	void MoveStepStart(int index);
	void ChangeValue(int column, int index, double value);
	// For a level or ramp-end column: the slew that results. For a slew, phase or peak current column:
	// the value stored. Any other column stores nothing and gives SLEW_INFINITE.
	double ChangeLevel(int column, int index, double value);
	void SetRampEnd(int column, int index, double time);
	double GetRampEnd(int column, int index) const;
	void ClampValue(int column, const CTransientListStep& step, double& value) const;
	double GetTotalDuration() const;

	const ListModeFlags& GetListModeFlags() const { return m_listModeFlags; }
	bool IsListMode(int column) const;
	// A level column brings its slew column along.
	void SetListMode(int column, bool on);
	int32_t RepeatCount() const { return m_repeatCount; }
	void SetRepeatCount(int32_t count) { m_repeatCount = count; }

	void Serialize(ArchiveWriter& out) const;
	// Empties the list first; throws TransientFormatError (the steps read so far stay).
	void Deserialize(ArchiveReader& in);

private:
	CTransientListStep& Previous(int index);
	const CTransientListStep& Previous(int index) const;
	bool IsEditable(int index) const { return index >= -1 && index < Count(); }
	double ChangeLevelValue(int levelColumn, int index, double value);
	double ChangeRampEnd(int rampEndColumn, int index, double time);

	std::vector<CTransientListStep> m_steps;
	CTransientListStep m_lowerLimit;
	CTransientListStep m_upperLimit;
	CTransientListStep m_initialState;
	ListModeFlags m_listModeFlags;
	int32_t m_repeatCount = 1;
};

} // namespace acs
