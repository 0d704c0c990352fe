// Programs that tests start and stop: acsim above all.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Starts a program with its stdout on a pipe; killed (SIGTERM, then SIGKILL) and reaped on destruction.
class ChildProcess
{
public:
	ChildProcess(const std::string& program, const std::vector<std::string>& args);
	~ChildProcess();
	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;

	// The next line of the program's stdout without its line end; throws when none comes in time.
	std::string ReadLine(int timeoutMs = 10000);
	pid_t Pid() const { return m_pid; }
	void Stop();

private:
	pid_t m_pid = -1;
	int m_stdout = -1;
	std::string m_pending;
};

// A TCP connection to 127.0.0.1:port with Nagle's delay off, as instruments are spoken to; throws when
// nothing listens there.
int ConnectLoopback(int port);

// acsim on a free loopback port (and a pseudo-terminal when asked), ready when the constructor returns.
// acsim announces "tcp 127.0.0.1:<port>", "pty <path>" and finally "ready" on its stdout.
class AcsimProcess
{
public:
	// Extra arguments go after "--port 0", e.g. {"--model", "3560", "--pty", "/tmp/x/tty"}.
	explicit AcsimProcess(const std::vector<std::string>& args = {});

	int Port() const { return m_port; }
	const std::string& PtyPath() const { return m_ptyPath; }
	// The VXI-11 core channel's port when acsim was started with "--vxi11", else 0.
	int Vxi11Port() const { return m_vxi11Port; }
	// The portmapper's port when acsim was started with "--portmapper", else 0.
	int PortmapperPort() const { return m_portmapperPort; }
	// A blocking raw-socket query to the instrument ("*IDN?" -> "KORVANE,...", line end removed).
	std::string Query(const std::string& command) const;
	// Sends a command that has no reply.
	void Send(const std::string& command) const;

private:
	ChildProcess m_process;
	int m_port = 0;
	int m_vxi11Port = 0;
	int m_portmapperPort = 0;
	std::string m_ptyPath;
};

// Where the build put a program or library ("acsim" -> <build>/bin/acsim).
std::string BuiltProgram(const std::string& name);
std::string BuiltLibrary(const std::string& fileName);
