/*
 * Moves the output settings between the panel's text fields, the stored panel state and the power
 * source. Typed texts go through ValidateEntries, which parses and checks them, and then
 * SendEdits, which applies the masked fields in CommitOrder; Spin starts from the stored value
 * instead. Both end in ApplyChecked, which stores a value only after the source has accepted it.
 * ReadInstrumentState goes the other way and fills the state from the instrument.
 */
#include "panel/OutputPanel.h"

#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "instrument/ScpiText.h"
#include "measurement/MeasurementCycle.h"
#include "platform/UserPrompt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace acs {

namespace {

constexpr int FieldPrecision = 3;

// The order of the field checks: the user limits, then the instrument's.
constexpr EditBit UserLimitChecks[] = {EDIT_VOLTAGE, EDIT_DC_OFFSET, EDIT_FREQUENCY};
constexpr EditBit InstrumentLimitChecks[] = {
	EDIT_VOLTAGE, EDIT_DC_OFFSET, EDIT_FREQUENCY, EDIT_CURRENT_LIMIT, EDIT_PEAK_CURRENT};

// Gives the position of a field's text in the array passed to ValidateEntries, which differs from
// the order of the checks: frequency is text 1 but is checked third.
int IndexOf(EditBit field)
{
	switch (field)
	{
	case EDIT_VOLTAGE: return 0;
	case EDIT_FREQUENCY: return 1;
	case EDIT_DC_OFFSET: return 2;
	case EDIT_CURRENT_LIMIT: return 3;
	case EDIT_PEAK_CURRENT: return 4;
	}
	return 0;
}

std::string Trimmed(std::string_view text)
{
	const size_t first = text.find_first_not_of(" \t\r\n");
	if (first == std::string_view::npos)
		return {};
	const size_t last = text.find_last_not_of(" \t\r\n");
	return std::string(text.substr(first, last - first + 1));
}

// Runs one step of the read-back; a failure carries the step's message in front of its own.
template <typename Step>
void RunStep(const char* message, Step step)
{
	try
	{
		step();
	}
	catch (const std::exception& e)
	{
		throw ToAcSrcException(e, message);
	}
}

void RaiseUnlessSuccess(CACPowerSource& source, IoResult result, const char* message)
{
	if (result == IO_SUCCESS)
		return;
	CAcSrcException error(result, source.IO().GetLastError().text);
	if (*message)
		error.Prefix(message);
	throw error;
}

} // namespace

// The value of a field, for the const and the mutable values alike.
template <typename Values>
auto& ValueOf(Values& values, EditBit field)
{
	switch (field)
	{
	case EDIT_VOLTAGE: return values.voltage;
	case EDIT_FREQUENCY: return values.frequency;
	case EDIT_DC_OFFSET: return values.dcOffset;
	case EDIT_CURRENT_LIMIT: return values.currentLimit;
	case EDIT_PEAK_CURRENT: return values.peakCurrent;
	}
	return values.voltage;
}

double& PanelValues::operator[](EditBit field)
{
	return ValueOf(*this, field);
}

double PanelValues::operator[](EditBit field) const
{
	return ValueOf(*this, field);
}

// Cuts the reply at its commas, in the order of the targets. Fields not reached stay empty:
// "A,B,,D" gives manufacturer A and model B, and the D is never stored.
IdentityFields SplitIdentity(std::string_view reply)
{
	IdentityFields fields;
	std::string* const targets[] = {&fields.manufacturer, &fields.model, &fields.serialNumber, &fields.firmware};
	size_t position = 0;
	for (std::string* target : targets)
	{
		const size_t end = std::min(reply.find(',', position), reply.size());
		const size_t length = end - position;
		// An empty field matches nothing, and the rest of the reply is not read.
		if (length == 0)
			break;
		*target = std::string(reply.substr(position, std::min(length, IdentityFields::MaxFieldLength)));
		// A field that had to be cut is not followed by its comma, which ends the split too.
		if (length > IdentityFields::MaxFieldLength || end == reply.size())
			break;
		position = end + 1;
	}
	return fields;
}

std::string ModelTextOf(const IdentityFields& fields)
{
	return "QX " + fields.model;
}

std::string FieldText(double value)
{
	// Pads to eight characters, so 60 becomes "  60.000"; FieldValue trims the blanks again.
	return FormatScpi("%8.*f", FieldPrecision, value);
}

// Accepts a number only when it fills the whole trimmed text: " +5 " gives 5, while "5V" and an
// empty text give NaN. from_chars also reads "inf" and "nan", which the isfinite test turns into
// NaN.
double FieldValue(std::string_view text)
{
	const std::string trimmed = Trimmed(text);
	// from_chars takes no leading plus sign.
	std::string_view number = trimmed;
	if (!number.empty() && number.front() == '+')
		number.remove_prefix(1);
	double value = 0;
	const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
	if (number.empty() || error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
		return std::numeric_limits<double>::quiet_NaN();
	return value;
}

std::string UserLimitMessage(double value, double min, double max)
{
	return FormatScpi("The value %g is not within the user defined limits. Please enter a value between %g and %g",
		value, min, max);
}

bool CheckUserLimit(double min, double max, double value)
{
	if (min <= value && value <= max)
		return true;
	CurrentPrompt().Show(UserLimitMessage(value, min, max), PromptIcon::Warning);
	return false;
}

std::string InstrumentLimitMessage(double min, double max, std::string_view name)
{
	return FormatScpi("Please enter a number between %8.*f and %8.*f for %.*s", FieldPrecision, min, FieldPrecision,
		max, static_cast<int>(name.size()), name.data());
}

const char* FieldName(EditBit field)
{
	switch (field)
	{
	case EDIT_VOLTAGE: return "voltage";
	case EDIT_FREQUENCY: return "frequency";
	case EDIT_DC_OFFSET: return "DC level";
	case EDIT_CURRENT_LIMIT: return "RMS current";
	case EDIT_PEAK_CURRENT: return "peak current";
	}
	return "";
}

// Returns false for the two current fields, which have no user limits, and then leaves min and max
// unchanged.
bool UserLimitsOf(const DocumentSettings& settings, EditBit field, double& min, double& max)
{
	switch (field)
	{
	case EDIT_VOLTAGE:
		min = settings.userVoltageMin;
		max = settings.userVoltageMax;
		return true;
	case EDIT_DC_OFFSET:
		min = settings.userDcVoltageMin;
		max = settings.userDcVoltageMax;
		return true;
	case EDIT_FREQUENCY:
		min = settings.userFrequencyMin;
		max = settings.userFrequencyMax;
		return true;
	default: return false;
	}
}

void InstrumentLimitsOf(const SourceLimits& limits, EditBit field, double& min, double& max)
{
	switch (field)
	{
	case EDIT_VOLTAGE:
		min = limits.voltageMin;
		max = limits.voltageMax;
		break;
	case EDIT_FREQUENCY:
		min = limits.frequencyMin;
		max = limits.frequencyMax;
		break;
	case EDIT_DC_OFFSET:
		min = limits.dcOffsetMin;
		max = limits.dcOffsetMax;
		break;
	case EDIT_CURRENT_LIMIT:
		min = limits.currentMin;
		max = limits.currentMax;
		break;
	case EDIT_PEAK_CURRENT:
		min = limits.peakCurrentMin;
		max = limits.peakCurrentMax;
		break;
	}
}

double StepOf(const DocumentSettings& settings, EditBit field)
{
	switch (field)
	{
	case EDIT_VOLTAGE:
	case EDIT_DC_OFFSET: return settings.voltageStep;
	case EDIT_FREQUENCY: return settings.frequencyStep;
	case EDIT_CURRENT_LIMIT: return settings.currentStep;
	case EDIT_PEAK_CURRENT: return settings.peakCurrentStep;
	}
	return 0;
}

// Subtracts delta, so a negative delta raises the value: 120 with delta -1 and step 0.5 gives
// 120.5, or 120 when clamped to a maximum of 120.
double SpinValue(double stored, int delta, double step, bool clamp, double min, double max)
{
	double value = stored - delta * step;
	if (clamp)
	{
		if (value < min)
			value = min;
		else if (value > max)
			value = max;
	}
	return value;
}

CACPowerSource* COutputPanel::Source() const
{
	return m_document.GetSource();
}

// Checks the user limits first, so a refused value never reaches the source, and reports that with
// USER_LIMIT_REJECTED after the warning has been shown. The two current fields skip this check and
// go straight to the source's setter.
IoResult COutputPanel::ApplyChecked(EditBit field, double value)
{
	double min = 0;
	double max = 0;
	if (UserLimitsOf(m_document.Settings(), field, min, max) && !CheckUserLimit(min, max, value))
		return USER_LIMIT_REJECTED;
	CACPowerSource* source = Source();
	if (!source)
		return IO_NOT_OPEN;
	IoResult result = IO_SUCCESS;
	switch (field)
	{
	case EDIT_VOLTAGE: result = source->SetVoltage(value); break;
	case EDIT_FREQUENCY: result = source->SetFrequency(value); break;
	case EDIT_DC_OFFSET: result = source->SetDcOffset(value); break;
	case EDIT_CURRENT_LIMIT: result = source->SetCurrentLimit(value); break;
	case EDIT_PEAK_CURRENT: result = source->SetPeakCurrentLimit(value); break;
	}
	// After a failure the state still holds the last accepted value, which is what Spin counts
	// from.
	if (result == IO_SUCCESS)
		m_state.values[field] = value;
	return result;
}

IoResult COutputPanel::ApplyVoltage(double volts)
{
	return ApplyChecked(EDIT_VOLTAGE, volts);
}

IoResult COutputPanel::ApplyFrequency(double hertz)
{
	// A negative frequency becomes 0 before the user limits are checked, so the check and the
	// stored value both see 0.
	return ApplyChecked(EDIT_FREQUENCY, hertz < 0 ? 0.0 : hertz);
}

IoResult COutputPanel::ApplyDcOffset(double volts)
{
	return ApplyChecked(EDIT_DC_OFFSET, volts);
}

IoResult COutputPanel::ApplyCurrentLimit(double amps)
{
	return ApplyChecked(EDIT_CURRENT_LIMIT, amps);
}

IoResult COutputPanel::ApplyPeakCurrent(double amps)
{
	return ApplyChecked(EDIT_PEAK_CURRENT, amps);
}

IoResult COutputPanel::Apply(EditBit field, double value)
{
	// Frequency takes its own route so that the clamp at 0 also holds for typed and spun values.
	return field == EDIT_FREQUENCY ? ApplyFrequency(value) : ApplyChecked(field, value);
}

// Returns 0 when all five entries pass, else the bit of the first field that failed, after one
// warning. The texts are parsed before the first check, so `entered` is filled either way; nothing
// is sent or stored in the panel state.
int COutputPanel::ValidateEntries(const std::array<std::string, 5>& texts, PanelValues& entered) const
{
	for (EditBit field : InstrumentLimitChecks)
		entered[field] = FieldValue(texts[IndexOf(field)]);
	double min = 0;
	double max = 0;
	for (EditBit field : UserLimitChecks)
	{
		// A text that is no number is left to the instrument-limit check, whose message asks for one.
		if (std::isnan(entered[field]))
			continue;
		UserLimitsOf(m_document.Settings(), field, min, max);
		if (!CheckUserLimit(min, max, entered[field]))
			return field;
	}
	const CACPowerSource* source = Source();
	const SourceLimits limits = source ? source->GetLimits() : SourceLimits();
	for (EditBit field : InstrumentLimitChecks)
	{
		InstrumentLimitsOf(limits, field, min, max);
		// Written as a negated range test so that NaN fails it; value < min || value > max would
		// let NaN pass.
		if (!(min <= entered[field] && entered[field] <= max))
		{
			CurrentPrompt().Show(InstrumentLimitMessage(min, max, FieldName(field)), PromptIcon::Warning);
			return field;
		}
	}
	return 0;
}

// Stops at the first failure and sets failedField only then. Fields sent before it stay applied
// and stored, so a failed call can leave part of the edits in force.
IoResult COutputPanel::SendEdits(int mask, const PanelValues& entered, EditBit& failedField)
{
	for (EditBit field : CommitOrder)
	{
		if (!(mask & field))
			continue;
		const IoResult result = Apply(field, entered[field]);
		if (result != IO_SUCCESS)
		{
			failedField = field;
			return result;
		}
	}
	return IO_SUCCESS;
}

// Clamps to the user limits before applying, so a step past a limit stops at it instead of raising
// the warning. The two current fields have no user limits and are passed on unclamped.
IoResult COutputPanel::Spin(EditBit field, int delta)
{
	const DocumentSettings& settings = m_document.Settings();
	double min = 0;
	double max = 0;
	const bool clamp = UserLimitsOf(settings, field, min, max);
	return Apply(field, SpinValue(m_state.values[field], delta, StepOf(settings, field), clamp, min, max));
}

void COutputPanel::ReadOutputSettings()
{
	CACPowerSource* source = Source();
	if (!source)
		return;
	m_state.values.voltage = source->GetVoltage();
	m_state.values.currentLimit = source->GetCurrentLimit();
	m_state.values.frequency = source->GetFrequency();
	if (source->HasCap(CAP_PEAK_CURRENT))
		m_state.values.peakCurrent = source->GetPeakCurrentLimit();
	if (source->HasCap(CAP_DC_OFFSET))
		m_state.values.dcOffset = source->GetDcOffset();
	m_state.voltageRange = source->HasCap(CAP_VOLT_RANGES) ? source->GetVoltageRange() : source->VoltageMax();
}

bool COutputPanel::CheckInstrumentErrors(bool show)
{
	CACPowerSource* source = Source();
	if (!source)
		return false;
	// The queue is read even when `show` is false; the flag only controls the message.
	const int error = source->ReadErrorQueue();
	if (error != 0 && show)
		CurrentPrompt().Show(FormatScpi("Error number %d: ", error) + source->ErrorText(error), PromptIcon::None,
			"Instrument Error");
	return error != 0;
}

// Puts starting values in place until the instrument has been read. A source without
// CAP_PEAK_CURRENT keeps the 1.0 set here, because ReadOutputSettings skips that query.
void COutputPanel::ResetForConnection()
{
	m_state.values.voltage = 0;
	m_state.values.currentLimit = 0;
	m_state.values.frequency = 60.0;
	m_state.values.peakCurrent = 1.0;
	m_state.outputOn = false;
	m_state.modelText = UnknownModel;
}

IoResult COutputPanel::OpenConnection()
{
	CACPowerSource* source = Source();
	return source ? source->Open() : IO_NOT_OPEN;
}

// Reads the connected source step by step: identity, limits, output state, phases, settings. A
// failed step throws, so the later ones do not run and the state keeps what was filled before it.
void COutputPanel::ReadInstrumentState()
{
	CACPowerSource* source = Source();
	if (!source)
		return;

	// Set first, so that a failed or empty identification leaves the unknown model and not the
	// previous one.
	m_state.modelText = UnknownModel;
	RunStep("\nError occurred querying Source for model ID.", [&] {
		source->ReadErrorQueue();
		const std::string identification = Trimmed(source->Identify());
		// Leaves only this step; the limits and the rest are still read.
		if (identification.empty())
			return;
		const IdentityFields fields = SplitIdentity(identification);
		m_state.firmware = fields.firmware;
		m_state.modelText = ModelTextOf(fields);
		source->SetModel(m_state.modelText);
	});

	if (source->HasCap(CAP_SYSCONF) && Trimmed(source->QueryText("SYST:CONF?")) != "NORM")
		source->SendCommand("SYST:CONF NORM");

	const char* const limitsMessage = "\nError occurred reading instrument limits.";
	RaiseUnlessSuccess(*source, source->RefreshWaveformCatalog(), limitsMessage);
	RaiseUnlessSuccess(*source, source->QueryLimits(), limitsMessage);

	RunStep("\nError occurred querying instrument output state.", [&] { m_state.outputOn = source->GetOutputState(); });

	if (source->HasCap(CAP_MULTI_PHASE))
	{
		RunStep("\nError occurred querying Source re:phase coupling.",
			[&] { m_state.allPhases = source->ArePhasesCoupled(); });
		// A phase outside 1..3 from a damaged settings file selects phase 1.
		const int phase = std::clamp(m_document.Settings().selectedPhase, 1, 3);
		// The index counts from 0 and the phase from 1: phase 2 is stored as index 1.
		m_state.phaseIndex = phase - 1;
		RaiseUnlessSuccess(*source, source->SelectPhase(phase), "");
		m_state.otherPhasesEnabled = source->GetOutputCount() != 1;
	}
	else
	{
		m_state.allPhases = false;
		m_state.phaseIndex = 0;
		m_state.otherPhasesEnabled = false;
	}

	// Comes after the phase selection, so the settings are queried with the chosen phase selected.
	ReadOutputSettings();

	RunStep("\nError occurred setting up measurement parameters.", [&] { SendAcquisitionSetUp(*source); });
}

} // namespace acs
