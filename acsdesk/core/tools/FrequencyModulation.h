// The "Frequency Modulation" dialog without its widgets: the source's FM state, modulation frequency and
// peak deviation, each sent as it changes and followed by a look at the source's error queue.
#pragma once

namespace acs {

class CACPowerSource;

struct FmSettings
{
	bool enabled = false;
	double frequency = 0;  // Hz, 0…1000
	double deviation = 0;  // Hz, 0…1000
};

class FrequencyModulation
{
public:
	static constexpr double ValueMax = 1000;

	explicit FrequencyModulation(CACPowerSource& source) : m_source(source) {}

	// False after "Error retrieving FM settings".
	bool Read();
	// Each is sent at once; an error the source reports afterwards is shown as its text, and the settings
	// are then read again to show what the source kept.
	void SetEnabled(bool on);
	void SetFrequency(double hertz);
	void SetDeviation(double hertz);
	// The arrows: a hundredth of a hertz per click for the frequency, a tenth for the deviation, within
	// 0…1000.
	void SpinFrequency(int delta);
	void SpinDeviation(int delta);

	FmSettings settings;

private:
	template <typename Send>
	bool SendAndCheck(Send&& send);

	CACPowerSource& m_source;
};

} // namespace acs
