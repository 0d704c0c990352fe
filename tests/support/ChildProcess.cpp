/*
 * Runs programs as child processes and reads their standard output line by line. AcsimProcess
 * builds on this: its constructor starts acsim, picks the ports and the terminal path out of the
 * printed lines, and returns at "ready". Query() and Send() then open a new loopback connection
 * for each command, using the TCP port learned there.
 */
#include "ChildProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
{
	int pipeFds[2];
	// Both ends close on exec, but the duplicate made on descriptor 1 does not, so the child keeps
	// just its standard output. Other children do not inherit the write end, which would hold back
	// the end of file.
	if (pipe2(pipeFds, O_CLOEXEC) != 0)
		throw std::runtime_error("pipe failed");
	std::vector<std::string> words{program};
	words.insert(words.end(), args.begin(), args.end());
	std::vector<char*> argv;
	// The pointers lead into words, which must not change until the spawn is done.
	for (auto& w : words)
		argv.push_back(w.data());
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
	const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	// With the parent's write end open, a read would not see the end of file when the child exits.
	close(pipeFds[1]);
	if (rc != 0)
	{
		// The destructor does not run when the constructor throws, so the read end is closed here.
		close(pipeFds[0]);
		throw std::runtime_error("cannot start " + program);
	}
	m_stdout = pipeFds[0];
}

ChildProcess::~ChildProcess() { Stop(); }

// Can be called again, since the process and the pipe are marked -1 once dealt with. The child
// gets about two seconds (200 waits of 10 ms) to end after SIGTERM, then SIGKILL. waitpid also
// reaps it, so no zombie stays.
void ChildProcess::Stop()
{
	if (m_pid > 0)
	{
		kill(m_pid, SIGTERM);
		for (int i = 0; i < 200; i++)
		{
			if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
			{
				m_pid = -1;
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		if (m_pid > 0)
		{
			kill(m_pid, SIGKILL);
			waitpid(m_pid, nullptr, 0);
			m_pid = -1;
		}
	}
	if (m_stdout >= 0)
	{
		close(m_stdout);
		m_stdout = -1;
	}
}

std::string ChildProcess::ReadLine(int timeoutMs)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	for (;;)
	{
		// Buffered text is searched before the clock is checked, so a line that has already been
		// read is returned even with no time left.
		auto nl = m_pending.find('\n');
		if (nl != std::string::npos)
		{
			std::string line = m_pending.substr(0, nl);
			m_pending.erase(0, nl + 1);
			return line;
		}
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			throw std::runtime_error("no line from child process in time");
		pollfd pfd{m_stdout, POLLIN, 0};
		// A timeout or an interrupted poll goes round again, and the deadline above decides
		// whether to give up.
		if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
			continue;
		char buf[512];
		const ssize_t n = read(m_stdout, buf, sizeof buf);
		// Text left without a line feed is not returned as a last line.
		if (n <= 0)
			throw std::runtime_error("child process closed its output");
		m_pending.append(buf, static_cast<size_t>(n));
	}
}

AcsimProcess::AcsimProcess(const std::vector<std::string>& args)
	: m_process(BuiltProgram("acsim"), [&] {
		  std::vector<std::string> all{"--port", "0"};
		  all.insert(all.end(), args.begin(), args.end());
		  return all;
	  }())
{
	for (;;)
	{
		const std::string line = m_process.ReadLine();
		if (line.rfind("tcp ", 0) == 0)
			m_port = std::stoi(line.substr(line.rfind(':') + 1));
		else if (line.rfind("pty ", 0) == 0)
			m_ptyPath = line.substr(4);
		else if (line.rfind("vxi11 ", 0) == 0)
			m_vxi11Port = std::stoi(line.substr(line.rfind(':') + 1));
		else if (line.rfind("portmapper ", 0) == 0)
			m_portmapperPort = std::stoi(line.substr(line.rfind(':') + 1));
		else if (line == "ready")
			break;
	}
}

int ConnectLoopback(int port)
{
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_port = htons(static_cast<uint16_t>(port));
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
	{
		close(fd);
		throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
	}
	int one = 1;
	// Short commands go out at once instead of waiting for earlier data to be acknowledged. The
	// caller owns the returned descriptor.
	setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
	return fd;
}

namespace {

void SendAll(int fd, const std::string& text)
{
	size_t done = 0;
	while (done < text.size())
	{
		// send may take part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer into an
		// error instead of a SIGPIPE that would end the test program.
		ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
		if (n <= 0)
			throw std::runtime_error("send to acsim failed");
		done += static_cast<size_t>(n);
	}
}

} // namespace

std::string AcsimProcess::Query(const std::string& command) const
{
	const int fd = ConnectLoopback(m_port);
	SendAll(fd, command + "\n");
	std::string reply;
	char c;
	for (;;)
	{
		pollfd pfd{fd, POLLIN, 0};
		// The ten seconds apply to each byte, not to the whole reply.
		if (poll(&pfd, 1, 10000) <= 0 || read(fd, &c, 1) != 1)
		{
			close(fd);
			throw std::runtime_error("no reply from acsim to " + command);
		}
		if (c == '\n')
			break;
		reply += c;
	}
	close(fd);
	return reply;
}

void AcsimProcess::Send(const std::string& command) const
{
	const int fd = ConnectLoopback(m_port);
	SendAll(fd, command + "\n");
	// A round trip makes sure the command was taken before the connection goes.
	SendAll(fd, "*OPC?\n");
	char c;
	pollfd pfd{fd, POLLIN, 0};
	// The first line feed ends the wait, so this suits commands that send no reply of their own. A
	// timeout ends it too, without an error.
	while (poll(&pfd, 1, 10000) > 0 && read(fd, &c, 1) == 1 && c != '\n')
	{
	}
	close(fd);
}

std::string BuiltProgram(const std::string& name) { return std::string(ACS_BIN_DIR) + "/" + name; }
std::string BuiltLibrary(const std::string& fileName) { return std::string(ACS_LIB_DIR) + "/" + fileName; }
