// "*IDN?" round trips to acsim's VXI-11 service: orna32 (iwrite + iread through vxi1132.so) side by side
// with pyvisa-py's VXI-11 client in the same run. The goal: orna32 at least 2x faster.
//
// pyvisa-py finds the device through the portmapper on port 111: the program moves into a network
// namespace of its own (it needs root for that), where acsim can have port 111.
#include "ChildProcess.h"
#include "IdnLoops.h"
#include "PrivateNetwork.h"
#include "orna32.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::unique_ptr<AcsimProcess> g_acsim;
bool g_portmapper = false;

void Orna32Vxi11Idn(benchmark::State& state)
{
	QueryIdnThroughOrna32(state);
}
BENCHMARK(Orna32Vxi11Idn);

// pyvisa-py runs its own loop; the benchmark reports its time per query.
void PyvisaPyVxi11Idn(benchmark::State& state)
{
	if (!g_portmapper)
	{
		state.SkipWithError("no portmapper on port 111: run as root (a private network namespace)");
		return;
	}
	constexpr int Queries = 1000;
	TimePyvisaLoop(
		state, "/usr/bin/python3 " BENCH_SOURCE_DIR "/pyvisa_vxi11_idn.py " + std::to_string(Queries), Queries);
}
BENCHMARK(PyvisaPyVxi11Idn)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
	g_portmapper = EnterPrivateNetwork();
	std::vector<std::string> args{"--no-tcp", "--vxi11", "0"};
	if (g_portmapper)
		args.insert(args.end(), {"--portmapper", "111"});
	g_acsim = std::make_unique<AcsimProcess>(args);

	// One interface "bench" whose device is acsim's "inst0".
	char directory[] = "/tmp/orna-bench-XXXXXX";
	if (!mkdtemp(directory))
		return 1;
	const std::string config = std::string(directory) + "/orna.conf";
	std::ofstream(config) << "BaseDir = " ORNA_BUILD_BASEDIR "\n"
						  << "[Params]\nvxi11 = LU, SymbolicName, Type, Board, Unit, Host, Device, Port, Address\n"
						  << "[INTF0]\nInterface = vxi11\nLU = 1\nSymbolicName = bench\nHost = 127.0.0.1\n"
						  << "Device = inst0\nPort = " << g_acsim->Vxi11Port() << "\nAddress = 5\n";
	setenv("ORNA_CONFIG", config.c_str(), 1);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	g_acsim.reset();
	unlink(config.c_str());
	rmdir(directory);
	return 0;
}
