/*
 * Looks for a supported AC source on one connection kind after another and lets the user accept or
 * decline what is found. AutoDetectSource closes the current connection, sets the kind and calls
 * FindSource, which steps through the scan positions until an identity passes IsSupportedIdentity.
 * All of this works on the source's own connection object, so the user's parameters are saved
 * before the search and put back when it ends without an accepted source.
 */
#include "instrument/AutoDetect.h"

#include "instrument/CACPowerSource.h"
#include "platform/UserPrompt.h"

#include <array>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <vector>

namespace acs {

namespace {

constexpr int SearchTimeoutMs = 2000;
constexpr int SerialFoundTimeoutMs = 10000;
// Room enough to see that an identity is longer than a supported one can be.
constexpr size_t IdentityCapacity = 1024;

constexpr std::array SupportedModels{3520, 3521, 3522, 3527, 3560, 3574, 3575, 3576};

// Cuts the next field off the front of rest. Without a further comma the whole remainder is the
// field and rest becomes empty, so later calls give empty fields.
std::string_view Field(std::string_view& rest)
{
	const size_t comma = rest.find(',');
	std::string_view field = rest.substr(0, comma);
	rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
	// The blank after each comma of the pattern skips any white space before the next field.
	while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n' || rest.front() == '\r'))
		rest.remove_prefix(1);
	return field;
}

} // namespace

bool IsSupportedIdentity(std::string_view reply)
{
	if (reply.size() > MaxIdentityLength)
		return false;
	std::string_view rest = reply;
	const std::string_view maker = Field(rest);
	if (maker != "KORVANE" && maker != "QX")
		return false;
	const std::string_view model = Field(rest);
	int number = 0;
	// Only the leading digits count, so "3520B" is checked as 3520; a model field that does not
	// start with a number is refused.
	const auto [end, error] = std::from_chars(model.data(), model.data() + model.size(), number);
	if (error != std::errc() || end == model.data())
		return false;
	for (int supported : SupportedModels)
		if (number == supported)
			return true;
	return false;
}

// Only the first probe may restart the scan; the later ones pass false to go on from the last
// position, since a restart would find the same unsupported instrument again. On 0 the connection
// stays open on the source found; another value is the probe result that ended the scan. A failing
// identity query raises and ends the search.
int CACPowerSource::FindSource(std::string& interfaceName, int& address, bool restart, int timeoutMs)
{
	int result = m_io.ProbeNext(interfaceName, address, restart, timeoutMs);
	while (result == 0)
	{
		std::string reply;
		RaiseOnFailure(m_io.Query("*IDN?", reply, IdentityCapacity));
		if (IsSupportedIdentity(reply))
			return 0;
		Close();
		result = m_io.ProbeNext(interfaceName, address, false, timeoutMs);
	}
	return result;
}

bool AutoDetectSource(CACPowerSource& source, AutoDetectResult& result)
{
	ScopedWaitCursor waitCursor;
	CInstrumentIO& io = source.IO();
	const IOType previousType = io.GetType();
	const std::string previousName = io.GetInterfaceName();
	const int previousAddress = io.GetAddress();
	const int previousTimeout = io.GetTimeout();
	const int previousBoard = io.GetBoardIndex();
	const int previousComPort = io.GetComPort();
	source.Close();

	struct Kind
	{
		IOType type;
		const char* label;
	};
	for (const Kind& kind : {Kind{IOT_QXIB, "QXIB"}, Kind{IOT_GPIB, "GPIB"}, Kind{IOT_SERIAL, "Serial"}})
	{
		io.SetType(kind.type);
		std::string name;
		int address = -1;
		if (source.FindSource(name, address, true, SearchTimeoutMs) == 0)
		{
			const std::string model = source.IdentifyModel();
			char text[1024];
			if (kind.type == IOT_SERIAL)
			{
				const std::string device = CSerialIO::DevicePath(io.GetComPort());
				std::snprintf(text, sizeof text,
					"Found an QX %s power supply on Serial Port COM%d (%s)\nWould you like to use this power supply?",
					model.c_str(), io.GetComPort(), device.c_str());
			}
			else
				std::snprintf(text, sizeof text,
					"Found an QX %s power supply on %s, %s address %d\nWould you like to use this power supply?",
					model.c_str(), kind.label, name.c_str(), address);
			// Declining moves on to the next connection kind, not to another source of the same
			// kind.
			if (CurrentPrompt().Ask({text, {}, PromptButtons::YesNo, PromptIcon::Question}) == PromptAnswer::Yes)
			{
				// Starts from the defaults so that nothing the caller left in the result survives;
				// the serial fields keep these defaults for the other kinds.
				result = AutoDetectResult{};
				result.type = kind.type;
				result.interfaceName = kind.type == IOT_SERIAL ? io.GetInterfaceName() : name;
				if (kind.type == IOT_SERIAL)
				{
					result.comPort = io.GetComPort();
					result.baudRate = io.GetBaudRate();
					result.parity = io.GetParity();
					result.boardIndex = io.GetBoardIndex();
					// The short search timeout serves only the scan; an accepted serial source is
					// handed over with the longer one.
					result.timeoutMs = SerialFoundTimeoutMs;
				}
				else
					result.address = address;
				return true;
			}
		}
		source.Close();
	}

	source.Close();
	io.SetInterface(previousName, previousType);
	io.SetAddress(previousAddress);
	// The probes changed these as well; the user's values come back with the rest.
	io.SetTimeout(previousTimeout);
	io.SetBoardIndex(previousBoard);
	io.SetComPort(previousComPort);
	// Only the simulation is opened again; a live connection gets its parameters back but stays
	// closed.
	if (previousType == IOT_SIMULATION)
		source.Open();
	CurrentPrompt().Show("Auto-Detect did not find any QX AC Sources connected to this computer Please check the "
						 "interface connections and make sure the proper drivers are installed and working.",
		PromptIcon::Warning);
	return false;
}

} // namespace acs
