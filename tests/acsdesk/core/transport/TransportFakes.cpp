#include "TransportFakes.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace {

template <typename Fn> Fn Resolve(void* module, const char* name)
{
	// A failed dlopen is caught here, since the constructors pass their handle on unchecked.
	if (!module)
		throw std::runtime_error(std::string("cannot load fake library: ") + dlerror());
	auto fn = reinterpret_cast<Fn>(dlsym(module, name));
	if (!fn)
		throw std::runtime_error(std::string("fake library lacks ") + name);
	return fn;
}

} // namespace

FakeOrna::FakeOrna(const std::string& path)
{
	m_module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	m_state = Resolve<FakeOrnaStateFn>(m_module, "fake_orna_state")();
	m_state->Reset();
	setenv("ACSDESK_ORNA_LIB", path.c_str(), 1);
}

FakeOrna::~FakeOrna()
{
	unsetenv("ACSDESK_ORNA_LIB");
	dlclose(m_module);
}

FakeGpib::FakeGpib()
{
	m_module = dlopen(FAKE_GPIB_LIB, RTLD_NOW | RTLD_LOCAL);
	m_state = Resolve<FakeGpibStateFn>(m_module, "fake_gpib_state")();
	m_state->Reset();
	setenv("ACSDESK_GPIB_LIB", FAKE_GPIB_LIB, 1);
}

FakeGpib::~FakeGpib()
{
	unsetenv("ACSDESK_GPIB_LIB");
	dlclose(m_module);
}

PtyPeer::PtyPeer()
{
	// O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
	m_master = posix_openpt(O_RDWR | O_NOCTTY);
	if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
		throw std::runtime_error("no pseudo-terminal");
	m_slavePath = ptsname(m_master);
	m_profile.Write("Serial", "COM1", m_slavePath);
	acs::InstallProfile(&m_profile);
}

PtyPeer::~PtyPeer()
{
	acs::InstallProfile(nullptr);
	close(m_master);
}

void PtyPeer::Send(const std::string& bytes)
{
	if (write(m_master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
		throw std::runtime_error("pty write failed");
}

std::string PtyPeer::ReadLine(int timeoutMs)
{
	// The timeout applies to each byte, and a partial line is returned when it runs out.
	std::string line;
	pollfd waiting{m_master, POLLIN, 0};
	while (poll(&waiting, 1, timeoutMs) == 1)
	{
		char byte = 0;
		if (read(m_master, &byte, 1) != 1)
			break;
		line.push_back(byte);
		if (byte == '\n')
			break;
	}
	return line;
}
