// The "Source Ratings" dialog's texts: the source's own limits as "%8.3f", read from the instrument.
#pragma once

#include <string>

namespace acs {

class CACPowerSource;

struct SourceRatings
{
	std::string model;
	std::string acVoltageMax = "300.000";
	std::string dcVoltageMax;        // empty: the source has no DC output
	std::string frequencyMax;
	std::string frequencyMin;
	std::string currentMax;
	std::string peakCurrentMax;      // empty: the source has no peak current limit

	// Queries the source's limits; throws what the source throws.
	static SourceRatings Read(CACPowerSource& source);
};

} // namespace acs
