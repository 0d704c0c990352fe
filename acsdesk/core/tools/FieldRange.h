// The range check of a dialog's numeric field when its value is taken, with the message the user sees.
#pragma once

#include <string>

namespace acs {

// Reads the text as a C-locale number within min…max. Otherwise false, with "Please enter a number." or
// "Please enter a number between <min> and <max>." in message.
bool ReadRangedField(const std::string& text, double min, double max, double& value, std::string& message);

} // namespace acs
