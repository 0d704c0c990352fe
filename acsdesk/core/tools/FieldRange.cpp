#include "tools/FieldRange.h"

#include "instrument/ScpiText.h"

#include <charconv>
#include <cmath>

namespace acs {

bool ReadRangedField(const std::string& text, double min, double max, double& value, std::string& message)
{
	const size_t first = text.find_first_not_of(" \t");
	const size_t last = text.find_last_not_of(" \t");
	const std::string trimmed = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
	const char* begin = trimmed.data() + (trimmed.starts_with('+') ? 1 : 0);
	const char* end = trimmed.data() + trimmed.size();
	double read = NAN;
	const auto [stop, error] = std::from_chars(begin, end, read);
	if (trimmed.empty() || error != std::errc() || stop != end || !std::isfinite(read))
	{
		message = "Please enter a number.";
		return false;
	}
	if (!(read >= min && read <= max))
	{
		message = FormatScpi("Please enter a number between %g and %g.", min, max);
		return false;
	}
	value = read;
	return true;
}

} // namespace acs
