// The LAN family's control requests, as the library hands them to the LAN drivers: ilantimeout and
// igetlantimeout, one 32-bit item of milliseconds.
#pragma once

namespace orna::drivers {

enum LanRequest
{
	LanTimeout = 0x60000,
	LanGetTimeout = 0x60001
};

} // namespace orna::drivers
