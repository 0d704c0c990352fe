// The main window's output panel without its widgets: the five output values, the edit mask, the checks
// against the user's and the instrument's limits, the commit and spin sequences and the read-back of the
// instrument's state at connection time.
#pragma once

#include "transport/CInstrumentIO.h"

#include <array>
#include <string>
#include <string_view>

namespace acs {

class CACPowerSource;
class CAcsdeskDoc;
struct DocumentSettings;
struct SourceLimits;

// Bits of the edit mask: the fields typed into since the last commit.
enum EditBit : int
{
	EDIT_VOLTAGE = 1,
	EDIT_FREQUENCY = 2,
	EDIT_DC_OFFSET = 4,
	EDIT_CURRENT_LIMIT = 8,
	EDIT_PEAK_CURRENT = 16,
};

// The order in which a commit sends the edited fields.
inline constexpr std::array<EditBit, 5> CommitOrder = {
	EDIT_VOLTAGE, EDIT_FREQUENCY, EDIT_CURRENT_LIMIT, EDIT_PEAK_CURRENT, EDIT_DC_OFFSET};

// What an Apply* setter returns when the user limits reject the value (nothing is sent).
inline constexpr IoResult USER_LIMIT_REJECTED = 203;

inline constexpr const char* UnknownModel = "Unknown";

struct PanelValues
{
	double voltage = 0;
	double dcOffset = 0;
	double frequency = 60.0;
	double currentLimit = 0;
	double peakCurrent = 1.0;

	double& operator[](EditBit field);
	double operator[](EditBit field) const;
};

// The identification reply split as "%[^,],%[^,],%[^,],%[^,]" with at most 64 characters per field:
// the split stops at an empty field or after a field that had to be cut.
struct IdentityFields
{
	static constexpr size_t MaxFieldLength = 64;

	std::string manufacturer;
	std::string model;
	std::string serialNumber;
	std::string firmware;
};
IdentityFields SplitIdentity(std::string_view reply);
// "QX " followed by the model field.
std::string ModelTextOf(const IdentityFields& fields);

// A stored or accepted value as the fields show it: "%8.*f" with three decimals.
std::string FieldText(double value);
// A field's text read as a decimal number (blanks around it allowed); NaN when it is not one.
double FieldValue(std::string_view text);

// String 144.
std::string UserLimitMessage(double value, double min, double max);
// Passes when min <= value <= max; otherwise shows string 144 and fails.
bool CheckUserLimit(double min, double max, double value);
// "Please enter a number between %8.*f and %8.*f for %s".
std::string InstrumentLimitMessage(double min, double max, std::string_view name);

// The name a field has in the instrument-limit message ("voltage", "DC level", ...).
const char* FieldName(EditBit field);
// Voltage, DC offset and frequency have user limits; false for the others.
bool UserLimitsOf(const DocumentSettings& settings, EditBit field, double& min, double& max);
void InstrumentLimitsOf(const SourceLimits& limits, EditBit field, double& min, double& max);
// The spin step of a field (the DC offset spins with the voltage step).
double StepOf(const DocumentSettings& settings, EditBit field);
// stored - delta * step; clamped into [min, max] when asked.
double SpinValue(double stored, int delta, double step, bool clamp, double min, double max);

// What the panel keeps between the instrument operations.
struct PanelState
{
	PanelValues values;
	int editMask = 0;
	int phaseIndex = 0;  // 0-based
	bool allPhases = false;
	bool outputOn = false;
	double voltageRange = 0;  // scales the voltage plot
	std::string modelText = UnknownModel;
	std::string firmware;
	bool otherPhasesEnabled = false;  // phase buttons 2 and 3 are usable
};

class COutputPanel
{
public:
	explicit COutputPanel(CAcsdeskDoc& document) : m_document(document) {}
	COutputPanel(const COutputPanel&) = delete;
	COutputPanel& operator=(const COutputPanel&) = delete;

	// 0 on success (the value becomes the stored one), USER_LIMIT_REJECTED after string 144, or the
	// source setter's result. Without a source nothing is sent and the result is IO_NOT_OPEN.
	IoResult ApplyVoltage(double volts);
	// A negative frequency becomes 0.
	IoResult ApplyFrequency(double hertz);
	IoResult ApplyDcOffset(double volts);
	IoResult ApplyCurrentLimit(double amps);
	IoResult ApplyPeakCurrent(double amps);
	IoResult Apply(EditBit field, double value);

	// Checks the five field texts (in the order of EditBit's fields: voltage, frequency, DC offset,
	// current limit, peak current): first the user limits of voltage, DC offset and frequency, then
	// every field against the instrument's limits. The first failure shows its message and returns its
	// field; 0 when all pass, with the values in entered.
	int ValidateEntries(const std::array<std::string, 5>& texts, PanelValues& entered) const;
	// Sends the fields of the mask in CommitOrder; stops at the first non-zero result and returns it,
	// with failedField set to the field that failed.
	IoResult SendEdits(int mask, const PanelValues& entered, EditBit& failedField);
	// The spin arrow of a field: the new value is sent at once. Throws what the source throws.
	IoResult Spin(EditBit field, int delta);

	// Reads the present output settings into the stored values.
	void ReadOutputSettings();
	// Reads the instrument's error queue; with show, an error is shown in an "Instrument Error" box.
	bool CheckInstrumentErrors(bool show);
	// The values a connection starts from: no output, 60 Hz, model "Unknown".
	void ResetForConnection();
	// Opens the source's connection with its stored parameters.
	IoResult OpenConnection();
	// Identification, system configuration, waveform catalog, limits, output state, phases, output
	// settings and the acquisition trigger set-up, in this order. A failure throws CAcSrcException with
	// the step's message in front.
	void ReadInstrumentState();

	PanelState& State() { return m_state; }
	const PanelState& State() const { return m_state; }

private:
	CACPowerSource* Source() const;
	IoResult ApplyChecked(EditBit field, double value);

	CAcsdeskDoc& m_document;
	PanelState m_state;
};

} // namespace acs
