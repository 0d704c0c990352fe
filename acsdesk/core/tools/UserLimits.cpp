/*
 * Carries the user's voltage, DC voltage and frequency limits to and from the document settings,
 * supplies defaults, and checks new limits against the panel. Check changes nothing and returns an
 * empty text when the limits are acceptable, so it belongs before StoreIn, which stores without
 * checking.
 */
#include "tools/UserLimits.h"

#include "document/DocumentSettings.h"
#include "instrument/CACPowerSource.h"
#include "panel/OutputPanel.h"

namespace acs {

namespace {

bool Within(double value, double min, double max)
{
	// Both ends belong to the range: with limits 0 and 325 a setting of 325 passes. A NaN value
	// fails.
	return value >= min && value <= max;
}

} // namespace

UserLimits UserLimits::Of(const DocumentSettings& s)
{
	// Filled by position, each minimum before its maximum, in the same order as in Defaults.
	return {s.userVoltageMin, s.userVoltageMax, s.userDcVoltageMin, s.userDcVoltageMax, s.userFrequencyMin,
		s.userFrequencyMax};
}

UserLimits UserLimits::Defaults(const CACPowerSource& source)
{
	// Only the frequency limits depend on the source; the voltage limits are fixed.
	return {0, 325, -425, 425, source.FrequencyMin(), source.FrequencyMax()};
}

void UserLimits::StoreIn(DocumentSettings& s) const
{
	s.userVoltageMin = voltageMin;
	s.userVoltageMax = voltageMax;
	s.userDcVoltageMin = dcVoltageMin;
	s.userDcVoltageMax = dcVoltageMax;
	s.userFrequencyMin = frequencyMin;
	s.userFrequencyMax = frequencyMax;
}

std::string UserLimits::Check(const PanelValues& present) const
{
	// Written so that a NaN limit fails its check.
	if (!(voltageMax > voltageMin))
		return "The Max Voltage must be greater than the Min Voltage";
	if (!(dcVoltageMax > dcVoltageMin))
		return "The Max DC Voltage must be greater than the Min DC Voltage";
	if (!(frequencyMax > frequencyMin))
		return "The Max Frequency must be greater than the Min Frequency";
	// The present settings are compared only once all three pairs are in order; the first failure
	// is the one reported.
	if (!Within(present.voltage, voltageMin, voltageMax))
		return "Error; The present setting of the AC source's voltage is not within the new voltage limits. Either "
			   "change the voltage limits or change the AC source's voltage using the main screen.";
	if (!Within(present.dcOffset, dcVoltageMin, dcVoltageMax))
		return "Error; The present setting of the AC source's DC voltage is not within the new DC voltage limits. "
			   "Either change the DC voltage limits or change the AC source's DC voltage level using the main "
			   "screen.";
	if (!Within(present.frequency, frequencyMin, frequencyMax))
		return "Error; The present setting of the AC source frequency is not within the new frequency limits. Either "
			   "change the frequency limits or change the AC source's frequency using the main screen.";
	return {};
}

} // namespace acs
