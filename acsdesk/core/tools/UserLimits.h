// The "User Defined Limits" dialog without its widgets: the document's six limits, their defaults and
// the checks that the new limits must pass before the document takes them.
#pragma once

#include <string>

namespace acs {

class CACPowerSource;
struct DocumentSettings;
struct PanelValues;

struct UserLimits
{
	double voltageMin = 0;
	double voltageMax = 300;
	double dcVoltageMin = -425;
	double dcVoltageMax = 425;
	double frequencyMin = 0;
	double frequencyMax = 5000;

	static UserLimits Of(const DocumentSettings& settings);
	// AC 0…325, DC -425…425 and the source's own frequency range.
	static UserLimits Defaults(const CACPowerSource& source);
	void StoreIn(DocumentSettings& settings) const;

	// The message of the first check that fails, in the dialog's order (the limits' own order first,
	// then the main panel's present voltage, DC offset and frequency); empty when all pass.
	std::string Check(const PanelValues& present) const;

	bool operator==(const UserLimits&) const = default;
};

} // namespace acs
