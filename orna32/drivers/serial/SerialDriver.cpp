// Driver "serial": an instrument on a serial line (termios, raw 8N1 until the serial requests
// change it). Parameters: Device (an absolute path), Baud, and the bus address the instrument
// answers at.
#include "common/Parameters.h"
#include "stream/StreamSession.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace orna::stream;
using orna::drivers::ParameterNumber;

struct LineSpeed
{
	long baud;
	speed_t speed;
};
// The B constants are codes that need not equal the rate, so both directions go through this
// table: FindSpeed from rate to code, LineStatus from code to rate.
constexpr LineSpeed Speeds[] = {{300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800},
	{9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};

const LineSpeed* FindSpeed(long baud)
{
	for (const LineSpeed& entry : Speeds)
		if (entry.baud == baud)
			return &entry;
	return nullptr;
}

// For opening only: a rate outside the table becomes 9600 here, while SetLine refuses it with
// I_ERR_PARAM.
speed_t SpeedOf(long baud)
{
	const LineSpeed* found = FindSpeed(baud);
	return found ? found->speed : B9600;
}

// The lines of open device sessions by driver handle, for the serial requests (interface
// sessions have none).
std::mutex g_linesMutex;
std::map<intptr_t, int> g_lines;

void RememberLine(intptr_t handle, int fd)
{
	std::lock_guard lock(g_linesMutex);
	g_lines[handle] = fd;
}

void ForgetLine(intptr_t handle)
{
	std::lock_guard lock(g_linesMutex);
	g_lines.erase(handle);
}

// Gives -1 for a session without a line, which Control turns into I_ERR_NOTSUPP.
int LineOf(intptr_t handle)
{
	std::lock_guard lock(g_linesMutex);
	const auto found = g_lines.find(handle);
	return found == g_lines.end() ? -1 : found->second;
}

// The line opened raw and non-blocking, or -1.
int OpenLine(const char* device, long baud)
{
	// O_NONBLOCK keeps the open from waiting for a carrier and stays on afterwards, because
	// SendAll relies on EAGAIN to notice a full line and wait against its deadline. O_NOCTTY keeps
	// the line from becoming the process's controlling terminal.
	const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return -1;
	termios settings{};
	if (tcgetattr(fd, &settings) == 0)
	{
		cfmakeraw(&settings);
		// CLOCAL ignores the modem status lines, so an instrument that does not drive carrier
		// detect still works; CREAD turns the receiver on.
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
	const auto identity = IdentityFor(primary, secondary, deviceName, *config, I_INTF_RS232);
	// Type 0 means that a device name was given, or an address that is neither the interface, the
	// commander nor the configured instrument.
	if (identity.type == 0)
		return I_ERR_NODEV;
	int fd = -1;
	// Only a device session opens the line; interface and commander sessions keep fd at -1, and
	// their reads and writes return I_ERR_NOTSUPP.
	if (identity.type == I_SESS_DEV)
	{
		fd = OpenLine(device, ParameterNumber(config->parameters[1], 9600));
		if (fd < 0)
			return I_ERR_NODEV;
	}
	// The handle is the session's address, and the session closes the descriptor when it is
	// destroyed. The false says that this is no socket, so it receives with poll and read.
	area->handle = reinterpret_cast<intptr_t>(new StreamSession(identity, fd, false));
	if (fd >= 0)
		RememberLine(area->handle, fd);
	return 0;
}

// Changes one setting and leaves the others as the line has them: reads the current settings,
// checks the value, alters its bits, writes them and reads them back. A refused value returns
// before anything is written.
int SetLine(int fd, int32_t request, uint32_t value)
{
	termios settings{};
	if (tcgetattr(fd, &settings) != 0)
		return I_ERR_OS;
	switch (request)
	{
	case I_SERIAL_BAUD:
	{
		const LineSpeed* found = FindSpeed(static_cast<long>(value));
		if (!found)
			return I_ERR_PARAM;
		cfsetispeed(&settings, found->speed);
		cfsetospeed(&settings, found->speed);
		break;
	}
	case I_SERIAL_PARITY:
		if (value > I_SERIAL_PAR_EVEN)
			return I_ERR_PARAM;
		// Both bits are cleared first, so no parity needs no branch, and a change from odd to even
		// does not leave PARODD behind.
		settings.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
		if (value == I_SERIAL_PAR_ODD)
			settings.c_cflag |= PARENB | PARODD;
		else if (value == I_SERIAL_PAR_EVEN)
			settings.c_cflag |= PARENB;
		break;
	case I_SERIAL_STOP:
		if (value != 1 && value != 2)
			return I_ERR_PARAM;
		settings.c_cflag = value == 2 ? settings.c_cflag | CSTOPB : settings.c_cflag & ~static_cast<tcflag_t>(CSTOPB);
		break;
	case I_SERIAL_WIDTH:
	{
		constexpr tcflag_t Sizes[] = {CS5, CS6, CS7, CS8};
		if (value < 5 || value > 8)
			return I_ERR_PARAM;
		// CSIZE covers several bits, so the old size must be cleared before the new one is put in.
		// A value of 7 picks Sizes[2], which is CS7.
		settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | Sizes[value - 5];
		break;
	}
	case I_SERIAL_FLOW:
		if (value > I_SERIAL_FLOW_RTS_CTS)
			return I_ERR_PARAM;
		// Clears both kinds of flow control first, so that a switch from one to the other never
		// leaves the two active together.
		settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
		settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
		if (value == I_SERIAL_FLOW_XON)
			settings.c_iflag |= IXON | IXOFF;
		else if (value == I_SERIAL_FLOW_RTS_CTS)
			settings.c_cflag |= CRTSCTS;
		break;
	default:
		return I_ERR_PARAM;
	}
	// tcsetattr succeeds when any part was taken: a line that cannot do the setting (a
	// pseudo-terminal has no parity or data bits) shows it only when read back.
	if (tcsetattr(fd, TCSANOW, &settings) != 0)
		return errno == EINVAL ? I_ERR_NOTSUPP : I_ERR_OS;
	termios taken{};
	if (tcgetattr(fd, &taken) != 0)
		return I_ERR_OS;
	// One speed is enough to compare, since input and output were set to the same rate.
	const bool same = taken.c_cflag == settings.c_cflag && taken.c_iflag == settings.c_iflag
		&& cfgetospeed(&taken) == cfgetospeed(&settings);
	return same ? 0 : I_ERR_NOTSUPP;
}

int LineStatus(int fd, int32_t request, uint32_t* value)
{
	termios settings{};
	if (tcgetattr(fd, &settings) != 0)
		return I_ERR_OS;
	switch (request)
	{
	case I_SERIAL_BAUD:
		*value = 0;
		// A line running at a rate outside the table reports 0.
		for (const LineSpeed& entry : Speeds)
			if (entry.speed == cfgetospeed(&settings))
				*value = static_cast<uint32_t>(entry.baud);
		return 0;
	case I_SERIAL_PARITY:
		*value = !(settings.c_cflag & PARENB) ? I_SERIAL_PAR_NONE
			: (settings.c_cflag & PARODD)      ? I_SERIAL_PAR_ODD
											   : I_SERIAL_PAR_EVEN;
		return 0;
	case I_SERIAL_STOP:
		*value = (settings.c_cflag & CSTOPB) ? 2 : 1;
		return 0;
	case I_SERIAL_WIDTH:
	{
		const tcflag_t size = settings.c_cflag & CSIZE;
		*value = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
		return 0;
	}
	// RTS/CTS is looked at first, so a line set up elsewhere with both kinds reports RTS/CTS.
	case I_SERIAL_FLOW:
		*value = (settings.c_cflag & CRTSCTS)  ? I_SERIAL_FLOW_RTS_CTS
			: (settings.c_iflag & IXON)         ? I_SERIAL_FLOW_XON
												: I_SERIAL_FLOW_NONE;
		return 0;
	default:
		return I_ERR_PARAM;
	}
}

// Turns a line number into its TIOCM mask; 0 stands for an unknown line, which the callers refuse.
int ModemBit(int32_t line)
{
	switch (line)
	{
	case I_SERIAL_RTS: return TIOCM_RTS;
	case I_SERIAL_DTR: return TIOCM_DTR;
	case I_SERIAL_CTS: return TIOCM_CTS;
	case I_SERIAL_DSR: return TIOCM_DSR;
	case I_SERIAL_DCD: return TIOCM_CAR;
	case I_SERIAL_RI: return TIOCM_RNG;
	default: return 0;
	}
}

// A line without modem control (a pseudo-terminal) does not support the request.
int ModemError() { return errno == ENOTTY || errno == EINVAL ? I_ERR_NOTSUPP : I_ERR_OS; }

int SerialRequest(int fd, int code, int bufferSize, void* buffer)
{
	// A break carries no data, so it is handled before the buffer check.
	if (code == ORNA_CTL_SERIAL_BREAK)
		return tcsendbreak(fd, 0) == 0 ? 0 : I_ERR_OS;
	if (!buffer || bufferSize < 8)
		return I_ERR_PARAM;
	// The buffer holds two 32-bit items: which setting or modem line, then its value, read for the
	// control requests and written for the status ones. I_SERIAL_WIDTH followed by 7 asks SetLine
	// for 7 data bits.
	auto* items = static_cast<int32_t*>(buffer);
	auto* value = reinterpret_cast<uint32_t*>(items + 1);
	switch (code)
	{
	case ORNA_CTL_SERIAL_CTRL:
		return SetLine(fd, items[0], *value);
	case ORNA_CTL_SERIAL_STAT:
		return LineStatus(fd, items[0], value);
	case ORNA_CTL_SERIAL_MCLCTRL:
	{
		// Only RTS and DTR are outputs of this end; the other lines can just be read, and an
		// unknown one gives 0 and fails here too.
		int bit = ModemBit(items[0]);
		if (bit != TIOCM_RTS && bit != TIOCM_DTR)
			return I_ERR_PARAM;
		// TIOCMBIS and TIOCMBIC touch only the bits in the mask, so the other modem lines keep
		// their state.
		return ioctl(fd, items[1] ? TIOCMBIS : TIOCMBIC, &bit) == 0 ? 0 : ModemError();
	}
	// Control lets five codes through, so what is left here is ORNA_CTL_SERIAL_MCLSTAT.
	default:
	{
		const int bit = ModemBit(items[0]);
		if (!bit)
			return I_ERR_PARAM;
		int lines = 0;
		if (ioctl(fd, TIOCMGET, &lines) != 0)
			return ModemError();
		// Any set bit becomes 1, so the caller does not see the mask's own value.
		items[1] = (lines & bit) ? 1 : 0;
		return 0;
	}
	}
}

// Takes the serial requests itself and passes every other code on to the stream session.
int Control(intptr_t handle, uint32_t flags, int32_t timeout, int code, int bufferSize, int itemSize, void* buffer)
{
	if (code != ORNA_CTL_SERIAL_CTRL && code != ORNA_CTL_SERIAL_STAT && code != ORNA_CTL_SERIAL_MCLCTRL
		&& code != ORNA_CTL_SERIAL_MCLSTAT && code != ORNA_CTL_SERIAL_BREAK)
		return StreamEntries::Control(handle, flags, timeout, code, bufferSize, itemSize, buffer);
	const int fd = LineOf(handle);
	return fd < 0 ? I_ERR_NOTSUPP : SerialRequest(fd, code, bufferSize, buffer);
}

int Close(intptr_t handle)
{
	// Forgotten before the session is deleted: afterwards a new session could get the same address
	// as its handle, and a late erase would remove that one's line.
	ForgetLine(handle);
	return StreamEntries::Close(handle);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int serial_getentry(DriverArea* area, ConfigRecord*)
{
	// Open, Control and Close are this driver's own; the other entries stay those of the stream
	// session.
	FillStreamTable(area->table, Open, Control, Close);
	return 0;
}
