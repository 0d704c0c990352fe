/*
 * Holds the editing rules and the file form of a list of output steps, each with a start, a
 * duration, three levels with slews, and ramp ends. The initial-state step stands in front of step
 * 0, so the first ramp has a level to start from and the first start time has something to follow.
 * Table edits enter through ChangeValue, and graph-style edits through ChangeLevel or SetRampEnd;
 * both clamp levels against the limit steps and then recompute the slew. Start times are derived
 * by summing durations, so a change of duration, order or count has to be followed by
 * UpdateStartTimes. Serialize and Deserialize must mirror each other field by field.
 */
#include "TransientList.h"

#include "platform/BinaryArchive.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace acs {

namespace {

// Seconds given to a step appended by SetStepCount.
constexpr double kDefaultStepDuration = 0.1;
// Stands in for a zero level change or a zero divisor, so that slews stay finite and positive.
constexpr double kTiny = 1e-6;
// The source cannot exceed 425 V peak on AC plus DC.
constexpr double kPeakVoltage = 425.0;
constexpr double kPeakFactor = 1.414;
// The reciprocal of kPeakFactor, so the voltage and DC offset limits in ClampValue describe the
// same boundary from both sides: 425 * 0.70721 gives about 300.6 V without offset, and 300.6 *
// 1.414 gives 425 again.
constexpr double kRmsFactor = 0.7072135785007072;

// The first step in a file carries this tag, the schema and the class name; later steps carry just
// the reference tag. Deserialize rejects other values, so changing one makes existing files
// unreadable.
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kFirstClassReference = 0x8001;
constexpr uint16_t kStepSchema = 724;
constexpr char kStepClassName[] = "CTransientListStep";
// 18 characters: sizeof counts the terminating zero, which is not written to the file.
constexpr uint16_t kStepClassNameLength = sizeof kStepClassName - 1;

struct ColumnInfo
{
	const char* title;
	const char* unit;
};

// Indexed directly by column number, so the order must follow TransientColumn. The three ramp-end
// entries have a unit but no header.
constexpr ColumnInfo kColumns[] = {
	{"Step#", ""},
	{"Elaspsed Time (s)", "s"},
	{"Step Duration (s)", "s"},
	{"Volts (V)", "V"},
	{"V Slew (V/s)", "V/s"},
	{"Freq (Hz)", "Hz"},
	{"Freq Slew (Hz/s)", "Hz/s"},
	{"DC Offset (V)", "Vdc"},
	{"DC Slew (V/s)", "V/s"},
	{"Phase (deg)", "Deg"},
	{"Peak Curr (A)", "A"},
	{"Waveform", ""},
	{"", "s"},
	{"", "s"},
	{"", "s"},
};

bool IsKnownColumn(int column) { return column >= 0 && column < static_cast<int>(std::size(kColumns)); }

// The slew and ramp-end columns that belong to a level column (3, 5 or 7).
int SlewOf(int levelColumn) { return levelColumn + 1; }
// Level columns lie two apart and ramp-end columns one apart: 3, 5, 7 map to 12, 13, 14. Both this
// and its inverse below give meaningless numbers for other columns, so test the column first.
int RampEndOf(int levelColumn) { return TC_VOLT_RAMP_END + (levelColumn - TC_VOLTAGE) / 2; }
int LevelOfRampEnd(int rampEndColumn) { return TC_VOLTAGE + 2 * (rampEndColumn - TC_VOLT_RAMP_END); }
bool IsLevelColumn(int column) { return column == TC_VOLTAGE || column == TC_FREQUENCY || column == TC_DC_OFFSET; }
bool IsSlewColumn(int column) { return column == TC_VOLT_SLEW || column == TC_FREQ_SLEW || column == TC_DC_SLEW; }
bool IsRampEndColumn(int column) { return column >= TC_VOLT_RAMP_END && column <= TC_DC_RAMP_END; }

} // namespace

const char* TransientColumnTitle(int column) { return IsKnownColumn(column) ? kColumns[column].title : ""; }
const char* TransientColumnUnit(int column) { return IsKnownColumn(column) ? kColumns[column].unit : ""; }

// The one place that ties column numbers to fields; Get and Set both go through it. The step
// number and the waveform have no numeric slot and yield null.
double* CTransientListStep::Slot(int column)
{
	switch (column)
	{
	case TC_START: return &m_start;
	case TC_DURATION: return &m_duration;
	case TC_VOLTAGE: return &m_voltage;
	case TC_VOLT_SLEW: return &m_voltSlew;
	case TC_FREQUENCY: return &m_frequency;
	case TC_FREQ_SLEW: return &m_freqSlew;
	case TC_DC_OFFSET: return &m_dcOffset;
	case TC_DC_SLEW: return &m_dcSlew;
	case TC_PHASE: return &m_phase;
	case TC_PEAK_CURRENT: return &m_peakCurrent;
	case TC_VOLT_RAMP_END: return &m_voltRampEnd;
	case TC_FREQ_RAMP_END: return &m_freqRampEnd;
	case TC_DC_RAMP_END: return &m_dcRampEnd;
	default: return nullptr;
	}
}

double CTransientListStep::Get(int column) const
{
	// The cast lets the const getter share Slot; the value is just read through the pointer.
	const double* slot = const_cast<CTransientListStep*>(this)->Slot(column);
	return slot ? *slot : 0.0;
}

void CTransientListStep::Set(int column, double value)
{
	double* slot = Slot(column);
	if (!slot)
		return;
	// A negative slew, frequency or time has no meaning here and becomes 0. MoveStepStart relies
	// on this when a step is dragged in front of its predecessor.
	const bool signedColumn =
		column == TC_VOLTAGE || column == TC_DC_OFFSET || column == TC_PHASE || column == TC_PEAK_CURRENT;
	*slot = (!signedColumn && value < 0.0) ? 0.0 : value;
}

const std::string& CTransientListStep::GetText(int column) const
{
	// Static, so the returned reference stays valid after the call.
	static const std::string empty;
	return column == TC_WAVEFORM ? m_waveform : empty;
}

void CTransientListStep::SetText(int column, const std::string& text)
{
	if (column == TC_WAVEFORM)
		m_waveform = text;
}

void CTransientListStep::CopyFrom(const CTransientListStep& other) { *this = other; }

// The fields go out without names or tags, so their order is the format. Moving a line here
// without moving its partner in Deserialize would silently swap values.
void CTransientListStep::Serialize(ArchiveWriter& out) const
{
	out.WriteDouble(m_peakCurrent);
	out.WriteDouble(m_dcOffset);
	out.WriteDouble(m_duration);
	out.WriteDouble(m_freqSlew);
	out.WriteDouble(m_phase);
	out.WriteDouble(m_frequency);
	out.WriteDouble(m_voltage);
	out.WriteDouble(m_start);
	out.WriteDouble(m_voltSlew);
	out.WriteText(m_waveform);
	out.WriteDouble(m_dcSlew);
	out.WriteDouble(m_voltRampEnd);
	out.WriteDouble(m_freqRampEnd);
	out.WriteDouble(m_dcRampEnd);
}

void CTransientListStep::Deserialize(ArchiveReader& in)
{
	m_peakCurrent = in.ReadDouble();
	m_dcOffset = in.ReadDouble();
	m_duration = in.ReadDouble();
	m_freqSlew = in.ReadDouble();
	m_phase = in.ReadDouble();
	m_frequency = in.ReadDouble();
	m_voltage = in.ReadDouble();
	m_start = in.ReadDouble();
	m_voltSlew = in.ReadDouble();
	m_waveform = in.ReadText();
	m_dcSlew = in.ReadDouble();
	m_voltRampEnd = in.ReadDouble();
	m_freqRampEnd = in.ReadDouble();
	m_dcRampEnd = in.ReadDouble();
}

// A new list starts with list mode on for every column.
CTransientList::CTransientList() { m_listModeFlags.fill(1); }

CTransientListStep* CTransientList::GetStep(int index)
{
	// The initial state is tested first because -1 would otherwise fail the range check. Pointers
	// to real steps become invalid once the step vector grows, shrinks or is reordered.
	if (index == -1)
		return &m_initialState;
	if (index < 0 || index >= Count())
		return nullptr;
	return &m_steps[static_cast<size_t>(index)];
}

const CTransientListStep* CTransientList::GetStep(int index) const
{
	return const_cast<CTransientList*>(this)->GetStep(index);
}

CTransientListStep& CTransientList::Previous(int index)
{
	// There is no upper check: the caller must keep index at or below Count(). Index Count() is
	// legal and gives the last step, which SetStepCount and UpdateStartTimes use when appending or
	// after deleting the end.
	return index <= 0 ? m_initialState : m_steps[static_cast<size_t>(index - 1)];
}

const CTransientListStep& CTransientList::Previous(int index) const
{
	return const_cast<CTransientList*>(this)->Previous(index);
}

// Success is 1 here but 0 in SetStepCount and the fill and insert operations, so the results can't
// be tested alike.
int CTransientList::Resize(int n)
{
	if (n < 0)
		return 0;
	try
	{
		m_steps.resize(static_cast<size_t>(n));
	}
	catch (const std::bad_alloc&)
	{
		return 0;
	}
	return 1;
}

int CTransientList::SetStepCount(int n)
{
	const int old = Count();
	if (!Resize(n))
		return 1;
	// Shrinking needs no new values: the steps that stay keep their start times.
	if (n <= old)
		return 0;

	// Durations must be in place before the loop below adds them up. Growing from two steps of 1.0
	// s and 0.5 s to four gives starts 0, 1.0, 1.5 and 1.6.
	FillRange(old, n, TC_DURATION, kDefaultStepDuration, 0);
	double t = 0.0;
	for (auto& step : m_steps)
	{
		step.Set(TC_START, t);
		for (int column = TC_VOLT_RAMP_END; column <= TC_DC_RAMP_END; column++)
			step.Set(column, t);
		t += step.Get(TC_DURATION);
	}

	// New steps continue from the last old step, or from the source's present settings.
	const CTransientListStep previous = Previous(old);
	// Factor 0 makes each fill a constant, so the new steps hold the previous levels and produce
	// no change of output until edited.
	for (int column : {TC_VOLTAGE, TC_FREQUENCY, TC_PHASE, TC_DC_OFFSET, TC_VOLT_SLEW, TC_FREQ_SLEW, TC_DC_SLEW,
			 TC_PEAK_CURRENT})
		FillRange(old, n, column, previous.Get(column), 0);
	for (int column = TC_VOLT_RAMP_END; column <= TC_DC_RAMP_END; column++)
		FillRange(old, n, column, 0.0, 0);
	// The waveform is not inherited: new steps get the sine even after a step with another shape.
	FillTextRange(old, n, TC_WAVEFORM, "SINUSOID");
	return 0;
}

// With factor 0 the range gets a constant; with factor 1 each step adds value to the step before
// it. For value 5, factor 1 and first 2, where step 1 holds 10, steps 2 and 3 become 15 and 20.
// Values are neither clamped nor followed by a start-time update, so that is left to the caller.
int CTransientList::FillRange(int first, int last, int column, double value, int factor)
{
	if (first < 0 || last < first || last > Count())
		return 1;
	for (int k = first; k < last; k++)
	{
		// Step 0 has no step before it in the vector and takes the plain value; the initial state
		// plays no part.
		const double filled = k == 0 ? value : value + m_steps[static_cast<size_t>(k - 1)].Get(column) * factor;
		m_steps[static_cast<size_t>(k)].Set(column, filled);
	}
	return 0;
}

int CTransientList::FillTextRange(int first, int last, int column, const std::string& text)
{
	if (first < 0 || last < first || last > Count())
		return 1;
	for (int k = first; k < last; k++)
		m_steps[static_cast<size_t>(k)].SetText(column, text);
	return 0;
}

int CTransientList::InsertStep(int index)
{
	// An empty list has no step to copy, and a full one has no room.
	if (index < 0 || index > Count() || m_steps.empty() || Count() >= kTransientMaxSteps)
		return 1;
	// Copied by value, since insert may reallocate the vector and would leave a reference
	// dangling.
	const CTransientListStep copy = m_steps[static_cast<size_t>(index == 0 ? 0 : index - 1)];
	m_steps.insert(m_steps.begin() + index, copy);
	UpdateStartTimes(index);
	return 0;
}

int CTransientList::DeleteStep(int index)
{
	if (index < 0 || index >= Count())
		return 1;
	m_steps.erase(m_steps.begin() + index);
	// After the last step is deleted, index equals Count(); UpdateStartTimes accepts that and has
	// nothing to move.
	UpdateStartTimes(index);
	return 0;
}

// Rebuilds the starts from index to the end out of the durations. Earlier steps are left alone, so
// their starts must already be right.
void CTransientList::UpdateStartTimes(int index)
{
	if (index < 0 || index > Count())
		return;
	const CTransientListStep& previous = Previous(index);
	double t = previous.Get(TC_START) + previous.Get(TC_DURATION);
	for (size_t k = static_cast<size_t>(index); k < m_steps.size(); k++)
	{
		m_steps[k].Set(TC_START, t);
		t += m_steps[k].Get(TC_DURATION);
	}
}

// Keeps a start that was just set by stretching or shrinking the step before it; later steps shift
// along. If the previous step starts at 1.0 and this one was moved to 1.8, the previous duration
// becomes 0.8. Moved to 0.6, the duration of -0.4 is stored as 0 and the start returns to 1.0. For
// step 0 the initial state's duration holds the gap.
void CTransientList::MoveStepStart(int index)
{
	if (index < 0 || index >= Count())
		return;
	CTransientListStep& previous = Previous(index);
	previous.Set(TC_DURATION, m_steps[static_cast<size_t>(index)].Get(TC_START) - previous.Get(TC_START));
	UpdateStartTimes(index);
}

// The limit steps begin as zeros, so until they are filled, levels, phase and peak current all
// clamp to 0. Start, duration and ramp ends pass unchanged.
void CTransientList::ClampValue(int column, const CTransientListStep& step, double& value) const
{
	switch (column)
	{
	case TC_VOLTAGE:
		value = std::min(std::max(value, m_lowerLimit.Get(column)), m_upperLimit.Get(column));
		// The AC peak and the offset share 425 V: an offset of 125 V leaves 300 V peak, about
		// 212.2 V RMS. This comes after the range clamp because it depends on the other level of
		// the same step.
		value = std::min(value, (kPeakVoltage - std::fabs(step.Get(TC_DC_OFFSET))) * kRmsFactor);
		break;
	case TC_DC_OFFSET:
	{
		value = std::min(std::max(value, m_lowerLimit.Get(column)), m_upperLimit.Get(column));
		const double sign = value < 0.0 ? -1.0 : 1.0;
		// The same budget seen from the offset: 100 V RMS uses 141.4 V, so the offset may reach
		// 283.6 V in either direction, and -300 becomes -283.6.
		const double limit = kPeakVoltage - step.Get(TC_VOLTAGE) * kPeakFactor;
		if (std::fabs(value) >= limit)
			value = limit * sign;
		break;
	}
	case TC_FREQUENCY:
	case TC_PHASE:
	case TC_PEAK_CURRENT:
		value = std::min(std::max(value, m_lowerLimit.Get(column)), m_upperLimit.Get(column));
		break;
	case TC_VOLT_SLEW:
	case TC_FREQ_SLEW:
	case TC_DC_SLEW:
		if (value <= 0.0)
			value = 0.0;
		if (value >= SLEW_INFINITE)
			value = SLEW_INFINITE;
		break;
	default:
		break;
	}
}

// Calculates the end from level change and slew; the stored ramp-end column is not consulted.
double CTransientList::GetRampEnd(int column, int index) const
{
	const CTransientListStep* step = GetStep(index);
	if (!step)
		return 0.0;
	if (!IsLevelColumn(column))
		return step->Get(TC_START);
	double delta = step->Get(column) - Previous(index).Get(column);
	if (delta == 0.0)
		delta = kTiny;
	double slew = step->Get(SlewOf(column));
	if (slew <= 0.0)
		slew = kTiny;
	// A ramp cannot outlast its step. With start 2.0, duration 0.5 and a change of 20 V, a slew of
	// 100 V/s ends at 2.2, while 10 V/s would need 2 s and is cut to 2.5.
	const double ramp = std::max(std::min(std::fabs(delta) / slew, step->Get(TC_DURATION)), 0.0);
	return step->Get(TC_START) + ramp;
}

void CTransientList::ChangeValue(int column, int index, double value)
{
	CTransientListStep* step = GetStep(index);
	if (!step)
		return;
	if (IsLevelColumn(column))
	{
		ChangeLevel(column, index, value);
		return;
	}
	// Levels have already left through ChangeLevel, which does its own clamping and also adjusts
	// the slews.
	ClampValue(column, *step, value);
	if (IsSlewColumn(column))
	{
		// Never so slow that the step's change could not complete within the step.
		const int level = column - 1;
		const double duration = step->Get(TC_DURATION);
		// A change of 20 V in a 0.5 s step needs at least 40 V/s, so a request for 10 stores 40. A
		// zero duration divides by kTiny instead.
		const double minimum =
			std::fabs(step->Get(level) - Previous(index).Get(level)) / (duration <= 0.0 ? kTiny : duration);
		step->Set(column, std::max(value, minimum));
		return;
	}
	step->Set(column, value);
	if (column == TC_START)
		MoveStepStart(index);
	else if (column == TC_DURATION)
		UpdateStartTimes(index);
}

// Unlike ChangeValue, this stores a slew without raising it to the minimum for the step.
double CTransientList::ChangeLevel(int column, int index, double value)
{
	CTransientListStep* step = GetStep(index);
	if (!step)
		return SLEW_INFINITE;
	if (IsLevelColumn(column))
		return ChangeLevelValue(column, index, value);
	if (IsRampEndColumn(column))
		return ChangeRampEnd(column, index, value);
	if (IsSlewColumn(column) || column == TC_PHASE || column == TC_PEAK_CURRENT)
	{
		ClampValue(column, *step, value);
		step->Set(column, value);
		return step->Get(column);
	}
	return SLEW_INFINITE;
}

double CTransientList::ChangeLevelValue(int levelColumn, int index, double value)
{
	CTransientListStep& step = *GetStep(index);
	// Clamping comes first, so the slew below is worked out from the level that is really stored.
	ClampValue(levelColumn, step, value);
	const bool hasNext = index < Count() - 1;
	// The next step's ramp keeps ending where it did; only its slew follows the new starting level.
	const double nextRampEnd = hasNext ? GetRampEnd(levelColumn, index + 1) : 0.0;
	step.Set(levelColumn, value);

	const double delta = value - Previous(index).Get(levelColumn);
	// The ramp keeps its stored end time and the slew adapts: going from 100 to 150 V within 0.5 s
	// gives 100 V/s. An unchanged level keeps the old slew, and a ramp without width becomes a
	// jump.
	const double width = step.Get(RampEndOf(levelColumn)) - step.Get(TC_START);
	double slew = step.Get(SlewOf(levelColumn));
	if (width <= 0.0)
		slew = SLEW_INFINITE;
	else if (delta != 0.0)
		slew = std::fabs(delta / width);
	step.Set(SlewOf(levelColumn), slew);

	// nextRampEnd was taken before the level was stored, because GetRampEnd measures the next
	// step's change from this level.
	if (hasNext)
		ChangeRampEnd(RampEndOf(levelColumn), index + 1, nextRampEnd);
	return slew;
}

double CTransientList::ChangeRampEnd(int rampEndColumn, int index, double time)
{
	CTransientListStep& step = *GetStep(index);
	const int level = LevelOfRampEnd(rampEndColumn);
	step.Set(rampEndColumn, time);
	double delta = step.Get(level) - Previous(index).Get(level);
	const double width = time - step.Get(TC_START);
	double slew;
	if (width <= 0.0)
	{
		slew = SLEW_INFINITE;
		// An end at or before the start is pulled to the start, which makes the change
		// instantaneous.
		step.Set(rampEndColumn, step.Get(TC_START));
	}
	else
	{
		if (delta == 0.0)
			delta = kTiny;
		slew = std::fabs(delta / width);
	}
	step.Set(SlewOf(level), slew);
	return slew;
}

void CTransientList::SetRampEnd(int column, int index, double time)
{
	if (IsLevelColumn(column))
		ChangeLevel(RampEndOf(column), index, time);
}

// Start plus duration of the last step is the whole length, as starts accumulate: 1.5 + 0.1 gives
// 1.6. An empty list falls back on the initial state.
double CTransientList::GetTotalDuration() const
{
	const CTransientListStep& last = m_steps.empty() ? m_initialState : m_steps.back();
	return last.Get(TC_START) + last.Get(TC_DURATION);
}

bool CTransientList::IsListMode(int column) const
{
	// Flags read from a file are kept as they come, so any nonzero value counts as on.
	return column >= 0 && column < kTransientListFlagCount && m_listModeFlags[static_cast<size_t>(column)] != 0;
}

void CTransientList::SetListMode(int column, bool on)
{
	if (column < 0 || column >= kTransientListFlagCount)
		return;
	m_listModeFlags[static_cast<size_t>(column)] = on ? 1 : 0;
	if (IsLevelColumn(column))
		m_listModeFlags[static_cast<size_t>(SlewOf(column))] = on ? 1 : 0;
}

void CTransientList::Serialize(ArchiveWriter& out) const
{
	const size_t count = m_steps.size();
	// 0xFFFF announces a 32-bit count, so a list of exactly 65535 steps must also use the long
	// form. The limits and the initial state are not saved.
	if (count < 0xFFFF)
		out.WriteUInt16(static_cast<uint16_t>(count));
	else
	{
		out.WriteUInt16(0xFFFF);
		out.WriteUInt32(static_cast<uint32_t>(count));
	}
	for (size_t i = 0; i < count; i++)
	{
		if (i == 0)
		{
			out.WriteUInt16(kNewClassTag);
			out.WriteUInt16(kStepSchema);
			out.WriteUInt16(kStepClassNameLength);
			out.WriteBytes(kStepClassName, kStepClassNameLength);
		}
		else
			out.WriteUInt16(kFirstClassReference);
		m_steps[i].Serialize(out);
	}
	out.WriteUInt32(kTransientListFlagCount);
	for (int32_t flag : m_listModeFlags)
		out.WriteUInt32(static_cast<uint32_t>(flag));
	out.WriteUInt32(static_cast<uint32_t>(m_repeatCount));
}

void CTransientList::Deserialize(ArchiveReader& in)
{
	m_steps.clear();
	try
	{
		uint32_t count = in.ReadUInt16();
		if (count == 0xFFFF)
			count = in.ReadUInt32();
		for (uint32_t i = 0; i < count; i++)
		{
			const uint16_t tag = in.ReadUInt16();
			if (i == 0)
			{
				// The operands read from the archive in order, so their sequence must match the
				// one in Serialize.
				if (tag != kNewClassTag || in.ReadUInt16() != kStepSchema || in.ReadUInt16() != kStepClassNameLength)
					throw TransientFormatError();
				char name[kStepClassNameLength];
				in.ReadBytes(name, sizeof name);
				// The name has no terminating zero in the file, hence the comparison over a fixed
				// length.
				if (!std::equal(name, name + sizeof name, kStepClassName))
					throw TransientFormatError();
			}
			else if (tag != kFirstClassReference)
				throw TransientFormatError();
			CTransientListStep step;
			step.Deserialize(in);
			m_steps.push_back(std::move(step));
		}
		// Flags beyond the sixteenth have no column; they are read and dropped.
		const uint32_t flagCount = in.ReadUInt32();
		// If the file holds fewer than 16 flags, the remaining ones keep their earlier values.
		for (uint32_t i = 0; i < flagCount; i++)
		{
			const int32_t flag = static_cast<int32_t>(in.ReadUInt32());
			if (i < kTransientListFlagCount)
				m_listModeFlags[i] = flag;
		}
		m_repeatCount = static_cast<int32_t>(in.ReadUInt32());
	}
	catch (const ArchiveFormatError&)
	{
		// Translates the reader's own error, so callers have one exception type for a bad file.
		throw TransientFormatError();
	}
}

} // namespace acs
