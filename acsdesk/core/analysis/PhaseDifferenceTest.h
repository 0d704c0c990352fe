// The phase-difference test: the time between threshold crossings of the source's own output and of the
// analyzer input, cycle by cycle over the last acquisition. The model behind "Voltage Phase Difference".
#pragma once

#include <string>

namespace acs {

class CACPowerSource;

class PhaseDifferenceTest
{
public:
	// An acquisition of 4096 samples holds fewer cycles than this; an instrument that never stops
	// reporting crossings cannot keep the loop going for ever.
	static constexpr int MaxCycles = 4096;

	// The thresholds start from the "VPhase" profile section.
	PhaseDifferenceTest();

	// Thresholds outside -300..300 V: false and nothing sent. Otherwise the result texts and the cycle
	// count are updated, or a message tells why not.
	bool Measure(CACPowerSource& source);
	// "Close" keeps the two thresholds.
	void SaveProfile() const;

	double internalThreshold = 25;  // volts, on the source's output: the reference
	double externalThreshold = 25;  // volts, on the analyzer input

	const std::string& MinText() const { return m_minText; }
	const std::string& MaxText() const { return m_maxText; }
	unsigned Cycles() const { return m_cycles; }

private:
	std::string m_minText;
	std::string m_maxText;
	unsigned m_cycles = 0;
};

} // namespace acs
