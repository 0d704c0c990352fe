// Programs AM or FM of the source's output: one modulation period played as a list of up to 100 points
// below 200 Hz rate, the source's pulse mode as a two-level approximation above.
#pragma once

namespace acs {

class CACPowerSource;

// The list that plays one modulation period: e points of dwell k × the source's time step.
struct ModulationPointPlan
{
	int k;
	int e;
	double dwell;         // seconds per point
	double playedPeriod;  // k × e × step: the period actually played
};

// period in seconds, above 0.
ModulationPointPlan PlanModulationPoints(double period);

// type MOD_NONE stops the modulation and restores V and F; MOD_AM / MOD_FM modulate around V volts and
// F hertz by ± depth at rate hertz. first is true when a step starts (or the run stops) and false for a
// sweep update. Command results are not examined.
void ProgramModulation(CACPowerSource& source, int type, double V, double F, double depth, double rate, bool first);

// Whether the last armed modulation was list-based; one flag for the whole program.
bool ModulationListActive();

} // namespace acs
