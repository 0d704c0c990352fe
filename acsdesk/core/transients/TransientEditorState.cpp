/*
 * Keeps the transient list together with the run, measurement and axis choices, and moves them to
 * and from a file. Edits pass through EditValue and EditText, which check the step index, switch
 * the column to list mode and set the modified flag. The step count is held here as well as in the
 * list, so a new count has to be followed by RebuildList before edits can reach the added steps.
 * Encode and Decode must agree field by field, because the header carries no names or tags.
 */
#include "TransientEditorState.h"

#include "instrument/CACPowerSource.h"
#include "platform/BinaryArchive.h"
#include "platform/UserPrompt.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace acs {

namespace {

constexpr int kNewListSteps = 3;
constexpr int32_t kReservedNumber = 50;

// Generated and new lists download only their durations and the columns edited afterwards.
void ClearEditedColumns(CTransientList& list)
{
	for (int column = TC_VOLTAGE; column <= TC_WAVEFORM; column++)
		list.SetListMode(column, false);
}

} // namespace

CTransientEditorState::CTransientEditorState() { m_reservedNumbers.fill(kReservedNumber); }

// Returns 0 when the edit is taken and 1 when it is refused; a refused edit changes nothing.
int CTransientEditorState::EditValue(int index, int column, double value, bool redraw)
{
	// Both counts are checked because SetStepCount changes only the editor's count, and the list
	// follows at the next RebuildList.
	if (index < 0 || index >= m_stepCount || index >= m_list.Count())
		return 1;
	// The first step always starts at time 0.
	if (column == TC_START && index == 0 && value > 0.0)
		return 1;
	m_list.ChangeValue(column, index, value);
	m_list.SetListMode(column, true);
	m_modified = true;
	if (redraw && m_repaint)
		m_repaint();
	return 0;
}

int CTransientEditorState::EditText(int index, int column, const std::string& text, bool redraw)
{
	if (index < 0 || index >= m_stepCount || index >= m_list.Count())
		return 1;
	// A name the source would not accept never enters the list from the editor.
	if (column == TC_WAVEFORM && !CACPowerSource::IsValidWaveformName(text))
		return 1;
	// The index check above has to come first, since the step pointer is used here without a test.
	m_list.GetStep(index)->SetText(column, text);
	m_list.SetListMode(column, true);
	m_modified = true;
	if (redraw && m_repaint)
		m_repaint();
	return 0;
}

// Resets the choices, rebuilds the list and then feeds the given values through EditValue. That
// marks just the supplied columns as list columns and sets the modified flag. The edits do not
// repaint; one repaint follows at the end.
void CTransientEditorState::LoadGeneratedList(int count, const std::vector<double>& volts,
	const std::vector<double>& durations, const std::vector<double>& voltSlews, const std::vector<double>& dcOffsets,
	const std::vector<double>& frequencies, int measureStep)
{
	m_leftAxis = TC_VOLTAGE;
	m_rightAxis = TC_STEP;
	// Step 0 would count as a step here; only negative values switch the measurement off, and the
	// stored step then falls back to 1.
	m_measurementEnabled = measureStep >= 0;
	m_measurementStep = measureStep >= 0 ? measureStep : 1;
	m_executionMode = TransientExecutionMode::Once;

	// The count has to be set before RebuildList, which sizes the list from it; EditValue would
	// otherwise refuse the steps beyond the old count.
	m_stepCount = count;
	RebuildList();
	// A vector shorter than count is a caller's mistake; only the steps it covers are taken.
	auto given = [](const std::vector<double>& values, int i) { return static_cast<size_t>(i) < values.size(); };
	for (int i = 0; i < count; i++)
	{
		const size_t k = static_cast<size_t>(i);
		if (given(durations, i))
			EditValue(i, TC_DURATION, durations[k], false);
		if (given(volts, i))
			EditValue(i, TC_VOLTAGE, volts[k], false);
		if (given(voltSlews, i))
			EditValue(i, TC_VOLT_SLEW, voltSlews[k], false);
		if (given(dcOffsets, i))
		{
			// A DC offset brings an infinite DC slew with it, so the level jumps instead of
			// ramping. Both columns become list columns.
			EditValue(i, TC_DC_OFFSET, dcOffsets[k], false);
			EditValue(i, TC_DC_SLEW, SLEW_INFINITE, false);
		}
		if (given(frequencies, i))
			EditValue(i, TC_FREQUENCY, frequencies[k], false);
	}
	m_filePath.clear();
	if (m_repaint)
		m_repaint();
}

void CTransientEditorState::RebuildList()
{
	m_list.RemoveAll();
	m_list.SetStepCount(m_stepCount);
	ClearEditedColumns(m_list);
}

// The repeat count, table view, graph ranges and waveform names are not reset and carry over into
// the new list.
void CTransientEditorState::NewList()
{
	m_offsetTime = 0.0;
	m_offsetPoints = 0;
	m_leftAxis = TC_VOLTAGE;
	m_rightAxis = TC_STEP;
	m_measurementStep = 1;
	m_measurementEnabled = true;
	m_executionMode = TransientExecutionMode::Once;
	m_stepCount = kNewListSteps;
	RebuildList();
	m_filePath.clear();
	m_modified = false;
}

// Fractions are cut toward zero: 0.00105 s at 0.0001 s per point gives 10 points, and the offset
// time becomes 0.001 s. This has to run again after the offset time or the sample interval
// changes, as the points are not updated elsewhere except by NewList.
void CTransientEditorState::NormalizeOffset(double sampleInterval)
{
	// Clamped as a double first: the quotient may be huge, infinite or not a number.
	double points = std::trunc(m_offsetTime / sampleInterval);
	// Zero divided by zero ends up here. The clamp would pass a NaN through, and converting it to
	// an integer is undefined.
	if (std::isnan(points))
		points = 0.0;
	points = std::clamp(points, static_cast<double>(kMinOffsetPoints), static_cast<double>(kMaxOffsetPoints));
	m_offsetPoints = static_cast<int32_t>(points);
	m_offsetTime = m_offsetPoints * sampleInterval;
}

// The offset is stored as time only. The points depend on the sample interval, which is not part
// of the file.
std::vector<uint8_t> CTransientEditorState::Encode() const
{
	ArchiveWriter out;
	out.WriteInt32(m_leftAxis);
	out.WriteInt32(m_rightAxis);
	for (double value : m_reservedValues)
		out.WriteDouble(value);
	out.WriteDouble(m_graphRanges.timeStart);
	out.WriteDouble(m_graphRanges.timeEnd);
	out.WriteDouble(m_graphRanges.leftMin);
	out.WriteDouble(m_graphRanges.leftMax);
	out.WriteDouble(m_graphRanges.rightMin);
	out.WriteDouble(m_graphRanges.rightMax);
	out.WriteInt32(m_viewTable ? 1 : 0);
	out.WriteInt32(m_repeatTimes);
	out.WriteInt32(m_measurementStep);
	out.WriteDouble(m_offsetTime);
	out.WriteInt32(static_cast<int32_t>(m_executionMode));
	out.WriteInt32(m_measurementEnabled ? 1 : 0);
	for (int32_t value : m_reservedNumbers)
		out.WriteInt32(value);
	out.WriteInt32(m_stepCount);
	m_list.Serialize(out);
	return out.Bytes();
}

// The header is read into locals, so a file that ends too early leaves the present choices intact.
// The modified flag, the file path and the offset points are not touched.
void CTransientEditorState::Decode(const std::vector<uint8_t>& bytes)
{
	ArchiveReader in(bytes);
	int32_t leftAxis, rightAxis, viewTable, repeatTimes, measurementStep, executionMode, measurementEnabled, stepCount;
	std::array<double, 3> reservedValues;
	std::array<int32_t, 16> reservedNumbers;
	TransientGraphRanges ranges;
	double offsetTime;
	try
	{
		leftAxis = in.ReadInt32();
		rightAxis = in.ReadInt32();
		for (double& value : reservedValues)
			value = in.ReadDouble();
		ranges.timeStart = in.ReadDouble();
		ranges.timeEnd = in.ReadDouble();
		ranges.leftMin = in.ReadDouble();
		ranges.leftMax = in.ReadDouble();
		ranges.rightMin = in.ReadDouble();
		ranges.rightMax = in.ReadDouble();
		viewTable = in.ReadInt32();
		repeatTimes = in.ReadInt32();
		measurementStep = in.ReadInt32();
		offsetTime = in.ReadDouble();
		executionMode = in.ReadInt32();
		measurementEnabled = in.ReadInt32();
		for (int32_t& value : reservedNumbers)
			value = in.ReadInt32();
		stepCount = in.ReadInt32();
	}
	catch (const ArchiveFormatError&)
	{
		throw TransientFormatError();
	}
	// Reads straight into the live list and may throw, which is why the header members are
	// assigned only after it.
	m_list.Deserialize(in);

	m_leftAxis = leftAxis;
	m_rightAxis = rightAxis;
	m_reservedValues = reservedValues;
	m_graphRanges = ranges;
	m_viewTable = viewTable != 0;
	m_repeatTimes = repeatTimes;
	m_measurementStep = measurementStep;
	m_offsetTime = offsetTime;
	m_executionMode = static_cast<TransientExecutionMode>(executionMode);
	m_measurementEnabled = measurementEnabled != 0;
	m_reservedNumbers = reservedNumbers;
	m_stepCount = stepCount;
}

// The path and the modified flag change only after the write has succeeded, so a failed save still
// counts as unsaved work under the old name.
bool CTransientEditorState::SaveFile(const std::string& path)
{
	try
	{
		SaveFileAtomically(path, Encode());
	}
	catch (const std::runtime_error&)
	{
		CurrentPrompt().Show("Error opening file.");
		return false;
	}
	m_filePath = path;
	m_modified = false;
	if (m_repaint)
		m_repaint();
	return true;
}

// Reading and decoding fail differently: an unreadable file leaves the present list as it is,
// while a malformed one may have disturbed the list and is followed by NewList.
CTransientEditorState::OpenResult CTransientEditorState::OpenFile(const std::string& path)
{
	std::vector<uint8_t> bytes;
	try
	{
		bytes = ReadFileBytes(path);
	}
	catch (const std::runtime_error& error)
	{
		// Only a refused file adds its own reason to the message; other read errors show just the
		// path.
		const bool refused = dynamic_cast<const FileRefusedError*>(&error) != nullptr;
		CurrentPrompt().Show("Error Opening Transient file: " + path + (refused ? std::string("\n") + error.what() : ""),
			PromptIcon::None, "Error");
		return OpenResult::CannotOpen;
	}
	try
	{
		Decode(bytes);
	}
	catch (const TransientFormatError&)
	{
		CurrentPrompt().Show("Error: Unknown file format for file: " + path);
		NewList();
		return OpenResult::UnknownFormat;
	}
	m_filePath = path;
	m_modified = false;
	return OpenResult::Opened;
}

} // namespace acs
