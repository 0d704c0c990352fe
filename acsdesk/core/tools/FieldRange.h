// The range check of a dialog's numeric field when its value is taken, with the message the user sees.
#pragma once

#include <optional>
#include <string>

namespace acs {

// The whole text, blanks around it allowed, as one finite C-locale number.
std::optional<double> ReadWholeNumber(const std::string& text);
// Reads the text as a C-locale number within min…max. Otherwise false, with "Please enter a number." or
// "Please enter a number between <min> and <max>." in message.
bool ReadRangedField(const std::string& text, double min, double max, double& value, std::string& message);
// The same for a whole number: "Please enter an integer." or "Please enter an integer between <min> and <max>."
bool ReadIntegerField(const std::string& text, int min, int max, int& value, std::string& message);

} // namespace acs
