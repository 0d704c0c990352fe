// The standard power tests of the "Tests" menu: each builds a transient list relative to the present
// output (voltage setting V, frequency setting f) for the transient editor to run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace acs {

class CACPowerSource;
class CTransientEditorState;
class Profile;

// Steps for CTransientEditorState::LoadGeneratedList. Empty vectors are columns the test leaves alone.
struct GeneratedList
{
	int count = 0;
	std::vector<double> volts;
	std::vector<double> durations;
	std::vector<double> voltSlews;
	std::vector<double> dcOffsets;
	std::vector<double> frequencies;
	// 1-based step that triggers the measurement; -1 for none.
	int measureStep = -1;

	void LoadInto(CTransientEditorState& editor) const;
};

// Each parameter set is remembered in its own profile section; Load gives the defaults for missing keys.
struct InrushParameters
{
	double finalVoltage = 120;
	double phase = 90;  // turn-on angle, degrees

	void Load(Profile& profile);
	void Save(Profile& profile) const;
};

enum class DropoutTrigger { None, StartOfDropout, EndOfDropout };

struct DropoutParameters
{
	double cycles = 1.0;
	double voltage = 0.0;
	double phase = 90.0;
	// Chosen in the dialog each time; not remembered.
	DropoutTrigger trigger = DropoutTrigger::StartOfDropout;

	void Load(Profile& profile);
	void Save(Profile& profile) const;
};

struct SurgeSagParameters
{
	double t1 = 0.2;  // ramp to the surge/sag level, s
	double t2 = 3.0;  // time at the level, s
	double t3 = 0.2;  // ramp back, s
	double voltage = 60.0;

	void Load(Profile& profile);
	void Save(Profile& profile) const;
};

struct RingParameters
{
	double dcLevel = 48;
	double frequency = 20;
	double amplitude = 80;  // Vrms
	double ringTime = 3;    // Ton, s
	double offTime = 3;     // Toff, s

	void Load(Profile& profile);
	void Save(Profile& profile) const;
};

// Below 1 V asks whether to go on; true to go on.
bool ContinueAtLowVoltage(double presentVoltage);
// Voltage and current waveforms on, harmonic displays off.
void SelectWaveformsOnly(uint32_t& mainMask);

// mainMask is the document's main measurement selection; the tests that fetch waveforms select them.
// The generators that ask a question give nothing when it is answered No.
GeneratedList GenerateInrush(const InrushParameters& p, double presentVoltage, double presentFrequency,
	uint32_t& mainMask);
std::optional<GeneratedList> GenerateDropout(const DropoutParameters& p, double presentVoltage,
	double presentFrequency, uint32_t& mainMask);
std::optional<GeneratedList> GenerateSurgeSag(const SurgeSagParameters& p, double presentVoltage,
	double presentFrequency);
std::optional<GeneratedList> GenerateRing(const RingParameters& p, CACPowerSource& source);

} // namespace acs
