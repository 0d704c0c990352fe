/*
 * Turns a few test parameters and the present output settings into short transient lists, and
 * keeps the parameters in a profile between runs. Load fills a parameter set, a generator builds a
 * GeneratedList from it, and LoadInto hands that list to the editor. Inrush, dropout and surge/sag
 * derive their times from the present frequency, which therefore has to be above zero. Prompts
 * come before the mask is changed or the list is built, so an answer that stops a test leaves the
 * measurement selection as it was.
 */
#include "TestGenerators.h"

#include "instrument/CACPowerSource.h"
#include "platform/Profile.h"
#include "platform/UserPrompt.h"
#include "transients/TransientEditorState.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace acs {

namespace {

// Stands in for a zero ramp time, so that the ramp becomes a jump instead of a division by zero.
constexpr double kShortestRamp = 1e-6;

// Harmonic displays off; voltage and current waveforms on.
constexpr uint32_t kWaveformsOnlyMask = 0xE07FFFFF;
// Bits 21 and 22. The keep mask above clears bits 23 to 28 and leaves the rest of the selection
// alone.
constexpr uint32_t kWaveformBits = 0x600000;
// Inrush also drops the current THD reading and selects the peak current reading.
constexpr uint32_t kInrushKeepMask = 0xE07FFFBF;
// Bits 21 and 22 again, plus bit 8; the inrush keep mask clears bit 6 as well as bits 23 to 28.
constexpr uint32_t kInrushBits = 0x600100;

// Keeps up to six significant digits, padded on the left to six characters: 0.2 is written with
// three leading spaces, 1234567 as 1.23457e+06.
void WriteNumber(Profile& profile, const char* section, const char* key, double value)
{
	char text[64];
	std::snprintf(text, sizeof text, "%6.6g", value);
	profile.Write(section, key, text);
}

// Integer keys keep the whole part only: 20.5 Hz is remembered as 20.
void WriteWhole(Profile& profile, const char* section, const char* key, double value)
{
	profile.WriteInt(section, key, static_cast<int>(std::trunc(value)));
}

} // namespace

// Above 1 V this returns without a question. At exactly 1 V or less the user decides, and an
// answer other than Yes counts as a refusal.
bool ContinueAtLowVoltage(double presentVoltage)
{
	if (presentVoltage > 1.0)
		return true;
	return CurrentPrompt().Ask({"The Output Voltage is set below 1V. The output voltage should be set to the nominal "
								"voltage needed for this test.\n Do you want to continue?",
			   {}, PromptButtons::YesNo, PromptIcon::Question})
		== PromptAnswer::Yes;
}

// Clears first and then sets, so bits outside both masks survive: 0x1F800001 becomes 0x00600001.
void SelectWaveformsOnly(uint32_t& mainMask)
{
	mainMask = (mainMask & kWaveformsOnlyMask) | kWaveformBits;
}

void GeneratedList::LoadInto(CTransientEditorState& editor) const
{
	editor.LoadGeneratedList(count, volts, durations, voltSlews, dcOffsets, frequencies, measureStep);
}

// Read as whole numbers to match Save, which cuts fractions: a phase of 90.5 degrees comes back as
// 90.
void InrushParameters::Load(Profile& profile)
{
	finalVoltage = profile.GetInt("Inrush", "Voltage", 120);
	phase = profile.GetInt("Inrush", "Phase", 90);
}

void InrushParameters::Save(Profile& profile) const
{
	WriteWhole(profile, "Inrush", "Voltage", finalVoltage);
	WriteWhole(profile, "Inrush", "Phase", phase);
}

// The trigger is left untouched, so it keeps the value the set already holds.
void DropoutParameters::Load(Profile& profile)
{
	cycles = profile.GetDouble("Dropout", "Cycles", 1.0);
	voltage = profile.GetDouble("Dropout", "Voltage", 0.0);
	phase = profile.GetDouble("Dropout", "Phase", 90.0);
}

void DropoutParameters::Save(Profile& profile) const
{
	WriteNumber(profile, "Dropout", "Cycles", cycles);
	WriteNumber(profile, "Dropout", "Voltage", voltage);
	WriteNumber(profile, "Dropout", "Phase", phase);
}

void SurgeSagParameters::Load(Profile& profile)
{
	t1 = profile.GetDouble("SurgeSag", "T1", 0.2);
	t2 = profile.GetDouble("SurgeSag", "T2", 3.0);
	t3 = profile.GetDouble("SurgeSag", "T3", 0.2);
	voltage = profile.GetDouble("SurgeSag", "Voltage", 60.0);
}

void SurgeSagParameters::Save(Profile& profile) const
{
	WriteNumber(profile, "SurgeSag", "T1", t1);
	WriteNumber(profile, "SurgeSag", "T2", t2);
	WriteNumber(profile, "SurgeSag", "T3", t3);
	WriteNumber(profile, "SurgeSag", "Voltage", voltage);
}

// Existing profiles keep the off time under "Ton" and the ring time under "Toff"; the keys stay so.
void RingParameters::Load(Profile& profile)
{
	dcLevel = profile.GetInt("RingGen", "DCLev", 48);
	frequency = profile.GetInt("RingGen", "Freq", 20);
	amplitude = profile.GetInt("RingGen", "RingV", 80);
	offTime = profile.GetInt("RingGen", "Ton", 3);
	ringTime = profile.GetInt("RingGen", "Toff", 3);
}

void RingParameters::Save(Profile& profile) const
{
	WriteWhole(profile, "RingGen", "DCLev", dcLevel);
	WriteWhole(profile, "RingGen", "Freq", frequency);
	WriteWhole(profile, "RingGen", "RingV", amplitude);
	WriteWhole(profile, "RingGen", "Ton", offTime);
	WriteWhole(profile, "RingGen", "Toff", ringTime);
}

// A present voltage of 1 V or more only brings a warning; the list is built and the mask changed
// in either case.
GeneratedList GenerateInrush(const InrushParameters& p, double presentVoltage, double presentFrequency,
	uint32_t& mainMask)
{
	if (presentVoltage >= 1.0)
		CurrentPrompt().Show(
			"The output voltage should be set to zero with the output turned ON before this test is run.",
			PromptIcon::Warning);
	mainMask = (mainMask & kInrushKeepMask) | kInrushBits;
	// Off for two periods plus the turn-on angle, then on at that angle for 3 s.
	const double period = 1.0 / presentFrequency;
	GeneratedList list;
	list.count = 2;
	list.volts = {0.0, p.finalVoltage};
	// At 60 Hz and 90 degrees the first step lasts 2.25 / 60 = 0.0375 s. The whole periods do not
	// shift the angle, so the second step begins 90 degrees after the angle at which the list
	// started.
	list.durations = {(2.0 + p.phase / 360.0) * period, 3.0};
	list.voltSlews = {SLEW_INFINITE, SLEW_INFINITE};
	list.measureStep = 2;
	return list;
}

// Holds the present voltage, drops to p.voltage for the given cycles, then returns to the present
// voltage. The mask is changed only once the user has agreed and a trigger is chosen.
std::optional<GeneratedList> GenerateDropout(const DropoutParameters& p, double presentVoltage,
	double presentFrequency, uint32_t& mainMask)
{
	if (!ContinueAtLowVoltage(presentVoltage))
		return std::nullopt;
	const double period = 1.0 / presentFrequency;
	const double lead = (2.0 + p.phase / 360.0) * period;
	GeneratedList list;
	list.count = 3;
	list.volts = {presentVoltage, p.voltage, presentVoltage};
	// At 60 Hz, 90 degrees and one cycle this gives 0.0375 s, 0.0167 s and 0.0375 s.
	list.durations = {lead, p.cycles * period, lead};
	list.voltSlews = {SLEW_INFINITE, SLEW_INFINITE, SLEW_INFINITE};
	// Steps count from 1: the dropout is step 2, and its end is the start of step 3.
	switch (p.trigger)
	{
	case DropoutTrigger::None: list.measureStep = -1; break;
	case DropoutTrigger::StartOfDropout: list.measureStep = 2; break;
	case DropoutTrigger::EndOfDropout: list.measureStep = 3; break;
	}
	if (list.measureStep > 0)
		SelectWaveformsOnly(mainMask);
	return list;
}

std::optional<GeneratedList> GenerateSurgeSag(const SurgeSagParameters& p, double presentVoltage,
	double presentFrequency)
{
	if (!ContinueAtLowVoltage(presentVoltage))
		return std::nullopt;
	const double period = 1.0 / presentFrequency;
	const double t1 = p.t1 > 0.0 ? p.t1 : kShortestRamp;
	const double t3 = p.t3 > 0.0 ? p.t3 : kShortestRamp;
	const double change = std::fabs(presentVoltage - p.voltage);
	GeneratedList list;
	list.count = 3;
	list.volts = {presentVoltage, p.voltage, presentVoltage};
	// Each ramp runs inside the step that it leads into, so its time is added to that step. At 60
	// Hz with the default times the steps last 0.033 s, 3.2 s and 0.233 s.
	list.durations = {2.0 * period, t1 + p.t2, 2.0 * period + t3};
	// Slews are positive for surge and sag alike, hence the absolute change. From 120 V to 60 V in
	// 0.2 s gives 300 V/s; a zero ramp time gives 60 / 1e-6 = 6e7 V/s.
	list.voltSlews = {SLEW_INFINITE, change / t1, change / t3};
	list.measureStep = 2;
	return list;
}

// The two questions weigh differently: without DC offset capability a No ends the test, while a No
// to switching the coupling leaves the source as it is and still builds the list.
std::optional<GeneratedList> GenerateRing(const RingParameters& p, CACPowerSource& source)
{
	if (!source.HasCap(CAP_DC_OFFSET))
	{
		if (CurrentPrompt().Ask({"This test requires an AC Source that has DC offset capability.  The connected "
								 "source does not have DC output.\nDo you want to continue?",
				{}, PromptButtons::YesNo, PromptIcon::Question})
			!= PromptAnswer::Yes)
			return std::nullopt;
	}
	else
	{
		// The coupling is a convenience: a source that does not answer still gets its list.
		try
		{
			if (!source.IsDcCoupled()
				&& CurrentPrompt().Ask({"The AC Source is in AC only output mode. For this test to operate correctly "
										"the source  must be configured for  AC+DC operation. Would you like to "
										"switch to AC+DC mode? ",
					   {}, PromptButtons::YesNo, PromptIcon::Question})
					== PromptAnswer::Yes)
				source.SetCoupling(true);
		}
		catch (const CAcSrcException&)
		{
		}
	}
	GeneratedList list;
	list.count = 2;
	list.volts = {0.0, p.amplitude};
	list.durations = {p.offTime, p.ringTime};
	list.voltSlews = {SLEW_INFINITE, SLEW_INFINITE};
	// Both steps carry the same DC level and frequency, so only the AC voltage changes between
	// silence and ringing.
	list.dcOffsets = {p.dcLevel, p.dcLevel};
	list.frequencies = {p.frequency, p.frequency};
	list.measureStep = 1;
	return list;
}

} // namespace acs
