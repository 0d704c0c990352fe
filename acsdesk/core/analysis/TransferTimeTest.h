// The transfer-time test: drops the source's output for a while at a chosen phase angle and measures
// how long the equipment on the analyzer input takes to bring its output back above a threshold.
// The model behind the "Transfer Time Test" window, which wires its timer to OnTimer.
#pragma once

#include <functional>
#include <string>

namespace acs {

class CACPowerSource;

struct TransferTimeSettings
{
	double angle = 0;           // turn-off phase angle, degrees, -360..360
	double duration = 0.5;      // dropout duration, seconds, 0.0001..2000
	double level = 0;           // dropout level, volts, 0..300
	double threshold = 100;     // final voltage threshold, volts, 0..300
	double minPulseWidth = 0;   // seconds, 0..1000000; not kept in the profile

	bool InRange() const;
};

class TransferTimeTest
{
public:
	static constexpr int TimerId = 222;

	// The settings start from the "Xfertime" profile section.
	TransferTimeTest();

	// Programs the dropout and arms the acquisition; the timer then finishes the run. timeBase is the
	// main view's time-base text ("10ms/div"), sampleInterval the document's, in seconds. False, with
	// nothing sent, for settings out of range; false, with the timer off, when the instrument fails.
	bool RunTest(CACPowerSource& source, const std::string& timeBase, double sampleInterval);
	// measureInputs runs the main view's main-output and external measurements.
	void OnTimer(CACPowerSource& source, const std::function<void()>& measureInputs);
	// Closing the window keeps the four profile values.
	void SaveProfile() const;

	TransferTimeSettings settings;

	bool TimerActive() const { return m_timerActive; }
	int TimerIntervalMs() const { return m_timerIntervalMs; }
	double WindowTime() const { return m_windowTime; }
	const std::string& ResultText() const { return m_result; }

private:
	double m_windowTime = 0;
	int m_timerIntervalMs = 0;
	bool m_timerActive = false;
	std::string m_result;
};

} // namespace acs
