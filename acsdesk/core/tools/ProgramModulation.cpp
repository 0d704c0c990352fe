#include "tools/ProgramModulation.h"

#include "instrument/CACPowerSource.h"
#include "instrument/ScpiText.h"
#include "tools/ModulationProfile.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace acs {

namespace {

// The source's list time step.
constexpr double ListTimeStep = 0.000200296296296;
constexpr int MaxListPoints = 100;
constexpr double LongestPeriod = 1e5;
constexpr double HighestListRate = 200;
constexpr double ListCircle = 6.2831853;
// The pulse method stands in for a sine of ± depth with two levels ±1.28022 × depth apart from the
// centre, joined by slews of 2.56044 × depth over 0.668 of the period.
constexpr double PulseLevel = 1.28022;
constexpr double PulseSlew = 2.56044;
constexpr double PulseSlewShare = 0.668;

bool g_modulationListActive = false;

void SendListHead(CACPowerSource& source, const char* modulatedMode, const char* fixedMode, double V, double F,
	const char* voltTrig, const char* freqTrig)
{
	source.SendLong(modulatedMode);
	source.SendLong(fixedMode);
	source.SendValue("VOLT", V);
	source.SendValue(voltTrig, V);
	source.SendValue("FREQ", F);
	source.SendValue(freqTrig, F);
	source.SendLong("LIST:COUN MAX");
	source.SendLong("TRIG:TRAN:SOUR BUS;:LIST:STEP AUTO");
	source.SendLong("TRIG:TRAN:DEL 0");
}

// One sine period around centre, each point no lower than floor, in "%s <format>" with "," between.
std::string ListPoints(const char* command, const char* format, double centre, double depth, int e, double floor)
{
	std::string text = command;
	for (int i = 0; i < e; i++)
	{
		double point = centre + depth * std::sin(i * ListCircle / e);
		if (point < floor)
			point = floor;
		text += FormatScpi(format, i == 0 ? "" : ",", point);
	}
	return text;
}

void SendListTail(CACPowerSource& source, const ModulationPointPlan& plan)
{
	source.SendLong(FormatScpi("LIST:DWELL %g;:INIT:SEQ1;:TRIG:IMM", plan.playedPeriod / plan.e));
	g_modulationListActive = true;
}

} // namespace

ModulationPointPlan PlanModulationPoints(double period)
{
	// Periods beyond a day or so are cut, which keeps the counts in range.
	period = std::min(period, LongestPeriod);
	// The first k with at most 100 points lies just above period / (101 × step); counting up from there
	// finds the same k as counting from 1.
	int k = std::max(1, static_cast<int>(period / ((MaxListPoints + 1) * ListTimeStep)));
	while (std::trunc(period / (k * ListTimeStep)) > MaxListPoints)
		k++;
	// A period shorter than one time step would play nothing: it is played as one step.
	const int e = std::max(1, static_cast<int>(period / (k * ListTimeStep)));
	return {k, e, k * ListTimeStep, double(k) * e * ListTimeStep};
}

void ProgramModulation(CACPowerSource& source, int type, double V, double F, double depth, double rate, bool first)
{
	if ((type == MOD_AM || type == MOD_FM) && rate <= 0)
		return;
	const double period = rate > 0 ? 1 / rate : 0.01;
	const ModulationPointPlan plan = PlanModulationPoints(period);
	const double Tp = plan.playedPeriod;

	if (type == MOD_AM && rate <= HighestListRate)
	{
		if (first || !g_modulationListActive)
			SendListHead(source, "VOLT:MODE LIST;:VOLT:SLEW MAX", "FREQ:MODE FIX;:FREQ:SLEW MAX", V, F, "VOLT:Trig", "FREQ:Trig");
		source.SendLong(ListPoints("LIST:VOLT ", "%s %8.3f", V, depth, plan.e, 0));
		SendListTail(source, plan);
	}
	else if (type == MOD_AM)
	{
		if (first || g_modulationListActive)
		{
			source.SendLong("abort;:Puls:count max");
			source.SendLong("freq:mode fix;:volt:mode puls;:trig:sour bus;:init:imm:seq1");
		}
		const double D = depth * PulseLevel;
		source.SendValue("Volt", V - D);
		source.SendValue("Freq", F);
		source.SendValue("Volt:Trig ", V + D);
		source.SendValue("Volt:Slew ", depth * PulseSlew / (Tp * PulseSlewShare));
		source.SendValue("Puls:period", Tp);
		source.SendValue("Puls:width", Tp * 0.5);
		source.Trigger();
		g_modulationListActive = false;
	}
	else if (type == MOD_FM && rate <= HighestListRate)
	{
		if (first || !g_modulationListActive)
			SendListHead(source, "FREQ:MODE LIST;:FREQ:SLEW MAX", "VOLT:MODE FIX;:VOLT:SLEW MAX", V, F, "VOLT:TRIG", "FREQ:TRIG");
		const double lowest = source.HasCap(CAP_DC_OFFSET) ? 0.001 : 45;
		source.SendLong(ListPoints("LIST:FREQ ", "%s %8.3g", F, depth, plan.e, lowest));
		SendListTail(source, plan);
	}
	else if (type == MOD_FM)
	{
		source.SendValue("Volt", V);
		const double D = depth * PulseLevel;
		source.SendValue("Freq", F - D);
		source.SendValue("Freq:Trig ", F + D);
		source.SendValue("Freq:Slew ", depth * PulseSlew / (Tp * PulseSlewShare));
		source.SendValue("Puls:period", Tp);
		source.SendValue("Puls:width", Tp * 0.5);
		if (first)
		{
			source.SendLong("Puls:count max");
			source.SendLong("volt:mode fix;:Freq:mode puls;:trig:sour bus;:init:imm:seq1");
			source.Trigger();
		}
	}
	else if (type == MOD_NONE)
	{
		source.SendLong("ABORT");
		source.SendLong("LIST:COUNT 1;:VOLT:MODE FIX");
		source.SendLong("FREQ:MODE FIX");
		source.SendValue("VOLT", V);
		source.SendValue("FREQ", F);
	}
}

bool ModulationListActive()
{
	return g_modulationListActive;
}

} // namespace acs
