// "*IDN?" round trips against one minimal server: orna32 (iwrite + iread through tcpip32.so), a raw
// C socket client, and pyvisa-py. The goal: orna32 within 1.15x of the raw client.
#include "ChildProcess.h"
#include "IdnLoops.h"
#include "IdnServer.h"
#include "orna32.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

IdnServer& Server()
{
	static IdnServer server;
	return server;
}

void RawSocketIdn(benchmark::State& state)
{
	const int fd = ConnectLoopback(Server().Port());
	char reply[256];
	for (auto _ : state)
	{
		send(fd, "*IDN?\n", 6, MSG_NOSIGNAL);
		size_t got = 0;
		while (got == 0 || reply[got - 1] != '\n')
		{
			const ssize_t n = recv(fd, reply + got, sizeof reply - got, 0);
			if (n <= 0)
			{
				state.SkipWithError("connection lost");
				break;
			}
			got += static_cast<size_t>(n);
		}
		benchmark::DoNotOptimize(reply);
	}
	close(fd);
}
BENCHMARK(RawSocketIdn);

void Orna32Idn(benchmark::State& state)
{
	QueryIdnThroughOrna32(state);
}
BENCHMARK(Orna32Idn);

// pyvisa-py runs its own loop; the benchmark reports its time per query.
void PyvisaPyIdn(benchmark::State& state)
{
	constexpr int Queries = 2000;
	TimePyvisaLoop(state,
		"/usr/bin/python3 " BENCH_SOURCE_DIR "/pyvisa_idn.py " + std::to_string(Server().Port()) + " "
			+ std::to_string(Queries),
		Queries);
}
BENCHMARK(PyvisaPyIdn)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
	// One interface "bench" whose instrument is the minimal server.
	char directory[] = "/tmp/orna-bench-XXXXXX";
	if (!mkdtemp(directory))
		return 1;
	const std::string config = std::string(directory) + "/orna.conf";
	std::ofstream(config) << "BaseDir = " ORNA_BUILD_BASEDIR "\n"
						  << "[Params]\ntcpip = LU, SymbolicName, Type, Board, Unit, Host, Port, Address\n"
						  << "[INTF0]\nInterface = tcpip\nLU = 1\nSymbolicName = bench\nHost = 127.0.0.1\n"
						  << "Port = " << Server().Port() << "\nAddress = 5\n";
	setenv("ORNA_CONFIG", config.c_str(), 1);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	unlink(config.c_str());
	rmdir(directory);
	return 0;
}
