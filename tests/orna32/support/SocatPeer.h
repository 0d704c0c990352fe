// socat as the far end of a stream driver: on a loopback TCP port, or behind a pseudo-terminal.
#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

class SocatPeer
{
public:
	// Listens on a free loopback port and serves every connection with `service`
	// ("PIPE" echoes, "EXEC:printf partial" sends "partial" and hangs up).
	static std::unique_ptr<SocatPeer> Tcp(const std::string& service);
	// Passes every connection on to the loopback port `target` and appends every byte the client sends
	// to the file `recordPath`: a witness of what reached the far end.
	static std::unique_ptr<SocatPeer> Relay(int target, const std::string& recordPath);
	// A pseudo-terminal reachable at a short path under /tmp, served by `service`.
	static std::unique_ptr<SocatPeer> Pty(const std::string& service);

	int Port() const { return m_port; }
	const std::string& PtyPath() const { return m_ptyPath; }
	~SocatPeer();

private:
	SocatPeer(std::vector<std::string> args, int port, std::string ptyPath);

	ChildProcess m_process;
	int m_port;
	std::string m_ptyPath;
};

// A loopback port that nothing listens on (at the moment of the call).
int FreeLoopbackPort();
