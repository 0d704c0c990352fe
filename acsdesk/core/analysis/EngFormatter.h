// Readings with an engineering prefix: "  12.500msec", " 120.000V", "------ A" for no reading.
#pragma once

#include <string>
#include <string_view>

namespace acs {

class CEngFormatter
{
public:
	// The text is label, the value scaled to its prefix in "%8.*f" with the given precision, the prefix
	// and the unit; the no-reading value 9.9e37 gives label "------ " unit.
	CEngFormatter(double value, int precision, std::string_view label, std::string_view unit);

	const std::string& Text() const { return m_text; }

private:
	std::string m_text;
};

} // namespace acs
