/*
 * Queries the source's limits and turns them into display texts, filling the DC and peak current
 * texts only when the source has that capability.
 */
#include "tools/SourceRatings.h"

#include "instrument/CACPowerSource.h"
#include "instrument/ScpiText.h"

namespace acs {

SourceRatings SourceRatings::Read(CACPowerSource& source)
{
	// A nonzero result throws before any text is built, so the caller gets either finished ratings
	// or an exception.
	if (const IoResult result = source.QueryLimits())
		throw CAcSrcException(result, source.IO().GetLastError().text);
	SourceRatings ratings;
	ratings.model = source.GetModel();
	ratings.acVoltageMax = FormatScpi("%8.3f", source.VoltageMax());
	// The DC output's rating is fixed.
	if (source.HasCap(CAP_DC_OFFSET))
		ratings.dcVoltageMax = FormatScpi("%8.3f", 425.0);
	ratings.frequencyMax = FormatScpi("%8.3f", source.FrequencyMax());
	ratings.frequencyMin = FormatScpi("%8.3f", source.FrequencyMin());
	ratings.currentMax = FormatScpi("%8.3f", source.CurrentMax());
	if (source.HasCap(CAP_PEAK_CURRENT))
		ratings.peakCurrentMax = FormatScpi("%8.3f", source.PeakCurrentMax());
	return ratings;
}

} // namespace acs
