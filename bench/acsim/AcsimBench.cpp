// Round trips to acsim against a server that answers the same bytes and does nothing else: the
// emulator should not be what a client waits for.
#include "ChildProcess.h"
#include "SideBySide.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Times SCPI queries over loopback TCP against two child processes, acsim and a reference server
// that replays fixed replies. The first use of the shared peers starts acsim, asks it each query
// once, saves the replies to files and starts the reference with them. Each benchmark then opens
// its own connection and waits for a whole reply before it sends the next query. The query texts
// are also the reference's lookup keys, so both uses must match to the byte.
const char kIdentify[] = "*IDN?";
const char kAsciiArray[] = "FORM ASC;:FETCH:ARR:VOLT?";
const char kBinaryArray[] = "FORM REAL;BORD SWAP;:FETCH:ARR:VOLT?";

class Connection
{
public:
	explicit Connection(int port) : m_fd(ConnectLoopback(port)) {}
	~Connection() { close(m_fd); }

	// The whole reply: a line, or a definite-length block and its line end.
	const std::string& Query(const std::string& text)
	{
		const std::string message = text + "\n";
		if (send(m_fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size()))
			throw std::runtime_error("send failed");
		m_reply.clear();
		char buffer[65536];
		for (;;)
		{
			const ssize_t n = read(m_fd, buffer, sizeof buffer);
			if (n <= 0)
				throw std::runtime_error("connection lost");
			m_reply.append(buffer, static_cast<size_t>(n));
			if (Complete())
				return m_reply;
		}
	}

private:
	// A binary block may hold newline bytes, so its end is found by counting: with #3100 the
	// header takes 2 + 3 bytes and the reply is whole at 5 + 100 + 1 = 106. A lone # fails the
	// line test below, so reading goes on.
	bool Complete() const
	{
		if (!m_reply.empty() && m_reply[0] == '#' && m_reply.size() >= 2)
		{
			const size_t digits = static_cast<size_t>(m_reply[1] - '0');
			if (m_reply.size() < 2 + digits)
				return false;
			return m_reply.size() >= 2 + digits + std::stoul(m_reply.substr(2, digits)) + 1;
		}
		return !m_reply.empty() && m_reply.back() == '\n';
	}

	int m_fd = -1;
	std::string m_reply;
};

// Blocks until the child prints ready. The port is what follows the last colon, so a line ending
// in :5025 gives 5025.
int PortOf(ChildProcess& process)
{
	int port = 0;
	for (;;)
	{
		const std::string line = process.ReadLine();
		if (line.rfind("tcp ", 0) == 0)
			port = std::stoi(line.substr(line.rfind(':') + 1));
		if (line == "ready")
			return port;
	}
}

// acsim and the reference server, started once; the reference learns acsim's replies first.
struct Peers
{
	Peers()
		: acsim(BuiltProgram("acsim"), {"--port", "0", "--model", "3522B"})
		, acsimPort(PortOf(acsim))
	{
		Connection c(acsimPort);
		c.Query("OUTP 1;:VOLT 120;:MEAS:VOLT:AC?");
		std::vector<std::string> args;
		for (const char* query : {kIdentify, kAsciiArray, kBinaryArray})
		{
			const std::string file = dir.File(std::to_string(args.size()));
			// The temporary stream closes at the end of this statement, so the file is complete
			// before the reference reads it.
			std::ofstream(file, std::ios::binary) << c.Query(query);
			args.push_back(query);
			args.push_back(file);
		}
		reference = std::make_unique<ChildProcess>(BuiltProgram("acsim_reference_server"), args);
		referencePort = PortOf(*reference);
	}

	// Declaration order matters: acsim must run before its port is read, and the directory
	// outlives both children on destruction.
	TempDir dir;
	ChildProcess acsim;
	int acsimPort;
	std::unique_ptr<ChildProcess> reference;
	int referencePort = 0;
};

Peers& SharedPeers()
{
	static Peers peers;
	return peers;
}

void RoundTrip(benchmark::State& state, bool reference, const char* query)
{
	Peers& peers = SharedPeers();
	// Connecting stays outside the timed loop. The connection closes on return, which frees the
	// one-client reference for the next benchmark.
	Connection connection(reference ? peers.referencePort : peers.acsimPort);
	size_t bytes = 0;
	for (auto _ : state)
		bytes += connection.Query(query).size();
	state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK_CAPTURE(RoundTrip, identify_acsim, false, kIdentify);
BENCHMARK_CAPTURE(RoundTrip, identify_reference, true, kIdentify);
BENCHMARK_CAPTURE(RoundTrip, ascii_array_acsim, false, kAsciiArray);
BENCHMARK_CAPTURE(RoundTrip, ascii_array_reference, true, kAsciiArray);
BENCHMARK_CAPTURE(RoundTrip, binary_array_acsim, false, kBinaryArray);
BENCHMARK_CAPTURE(RoundTrip, binary_array_reference, true, kBinaryArray);

} // namespace

int main(int argc, char** argv)
{
	return bench::RunSideBySide(argc, argv,
		{{"*IDN?", "RoundTrip/identify_acsim", "RoundTrip/identify_reference"},
			{"4096-point ASCII array", "RoundTrip/ascii_array_acsim", "RoundTrip/ascii_array_reference", 1.2},
			{"4096-point binary array", "RoundTrip/binary_array_acsim", "RoundTrip/binary_array_reference"}},
		[] { SharedPeers(); });
}
