// The "Output Control" dialog without its widgets: slew rates, per-phase angles, stored states, power-on
// recall, coupling, voltage range and output mode, each sent to the document's source as the user changes
// it. Every failure is shown here with its context text.
#pragma once

#include <array>

namespace acs {

class CACPowerSource;
class CAcsdeskDoc;

struct OutputControlValues
{
	double voltageSlew = 0;    // V/s
	double frequencySlew = 0;  // Hz/s
	double dcOffsetSlew = 0;   // V/s
	std::array<double, 3> phases{};  // degrees
	int stateNumber = 0;       // 0..15
	bool powerOnRecall = false;
	bool dcCoupled = false;
	bool highRange = false;    // the 300 V range
	bool threePhase = false;   // output mode
};

enum class SlewKind { Voltage, Frequency, DcOffset };

// One percent of the present value per click: value - value × delta × 0.01, within 0…9.9e37.
double SteppedSlew(double value, int delta);
// A tenth of a degree per click; beyond ±360 the phase starts again at 0.
double SteppedPhase(double value, int delta);

class OutputControl
{
public:
	static constexpr int StateCount = 16;

	// restorePhase is the phase that per-phase commands select again when they are done (1..3).
	OutputControl(CAcsdeskDoc& document, int restorePhase);

	// Enable rules of the controls.
	bool HasCap(int cap) const;
	bool RangesEnabled() const;
	bool OutputModeEnabled() const;
	bool DcControlsEnabled() const;
	// Phases 2 and 3 are read and sent only in three-phase mode of a multi-phase source.
	bool PerPhase() const;

	// Reads every value (the wait cursor on); false after "Error getting AC source state:".
	bool Read();

	// The arrows: the new value is sent at once and kept only when the source took it.
	void SpinSlew(SlewKind kind, int delta);
	void SpinPhase(int phase, int delta);
	void SetCoupling(bool dc);
	// Range, then the error queue; every value is read again and the main panel reconnects.
	void SetVoltageRange(bool high);
	void SetOutputMode(bool threePhase);
	void SetPowerOnRecall(bool on);
	// The values as they stand (after the fields were taken), then "*SAV" with the state number.
	void Store();
	void Recall();
	void ResetSource();
	// Enter: the values sent as Store sends them, without saving a state. False after a message.
	bool Apply();

	OutputControlValues values;

private:
	CACPowerSource* Source() const;
	// Phases, slews and power-on state.
	void SendValues(CACPowerSource& source);
	void Reconnect();

	CAcsdeskDoc& m_document;
	int m_restorePhase;
};

} // namespace acs
