// The time-base list and the vertical scale lists of the measurement display.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace acs {

// The time-base list's entries, in order.
const std::vector<std::string>& TimeBaseItems();

struct TimeBase
{
	double msPerDivision = 0;
	double interval = 0;  // seconds between samples
	int points = 0;
	// The interval or the point count had to be forced; the list then shows editText.
	bool adjusted = false;
	std::string editText;
};

// Six divisions at the number that starts the text (in ms), sampled at the smallest multiple of 25 µs
// that needs at most 4095 points, and at most 250 µs.
TimeBase ComputeTimeBase(std::string_view itemText);

enum class ScaleKind
{
	VoltsPerDiv,
	AmpsPerDiv,
	DegreesPerDiv,
};

// The entries per division from the smallest up, then "Automatic".
std::vector<std::string> ScaleItems(ScaleKind kind);
// The index of "Automatic".
int AutomaticScaleIndex();
// The value per division of an entry; 0 for "Automatic" and beyond.
double ScaleValue(ScaleKind kind, int index);

} // namespace acs
