/*
 * Builds the table of SCPI commands, each a header pattern with a set and a query handler, and the
 * map of starred common commands. Set handlers count and parse parameters through CommandContext,
 * check limits and the model's abilities, and then write through Instrument::Edit(), many of them
 * followed by Apply(). A failed check pushes a number on the instrument's error queue and ends the
 * handler. Both tables are built once, on first use, and shared, so handlers hold no session state
 * and take it from the context.
 */
#include "Commands.h"

#include "ScpiSession.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

namespace acsim {

namespace {

// Bounds the numeric, shape and trigger-flag lists; SetTrace() does not use it.
constexpr size_t kMaxListPoints = 100;

// Strips one pair of matching quotes: "A" and 'A' both give A. Text with unequal quotes, or a
// single quote character alone, comes back unchanged.
std::string Unquote(std::string_view text)
{
	if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
		text = text.substr(1, text.size() - 2);
	return std::string(text);
}

// True when the text names the choice in its short or long form ("MAX", "MAXimum"), in any case.
bool Names(std::string_view text, const char* choice)
{
	const std::string_view longForm(choice);
	// The short form is the leading run of capitals. For "MAXimum" that is "MAX", so "max" and
	// "MAXIMUM" match but "maxi" does not. A digit ends the run as well: "RCL0" can be given as
	// "RCL".
	size_t shortLength = 0;
	while (shortLength < longForm.size() && std::isupper(static_cast<unsigned char>(longForm[shortLength])))
		shortLength++;
	const auto spells = [text](std::string_view form) {
		return text.size() == form.size() && std::equal(text.begin(), text.end(), form.begin(), [](char a, char b) {
			return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
		});
	};
	return spells(longForm.substr(0, shortLength)) || spells(longForm);
}

// 0 on success, else the error number.
int ParseNumber(std::string_view text, double& value)
{
	// std::from_chars does not accept a leading plus sign.
	if (!text.empty() && text.front() == '+')
		text.remove_prefix(1);
	if (text.empty())
		return -104;
	const char first = text.front();
	// The first character decides which error a failed parse gives: "-x" starts like a number and
	// gives -121, "abc" gives -104.
	const bool numeric = std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '.';
	const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
	// Well-formed but too large or too small for a double, e.g. "1e999".
	if (ec == std::errc::result_out_of_range)
		return -123;
	if (ec != std::errc())
		return numeric ? -121 : -104;
	// Something follows the number, as in "12V"; units are not accepted.
	if (end != text.data() + text.size())
		return -121;
	// std::from_chars reads "inf" and "nan" as numbers. NaN must stop here, because it would pass
	// the range comparison in CommandContext::Number().
	if (!std::isfinite(value))
		return -104;
	return 0;
}

Instrument& Inst(CommandContext& c) { return c.session.instrument; }

using Bounds = std::pair<double, double>;
using RangeOf = std::function<Bounds(const Instrument&)>;
// A check of a phase's settings after a change: 0 or the error number.
using PhaseCheck = std::function<int(const Instrument&, const PhaseSettings&)>;

RangeOf Fixed(double min, double max)
{
	return [min, max](const Instrument&) { return Bounds{min, max}; };
}

// Serves queries with an optional MIN or MAX: "VOLT? MAX" answers the upper bound instead of the
// present setting.
void ReplyBoundOr(CommandContext& c, const Bounds& bounds, double value)
{
	const int bound = c.Bound();
	c.ReplyNumber(bound < 0 ? bounds.first : (bound > 0 ? bounds.second : value));
}

// Transformer-coupled outputs cannot hold a high voltage at a low frequency.
bool WithinVoltSeconds(const Instrument& inst, double voltage, double frequency)
{
	const bool transformer = !(inst.Model().dcOffset && inst.Get().dcCoupled);
	// With a VoltageMax() of 300 the limit is 6.67 V per Hz: 200 V passes at 30 Hz and fails at 25
	// Hz. The small factor keeps a value exactly on the limit from failing through rounding.
	return !transformer || frequency <= 0 || voltage / frequency <= inst.VoltageMax() / 45 * (1 + 1e-9);
}

// The peak is tested first, so 601 hides 602 when both apply. SetClippedSine() relies on the two
// numbers being distinct.
int CheckImmediatePeak(const Instrument& inst, const PhaseSettings& ph)
{
	if (!inst.WithinPeak(ph.voltage, ph.offset, ph.shape))
		return 601;
	return WithinVoltSeconds(inst, ph.voltage, inst.Get().frequency) ? 0 : 602;
}

int CheckTriggeredPeak(const Instrument& inst, const PhaseSettings& ph)
{
	return inst.WithinPeak(ph.voltageTrig, ph.offsetTrig, ph.shapeTrig) ? 0 : 601;
}

// CurrentRange() lets the parser accept up to CurrentMaxAnyRange(); this check then holds the
// value to CurrentMax(). SetVoltageRange() uses it too, with the new range in place.
int CheckCurrentRange(const Instrument& inst, const PhaseSettings& ph)
{
	return ph.current > inst.CurrentMax() * (1 + 1e-9) ? 605 : 0;
}

// Applies a change to every phase a setting goes to, after checking each; true when applied.
template <typename Change>
bool ChangePhases(CommandContext& c, Change change, const PhaseCheck& check)
{
	Instrument& inst = Inst(c);
	const std::vector<int> phases = inst.TargetPhases();
	for (int p : phases)
	{
		// The change is tried on a copy. If a later phase fails its check, no phase has been
		// touched yet.
		PhaseSettings after = inst.Get().phases[p];
		change(after);
		// An empty check means that the range test of the parser is enough.
		const int error = check ? check(inst, after) : 0;
		if (error != 0)
		{
			c.Error(error);
			return false;
		}
	}
	// Runs only after every phase has passed, so a setting reaches all its phases or none.
	for (int p : phases)
		change(inst.Edit().phases[p]);
	inst.Apply();
	return true;
}

// Makes the handler pair for one double in PhaseSettings. The closures copy their arguments,
// because the entry outlives this call. The range is a function, evaluated at each command, since
// the bounds depend on the instrument at that moment.
CommandEntry PhaseValue(const char* pattern, double PhaseSettings::*member, RangeOf range, PhaseCheck check = {})
{
	return {HeaderPattern(pattern),
		[=](CommandContext& c) {
			double value = 0;
			if (!c.Count(1, 1) || !c.Number(0, range(Inst(c)).first, range(Inst(c)).second, value))
				return;
			// The inner lambda may hold references: ChangePhases() calls it only before returning.
			ChangePhases(c, [&](PhaseSettings& ph) { ph.*member = value; }, check);
		},
		[=](CommandContext& c) {
			// A query answers for the selected phase alone, while a setting goes to all of
			// TargetPhases().
			const Instrument& inst = Inst(c);
			ReplyBoundOr(c, range(inst), inst.Get().phases[inst.selectedPhase].*member);
		}};
}

// A per-phase value that only models with a capability have.
CommandEntry CapablePhaseValue(const char* pattern, double PhaseSettings::*member, bool ModelInfo::*capability,
	RangeOf range, PhaseCheck check = {})
{
	CommandEntry entry = PhaseValue(pattern, member, std::move(range), std::move(check));
	// The plain handler is copied out first, as the new one takes its place in the entry and calls
	// it.
	CommandHandler set = entry.set;
	entry.set = [=](CommandContext& c) {
		// Tested before the parameters are looked at, so a model without the capability answers
		// -221 even to a malformed value. The query is left as it is and works on every model.
		if (!(Inst(c).Model().*capability))
			c.Error(-221);
		else
			set(c);
	};
	return entry;
}

// The counterpart of PhaseValue() for settings shared by all phases. The check gets the candidate
// value and runs before anything is written, so there is nothing to undo on failure.
CommandEntry CommonValue(const char* pattern, double Settings::*member, RangeOf range,
	std::function<int(const Instrument&, double)> check = {})
{
	return {HeaderPattern(pattern),
		[=](CommandContext& c) {
			Instrument& inst = Inst(c);
			double value = 0;
			if (!c.Count(1, 1) || !c.Number(0, range(inst).first, range(inst).second, value))
				return;
			const int error = check ? check(inst, value) : 0;
			if (error != 0)
			{
				c.Error(error);
				return;
			}
			inst.Edit().*member = value;
			inst.Apply();
		},
		[=](CommandContext& c) { ReplyBoundOr(c, range(Inst(c)), Inst(c).Get().*member); }};
}

int CheckFrequency(const Instrument& inst, double frequency)
{
	// The volt-second limit ties frequency to voltage, so it is tested here as well as when the
	// voltage changes.
	for (int p : inst.TargetPhases())
		if (!WithinVoltSeconds(inst, inst.Get().phases[p].voltage, frequency))
			return 602;
	const Settings& s = inst.Get();
	// The whole modulated band must fit. With a minimum of 45 Hz, 60 Hz and a deviation of 20
	// reach down to 40 Hz and are refused.
	if (s.fmOn && (frequency - s.fmDeviation < inst.Model().frequencyMin || frequency + s.fmDeviation > inst.Model().frequencyMax))
		return -221;
	return 0;
}

// Indexed by Mode. The order must be that of the choices in ModeEntry(), whose index is cast to
// Mode.
constexpr const char* kModeNames[] = {"FIX", "STEP", "PULS", "LIST"};

CommandEntry ModeEntry(const char* pattern, Function function)
{
	// The value of Function is the index into the `modes` array of the settings.
	const int index = static_cast<int>(function);
	return {HeaderPattern(pattern),
		[=](CommandContext& c) {
			if (!c.Count(1, 1))
				return;
			const int mode = c.Choice(0, {"FIXed", "STEP", "PULSe", "LIST"});
			if (mode < 0)
				return;
			Inst(c).Edit().modes[index] = static_cast<Mode>(mode);
			Inst(c).Apply();
		},
		[=](CommandContext& c) { c.ReplyText(kModeNames[static_cast<int>(Inst(c).Get().modes[index])]); }};
}

// Parses every parameter as a number within the range into `values`; false after pushing the error.
bool NumberList(CommandContext& c, const Bounds& range, std::vector<double>& values)
{
	if (c.params.size() > kMaxListPoints)
	{
		c.Error(-108);
		return false;
	}
	if (!c.Count(1, kMaxListPoints))
		return false;
	// The callers pass a local vector and store it only on success, so a bad point in the middle
	// leaves the old list whole.
	values.resize(c.params.size());
	for (size_t i = 0; i < c.params.size(); i++)
		if (!c.Number(i, range.first, range.second, values[i]))
			return false;
	return true;
}

void ReplyList(CommandContext& c, const std::vector<double>& values)
{
	std::string text;
	for (size_t i = 0; i < values.size(); i++)
	{
		if (i > 0)
			text += ',';
		text += FormatNumber(values[i]);
	}
	c.ReplyText(text);
}

// Makes the handler pair for a per-phase list. The list is stored without Apply(), and its length
// is not compared with that of other lists here.
CommandEntry PhaseList(const char* pattern, std::vector<double> PhaseSettings::*member, RangeOf range)
{
	return {HeaderPattern(pattern),
		[=](CommandContext& c) {
			std::vector<double> values;
			if (!NumberList(c, range(Inst(c)), values))
				return;
			for (int p : Inst(c).TargetPhases())
				Inst(c).Edit().phases[p].*member = values;
		},
		[=](CommandContext& c) { ReplyList(c, Inst(c).Get().phases[Inst(c).selectedPhase].*member); }};
}

CommandEntry CommonList(const char* pattern, std::vector<double> Settings::*member, RangeOf range)
{
	return {HeaderPattern(pattern),
		[=](CommandContext& c) {
			std::vector<double> values;
			if (NumberList(c, range(Inst(c)), values))
				Inst(c).Edit().*member = values;
		},
		[=](CommandContext& c) { ReplyList(c, Inst(c).Get().*member); }};
}

Bounds VoltageRange(const Instrument& inst) { return {0, inst.VoltageMax()}; }
Bounds CurrentRange(const Instrument& inst) { return {0, inst.CurrentMaxAnyRange()}; }
Bounds PeakCurrentRange(const Instrument& inst) { return {0, inst.Model().peakCurrentMax}; }
Bounds OffsetRange(const Instrument& inst) { return {-inst.OffsetLimit(), inst.OffsetLimit()}; }
Bounds FrequencyRange(const Instrument& inst) { return {inst.Model().frequencyMin, inst.Model().frequencyMax}; }
Bounds PhaseRange(const Instrument&) { return {-kPhaseLimit, kPhaseLimit}; }
// MAX therefore gives kNoValue, which the timeline's Ramp() takes as a jump.
Bounds SlewRange(const Instrument&) { return {0, kNoValue}; }

// Sets the waveshape (immediate or triggered) of the phases a setting goes to.
CommandEntry ShapeEntry(const char* pattern, std::string PhaseSettings::*member, PhaseCheck check)
{
	return {HeaderPattern(pattern),
		[=](CommandContext& c) {
			if (!c.Count(1, 1))
				return;
			// The name is brought into the instrument's own form first, so the lookups, the stored
			// setting and the comparison with "CSINUSOID" in SetClippedSine() use the same
			// spelling.
			const std::string name = Instrument::ShapeName(Unquote(c.params[0]));
			Instrument& inst = Inst(c);
			if (!inst.HasShape(name))
				return c.Error(-224);
			// A shape can be defined and still have no points; that gets its own error, different
			// from an unknown name.
			if (!inst.ShapeHasData(name))
				return c.Error(606);
			ChangePhases(c, [&](PhaseSettings& ph) { ph.*member = name; }, check);
		},
		[=](CommandContext& c) { c.ReplyText(Inst(c).Get().phases[Inst(c).selectedPhase].*member); }};
}

void SetClippedSine(CommandContext& c)
{
	// The level may be followed by THD (blank- or comma-separated): the level is then a distortion.
	std::vector<std::string> words;
	// "10 THD" arrives as one parameter and "10,THD" as two; splitting each parameter at blanks
	// gives the same two words for both.
	for (const std::string& p : c.params)
	{
		size_t pos = 0;
		while (pos < p.size())
		{
			// At the last word find_first_of() returns npos, which min() turns into the text's
			// end. Blanks in a row give an empty span and add no word.
			const size_t end = std::min(p.find_first_of(" \t", pos), p.size());
			if (end > pos)
				words.push_back(p.substr(pos, end - pos));
			pos = end + 1;
		}
	}
	if (words.empty() || words.size() > 2)
		return c.Error(words.empty() ? -104 : -108);
	const bool thd = words.size() == 2;
	if (thd && !Names(words[1], "THD"))
		return c.Error(-224);
	const std::vector<std::string> level{words[0]};
	const std::vector<int> none;
	std::string unused;
	// A context with the level as its only parameter lets Number() do the parsing, MIN and MAX
	// included. It shares the session, so errors land in the same queue.
	CommandContext first{c.session, level, none, unused};
	double value = 0;
	// A distortion is limited to 40 percent, a clipping level to 100.
	if (!first.Number(0, 0, thd ? 40 : 100, value))
		return;
	Instrument& inst = Inst(c);
	// Only the clipping level is stored. The query therefore answers a level even when a
	// distortion was given.
	const double clip = thd ? Waveshape::ClipForThd(value) : value;
	const double previous = inst.Get().clipPercent;
	// Stored before the checks, because these get the shape by name only and not the level; on
	// failure the old level is put back.
	inst.Edit().clipPercent = clip;
	// The level is common to all phases, so every phase is checked, not just the ones a setting
	// goes to.
	for (const PhaseSettings& ph : inst.Get().phases)
	{
		// Only 601 counts for the immediate shape: the 602 limit depends on voltage and frequency,
		// which this command does not change.
		if ((ph.shape == "CSINUSOID" && CheckImmediatePeak(inst, ph) == 601)
			|| (ph.shapeTrig == "CSINUSOID" && CheckTriggeredPeak(inst, ph) != 0))
		{
			inst.Edit().clipPercent = previous;
			return c.Error(601);
		}
	}
	inst.Apply();
}

void SetVoltageRange(CommandContext& c)
{
	Instrument& inst = Inst(c);
	double value = 0;
	if (!c.Count(1, 1) || !c.Number(0, 0, kHighRangeVoltageMax, value))
		return;
	// Models with a single range accept a valid value and ignore it without an error.
	if (!inst.Model().voltageRanges)
		return;
	// The parameter is a voltage, and the smallest range that holds it is chosen: 100 gives 150,
	// 200 gives 300, and exactly 150.259 still gives 150.
	const int range = value <= kLowRangeVoltageMax ? 150 : 300;
	const int previous = inst.Get().voltageRange;
	// Set provisionally, so that the checks below see the limits of the new range; put back if a
	// phase does not fit.
	inst.Edit().voltageRange = range;
	for (int p = 0; p < inst.Model().phases; p++)
	{
		const PhaseSettings& ph = inst.Get().phases[p];
		// Both the immediate and the triggered voltage must fit, since the triggered one may
		// become the output later. The voltage error is reported ahead of the current error.
		const int error = ph.voltage > inst.VoltageMax() || ph.voltageTrig > inst.VoltageMax() ? -221 : CheckCurrentRange(inst, ph);
		if (error != 0)
		{
			inst.Edit().voltageRange = previous;
			return c.Error(error);
		}
	}
	inst.Apply();
}

void SetFmValue(CommandContext& c, double Settings::*member)
{
	Instrument& inst = Inst(c);
	double value = 0;
	if (!c.Count(1, 1) || !c.Number(0, 0, 1000, value))
		return;
	if (!inst.Model().analyzerInput)
		return c.Error(-221);
	// The new value is tried in a copy, because frequency and deviation are only valid together.
	// While modulation is off the band is not tested here; SetFmState() tests it when switching
	// on.
	Settings after = inst.Get();
	after.*member = value;
	if (after.fmOn
		&& (after.frequency - after.fmDeviation < inst.Model().frequencyMin
			|| after.frequency + after.fmDeviation > inst.Model().frequencyMax))
		return c.Error(-221);
	inst.Edit().*member = value;
	inst.Apply();
}

void SetFmState(CommandContext& c)
{
	Instrument& inst = Inst(c);
	double value = 0;
	if (!c.Count(1, 1) || !c.Number(0, 0, kNoValue, value))
		return;
	if (!inst.Model().analyzerInput)
		return c.Error(-221);
	const Settings& s = inst.Get();
	// This is a number and not a Boolean() parameter: 1 or more switches on, anything below
	// switches off, and MAX counts as on.
	const bool on = value >= 1;
	// Switching off needs no band test, so it works whatever the deviation is.
	if (on && (s.frequency - s.fmDeviation < inst.Model().frequencyMin || s.frequency + s.fmDeviation > inst.Model().frequencyMax))
		return c.Error(-221);
	inst.Edit().fmOn = on;
	inst.Apply();
}

void SetTrace(CommandContext& c)
{
	// Needs a name and at least one point. The test also keeps the size calculation below from
	// wrapping around on an empty list.
	if (c.params.size() < 2)
		return c.Error(-104);
	std::vector<double> points(c.params.size() - 1);
	// Parameter 0 is the name, hence the shift by one. All points are parsed before the shape is
	// touched.
	for (size_t i = 1; i < c.params.size(); i++)
		if (!c.Number(i, -kNoValue, kNoValue, points[i - 1]))
			return;
	const int error = Inst(c).SetShapeData(Unquote(c.params[0]), points);
	if (error != 0)
		c.Error(error);
}

// The points of a user shape as they were stored.
void ReplyTrace(CommandContext& c)
{
	if (!c.Count(1, 1))
		return;
	// A null pointer stands for a name the instrument does not have.
	const std::vector<double>* points = Inst(c).ShapeData(Unquote(c.params[0]));
	if (points == nullptr)
		return c.Error(-224);
	ReplyList(c, *points);
}

void ReplyCatalog(CommandContext& c)
{
	std::string text;
	// The first name opens with a quote and later ones with a comma and a quote, giving "A","B";
	// an empty catalog gives an empty reply.
	for (const std::string& name : Inst(c).Catalog())
		text += (text.empty() ? "\"" : ",\"") + name + '"';
	c.ReplyText(text);
}

// Trigger sub-system commands exist as "TRIG[:SEQn]:...", "TRIG:TRAN:..." (sequence 1) and
// "TRIG:ACQ:..." (sequence 3); `sequence` 0 takes it from the header's suffix.
using SequenceHandler = std::function<void(CommandContext&, int sequence)>;

void AddTrigger(std::vector<CommandEntry>& table, const std::string& tail, SequenceHandler set, SequenceHandler query)
{
	const auto bind = [](const SequenceHandler& handler, int sequence) -> CommandHandler {
		// A missing handler must stay empty. Wrapped in a lambda it would look present, and the
		// command would seem to have that form.
		if (!handler)
			return {};
		// Sequence 0 is resolved when the command runs, from the number in its header; the two
		// named forms are fixed when the table is built.
		return [=](CommandContext& c) { handler(c, sequence != 0 ? sequence : c.suffixes.front()); };
	};
	table.push_back({HeaderPattern("TRIGger [SEQuence#] " + tail), bind(set, 0), bind(query, 0)});
	table.push_back({HeaderPattern("TRIGger TRANsient " + tail), bind(set, 1), bind(query, 1)});
	table.push_back({HeaderPattern("TRIGger ACQuire " + tail), bind(set, 3), bind(query, 3)});
}

bool SequenceOneOrThree(CommandContext& c, int sequence)
{
	if (sequence == 1 || sequence == 3)
		return true;
	c.Error(-224);
	return false;
}

void AddTriggerCommands(std::vector<CommandEntry>& table)
{
	AddTrigger(
		table, "[IMMediate]",
		[](CommandContext& c, int sequence) {
			// The fixed forms pass 1 or 3, so this can only fail for the numbered form, e.g. SEQ2.
			if (!SequenceOneOrThree(c, sequence))
				return;
			if (sequence == 1)
				Inst(c).Trigger();
			else
				Inst(c).TriggerAcquisitionNow();
		},
		{});
	AddTrigger(
		table, "SOURce",
		[](CommandContext& c, int sequence) {
			if (!c.Count(1, 1) || !SequenceOneOrThree(c, sequence))
				return;
			// The TTL trigger is offered to sequence 3 only; for sequence 1 it is an unknown
			// choice and gives -224. The index is cast to TriggerSource, so the order here must
			// match that type and `kNames` in the query.
			const int choice = sequence == 1 ? c.Choice(0, {"IMMediate", "BUS"}) : c.Choice(0, {"IMMediate", "BUS", "TTLTrg"});
			if (choice < 0)
				return;
			(sequence == 1 ? Inst(c).Edit().transientSource : Inst(c).Edit().acquisitionSource) = static_cast<TriggerSource>(choice);
			Inst(c).Apply();
		},
		[](CommandContext& c, int sequence) {
			constexpr const char* kNames[] = {"IMM", "BUS", "TTLT"};
			const Settings& s = Inst(c).Get();
			c.ReplyText(kNames[static_cast<int>(sequence == 3 ? s.acquisitionSource : s.transientSource)]);
		});
	AddTrigger(
		table, "DELay",
		[](CommandContext& c, int sequence) {
			double value = 0;
			// The delay belongs to the transient system, so TRIG:ACQ:DEL is refused when set. The
			// query answers the same single value for each form.
			if (sequence != 1)
				return c.Error(-224);
			if (c.Count(1, 1) && c.Number(0, 0, 1e6, value))
				Inst(c).Edit().transientDelay = value;
		},
		[](CommandContext& c, int) { ReplyBoundOr(c, {0, 1e6}, Inst(c).Get().transientDelay); });
	AddTrigger(
		table, "SYNChronize SOURce",
		[](CommandContext& c, int sequence) {
			if (sequence != 1)
				return c.Error(-224);
			// Count() and Choice() have already queued their error when they fail. Folding both
			// into -1 leaves one test before the setting is written, a pattern used by many
			// handlers below.
			const int choice = c.Count(1, 1) ? c.Choice(0, {"IMMediate", "PHASe"}) : -1;
			if (choice >= 0)
				Inst(c).Edit().syncToPhase = choice == 1;
		},
		[](CommandContext& c, int) { c.ReplyText(Inst(c).Get().syncToPhase ? "PHAS" : "IMM"); });
	AddTrigger(
		table, "SYNChronize PHASe",
		[](CommandContext& c, int sequence) {
			double value = 0;
			if (sequence != 1)
				return c.Error(-224);
			if (c.Count(1, 1) && c.Number(0, -kPhaseLimit, kPhaseLimit, value))
				Inst(c).Edit().syncPhase = value;
		},
		[](CommandContext& c, int) { ReplyBoundOr(c, {-kPhaseLimit, kPhaseLimit}, Inst(c).Get().syncPhase); });
}

// Measurement queries: "FETCh" answers from the last acquisition, "MEASure" acquires anew first.
// Both wait while an acquisition is under way. False while the query has to wait.
bool AwaitRecord(CommandContext& c, bool measure)
{
	Instrument& inst = Inst(c);
	// A waiting query is run again later. `measuring` remembers that its acquisition has been
	// started, so that the repeat does not start another one.
	if (measure && !c.session.measuring)
	{
		inst.Measure();
		c.session.measuring = true;
	}
	if (inst.AcquisitionRunning())
	{
		// Tells the caller that there is no reply yet; the handler must return without writing
		// one.
		c.wait = true;
		return false;
	}
	// Cleared once the record is ready, so that the next MEASure query acquires anew.
	c.session.measuring = false;
	return true;
}

using ScalarOf = std::function<double(const Record&, int sensor, int phase, CommandContext&)>;
using ArrayOf = std::function<std::vector<double>(const Record&, int sensor, int phase)>;

void ReplyArray(CommandContext& c, const std::vector<double>& values)
{
	if (c.session.format.binary)
	{
		// Definite-length block of single-precision numbers, least significant byte first when swapped.
		const size_t bytes = values.size() * 4;
		const std::string length = std::to_string(bytes);
		// The header is "#", the number of digits in the length, and the length in bytes. Three
		// values make 12 bytes and thus "#212" before the data.
		std::string block = "#" + std::to_string(length.size()) + length;
		const size_t header = block.size();
		block.resize(header + bytes);
		for (size_t i = 0; i < values.size(); i++)
		{
			const float f = static_cast<float>(values[i]);
			uint32_t bits = 0;
			std::memcpy(&bits, &f, 4);
			for (int b = 0; b < 4; b++)
			{
				// Shifting the bit pattern makes the order independent of the host. 1.0 is
				// 3F800000 and goes out as 3F 80 00 00, or as 00 00 80 3F when swapped.
				const int shift = c.session.format.swapped ? 8 * b : 8 * (3 - b);
				block[header + 4 * i + static_cast<size_t>(b)] = static_cast<char>((bits >> shift) & 0xff);
			}
		}
		c.ReplyText(block);
		return;
	}
	std::string text;
	// Six digits with sign, point, exponent and comma, as in "-1.23457e-05,", take 13 characters,
	// so the text rarely has to grow.
	text.reserve(values.size() * 14);
	char buffer[32];
	for (size_t i = 0; i < values.size(); i++)
	{
		if (i > 0)
			text += ',';
		const auto end = std::to_chars(buffer, buffer + sizeof buffer, values[i], std::chars_format::general, 6).ptr;
		text.append(buffer, end);
	}
	c.ReplyText(text);
}

void AddMeasurements(std::vector<CommandEntry>& table)
{
	// Each row pairs the end of a header with the function that reads its value from a record. The
	// context is there for the rows that take parameters.
	const std::vector<std::pair<const char*, ScalarOf>> scalars = {
		{"VOLTage AC", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).voltageAc; }},
		{"VOLTage ACDC", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).voltageAcdc; }},
		{"VOLTage DC", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).voltageDc; }},
		{"VOLTage HARMonic THD", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).voltageThd; }},
		{"CURRent AC", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).currentAc; }},
		{"CURRent ACDC", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).currentAcdc; }},
		{"CURRent DC", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).currentDc; }},
		{"CURRent HARMonic THD", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).currentThd; }},
		{"CURRent AMPLitude MAXimum", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).currentPeak; }},
		{"CURRent CREStfactor", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).crestFactor; }},
		{"POWer AC [REAL]", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).realPower; }},
		{"POWer AC APParent", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).apparentPower; }},
		{"POWer AC PFACtor", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).powerFactor; }},
		{"POWer AC REACtive", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).reactivePower; }},
		{"POWer [DC]", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).dcPower; }},
		{"FREQuency", [](const Record& r, int s, int p, CommandContext&) { return r.For(s, p).frequency; }},
		{"POWer AC TOTal",
			[](const Record& r, int s, int, CommandContext&) {
				// Sums over all phases of the record for the selected sensor; the selected phase
				// plays no part.
				double total = 0;
				for (int p = 0; p < r.phases; p++)
					total += r.For(s, p).realPower;
				return total;
			}},
		{"VOLTage RANK",
			[](const Record& r, int s, int p, CommandContext& c) {
				double percent = 0;
				// On a bad parameter the error is queued and kNoValue returned, so the query still
				// gets a reply. The crossing queries below do the same.
				if (!c.Count(1, 1) || !c.Number(0, 0, 100, percent))
					return kNoValue;
				return Rank(r.Voltage(s, p), percent);
			}},
		{"TVOLT|TVOLtage",
			[](const Record& r, int s, int p, CommandContext& c) {
				double threshold = 0;
				int crossing = 1;
				// The crossing number is optional; without it the first crossing is looked for.
				if (!c.Count(1, 2) || !c.Number(0, -kNoValue, kNoValue, threshold)
					|| (c.params.size() > 1 && !c.Integer(1, 1, kRecordPoints, crossing)))
					return kNoValue;
				return RisingCrossing(r.Voltage(s, p), r.dt, threshold, crossing);
			}},
		{"TVOLT|TVOLtage ABSolute",
			[](const Record& r, int s, int p, CommandContext& c) {
				double threshold = 0, from = 0, width = 0;
				// Start and width are optional and default to 0. The sign of the threshold is
				// dropped, so -50 and 50 ask for the same crossing.
				if (!c.Count(1, 3) || !c.Number(0, -kNoValue, kNoValue, threshold)
					|| (c.params.size() > 1 && !c.Number(1, -kNoValue, kNoValue, from))
					|| (c.params.size() > 2 && !c.Number(2, 0, kNoValue, width)))
					return kNoValue;
				return AbsoluteCrossing(r.Voltage(s, p), r.dt, std::abs(threshold), from, width);
			}},
	};
	const std::vector<std::pair<const char*, ArrayOf>> arrays = {
		{"VOLTage", [](const Record& r, int s, int p) { return r.Voltage(s, p); }},
		{"CURRent", [](const Record& r, int s, int p) { return r.Current(s, p); }},
		{"VOLTage HARMonic [AMPLitude]",
			[](const Record& r, int s, int p) {
				const auto& a = r.For(s, p).voltage.amplitude;
				return std::vector<double>(a.begin(), a.end());
			}},
		{"VOLTage HARMonic PHASe",
			[](const Record& r, int s, int p) {
				const Readings& x = r.For(s, p);
				// Phases are given relative to the voltage fundamental, index 1, since the raw
				// ones depend on where in the cycle the record began.
				const auto phases = RelativePhases(x.voltage, x.voltage.phase[1]);
				return std::vector<double>(phases.begin(), phases.end());
			}},
		{"CURRent HARMonic [AMPLitude]",
			[](const Record& r, int s, int p) {
				const auto& a = r.For(s, p).current.amplitude;
				return std::vector<double>(a.begin(), a.end());
			}},
		{"CURRent HARMonic PHASe",
			[](const Record& r, int s, int p) {
				const Readings& x = r.For(s, p);
				// Current harmonics refer to the voltage fundamental as well, not to their own, so
				// the first entry shows how far the current is displaced from the voltage.
				const auto phases = RelativePhases(x.current, x.voltage.phase[1]);
				return std::vector<double>(phases.begin(), phases.end());
			}},
		{"CURRent NEUTral HARMonic [AMPLitude]",
			[](const Record& r, int, int) {
				const auto& a = r.NeutralSpectrum().amplitude;
				return std::vector<double>(a.begin(), a.end());
			}},
		{"CURRent NEUTral HARMonic PHASe",
			[](const Record& r, int, int) {
				// The neutral belongs to no single phase. Its reference is the voltage of the
				// first phase at sensor 1, whatever sensor and phase are selected.
				const auto phases = RelativePhases(r.NeutralSpectrum(), r.For(1, 0).voltage.phase[1]);
				return std::vector<double>(phases.begin(), phases.end());
			}},
	};
	// Each quantity is registered twice, under FETCh and under MEASure, with a query handler only.
	for (const bool measure : {false, true})
	{
		const std::string root = measure ? "MEASure " : "FETCh ";
		for (const auto& [tail, compute] : scalars)
		{
			// The closure needs its own copy of the function, as the local lists are gone when the
			// table is in use.
			ScalarOf f = compute;
			table.push_back({HeaderPattern(root + "[SCALar] " + tail), {}, [f, measure](CommandContext& c) {
								 if (!AwaitRecord(c, measure))
									 return;
								 Instrument& inst = Inst(c);
								 // Sensor and phase are read here, after the wait, so the
								 // selection in force when the reply is made decides.
								 c.ReplyNumber(f(inst.LastRecord(), inst.sensor, inst.selectedPhase, c));
							 }});
		}
		for (size_t i = 0; i < arrays.size(); i++)
		{
			ArrayOf f = arrays[i].second;
			const int array = static_cast<int>(i);
			table.push_back({HeaderPattern(root + "ARRay " + arrays[i].first), {}, [f, measure, array](CommandContext& c) {
								 if (!AwaitRecord(c, measure))
									 return;
								 Instrument& inst = Inst(c);
								 const Record& record = inst.LastRecord();
								 const ReplyFormat& format = c.session.format;
								 // One slot per array, sensor, phase and reply format.
								 const int form = format.binary ? (format.swapped ? 2 : 1) : 0;
								 // This must stay a reference: the assignment below then fills the
								 // record's own slot, and later queries on that record skip the
								 // formatting.
								 std::shared_ptr<const std::string>& cached
									 = record.FormattedReply(((array * 3 + inst.sensor) * kMaxPhases + inst.selectedPhase) * 3 + form);
								 if (!cached)
								 {
									 std::string reply;
									 // Formatting goes into a separate string, because c.reply may
									 // already hold answers to earlier queries, which must not get
									 // into the cache.
									 CommandContext formatter{c.session, c.params, c.suffixes, reply};
									 ReplyArray(formatter, f(record, inst.sensor, inst.selectedPhase));
									 cached = std::make_shared<const std::string>(std::move(reply));
								 }
								 c.ReplyShared(cached);
							 }});
		}
	}
}

// Builds the entries in groups, most of them through the factories above. An entry with an empty
// set handler is query-only, one with an empty query handler is set-only.
std::vector<CommandEntry> BuildTable()
{
	std::vector<CommandEntry> t;
	// Output settings, immediate and triggered.
	t.push_back(PhaseValue("[SOURce] VOLTage [LEVel] [IMMediate] [AMPLitude]", &PhaseSettings::voltage, VoltageRange, CheckImmediatePeak));
	t.push_back(PhaseValue("[SOURce] VOLTage [LEVel] TRIGgered [AMPLitude]", &PhaseSettings::voltageTrig, VoltageRange, CheckTriggeredPeak));
	// Slew rates have no effect on peak or volt-second limits, so they carry no check beyond their
	// range.
	t.push_back(PhaseValue("[SOURce] VOLTage SLEW [IMMediate]", &PhaseSettings::voltageSlew, SlewRange));
	t.push_back(PhaseValue("[SOURce] VOLTage SLEW TRIGgered", &PhaseSettings::voltageSlewTrig, SlewRange));
	t.push_back(CapablePhaseValue("[SOURce] VOLTage OFFSet [IMMediate]", &PhaseSettings::offset, &ModelInfo::dcOffset, OffsetRange, CheckImmediatePeak));
	t.push_back(CapablePhaseValue("[SOURce] VOLTage OFFSet TRIGgered", &PhaseSettings::offsetTrig, &ModelInfo::dcOffset, OffsetRange, CheckTriggeredPeak));
	t.push_back(CapablePhaseValue("[SOURce] VOLTage OFFSet SLEW [IMMediate]", &PhaseSettings::offsetSlew, &ModelInfo::dcOffset, SlewRange));
	t.push_back(CapablePhaseValue("[SOURce] VOLTage OFFSet SLEW TRIGgered", &PhaseSettings::offsetSlewTrig, &ModelInfo::dcOffset, SlewRange));
	t.push_back(PhaseValue("[SOURce] CURRent [LEVel] [IMMediate] [AMPLitude]", &PhaseSettings::current, CurrentRange, CheckCurrentRange));
	t.push_back(CapablePhaseValue("[SOURce] CURRent PEAK [LEVel] [IMMediate] [AMPLitude]", &PhaseSettings::peakCurrent, &ModelInfo::peakCurrent, PeakCurrentRange));
	t.push_back(CapablePhaseValue("[SOURce] CURRent PEAK [LEVel] TRIGgered [AMPLitude]", &PhaseSettings::peakCurrentTrig, &ModelInfo::peakCurrent, PeakCurrentRange));
	t.push_back(PhaseValue("[SOURce] PHASe [IMMediate]", &PhaseSettings::phase, PhaseRange));
	t.push_back(PhaseValue("[SOURce] PHASe TRIGgered", &PhaseSettings::phaseTrig, PhaseRange));
	t.push_back(CommonValue("[SOURce] FREQuency [CW|FIXed] [IMMediate]", &Settings::frequency, FrequencyRange, CheckFrequency));
	// Unlike the immediate frequency, the triggered one is tested against the range only.
	t.push_back(CommonValue("[SOURce] FREQuency [CW|FIXed] TRIGgered", &Settings::frequencyTrig, FrequencyRange));
	t.push_back(CommonValue("[SOURce] FREQuency SLEW [IMMediate]", &Settings::frequencySlew, SlewRange));
	t.push_back(CommonValue("[SOURce] FREQuency SLEW TRIGgered", &Settings::frequencySlewTrig, SlewRange));
	t.push_back(ShapeEntry("[SOURce] FUNCtion [SHAPe] [IMMediate]", &PhaseSettings::shape, CheckImmediatePeak));
	t.push_back(ShapeEntry("[SOURce] FUNCtion [SHAPe] TRIGgered", &PhaseSettings::shapeTrig, CheckTriggeredPeak));
	t.push_back({HeaderPattern("[SOURce] FUNCtion [SHAPe] CSINusoid"), SetClippedSine,
		[](CommandContext& c) { ReplyBoundOr(c, {0, 100}, Inst(c).Get().clipPercent); }});

	// Transient modes.
	t.push_back(ModeEntry("[SOURce] VOLTage [LEVel] MODE", Function::Voltage));
	t.push_back(ModeEntry("[SOURce] VOLTage SLEW MODE", Function::VoltageSlew));
	t.push_back(ModeEntry("[SOURce] VOLTage OFFSet MODE", Function::Offset));
	t.push_back(ModeEntry("[SOURce] VOLTage OFFSet SLEW MODE", Function::OffsetSlew));
	t.push_back(ModeEntry("[SOURce] FREQuency MODE", Function::Frequency));
	t.push_back(ModeEntry("[SOURce] FREQuency SLEW MODE", Function::FrequencySlew));
	t.push_back(ModeEntry("[SOURce] PHASe MODE", Function::Phase));
	t.push_back(ModeEntry("[SOURce] CURRent PEAK MODE", Function::PeakCurrent));
	t.push_back(ModeEntry("[SOURce] FUNCtion [SHAPe] MODE", Function::Shape));

	// Lists.
	t.push_back(CommonList("[SOURce] LIST DWELl", &Settings::listDwell, Fixed(0, 1e6)));
	t.push_back(PhaseList("[SOURce] LIST VOLTage [LEVel]", &PhaseSettings::listVoltage, VoltageRange));
	t.push_back(PhaseList("[SOURce] LIST VOLTage SLEW", &PhaseSettings::listVoltageSlew, SlewRange));
	t.push_back(PhaseList("[SOURce] LIST VOLTage OFFSet", &PhaseSettings::listOffset, OffsetRange));
	t.push_back(PhaseList("[SOURce] LIST VOLTage OFFSet SLEW", &PhaseSettings::listOffsetSlew, SlewRange));
	t.push_back(CommonList("[SOURce] LIST FREQuency [LEVel]", &Settings::listFrequency, FrequencyRange));
	t.push_back(CommonList("[SOURce] LIST FREQuency SLEW", &Settings::listFrequencySlew, SlewRange));
	t.push_back(PhaseList("[SOURce] LIST PHASe", &PhaseSettings::listPhase, PhaseRange));
	t.push_back(PhaseList("[SOURce] LIST CURRent", &PhaseSettings::listPeakCurrent, PeakCurrentRange));
	t.push_back({HeaderPattern("[SOURce] LIST SHAPe"),
		[](CommandContext& c) {
			if (!c.Count(1, kMaxListPoints))
				return c.Error(c.params.size() > kMaxListPoints ? -108 : -104);
			// The names are collected and looked up first, so an unknown one leaves the old list
			// of every phase in place.
			std::vector<std::string> names;
			for (const std::string& p : c.params)
			{
				names.push_back(Instrument::ShapeName(Unquote(p)));
				if (!Inst(c).HasShape(names.back()))
					return c.Error(-224);
			}
			for (int p : Inst(c).TargetPhases())
				Inst(c).Edit().phases[p].listShape = names;
		},
		[](CommandContext& c) {
			std::string text;
			for (const std::string& name : Inst(c).Get().phases[Inst(c).selectedPhase].listShape)
				text += (text.empty() ? "" : ",") + name;
			c.ReplyText(text);
		}});
	t.push_back({HeaderPattern("[SOURce] LIST TTLTrg"),
		[](CommandContext& c) {
			if (!c.Count(1, kMaxListPoints))
				return;
			// Filled completely before it is stored; one bad flag discards the whole list.
			std::vector<bool> flags(c.params.size());
			for (size_t i = 0; i < c.params.size(); i++)
			{
				bool on = false;
				if (!c.Boolean(i, on))
					return;
				flags[i] = on;
			}
			Inst(c).Edit().listTtlt = flags;
		},
		[](CommandContext& c) {
			std::string text;
			for (bool on : Inst(c).Get().listTtlt)
				text += std::string(text.empty() ? "" : ",") + (on ? "1" : "0");
			c.ReplyText(text);
		}});
	t.push_back({HeaderPattern("[SOURce] LIST STEP"),
		[](CommandContext& c) {
			const int choice = c.Count(1, 1) ? c.Choice(0, {"AUTO", "ONCE"}) : -1;
			if (choice >= 0)
				Inst(c).Edit().listStepAuto = choice == 0;
		},
		[](CommandContext& c) { c.ReplyText(Inst(c).Get().listStepAuto ? "AUTO" : "ONCE"); }});
	// The upper limit is kNoValue, far beyond what an int holds, so counts are kept as doubles.
	t.push_back(CommonValue("[SOURce] LIST COUNt", &Settings::listCount, Fixed(1, kNoValue)));

	// Pulse mode.
	t.push_back(CommonValue("[SOURce] PULSe WIDTh", &Settings::pulseWidth, Fixed(1e-5, 1e6)));
	t.push_back(CommonValue("[SOURce] PULSe PERiod", &Settings::pulsePeriod, Fixed(1e-5, 1e6)));
	t.push_back(CommonValue("[SOURce] PULSe COUNt", &Settings::pulseCount, Fixed(1, kNoValue)));
	t.push_back({HeaderPattern("[SOURce] PULSe DCYCle"),
		[](CommandContext& c) {
			double percent = 0;
			// Sets the pulse width from the period: 25 percent of 0.02 s gives 0.005 s. The floor
			// is the minimum of PULSe WIDTh, so 0 percent gives 10 microseconds. The percentage is
			// not stored; the query works it out from width and period, and so a new period
			// changes it.
			if (c.Count(1, 1) && c.Number(0, 0, 100, percent))
				Inst(c).Edit().pulseWidth = std::max(1e-5, Inst(c).Get().pulsePeriod * percent / 100);
		},
		[](CommandContext& c) { c.ReplyNumber(100 * Inst(c).Get().pulseWidth / Inst(c).Get().pulsePeriod); }});

	// Output.
	t.push_back({HeaderPattern("OUTPut [STATe]"),
		[](CommandContext& c) {
			bool on = false;
			if (c.Count(1, 1) && c.Boolean(0, on))
			{
				Inst(c).Edit().outputOn = on;
				Inst(c).Apply();
			}
		},
		[](CommandContext& c) { c.ReplyText(Inst(c).Get().outputOn ? "1" : "0"); }});
	t.push_back({HeaderPattern("OUTPut COUPling"),
		[](CommandContext& c) {
			const int choice = c.Count(1, 1) ? c.Choice(0, {"AC", "DC"}) : -1;
			if (choice < 0)
				return;
			// DC coupling needs a model with an offset; AC is accepted by all. The query likewise
			// answers "AC" on other models, whatever `dcCoupled` says.
			if (choice == 1 && !Inst(c).Model().dcOffset)
				return c.Error(-221);
			Inst(c).Edit().dcCoupled = choice == 1;
			Inst(c).Apply();
		},
		[](CommandContext& c) { c.ReplyText(Inst(c).Model().dcOffset && Inst(c).Get().dcCoupled ? "DC" : "AC"); }});
	t.push_back({HeaderPattern("OUTPut PON STATe"),
		[](CommandContext& c) {
			// The choice is kept on the instrument itself and not in Settings, so it is written
			// without Edit().
			const int choice = c.Count(1, 1) ? c.Choice(0, {"RST", "RCL0"}) : -1;
			if (choice >= 0)
				Inst(c).powerOnRecall = choice == 1;
		},
		[](CommandContext& c) { c.ReplyText(Inst(c).powerOnRecall ? "RCL0" : "RST"); }});
	t.push_back({HeaderPattern("OUTPut IMPedance [STATe]"),
		[](CommandContext& c) {
			bool on = false;
			if (!c.Count(1, 1) || !c.Boolean(0, on))
				return;
			// Here the capability is tested after parsing, so a malformed parameter reports its
			// own error first, unlike in CapablePhaseValue().
			if (!Inst(c).Model().impedance)
				return c.Error(-221);
			Inst(c).Edit().impedance.enabled = on;
		},
		[](CommandContext& c) { c.ReplyText(Inst(c).Get().impedance.enabled ? "1" : "0"); }});
	// Makes the two impedance entries, which differ only in member and upper limit. Values can be
	// set while the impedance is switched off, as `enabled` is separate.
	const auto impedanceValue = [](const char* pattern, double OutputImpedance::*member, double max) {
		return CommandEntry{HeaderPattern(pattern),
			[=](CommandContext& c) {
				double value = 0;
				if (!c.Count(1, 1) || !c.Number(0, 0, max, value))
					return;
				if (!Inst(c).Model().impedance)
					return c.Error(-221);
				Inst(c).Edit().impedance.*member = value;
			},
			[=](CommandContext& c) { ReplyBoundOr(c, {0, max}, Inst(c).Get().impedance.*member); }};
	};
	t.push_back(impedanceValue("OUTPut IMPedance REAL", &OutputImpedance::resistance, 1));
	t.push_back(impedanceValue("OUTPut IMPedance REACtive", &OutputImpedance::inductance, 0.001));
	t.push_back({HeaderPattern("OUTPut TTLTrg [STATe]"),
		[](CommandContext& c) {
			bool on = false;
			if (c.Count(1, 1) && c.Boolean(0, on))
				Inst(c).Edit().ttltOn = on;
		},
		[](CommandContext& c) { c.ReplyText(Inst(c).Get().ttltOn ? "1" : "0"); }});
	t.push_back({HeaderPattern("OUTPut TTLTrg SOURce"),
		[](CommandContext& c) {
			// The index is cast to TtltSource, so these choices, that type and `kNames` in the
			// query must keep one order.
			const int choice = c.Count(1, 1) ? c.Choice(0, {"BOT", "EOT", "LIST"}) : -1;
			if (choice >= 0)
				Inst(c).Edit().ttltSource = static_cast<TtltSource>(choice);
		},
		[](CommandContext& c) {
			constexpr const char* kNames[] = {"BOT", "EOT", "LIST"};
			c.ReplyText(kNames[static_cast<int>(Inst(c).Get().ttltSource)]);
		}});
	// A setting takes a voltage, but the query answers the chosen range, 150 or 300. Without
	// switchable ranges both bounds are 300.
	t.push_back({HeaderPattern("[SOURce] VOLTage RANGe"), SetVoltageRange,
		[](CommandContext& c) { ReplyBoundOr(c, {Inst(c).Model().voltageRanges ? 150.0 : 300.0, 300}, Inst(c).Get().voltageRange); }});

	// Phases, configuration, modulation.
	t.push_back({HeaderPattern("INSTrument NSELect"),
		[](CommandContext& c) {
			int phase = 1;
			// Phases are numbered from 1 in commands and from 0 in `selectedPhase`; the upper
			// limit is the model's phase count.
			if (c.Count(1, 1) && c.Integer(0, 1, Inst(c).Model().phases, phase))
				Inst(c).selectedPhase = phase - 1;
		},
		[](CommandContext& c) { c.ReplyNumber(Inst(c).selectedPhase + 1); }});
	t.push_back({HeaderPattern("INSTrument COUPle"),
		[](CommandContext& c) {
			const int choice = c.Count(1, 1) ? c.Choice(0, {"ALL", "NONE"}) : -1;
			if (choice >= 0)
				Inst(c).phasesCoupled = choice == 0;
		},
		[](CommandContext& c) { c.ReplyText(Inst(c).phasesCoupled ? "ALL" : "NONE"); }});
	t.push_back({HeaderPattern("SYSTem CONFigure"),
		[](CommandContext& c) {
			// The short name is what gets stored, so the query can return the setting as it is.
			// The order must match the choices below.
			constexpr const char* kNames[] = {"NORM", "PAR", "SER"};
			const int choice = c.Count(1, 1) ? c.Choice(0, {"NORMal", "PARallel", "SERies"}) : -1;
			if (choice < 0)
				return;
			if (!Inst(c).Model().systemConfig)
				return c.Error(-221);
			Inst(c).Edit().systemConfig = kNames[choice];
		},
		[](CommandContext& c) { c.ReplyText(Inst(c).Get().systemConfig); }});
	t.push_back({HeaderPattern("SYSTem CONFigure NOUTputs"),
		[](CommandContext& c) {
			int outputs = 1;
			if (!c.Count(1, 1) || !c.Integer(0, 1, 3, outputs))
				return;
			// 2 lies inside the parsed range but is no valid count, so it gets the out-of-range
			// error here. That leaves 1 and 3, and 3 is refused on a single-phase model.
			if (outputs == 2)
				return c.Error(-222);
			if (outputs > Inst(c).Model().phases)
				return c.Error(-221);
			Inst(c).Edit().outputs = outputs;
			Inst(c).Apply();
		},
		[](CommandContext& c) { c.ReplyNumber(Inst(c).Get().outputs); }});
	t.push_back({HeaderPattern("[SOURce] FM [STATe]"), SetFmState, [](CommandContext& c) { c.ReplyText(Inst(c).Get().fmOn ? "1" : "0"); }});
	t.push_back({HeaderPattern("[SOURce] FM FREQuency"), [](CommandContext& c) { SetFmValue(c, &Settings::fmFrequency); },
		[](CommandContext& c) { ReplyBoundOr(c, {0, 1000}, Inst(c).Get().fmFrequency); }});
	t.push_back({HeaderPattern("[SOURce] FM DEViation"), [](CommandContext& c) { SetFmValue(c, &Settings::fmDeviation); },
		[](CommandContext& c) { ReplyBoundOr(c, {0, 1000}, Inst(c).Get().fmDeviation); }});

	// Waveform memory.
	t.push_back({HeaderPattern("TRACe|DATA DEFine"),
		[](CommandContext& c) {
			if (!c.Count(1, 1))
				return;
			const int error = Inst(c).DefineShape(Unquote(c.params[0]));
			if (error != 0)
				c.Error(error);
		},
		{}});
	t.push_back({HeaderPattern("TRACe|DATA DELete"),
		[](CommandContext& c) {
			if (!c.Count(1, 1))
				return;
			const int error = Inst(c).DeleteShape(Unquote(c.params[0]));
			if (error != 0)
				c.Error(error);
		},
		{}});
	t.push_back({HeaderPattern("TRACe|DATA CATalog"), {}, ReplyCatalog});
	t.push_back({HeaderPattern("TRACe|DATA [DATA]"), SetTrace, ReplyTrace});

	// Transient and acquisition control.
	t.push_back({HeaderPattern("INITiate [IMMediate] [SEQuence#]"),
		[](CommandContext& c) {
			const int sequence = c.suffixes.front();
			if (!SequenceOneOrThree(c, sequence))
				return;
			// Starting an acquisition reports no error number, while starting the transient system
			// can fail and does.
			if (sequence == 3)
				return Inst(c).InitiateAcquisition();
			const int error = Inst(c).Initiate();
			if (error != 0)
				c.Error(error);
		},
		{}});
	t.push_back({HeaderPattern("INITiate CONTinuous [SEQuence#]"),
		[](CommandContext& c) {
			bool on = false;
			if (!c.Count(1, 1) || !c.Boolean(0, on))
				return;
			if (c.suffixes.front() != 1)
				return c.Error(-224);
			Inst(c).Edit().continuous = on;
			// Switching on starts the transient system at once if it is idle; one already under
			// way is not disturbed. If the start fails, the error is queued and the setting stays
			// on.
			if (on && Inst(c).TransientIdle())
			{
				const int error = Inst(c).Initiate();
				if (error != 0)
					c.Error(error);
			}
		},
		[](CommandContext& c) { c.ReplyText(Inst(c).Get().continuous ? "1" : "0"); }});
	AddTriggerCommands(t);
	t.push_back({HeaderPattern("ABORt"), [](CommandContext& c) { Inst(c).Abort(); }, {}});

	// Acquisition set-up and reply format.
	t.push_back(CommonValue("SENSe SWEep TINTerval", &Settings::sampleInterval, Fixed(25e-6, 250e-6)));
	t.push_back({HeaderPattern("SENSe SWEep OFFSet POINts"),
		[](CommandContext& c) {
			int points = 0;
			if (c.Count(1, 1) && c.Integer(0, -(kRecordPoints - 1), 1000000, points))
				Inst(c).Edit().offsetPoints = points;
		},
		[](CommandContext& c) { ReplyBoundOr(c, {-(kRecordPoints - 1), 1000000}, Inst(c).Get().offsetPoints); }});
	t.push_back({HeaderPattern("SENSe NSELect"),
		[](CommandContext& c) {
			int sensor = 1;
			if (!c.Count(1, 1) || !c.Integer(0, 1, 2, sensor))
				return;
			// Sensor 2 is the external analyzer input, which only options 20 and 22 have.
			if (sensor == 2 && !Inst(c).Model().analyzerInput)
				return c.Error(-221);
			Inst(c).sensor = sensor;
		},
		[](CommandContext& c) { c.ReplyNumber(Inst(c).sensor); }});
	t.push_back({HeaderPattern("FORMat [DATA]"),
		[](CommandContext& c) {
			// A second parameter is allowed so that "REAL,32", the form the query returns, can be
			// sent back; it is not read.
			if (!c.Count(1, 2))
				return;
			const int choice = c.Choice(0, {"ASCii", "REAL"});
			if (choice == 1 && !Inst(c).Model().binaryTransfer)
				return c.Error(-221);
			// The format belongs to the session, so two connections can read the same record in
			// different forms. That is why the reply cache has a slot per format.
			if (choice >= 0)
				c.session.format.binary = choice == 1;
		},
		[](CommandContext& c) { c.ReplyText(c.session.format.binary ? "REAL,32" : "ASC"); }});
	t.push_back({HeaderPattern("FORMat BORDer"),
		[](CommandContext& c) {
			const int choice = c.Count(1, 1) ? c.Choice(0, {"NORMal", "SWAPped"}) : -1;
			// The byte order can be set at any time but only affects binary replies.
			if (choice >= 0)
				c.session.format.swapped = choice == 1;
		},
		[](CommandContext& c) { c.ReplyText(c.session.format.swapped ? "SWAP" : "NORM"); }});
	AddMeasurements(t);

	// System.
	t.push_back({HeaderPattern("SYSTem ERRor [NEXT]"), {},
		[](CommandContext& c) {
			// Reading an error takes it off the queue. The reply is the number, a comma and the
			// quoted text.
			const int number = Inst(c).Errors().Pop();
			c.ReplyText(std::to_string(number) + ",\"" + ErrorQueue::Text(number) + '"');
		}});
	t.push_back({HeaderPattern("SYSTem VERSion"), {}, [](CommandContext& c) { c.ReplyText("1991.0"); }});
	t.push_back({HeaderPattern("SYSTem REMote|LOCal|RWLock"),
		[](CommandContext& c) {
			// These words are only meant for the serial interface, where they are accepted without
			// further action.
			if (c.session.kind != Interface::Serial)
				c.Error(603);
		},
		{}});
	return t;
}

// Keys are the complete names, with the question mark for queries, so "*SRE" and "*SRE?" are
// separate entries.
std::map<std::string, CommandHandler> BuildCommon()
{
	std::map<std::string, CommandHandler> m;
	m["*IDN?"] = [](CommandContext& c) {
		const ModelInfo& model = Inst(c).Model();
		c.ReplyText("KORVANE," + model.name + "," + model.serial + "," + model.firmware);
	};
	m["*OPT?"] = [](CommandContext& c) { c.ReplyNumber(Inst(c).Model().option); };
	m["*OPC?"] = [](CommandContext& c) { c.ReplyText("1"); };
	m["*OPC"] = [](CommandContext&) {};
	m["*WAI"] = [](CommandContext&) {};
	m["*CLS"] = [](CommandContext& c) { Inst(c).Errors().Clear(); };
	m["*RST"] = [](CommandContext& c) {
		Inst(c).Reset();
		// The reply format is part of the session and is not reached by Instrument::Reset(). Other
		// sessions keep theirs.
		c.session.format = ReplyFormat{};
	};
	m["*TST?"] = [](CommandContext& c) { c.ReplyText("0"); };
	m["*STB?"] = [](CommandContext& c) {
		// 4 stands for a non-empty error queue, and 64 is added when that bit is enabled: with an
		// enable mask of 4 and an error waiting, the reply is 68. Reading the status takes nothing
		// off the queue.
		const int status = Inst(c).Errors().Empty() ? 0 : 4;
		c.ReplyNumber(status | ((status & Inst(c).serviceRequestEnable) != 0 ? 64 : 0));
	};
	m["*SRE"] = [](CommandContext& c) {
		int mask = 0;
		// Bit 64 is the summary that *STB? computes, so it cannot enable itself: a mask of 255 is
		// stored as 191.
		if (c.Count(1, 1) && c.Integer(0, 0, 255, mask))
			Inst(c).serviceRequestEnable = mask & ~64;
	};
	m["*SRE?"] = [](CommandContext& c) { c.ReplyNumber(Inst(c).serviceRequestEnable); };
	m["*SAV"] = [](CommandContext& c) {
		int slot = 0;
		if (c.Count(1, 1) && c.Integer(0, 0, kSavedStates - 1, slot))
			Inst(c).Save(slot);
	};
	m["*RCL"] = [](CommandContext& c) {
		int slot = 0;
		// Slots run from 0 to kSavedStates - 1, the same range as for *SAV.
		if (c.Count(1, 1) && c.Integer(0, 0, kSavedStates - 1, slot))
			Inst(c).Recall(slot);
	};
	m["*TRG"] = [](CommandContext& c) { Inst(c).BusTrigger(); };
	return m;
}

} // namespace

void CommandContext::Error(int number) const { session.instrument.Errors().Push(number); }

// Pushes at most one error: -104 for too few parameters, -108 for too many. Callers just return
// when it is false.
bool CommandContext::Count(size_t least, size_t most) const
{
	if (params.size() < least)
	{
		Error(-104);
		return false;
	}
	if (params.size() > most)
	{
		Error(-108);
		return false;
	}
	return true;
}

// Reads a parameter as a number between min and max, where the words MIN and MAX stand for the
// bounds themselves. `value` may already be overwritten when the result is false, so callers use
// it only on true.
bool CommandContext::Number(size_t index, double min, double max, double& value) const
{
	if (index >= params.size())
	{
		Error(-104);
		return false;
	}
	const std::string& text = params[index];
	if (Names(text, "MINimum"))
		value = min;
	else if (Names(text, "MAXimum"))
		value = max;
	else
	{
		const int error = ParseNumber(text, value);
		if (error != 0)
		{
			Error(error);
			return false;
		}
		// Out-of-range values are refused, not clamped, so the setting keeps its old value.
		if (value < min || value > max)
		{
			Error(-222);
			return false;
		}
	}
	return true;
}

bool CommandContext::Integer(size_t index, double min, double max, int& value) const
{
	double number = 0;
	if (!Number(index, min, max, number))
		return false;
	// The range is tested before rounding, which cannot lead out of it as long as the bounds are
	// whole numbers. 1.4 gives 1 and 2.5 gives 3.
	value = static_cast<int>(std::lround(number));
	return true;
}

bool CommandContext::Boolean(size_t index, bool& value) const
{
	if (index >= params.size())
	{
		Error(-104);
		return false;
	}
	const std::string& text = params[index];
	if (Names(text, "ON") || Names(text, "OFF"))
	{
		value = Names(text, "ON");
		return true;
	}
	double number = 0;
	// MIN and MAX are not understood here. Whatever the number's own error would be, the reported
	// one is -224.
	if (ParseNumber(text, number) != 0)
	{
		Error(-224);
		return false;
	}
	// Rounded first: 0.4 is off, 0.6 is on, and a negative number such as -1 is on.
	value = std::lround(number) != 0;
	return true;
}

// Returns the index of the first matching choice, or -1 after queuing an error. Callers cast the
// index to an enum, so the order of the list matters.
int CommandContext::Choice(size_t index, std::initializer_list<const char*> choices) const
{
	if (index >= params.size())
	{
		Error(-104);
		return -1;
	}
	int i = 0;
	for (const char* choice : choices)
	{
		if (Names(params[index], choice))
			return i;
		i++;
	}
	double number = 0;
	// A number where a word is expected gives -128, an unknown word -224.
	Error(ParseNumber(params[index], number) == 0 ? -128 : -224);
	return -1;
}

// Looks at the first parameter only. Anything else in a query, or nothing at all, means the
// present value and raises no error.
int CommandContext::Bound() const
{
	if (params.empty())
		return 0;
	if (Names(params[0], "MINimum"))
		return -1;
	if (Names(params[0], "MAXimum"))
		return 1;
	return 0;
}

void CommandContext::ReplyNumber(double value) { reply += FormatNumber(value); }

void CommandContext::ReplyText(std::string_view text)
{
	// A shared reply came first, so it is copied into the text before anything is appended; this
	// keeps several answers in order.
	if (sharedReply)
	{
		reply = *sharedReply;
		sharedReply.reset();
	}
	// Room for the line end too: a long reply then goes out without another copy.
	if (reply.empty())
		reply.reserve(text.size() + 1);
	reply += text;
}

void CommandContext::ReplyShared(std::shared_ptr<const std::string> text)
{
	// Sharing spares a copy of a long array but only works when it is the sole content of the
	// reply. With other text present, or an empty string, the normal path is taken.
	if (reply.empty() && !sharedReply && !text->empty())
		sharedReply = std::move(text);
	else
		ReplyText(*text);
}

// Seven significant digits in the shorter of fixed and exponent form: 13.13 stays "13.13" and
// kNoValue becomes "9.9e+37". The result does not depend on the locale.
std::string FormatNumber(double value)
{
	char buffer[32];
	const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7).ptr;
	return std::string(buffer, end);
}

const std::vector<CommandEntry>& CommandTable()
{
	// Built on the first call; the language makes this initialisation run once even with several
	// threads, and the reference stays valid until the program ends.
	static const std::vector<CommandEntry> table = BuildTable();
	return table;
}

const CommandHandler* CommonCommand(const std::string& name)
{
	static const std::map<std::string, CommandHandler> common = BuildCommon();
	// The lookup is exact, so the caller must pass the name in capitals with its star. The
	// returned pointer refers into the static map and is null for an unknown command.
	const auto it = common.find(name);
	return it == common.end() ? nullptr : &it->second;
}

} // namespace acsim
