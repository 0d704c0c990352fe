/*
 * Models a programmable AC source that does no work in the background: it catches up with the
 * clock when a call reaches Advance, which replays due transient steps and acquisition ends in
 * time order. Target turns the settings and transient state into an output target, Commit puts it
 * on the timeline at a given time, and Capture later samples that timeline through the load model
 * into a Record. m_processed is the time up to which events have been played, and it never moves
 * back. Code that changes settings must advance first and commit afterwards, or events already
 * past would be played with the new values.
 */
#include "Instrument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace acsim {

namespace {

constexpr size_t kUserShapeCapacity = 16;
constexpr size_t kUserShapePoints = 1024;
// How much past output the model keeps: a full record of pre-trigger points at the longest interval,
// and settling time for reactive loads.
constexpr double kHistorySeconds = 3;
// Steps shorter than this would stall the model without changing anything a record could show.
constexpr double kShortestStep = 1e-4;

// The enumerator's position is its slot in Settings::modes, so a new Function also needs
// kFunctionCount raised.
int Index(Function f) { return static_cast<int>(f); }

std::string Upper(std::string text)
{
	// The cast to unsigned char is needed because toupper is undefined for negative char values.
	for (char& c : text)
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	return text;
}

// A list shorter than the run holds its last entry: with {100, 110}, step 5 gives 110. That is how
// a one-entry list applies to every step. An empty list gives the fallback, which also keeps
// size() - 1 from wrapping round.
template <typename T>
T ListValue(const std::vector<T>& list, size_t step, const T& otherwise)
{
	if (list.empty())
		return otherwise;
	return list[std::min(step, list.size() - 1)];
}

} // namespace

const Readings& Record::For(int sensor, int phase) const
{
	// Analysis is done on first request and kept, which works because a record's samples do not
	// change. The slots for sensor 2 follow the kMaxPhases slots of the output, and any sensor
	// number other than 2 means the output.
	auto& slot = m_readings[static_cast<size_t>((sensor == 2 ? kMaxPhases : 0) + phase)];
	if (!slot)
		slot = Analyse(Voltage(sensor, phase), Current(sensor, phase), dt);
	return *slot;
}

const Spectrum& Record::NeutralSpectrum() const
{
	// The period comes from phase 1's voltage, not from the neutral current itself, where balanced
	// phase currents can cancel the fundamental.
	if (!m_neutral)
		m_neutral = Harmonics(neutral, FindPeriods(voltage[0], dt));
	return *m_neutral;
}

// The clock is held by reference and must outlive the instrument; the model, load and EUT data are
// copied.
Instrument::Instrument(const ModelInfo& model, const LoadSpec& load, const EutSpec& eut, const Clock& clock)
	: m_model(model)
	, m_load(load)
	, m_eut(eut)
	, m_clock(clock)
	, m_settings(DefaultSettings())
	, m_timeline(OutputTarget{})
{
	// Every slot starts with the defaults, so recalling a slot that was never saved behaves like
	// default settings.
	m_saved.fill(m_settings);
	phasesCoupled = m_model.phases > 1;
	m_processed = m_clock.Now();
	m_timeline.Change(m_processed, Target());
}

Settings Instrument::DefaultSettings() const
{
	Settings s;
	for (int p = 0; p < kMaxPhases; p++)
	{
		PhaseSettings& ph = s.phases[p];
		ph.current = m_model.currentMax;
		ph.peakCurrent = ph.peakCurrentTrig = m_model.peakCurrentMax;
		// Three-phase outputs stand 120 degrees apart.
		ph.phase = ph.phaseTrig = p == 0 ? 0 : (p == 1 ? 240 : 120);
	}
	s.dcCoupled = m_model.dcOffset;
	s.outputs = m_model.phases;
	s.frequency = s.frequencyTrig = 60;
	return s;
}

// Advancing first lets an acquisition that has already ended deliver its record before the pending
// work is dropped. Saved states, user waveshapes, the error queue and the last record survive a
// reset.
void Instrument::Reset()
{
	Advance();
	m_settings = DefaultSettings();
	m_transient = Transient{};
	m_acquisition = Acquisition{};
	selectedPhase = 0;
	phasesCoupled = m_model.phases > 1;
	sensor = 1;
	Commit(m_processed);
}

// The slot is not checked here, so the caller must pass 0 to kSavedStates - 1. The transient is
// dropped because its step and pulse counters belong to the old settings, while an acquisition in
// progress carries on.
void Instrument::Recall(int slot)
{
	Advance();
	m_settings = m_saved[slot];
	m_transient = Transient{};
	Commit(m_processed);
}

std::vector<int> Instrument::TargetPhases() const
{
	if (phasesCoupled)
	{
		std::vector<int> all;
		for (int p = 0; p < m_model.phases; p++)
			all.push_back(p);
		return all;
	}
	return {selectedPhase};
}

double Instrument::VoltageMax() const
{
	return m_model.voltageRanges && m_settings.voltageRange == 150 ? kLowRangeVoltageMax : kHighRangeVoltageMax;
}

double Instrument::CurrentMax() const
{
	// The low range gives twice the current: a model rated 10 A on the high range allows 20 A on
	// the 150 range.
	return m_model.voltageRanges && m_settings.voltageRange == 150 ? 2 * m_model.currentMax : m_model.currentMax;
}

double Instrument::CurrentMaxAnyRange() const { return m_model.voltageRanges ? 2 * m_model.currentMax : m_model.currentMax; }

bool Instrument::WithinPeak(double voltage, double offset, const std::string& shape) const
{
	// The peak is RMS times crest factor plus the size of the offset, which counts only when DC
	// coupling is in effect. A shape without data is judged as a sine. A sine at exactly
	// VoltageMax with no offset sits right on the limit, so the tiny tolerance keeps rounding from
	// rejecting it.
	const auto waveshape = Shape(shape);
	const double crest = waveshape ? waveshape->CrestFactor() : std::numbers::sqrt2;
	const double dc = m_model.dcOffset && m_settings.dcCoupled ? std::abs(offset) : 0;
	return voltage * crest + dc <= VoltageMax() * std::numbers::sqrt2 * (1 + 1e-9);
}

std::string Instrument::ShapeName(const std::string& text)
{
	const std::string upper = Upper(text);
	struct Standard
	{
		const char* shortForm;
		const char* longForm;
	};
	constexpr Standard kStandard[] = {{"SIN", "SINUSOID"}, {"SQU", "SQUARE"}, {"CSIN", "CSINUSOID"}};
	for (const Standard& s : kStandard)
		if (upper == s.shortForm)
			return s.longForm;
	return upper;
}

bool Instrument::IsStandardShape(const std::string& name)
{
	const std::string upper = ShapeName(name);
	return upper == "SINUSOID" || upper == "SQUARE" || upper == "CSINUSOID";
}

bool Instrument::HasShape(const std::string& name) const
{
	return IsStandardShape(name) || m_userShapes.count(Upper(name)) != 0;
}

bool Instrument::ShapeHasData(const std::string& name) const
{
	if (IsStandardShape(name))
		return true;
	const auto it = m_userShapes.find(Upper(name));
	return it != m_userShapes.end() && !it->second.empty();
}

// A name has 1 to 12 characters, starts with a letter and continues with letters or digits.
// Defining an existing name succeeds and keeps its points, and this is tested before the capacity
// so that it also works when the memory is full. A new shape has no data, and Shape returns null
// for it until SetShapeData succeeds.
int Instrument::DefineShape(const std::string& name)
{
	const std::string upper = Upper(name);
	if (upper.empty() || upper.size() > 12 || !std::isalpha(static_cast<unsigned char>(upper[0]))
		|| !std::all_of(upper.begin(), upper.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
		return -141;
	if (IsStandardShape(upper))
		return -221;
	if (m_userShapes.count(upper) != 0)
		return 0;
	if (m_userShapes.size() >= kUserShapeCapacity)
		return -221;
	m_userShapes[upper] = {};
	return 0;
}

int Instrument::SetShapeData(const std::string& name, const std::vector<double>& points)
{
	const std::string upper = Upper(name);
	if (IsStandardShape(upper))
		return -221;
	const auto it = m_userShapes.find(upper);
	if (it == m_userShapes.end())
		return -224;
	if (points.size() != kUserShapePoints)
		return -222;
	// The shape is built before anything is stored, so rejected points leave the old data in
	// place. The raw points are kept for reading back and the built shape for output; Apply then
	// makes the output use the new shape from now on.
	auto shape = Waveshape::User(points);
	if (!shape)
		return -222;
	it->second = points;
	m_userShapeCache[upper] = shape;
	Apply();
	return 0;
}

const std::vector<double>* Instrument::ShapeData(const std::string& name) const
{
	const auto it = m_userShapes.find(Upper(name));
	return it == m_userShapes.end() ? nullptr : &it->second;
}

int Instrument::DeleteShape(const std::string& name)
{
	const std::string upper = Upper(name);
	if (IsStandardShape(upper))
		return -221;
	if (m_userShapes.count(upper) == 0)
		return -224;
	// A shape that any phase has as its immediate or triggered shape cannot be deleted.
	for (const PhaseSettings& ph : m_settings.phases)
		if (ph.shape == upper || ph.shapeTrig == upper)
			return -221;
	m_userShapes.erase(upper);
	m_userShapeCache.erase(upper);
	return 0;
}

std::vector<std::string> Instrument::Catalog() const
{
	std::vector<std::string> names{"SINUSOID", "SQUARE", "CSINUSOID"};
	for (const auto& [name, points] : m_userShapes)
		names.push_back(name);
	return names;
}

// Returns null for an unknown name and for a user shape without data. The clipped sine is made for
// the clip level in force at the call, so a new level reaches the output with the next Commit.
std::shared_ptr<const Waveshape> Instrument::Shape(const std::string& name) const
{
	const std::string upper = ShapeName(name);
	if (upper == "SINUSOID")
		return Waveshape::Sine();
	if (upper == "SQUARE")
		return Waveshape::Square();
	if (upper == "CSINUSOID")
		return Waveshape::ClippedSine(m_settings.clipPercent);
	const auto it = m_userShapeCache.find(upper);
	return it == m_userShapeCache.end() ? nullptr : it->second;
}

OutputTarget Instrument::Target() const
{
	const Settings& s = m_settings;
	const bool listing = m_transient.state == TransientState::Running && m_transient.list;
	const bool pulsing = m_transient.state == TransientState::Running && m_transient.pulse && m_transient.pulseOn;
	const size_t step = m_transient.step;
	// Chooses the value in force for one function: its list entry while a list runs, its triggered
	// value while a pulse is high, and otherwise the immediate value. Step mode needs no case of
	// its own because BeginTransient has already copied the triggered values over the immediate
	// ones.
	const auto pick = [&](Function f, double immediate, double triggered, const std::vector<double>& list) {
		const Mode mode = s.modes[Index(f)];
		if (mode == Mode::List && listing)
			return ListValue(list, step, immediate);
		if (mode == Mode::Pulse && pulsing)
			return triggered;
		return immediate;
	};

	OutputTarget target;
	for (int p = 0; p < kMaxPhases; p++)
	{
		const PhaseSettings& ph = s.phases[p];
		PhaseTarget& t = target.phases[p];
		t.voltage = pick(Function::Voltage, ph.voltage, ph.voltageTrig, ph.listVoltage);
		t.voltageSlew = pick(Function::VoltageSlew, ph.voltageSlew, ph.voltageSlewTrig, ph.listVoltageSlew);
		t.offset = pick(Function::Offset, ph.offset, ph.offsetTrig, ph.listOffset);
		t.offsetSlew = pick(Function::OffsetSlew, ph.offsetSlew, ph.offsetSlewTrig, ph.listOffsetSlew);
		t.phaseDegrees = pick(Function::Phase, ph.phase, ph.phaseTrig, ph.listPhase);
		t.peakCurrent = pick(Function::PeakCurrent, ph.peakCurrent, ph.peakCurrentTrig, ph.listPeakCurrent);
		// The nominal level stays at the immediate setting during a pulse or list, so EutVoltage
		// can tell a dip from a lower programmed voltage. With 230 V set, a pulse down to 100 V is
		// below half of nominal (115 V).
		t.nominal = ph.voltage;
		std::string shape = ph.shape;
		const Mode shapeMode = s.modes[Index(Function::Shape)];
		if (shapeMode == Mode::List && listing)
			shape = ListValue(ph.listShape, step, ph.shape);
		else if (shapeMode == Mode::Pulse && pulsing)
			shape = ph.shapeTrig;
		t.shape = Shape(shape);
		if (!t.shape)
			t.shape = Waveshape::Sine();
		// The second and third outputs only carry power in three-output configuration.
		if (p >= m_model.phases || (p > 0 && s.outputs == 1))
			t.voltage = t.nominal = t.offset = 0;
	}
	target.frequency = pick(Function::Frequency, s.frequency, s.frequencyTrig, s.listFrequency);
	target.frequencySlew = pick(Function::FrequencySlew, s.frequencySlew, s.frequencySlewTrig, s.listFrequencySlew);
	target.outputOn = s.outputOn;
	target.dcCoupled = m_model.dcOffset && s.dcCoupled;
	target.fmOn = s.fmOn;
	target.fmFrequency = s.fmFrequency;
	target.fmDeviation = s.fmDeviation;
	return target;
}

// Reads the current settings and transient state, so both must be up to date before the call.
void Instrument::Commit(double t) { m_timeline.Change(t, Target()); }

void Instrument::Apply()
{
	Advance();
	Commit(m_processed);
	// A transient system waiting with an immediate trigger source starts as soon as it may.
	if (m_transient.state == TransientState::Initiated && m_settings.transientSource == TriggerSource::Immediate)
		StartTransient(m_processed);
}

double Instrument::NextEvent() const
{
	// kNoValue stands for a time that never comes. An initiated transient and an armed acquisition
	// add nothing here, since they wait for a trigger and not for the clock.
	double next = kNoValue;
	if (m_transient.state == TransientState::Pending || m_transient.state == TransientState::Running)
		next = std::min(next, m_transient.next);
	if (m_acquisition.state == AcquisitionState::Triggered)
		next = std::min(next, m_acquisition.end);
	return next;
}

void Instrument::Advance()
{
	// The model's time holds still if the clock reads earlier than what was already played.
	const double now = std::max(m_clock.Now(), m_processed);
	// Each pass handles the earliest due event and then looks again, because an event can schedule
	// another one that is also due. After a long pause, a list with 10 ms dwells is thus played
	// step by step at its proper times.
	for (;;)
	{
		const bool transientDue = (m_transient.state == TransientState::Pending || m_transient.state == TransientState::Running)
			&& m_transient.next <= now;
		const bool acquisitionDue = m_acquisition.state == AcquisitionState::Triggered && m_acquisition.end <= now;
		// An acquisition that ends before the next transient event is taken first: later steps are not in it.
		if (acquisitionDue && (!transientDue || m_acquisition.end <= m_transient.next))
		{
			m_processed = std::max(m_processed, m_acquisition.end);
			Capture();
			continue;
		}
		if (!transientDue)
			break;
		m_processed = std::max(m_processed, m_transient.next);
		HandleTransientEvent(m_transient.next);
	}
	m_processed = now;
	double keepFrom = now;
	// A running acquisition may have started well before now, and Capture will still need the
	// timeline from its start plus the settling time before it.
	if (m_acquisition.state == AcquisitionState::Triggered)
		keepFrom = std::min(keepFrom, m_acquisition.start);
	m_timeline.Forget(keepFrom - kHistorySeconds);
}

bool Instrument::AnyMode(Mode mode) const
{
	return std::any_of(m_settings.modes.begin(), m_settings.modes.end(), [mode](Mode m) { return m == mode; });
}

// The longest list among the functions in list mode sets the number of steps, with at least one.
// Dwell times count whatever the modes, so five dwells with a single voltage make five steps.
size_t Instrument::ListLength() const
{
	const Settings& s = m_settings;
	size_t length = std::max<size_t>(1, s.listDwell.size());
	const auto consider = [&](Function f, size_t size) {
		if (s.modes[Index(f)] == Mode::List)
			length = std::max(length, size);
	};
	consider(Function::Frequency, s.listFrequency.size());
	consider(Function::FrequencySlew, s.listFrequencySlew.size());
	for (int p = 0; p < m_model.phases; p++)
	{
		const PhaseSettings& ph = s.phases[p];
		consider(Function::Voltage, ph.listVoltage.size());
		consider(Function::VoltageSlew, ph.listVoltageSlew.size());
		consider(Function::Offset, ph.listOffset.size());
		consider(Function::OffsetSlew, ph.listOffsetSlew.size());
		consider(Function::Phase, ph.listPhase.size());
		consider(Function::PeakCurrent, ph.listPeakCurrent.size());
		consider(Function::Shape, ph.listShape.size());
	}
	return length;
}

int Instrument::Initiate()
{
	Advance();
	// Initiating again while a transient is waiting or running is accepted and changes nothing.
	if (m_transient.state != TransientState::Idle)
		return 0;
	const Settings& s = m_settings;
	// Voltage, its slew and the waveshape change together; a list cannot run beside a step or a pulse.
	const std::array<Mode, 3> coupled{s.modes[Index(Function::Voltage)], s.modes[Index(Function::VoltageSlew)],
		s.modes[Index(Function::Shape)]};
	const bool anyList = std::count(coupled.begin(), coupled.end(), Mode::List) > 0;
	const bool anyStepOrPulse = std::any_of(coupled.begin(), coupled.end(), [](Mode m) { return m == Mode::Step || m == Mode::Pulse; });
	if (anyList && anyStepOrPulse)
		return 607;
	if (AnyMode(Mode::List))
	{
		const size_t length = ListLength();
		// Each list in use must have one entry or the full length. With three dwells, three
		// voltages and one frequency fit, but two voltages give 600. An empty list fails too,
		// except for the trigger-out list, where empty means no triggers.
		const auto fits = [length](size_t size) { return size == 1 || size == length; };
		bool consistent = fits(s.listDwell.size()) && (s.listTtlt.empty() || fits(s.listTtlt.size()));
		const auto check = [&](Function f, size_t size) {
			if (s.modes[Index(f)] == Mode::List && !fits(size))
				consistent = false;
		};
		check(Function::Frequency, s.listFrequency.size());
		check(Function::FrequencySlew, s.listFrequencySlew.size());
		for (int p = 0; p < m_model.phases; p++)
		{
			const PhaseSettings& ph = s.phases[p];
			check(Function::Voltage, ph.listVoltage.size());
			check(Function::VoltageSlew, ph.listVoltageSlew.size());
			check(Function::Offset, ph.listOffset.size());
			check(Function::OffsetSlew, ph.listOffsetSlew.size());
			check(Function::Phase, ph.listPhase.size());
			check(Function::PeakCurrent, ph.listPeakCurrent.size());
			check(Function::Shape, ph.listShape.size());
		}
		if (!consistent)
			return 600;
	}
	m_transient = Transient{};
	m_transient.state = TransientState::Initiated;
	if (s.transientSource == TriggerSource::Immediate)
		StartTransient(m_processed);
	return 0;
}

// Starts an initiated transient, or moves a manually stepped list on by one step. In any other
// state the trigger is ignored, including while a start is still pending.
void Instrument::Trigger()
{
	Advance();
	if (m_transient.state == TransientState::Initiated)
		StartTransient(m_processed);
	else if (m_transient.state == TransientState::Running && m_transient.list && !m_settings.listStepAuto)
		HandleTransientEvent(m_processed);
}

void Instrument::BusTrigger()
{
	Advance();
	if (m_settings.transientSource == TriggerSource::Bus)
		Trigger();
	if (m_acquisition.state == AcquisitionState::Armed && m_settings.acquisitionSource == TriggerSource::Bus)
		TriggerAcquisition(m_processed);
}

void Instrument::StartTransient(double t)
{
	// With phase synchronisation the transient waits for phase 1 to reach the programmed angle.
	double start = t;
	const double f = m_timeline.Frequency(t);
	if (m_settings.syncToPhase && f > 0)
	{
		// Phase 1's angle is counted in cycles, and subtracting the floor leaves the fraction of a
		// cycle still to wait, from 0 up to 1. At 10.25 cycles with a target of 0 degrees, -10.25
		// becomes 0.75 of a cycle, or 12.5 ms at 60 Hz.
		const double cycles = m_timeline.Cycles(t) + m_timeline.PhaseDegrees(0, t) / 360;
		double wait = m_settings.syncPhase / 360 - cycles;
		wait -= std::floor(wait);
		start += wait / f;
	}
	// Even without a delay the start is only scheduled; the next Advance carries it out at this
	// exact time.
	m_transient.state = TransientState::Pending;
	m_transient.next = start + m_settings.transientDelay;
}

void Instrument::Abort()
{
	Advance();
	m_transient = Transient{};
	m_acquisition = Acquisition{};
	Commit(m_processed);
}

void Instrument::HandleTransientEvent(double t)
{
	Transient& tr = m_transient;
	if (tr.state == TransientState::Pending)
	{
		BeginTransient(t);
		return;
	}
	if (tr.list)
	{
		// A pass is counted once the dwell of its last step is over. With three steps and a count
		// of 2, the steps run 0, 1, 2, 0, 1, 2 and then the list ends. The step is put back to the
		// last one because EndTransient keeps that step's values.
		if (++tr.step >= ListLength())
		{
			tr.step = 0;
			tr.repeats += 1;
			if (tr.repeats >= m_settings.listCount)
			{
				tr.step = ListLength() - 1;
				EndTransient(t);
				return;
			}
		}
		StartListStep(t);
		return;
	}
	if (tr.pulse)
	{
		if (tr.pulseOn)
		{
			tr.pulseOn = false;
			tr.pulses += 1;
			Commit(t);
			if (tr.pulses >= m_settings.pulseCount)
			{
				EndTransient(t);
				return;
			}
			// The period runs from one rising edge to the next. A width of 0.00833 and a period of
			// 0.01667 give a fall at 8.33 ms and the next rise at 16.67 ms. Taking the largest
			// value keeps the next rise from coming before the fall when the period is shorter
			// than the width.
			tr.next = tr.pulseStart + std::max({m_settings.pulsePeriod, m_settings.pulseWidth, 2 * kShortestStep});
		}
		else
		{
			tr.pulseOn = true;
			tr.pulseStart = t;
			Commit(t);
			tr.next = t + std::max(m_settings.pulseWidth, kShortestStep);
		}
	}
}

void Instrument::BeginTransient(double t)
{
	Transient& tr = m_transient;
	// This must be set before the list or pulse is started below: Target ignores both unless
	// running, and HandleTransientEvent would call back into this method while the state was still
	// pending.
	tr.state = TransientState::Running;
	if (m_settings.ttltSource == TtltSource::BeginOfTransient)
		TriggerOut(t);
	// Functions in step mode take their triggered values for good.
	Settings& s = m_settings;
	for (PhaseSettings& ph : s.phases)
	{
		if (s.modes[Index(Function::Voltage)] == Mode::Step)
			ph.voltage = ph.voltageTrig;
		if (s.modes[Index(Function::VoltageSlew)] == Mode::Step)
			ph.voltageSlew = ph.voltageSlewTrig;
		if (s.modes[Index(Function::Offset)] == Mode::Step)
			ph.offset = ph.offsetTrig;
		if (s.modes[Index(Function::OffsetSlew)] == Mode::Step)
			ph.offsetSlew = ph.offsetSlewTrig;
		if (s.modes[Index(Function::Phase)] == Mode::Step)
			ph.phase = ph.phaseTrig;
		if (s.modes[Index(Function::PeakCurrent)] == Mode::Step)
			ph.peakCurrent = ph.peakCurrentTrig;
		if (s.modes[Index(Function::Shape)] == Mode::Step)
			ph.shape = ph.shapeTrig;
	}
	if (s.modes[Index(Function::Frequency)] == Mode::Step)
		s.frequency = s.frequencyTrig;
	if (s.modes[Index(Function::FrequencySlew)] == Mode::Step)
		s.frequencySlew = s.frequencySlewTrig;

	// A list takes precedence over pulses, and functions in pulse mode then stay at their
	// immediate values.
	if (AnyMode(Mode::List))
	{
		tr.list = true;
		tr.step = 0;
		StartListStep(t);
	}
	else if (AnyMode(Mode::Pulse))
	{
		tr.pulse = true;
		// Starting low makes the call below produce the first rising edge at t.
		tr.pulseOn = false;
		HandleTransientEvent(t);
	}
	else
		EndTransient(t);
}

void Instrument::StartListStep(double t)
{
	Transient& tr = m_transient;
	Commit(t);
	if (m_settings.ttltSource == TtltSource::List && ListValue(m_settings.listTtlt, tr.step, false))
		TriggerOut(t);
	// The minimum dwell keeps time moving, so the loop in Advance cannot stall on zero dwells.
	// With manual stepping no time is set, and Trigger moves the list on.
	if (m_settings.listStepAuto)
		tr.next = t + std::max(ListValue(m_settings.listDwell, tr.step, 0.01), kShortestStep);
	else
		tr.next = kNoValue;
}

void Instrument::EndTransient(double t)
{
	Transient& tr = m_transient;
	// After a list the output stays where the last step left it.
	if (tr.list)
	{
		// The last step's values become the immediate settings before the transient is cleared,
		// because Target falls back to these once nothing runs. With 120 V set and a list of 100,
		// 110, 90, the setting becomes 90 V; otherwise the output would jump back to 120 V.
		Settings& s = m_settings;
		const size_t last = tr.step;
		const auto keep = [&](Function f, double& value, const std::vector<double>& list) {
			if (s.modes[Index(f)] == Mode::List)
				value = ListValue(list, last, value);
		};
		for (PhaseSettings& ph : s.phases)
		{
			keep(Function::Voltage, ph.voltage, ph.listVoltage);
			keep(Function::VoltageSlew, ph.voltageSlew, ph.listVoltageSlew);
			keep(Function::Offset, ph.offset, ph.listOffset);
			keep(Function::OffsetSlew, ph.offsetSlew, ph.listOffsetSlew);
			keep(Function::Phase, ph.phase, ph.listPhase);
			keep(Function::PeakCurrent, ph.peakCurrent, ph.listPeakCurrent);
			if (s.modes[Index(Function::Shape)] == Mode::List)
				ph.shape = ListValue(ph.listShape, last, ph.shape);
		}
		keep(Function::Frequency, s.frequency, s.listFrequency);
		keep(Function::FrequencySlew, s.frequencySlew, s.listFrequencySlew);
	}
	// Read before the reset on the next line, which clears both flags through the reference.
	const bool timed = tr.list || tr.pulse;
	tr = Transient{};
	Commit(t);
	if (m_settings.ttltSource == TtltSource::EndOfTransient)
		TriggerOut(t);
	if (m_settings.continuous)
	{
		tr.state = TransientState::Initiated;
		// A transient that takes no time would repeat forever at one instant; it waits for the next trigger.
		if (timed && m_settings.transientSource == TriggerSource::Immediate)
			StartTransient(t);
	}
}

void Instrument::TriggerOut(double t)
{
	if (m_settings.ttltOn && m_acquisition.state == AcquisitionState::Armed
		&& m_settings.acquisitionSource == TriggerSource::Ttlt)
		TriggerAcquisition(t);
}

void Instrument::InitiateAcquisition()
{
	Advance();
	// Arming discards any acquisition still in progress but leaves the last complete record
	// available.
	m_acquisition = Acquisition{};
	m_acquisition.state = AcquisitionState::Armed;
	m_acquisition.armedAt = m_processed;
	if (m_settings.acquisitionSource == TriggerSource::Immediate)
		TriggerAcquisition(m_processed);
}

void Instrument::TriggerAcquisition(double t)
{
	if (m_acquisition.state != AcquisitionState::Armed)
		return;
	const double dt = m_settings.sampleInterval;
	const int offset = m_settings.offsetPoints;
	// A negative offset asks for points from before the trigger: -100 points at 25 us need 2.5 ms
	// since arming. If that time has not passed, the error is queued but the acquisition still
	// goes ahead.
	if (offset < 0 && t - m_acquisition.armedAt < -offset * dt)
		m_errors.Push(604);
	m_acquisition.state = AcquisitionState::Triggered;
	m_acquisition.interval = dt;
	m_acquisition.start = t + offset * dt;
	// At 25 us the 4096 points span 102.4 ms. With a large negative offset the end may already be
	// past, and the next Advance takes the record.
	m_acquisition.end = m_acquisition.start + kRecordPoints * dt;
}

void Instrument::TriggerAcquisitionNow()
{
	Advance();
	TriggerAcquisition(m_processed);
}

void Instrument::Measure()
{
	Advance();
	m_acquisition = Acquisition{};
	m_acquisition.state = AcquisitionState::Armed;
	// Arming is dated back by the whole kept history, so pre-trigger points within those 3 seconds
	// raise no error.
	m_acquisition.armedAt = m_processed - kHistorySeconds;
	TriggerAcquisition(m_processed);
}

const Record& Instrument::LastRecord()
{
	Advance();
	if (!m_record)
	{
		// Nothing acquired yet: take the output as it is now, as a free-running analyzer shows it.
		const Acquisition saved = m_acquisition;
		m_acquisition.state = AcquisitionState::Triggered;
		m_acquisition.interval = m_settings.sampleInterval;
		// The record ends now, so all its points lie in the past and nothing has to be waited for.
		// Capture clears m_acquisition, hence the copy that restores a waiting or running
		// acquisition afterwards.
		m_acquisition.start = m_processed - kRecordPoints * m_acquisition.interval;
		Capture();
		m_acquisition = saved;
	}
	return *m_record;
}

double Instrument::EutVoltage(int phase, double t) const
{
	if (!m_eut.present)
		return m_timeline.Voltage(phase, t);
	const double f = m_timeline.Frequency(t);
	// The lag becomes a delay: 90 degrees at 50 Hz is 5 ms. All later lookups use this delayed
	// time.
	const double seen = t - (f > 0 ? m_eut.lagDegrees / 360 / f : 0);
	const double nominal = m_timeline.Nominal(phase, seen);
	// At half of nominal or more the source passes through. Below that the voltage is zero for the
	// transfer time, and then a sine at the nominal level takes over, in step with the programmed
	// phase. An output with zero nominal always passes this test.
	if (m_timeline.Level(phase, seen) >= 0.5 * nominal)
		return m_timeline.Voltage(phase, seen);
	if (seen - m_timeline.LowSince(phase, seen, 0.5) < m_eut.transferTime)
		return 0;
	const double cycles = m_timeline.Cycles(seen) + m_timeline.PhaseDegrees(phase, seen) / 360;
	return nominal * std::numbers::sqrt2 * std::sin(2 * std::numbers::pi * cycles);
}

void Instrument::Capture()
{
	// Each capture fills a new Record and does not touch the previous one, whose cached analyses
	// and replies must go on matching its samples.
	auto record = std::make_shared<Record>();
	record->dt = m_acquisition.interval;
	record->phases = m_model.phases;
	const double t0 = m_acquisition.start;
	const double dt = record->dt;
	record->neutral.assign(kRecordPoints, 0);
	for (int p = 0; p < m_model.phases; p++)
	{
		const auto peak = [this, p](double t) { return m_timeline.Level(p, t) * m_timeline.CrestFactor(p, t); };
		const double peakLimit = m_timeline.PeakCurrent(p, t0);
		LoadResponse(m_load, m_settings.impedance, [this, p](double t) { return m_timeline.Voltage(p, t); }, peak,
			peakLimit, t0, dt, kRecordPoints, record->voltage[p], record->current[p]);
		// The second pass gives the analyzer input: the same load fed by EutVoltage, without the
		// programmed output impedance. The peak current limit read at t0 applies to the whole
		// record in both passes.
		LoadResponse(m_load, OutputImpedance{}, [this, p](double t) { return EutVoltage(p, t); }, peak, peakLimit, t0,
			dt, kRecordPoints, record->extVoltage[p], record->extCurrent[p]);
		for (int k = 0; k < kRecordPoints; k++)
			record->neutral[k] += record->current[p][k];
	}
	m_record = record;
	m_acquisition = Acquisition{};
}

} // namespace acsim
