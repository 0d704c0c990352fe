/*
 * Keeps a local copy of the source's FM settings in step with the instrument. Each setter sends
 * its value and then reads the error queue; only a clean result updates the copy, otherwise
 * everything is read back from the source. Exceptions are reported to the user here and do not
 * reach the caller.
 */
#include "tools/FrequencyModulation.h"

#include "instrument/CACPowerSource.h"
#include "platform/UserPrompt.h"

#include <algorithm>
#include <exception>
#include <string>

namespace acs {

bool FrequencyModulation::Read()
{
	try
	{
		// Filled aside and assigned whole, so a failure halfway leaves the previous settings
		// untouched.
		FmSettings read;
		read.frequency = m_source.GetFmFrequency();
		read.deviation = m_source.GetFmDeviation();
		read.enabled = m_source.GetFmState() != 0;
		settings = read;
		return true;
	}
	catch (const std::exception& e)
	{
		ToAcSrcException(e, "Error retrieving FM settings").ReportError();
		return false;
	}
}

template <typename Send>
bool FrequencyModulation::SendAndCheck(Send&& send)
{
	try
	{
		// A non-zero result becomes an exception that the handler below reports, so both kinds of
		// failure share one path.
		if (const IoResult result = send())
			throw CAcSrcException(result, m_source.IO().GetLastError().text);
		std::string text;
		// The source refuses a value without a word: only its error queue tells.
		if (m_source.ReadErrorMessages(text) == 0)
			return true;
		CurrentPrompt().Show(text);
	}
	catch (const std::exception& e)
	{
		ToAcSrcException(e, "Error setting FM state").ReportError();
	}
	return false;
}

void FrequencyModulation::SetEnabled(bool on)
{
	if (SendAndCheck([&] { return m_source.SetFmState(on ? 1 : 0); }))
		settings.enabled = on;
	else
		Read();
}

void FrequencyModulation::SetFrequency(double hertz)
{
	if (SendAndCheck([&] { return m_source.SetFmFrequency(hertz); }))
		settings.frequency = hertz;
	else
		Read();
}

void FrequencyModulation::SetDeviation(double hertz)
{
	if (SendAndCheck([&] { return m_source.SetFmDeviation(hertz); }))
		settings.deviation = hertz;
	else
		Read();
}

void FrequencyModulation::SpinFrequency(int delta)
{
	// A positive delta lowers the value: from 1.00, delta 1 sends 0.99 and delta -1 sends 1.01.
	// The clamp keeps it between 0 and ValueMax.
	SetFrequency(std::clamp(settings.frequency - delta * 0.01, 0.0, ValueMax));
}

void FrequencyModulation::SpinDeviation(int delta)
{
	SetDeviation(std::clamp(settings.deviation - delta * 0.1, 0.0, ValueMax));
}

} // namespace acs
