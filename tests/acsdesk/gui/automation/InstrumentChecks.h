// What the automation tests check the instrument's answers with.
#pragma once

#include <string>
#include <vector>

// A decimal reply of acsim ("120", "2.5e-05"); a failed test when it is not one.
double Number(const std::string& text);
// The RMS of the sine of the given frequency (with an offset) that fits the samples best by least
// squares: a record of 1000 samples may hold less than one period.
double FittedSineRms(const std::vector<double>& samples, double sampleInterval, double frequency);
