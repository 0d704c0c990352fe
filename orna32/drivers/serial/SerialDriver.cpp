// Driver "serial": an instrument on a serial line (termios, raw 8N1). Parameters: Device (an
// absolute path), Baud, and the bus address the instrument answers at.
#include "stream/StreamSession.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace orna::stream;

speed_t SpeedOf(long baud)
{
	switch (baud)
	{
	case 1200: return B1200;
	case 2400: return B2400;
	case 4800: return B4800;
	case 19200: return B19200;
	case 38400: return B38400;
	case 57600: return B57600;
	case 115200: return B115200;
	default: return B9600;
	}
}

// The line opened raw and non-blocking, or -1.
int OpenLine(const char* device, long baud)
{
	const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return -1;
	termios settings{};
	if (tcgetattr(fd, &settings) == 0)
	{
		cfmakeraw(&settings);
		settings.c_cflag |= CLOCAL | CREAD;
		cfsetispeed(&settings, SpeedOf(baud));
		cfsetospeed(&settings, SpeedOf(baud));
		tcsetattr(fd, TCSANOW, &settings);
	}
	return fd;
}

int Open(const char*, int primary, int secondary, int, const char* deviceName, const char*, ConfigRecord* config,
	DriverArea* area)
{
	const char* device = config->parameters[0];
	if (!device || device[0] != '/')
		return I_ERR_BADCONFIG;
	SessionIdentity identity;
	identity.primary = primary;
	identity.secondary = secondary;
	identity.lu = config->lu;
	identity.interfaceType = I_INTF_RS232;
	identity.type = deviceName ? 0 : SessionTypeFor(primary, secondary, ParameterNumber(config->parameters[2], 0));
	if (identity.type == 0)
		return I_ERR_NODEV;
	int fd = -1;
	if (identity.type == I_SESS_DEV)
	{
		fd = OpenLine(device, ParameterNumber(config->parameters[1], 9600));
		if (fd < 0)
			return I_ERR_NODEV;
	}
	area->handle = reinterpret_cast<intptr_t>(new StreamSession(identity, fd, false));
	return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int serial_getentry(DriverArea* area, ConfigRecord*)
{
	area->table.drvOpen = Open;
	FillStreamTable(area->table);
	return 0;
}
