// What tests read of a source on acsim: the output's crest cycle by cycle, and times as shown.
#pragma once

#include <string>
#include <vector>

namespace acs {
class CACPowerSource;
}

// The crest of every whole 60 Hz cycle of a new acquisition, sampled by the emulator.
std::vector<double> CycleCrests(acs::CACPowerSource& source);

// "  -1.389ms" -> -0.001389 for the unit given ("s", "sec"); a wrong number or unit fails the test.
double SecondsOf(const std::string& text, const std::string& unit);
