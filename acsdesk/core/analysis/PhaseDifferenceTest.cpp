/*
 * Measures how far two voltage signals are apart in time by asking the instrument for the n-th
 * threshold crossing on each input and tracking the smallest and largest difference. Both inputs
 * share one query, so the "Sens:Nsel" command sent before it decides which is read. Input 1 is
 * selected again when the loop ends or fails.
 */
#include "analysis/PhaseDifferenceTest.h"

#include "analysis/EngFormatter.h"
#include "instrument/CACPowerSource.h"
#include "instrument/ScpiText.h"
#include "platform/Profile.h"
#include "platform/UserPrompt.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace acs {

namespace {

constexpr const char* Section = "VPhase";
constexpr const char* NoResultText =
	"The test did not produce a meaningfull result. Please check the threshold values and waveform data. At least "
	"two complete waveform cycles are needed. ";

double Crossing(CACPowerSource& source, double threshold, int number)
{
	return ParseScpiNumber(source.QueryText(FormatScpi("Fetch:TVolt? %g, %d", threshold, number)));
}

} // namespace

PhaseDifferenceTest::PhaseDifferenceTest()
{
	Profile& profile = CurrentProfile();
	internalThreshold = profile.GetDouble(Section, "IntThreshold", 25.0);
	externalThreshold = profile.GetDouble(Section, "ExtThreshold", 25.0);
}

bool PhaseDifferenceTest::Measure(CACPowerSource& source)
{
	// NaN needs its own test because comparing it with 300 is false.
	if (std::fabs(internalThreshold) > 300 || std::fabs(externalThreshold) > 300 || std::isnan(internalThreshold) ||
		std::isnan(externalThreshold))
		return false;
	ScopedWaitCursor wait;
	double minimum = 0;
	double maximum = 0;
	int offset = 0;
	try
	{
		for (int i = 1;; i++)
		{
			source.SendCommand("Sens:Nsel 1");
			const double a = Crossing(source, internalThreshold, i);
			source.SendCommand("Sens:Nsel 2");
			const double b = Crossing(source, externalThreshold, i + offset);
			double d = a - b;
			// Running out of crossings on either input is the normal end of the loop; on the first
			// pass it means there is no result.
			if (a >= NO_READING || b >= NO_READING || i > MaxCycles)
			{
				source.SendCommand("Sens:Nsel 1");
				if (i == 1)
				{
					CurrentPrompt().Show(NoResultText);
					m_minText = m_maxText = "Error";
				}
				else
				{
					m_maxText = CEngFormatter(maximum, 3, "", "s").Text();
					m_minText = CEngFormatter(minimum, 3, "", "s").Text();
					m_cycles = static_cast<unsigned>(i);
				}
				return true;
			}
			if (i == 1)
			{
				// Match the external crossing that lies nearest the first internal one.
				const double d2 = a - ParseScpiNumber(source.QueryText(FormatScpi("Fetch:TVolt? %g, 2", externalThreshold)));
				// With a = 10 ms and external crossings at 1 ms and 17.7 ms, d is 9 ms and d2 is
				// -7.7 ms, so offset becomes 1 and crossing i is paired with external crossing i +
				// 1 from then on. A missing second crossing reads as a huge number and leaves
				// offset at 0.
				if (std::fabs(d) > std::fabs(d2))
				{
					offset = 1;
					d = d2;
				}
				minimum = maximum = d;
			}
			else
			{
				maximum = std::max(maximum, d);
				minimum = std::min(minimum, d);
			}
		}
	}
	catch (const std::exception&)
	{
		CurrentPrompt().Show("Error retrieving measurements");
		try
		{
			source.SendCommand("sens:nSel 1");
		}
		catch (const std::exception&)
		{
			// Already reported as the measurement's failure.
		}
		// True even here: false is kept for rejected thresholds.
		return true;
	}
}

void PhaseDifferenceTest::SaveProfile() const
{
	Profile& profile = CurrentProfile();
	profile.Write(Section, "IntThreshold", FormatScpi("%6.4g", internalThreshold));
	profile.Write(Section, "ExtThreshold", FormatScpi("%6.4g", externalThreshold));
}

} // namespace acs
