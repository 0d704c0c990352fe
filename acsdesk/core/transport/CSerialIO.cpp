#include "CSerialIO.h"

#include "platform/Profile.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace acs {

namespace {

// A write may take 8 ms per byte plus 10 ms before it counts as failed.
constexpr int WriteMsPerByte = 8;
constexpr int WriteConstantMs = 10;

struct BaudRate
{
	int rate;
	speed_t speed;
};

constexpr BaudRate BaudRates[] = {
	{110, B110}, {300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600},
	{19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

using SteadyClock = std::chrono::steady_clock;

int MillisecondsUntil(SteadyClock::time_point deadline)
{
	auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
	return left > 0 ? static_cast<int>(left) : 0;
}

// Serial devices belong to a group whose members may use them; a user outside it is refused, and the
// system's "Permission denied" alone does not tell what to do about it.
std::string PermissionText(const std::string& path)
{
	std::string groupName = "dialout";
	struct stat device{};
	if (stat(path.c_str(), &device) == 0)
		if (const struct group* owner = getgrgid(device.st_gid); owner && device.st_gid != 0)
			groupName = owner->gr_name;
	return std::string(std::strerror(EACCES)) + ": " + path + " may be used only by the group \"" + groupName
		+ "\". Add your user to it (for example: sudo usermod -aG " + groupName
		+ " $USER), then log out and in again.";
}

} // namespace

CSerialIO::~CSerialIO()
{
	if (IsOpen())
		Close();
}

std::string CSerialIO::DevicePath(int port)
{
	return CurrentProfile().GetString("Serial", "COM" + std::to_string(port), "/dev/ttyS" + std::to_string(port - 1));
}

bool CSerialIO::Open()
{
	if (IsOpen())
		Close();
	m_lastError = 0;
	m_errorText.clear();
	std::string path = DevicePath(m_port);
	// Not shared: TIOCEXCL below keeps other openers out while we hold the port.
	m_hungUp = false;
	m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (m_fd < 0)
	{
		if (errno == EACCES)
			SetError("open", 204, PermissionText(path));
		else
			SetSystemError("open", 204, errno);
		return false;
	}
	if (ioctl(m_fd, TIOCEXCL) != 0 || !Configure())
	{
		SetSystemError("open", 204, errno);
		::close(m_fd);
		m_fd = -1;
		return false;
	}
	return true;
}

bool CSerialIO::Configure()
{
	termios settings{};
	if (tcgetattr(m_fd, &settings) != 0)
		return false;
	speed_t speed = 0;
	for (const BaudRate& entry : BaudRates)
		if (entry.rate == m_baudRate)
			speed = entry.speed;
	if (speed == 0)
	{
		errno = EINVAL;
		return false;
	}
	cfmakeraw(&settings);
	cfsetispeed(&settings, speed);
	cfsetospeed(&settings, speed);
	settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
	settings.c_cflag |= (m_byteSize == 7 ? CS7 : CS8) | CREAD | CLOCAL | HUPCL;
	if (m_parity != ParityNone)
		settings.c_cflag |= PARENB | (m_parity == ParityOdd ? PARODD : 0);
	if (m_stopBits == TwoStopBits)
		settings.c_cflag |= CSTOPB;
	// The parity check is on exactly when there is a parity bit.
	settings.c_iflag &= ~static_cast<tcflag_t>(INPCK);
	if (m_parity != ParityNone)
		settings.c_iflag |= INPCK;
	// Reads return at once; waiting is done with poll so that every byte moves the deadline.
	settings.c_cc[VMIN] = 0;
	settings.c_cc[VTIME] = 0;
	if (tcsetattr(m_fd, TCSANOW, &settings) != 0)
		return false;
	// The source's handshake expects DTR; a pseudo-terminal has no modem lines, which is fine.
	int dtr = TIOCM_DTR;
	ioctl(m_fd, TIOCMBIS, &dtr);
	return true;
}

bool CSerialIO::Close()
{
	int result = ::close(m_fd);
	m_fd = -1;
	if (result != 0)
	{
		SetSystemError("close", 204, errno);
		return false;
	}
	return true;
}

bool CSerialIO::Purge()
{
	if (tcflush(m_fd, TCIOFLUSH) != 0)
	{
		SetSystemError("purge", 209, errno);
		return false;
	}
	return true;
}

int CSerialIO::Write(const std::string& command)
{
	std::string line = command + "\n";
	auto deadline = SteadyClock::now()
		+ std::chrono::milliseconds(WriteMsPerByte * static_cast<int>(line.size()) + WriteConstantMs);
	size_t sent = 0;
	while (sent < line.size())
	{
		ssize_t count = ::write(m_fd, line.data() + sent, line.size() - sent);
		if (count > 0)
		{
			sent += static_cast<size_t>(count);
			continue;
		}
		if (count < 0 && errno != EAGAIN && errno != EINTR)
		{
			SetSystemError("write", 102, errno);
			return 0;
		}
		pollfd waiting{m_fd, POLLOUT, 0};
		int left = MillisecondsUntil(deadline);
		if (left == 0 || poll(&waiting, 1, left) == 0)
		{
			SetSystemError("write", 102, ETIMEDOUT);
			return 0;
		}
	}
	return static_cast<int>(sent);
}

int CSerialIO::Read(std::string& buffer, std::string_view delimiters, size_t maxCount)
{
	m_lastError = 0;
	m_errorText.clear();
	const auto timeout = std::chrono::milliseconds(m_readTimeoutMs);
	auto deadline = SteadyClock::now() + timeout;
	int count = 0;
	while (static_cast<size_t>(count) < maxCount)
	{
		pollfd waiting{m_fd, POLLIN, 0};
		int ready = poll(&waiting, 1, MillisecondsUntil(deadline));
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready == 0)
		{
			// Silence for a whole read timeout since the last byte.
			SetSystemError("read", 101, ETIMEDOUT);
			return count;
		}
		char byte = 0;
		const ssize_t got = ready < 0 ? -1 : ::read(m_fd, &byte, 1);
		if (got < 0 && (errno == EAGAIN || errno == EINTR))
			continue;
		if (got != 1)
		{
			// The port is gone or the other end hung up: what came so far is no complete reply.
			m_hungUp = true;
			SetError("read", 206, "the line hung up (" + std::string(std::strerror(got == 0 ? EPIPE : errno)) + ")");
			return count;
		}
		buffer.push_back(byte);
		count++;
		deadline = SteadyClock::now() + timeout;
		if (delimiters.find(byte) != std::string_view::npos)
			break;
	}
	return count;
}

void CSerialIO::DiscardInput(int quietMs)
{
	tcflush(m_fd, TCIFLUSH);
	char chunk[4096];
	for (size_t total = 0; total < (size_t(1) << 22);)
	{
		pollfd waiting{m_fd, POLLIN, 0};
		const int ready = poll(&waiting, 1, quietMs);
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready <= 0 || (waiting.revents & (POLLHUP | POLLERR)))
			return;
		const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
		if (got <= 0)
			return;
		total += size_t(got);
	}
}

void CSerialIO::SetSystemError(const char* operation, int code, int systemError)
{
	SetError(operation, code, std::strerror(systemError));
}

void CSerialIO::SetError(const char* operation, int code, const std::string& text)
{
	m_lastError = code;
	m_errorText = std::string("(Serial IO ") + operation + " error): " + text;
}

} // namespace acs
