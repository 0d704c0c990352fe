// The search for a connected AC source: identity check and the step that tries each connection kind
// and asks the user. Each kind hands out its scan positions (CInstrumentIO::ProbeNext); the identity
// search CACPowerSource::FindSource is defined with this file.
#pragma once

#include "transport/CInstrumentIO.h"

#include <string>
#include <string_view>

namespace acs {

class CACPowerSource;

// Longest identification reply a supported source gives.
inline constexpr size_t MaxIdentityLength = 256;

// True when the "*IDN?" reply names the maker ("KORVANE" or "QX") and a supported model number.
bool IsSupportedIdentity(std::string_view reply);

// Where the accepted source was found.
struct AutoDetectResult
{
	IOType type = IOT_SIMULATION;
	std::string interfaceName;
	int address = -1;
	// Serial kind only.
	int comPort = 0;
	int baudRate = 0;
	int parity = 0;
	int boardIndex = 0;
	int timeoutMs = 0;
};

// Searches the library interfaces, the NI boards and the serial ports in turn and asks the user about
// the first supported source of each kind. True with the result filled when the user accepted one (the
// connection is then open on it). Otherwise the warning is shown and the connection's previous
// parameters are restored. Identification failures raise CAcSrcException.
bool AutoDetectSource(CACPowerSource& source, AutoDetectResult& result);

} // namespace acs
