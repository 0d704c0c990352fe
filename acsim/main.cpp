// acsim: an emulator of the AC source, speaking its SCPI over TCP and a pseudo-terminal.
#include "src/model/Instrument.h"
#include "src/transports/Server.h"
#include "src/transports/Vxi11Server.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

const char kUsage[] = R"(Usage: acsim [options]

Emulates the programmable AC source with its power analyzer: it answers the source's SCPI commands over
a TCP port and, when asked, over a pseudo-terminal, and computes every reading from a time-domain model
of the output, the load and the analyzer input.

Options:
  --model MODEL       3520, 3521, 3522, 3527, 3560, 3574, 3575 or 3576, optionally with the suffix B
                      (default 3522B)
  --options N         option number: 0 (none), 20 or 22 (external analyzer input); default 0
  --serial TEXT       serial number in the identification reply (default KV00001)
  --port N            TCP port on 127.0.0.1; 0 picks a free one (default 5025)
  --no-tcp            serve no TCP port
  --pty PATH          also serve a pseudo-terminal; PATH becomes a symbolic link to it
  --vxi11 N           also serve VXI-11 (device "inst0", or "gpib0,5" as behind a gateway) with its
                      core channel on 127.0.0.1:N; 0 picks a free port
  --portmapper N      with --vxi11: answer portmapper queries (TCP and UDP) on 127.0.0.1:N, so that
                      clients find the core channel; the standard port is 111
  --load LOAD         what the output drives (default r:100):
                        open            nothing
                        r:OHMS          a resistor
                        rl:OHMS,HENRIES a resistor in series with an inductor
                        rect:OHMS       a capacitor-input rectifier (peaky current)
  --eut SECONDS,DEG   a unit under test between output and analyzer input (transfer switch or UPS):
                      it lags the output by DEG degrees and, when the output drops, is dead for SECONDS
                      before it feeds its own sine; without it the analyzer input sees the output
  --reply-delay MS    fault: every reply leaves MS milliseconds late
  --drop-after BYTES  fault: a TCP connection is closed after it has sent BYTES reply bytes
  --garbage-every N   fault: every N-th reply of a connection is garbage of the same length
  --idn-length N      fault: the identification reply is padded to N characters (in its firmware field)
  --late-reply N,MS   fault: the N-th reply of a connection leaves MS milliseconds late, and a command
                      sent meanwhile does not cancel it (its reply follows)
  --open-quote N      fault: the N-th reply of a connection opens a quoted string it never closes
  --stray-block N     fault: the N-th reply of a connection starts with a block header "#9000065536"
                      whose data never comes
  --hang-up N         fault: the N-th reply of a connection is cut in the middle and the connection
                      closed (the pseudo-terminal is hung up and a new one takes its link)
  --help              this text

Once listening acsim prints "tcp 127.0.0.1:PORT", then "pty PATH" when it serves one, "vxi11 127.0.0.1:PORT"
and "portmapper 127.0.0.1:PORT" when it serves them, then "ready".
SIGTERM or SIGINT ends it.
)";

bool ToNumber(const std::string& text, long& value)
{
	const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
	return ec == std::errc() && end == text.data() + text.size();
}

// "N,MS": a reply number from 1 and a delay up to ten minutes.
bool ParsePair(const std::string& text, int& first, int& second)
{
	const size_t comma = text.find(',');
	long a = 0;
	long b = 0;
	if (comma == std::string::npos || !ToNumber(text.substr(0, comma), a) || !ToNumber(text.substr(comma + 1), b)
		|| a <= 0 || a > 1000000 || b < 0 || b > 600000)
		return false;
	first = static_cast<int>(a);
	second = static_cast<int>(b);
	return true;
}

int Fail(const std::string& message)
{
	std::fprintf(stderr, "acsim: %s\n", message.c_str());
	return 2;
}

} // namespace

int main(int argc, char** argv)
{
	std::string model = "3522B";
	std::string serial;
	long option = 0;
	acsim::LoadSpec load;
	acsim::EutSpec eut;
	acsim::ServerOptions server;
	acsim::Vxi11Options vxi11Options;
	size_t idnLength = 0;
	for (int i = 1; i < argc; i++)
	{
		const std::string arg = argv[i];
		if (arg == "--help")
		{
			std::fputs(kUsage, stdout);
			return 0;
		}
		if (arg == "--no-tcp")
		{
			server.tcp = false;
			continue;
		}
		if (i + 1 >= argc)
			return Fail("unknown option or missing value: " + arg + " (see --help)");
		const std::string value = argv[++i];
		long number = 0;
		const bool numeric = ToNumber(value, number);
		if (arg == "--model")
			model = value;
		else if (arg == "--options" && numeric)
			option = number;
		else if (arg == "--serial")
			serial = value;
		else if (arg == "--port" && numeric && number >= 0 && number <= 65535)
			server.port = static_cast<int>(number);
		else if (arg == "--pty")
			server.ptyPath = value;
		else if (arg == "--vxi11" && numeric && number >= 0 && number <= 65535)
			vxi11Options.corePort = static_cast<int>(number);
		else if (arg == "--portmapper" && numeric && number >= 0 && number <= 65535)
			vxi11Options.portmapperPort = static_cast<int>(number);
		else if (arg == "--load" && acsim::ParseLoad(value))
			load = *acsim::ParseLoad(value);
		else if (arg == "--eut" && acsim::ParseEut(value))
			eut = *acsim::ParseEut(value);
		else if (arg == "--reply-delay" && numeric && number >= 0 && number <= 600000)
			server.faults.replyDelayMs = static_cast<int>(number);
		else if (arg == "--drop-after" && numeric && number >= 0)
			server.faults.dropAfterBytes = number;
		else if (arg == "--garbage-every" && numeric && number > 0 && number <= 1000000)
			server.faults.garbageEvery = static_cast<int>(number);
		else if (arg == "--idn-length" && numeric && number > 0 && number <= 65536)
			idnLength = static_cast<size_t>(number);
		else if (arg == "--late-reply" && ParsePair(value, server.faults.lateReply, server.faults.lateReplyMs))
			continue;
		else if (arg == "--open-quote" && numeric && number > 0 && number <= 1000000)
			server.faults.openQuoteReply = static_cast<int>(number);
		else if (arg == "--stray-block" && numeric && number > 0 && number <= 1000000)
			server.faults.strayBlockReply = static_cast<int>(number);
		else if (arg == "--hang-up" && numeric && number > 0 && number <= 1000000)
			server.faults.hangUpInReply = static_cast<int>(number);
		else
			return Fail("bad option: " + arg + " " + value + " (see --help)");
	}
	auto info = acsim::LookupModel(model, static_cast<int>(option));
	if (!info)
		return Fail("unknown model or option: " + model + ", " + std::to_string(option));
	if (!serial.empty())
		info->serial = serial;
	const size_t idnNow = std::string("KORVANE,").size() + info->name.size() + 1 + info->serial.size() + 1
		+ info->firmware.size();
	if (idnLength > idnNow)
		info->firmware.append(idnLength - idnNow, 'X');
	if (!server.tcp && server.ptyPath.empty() && vxi11Options.corePort < 0)
		return Fail("nothing to serve: give --pty or --vxi11 with --no-tcp");
	if (vxi11Options.portmapperPort >= 0 && vxi11Options.corePort < 0)
		return Fail("--portmapper serves VXI-11: give --vxi11 too");

	sigset_t stopSignals;
	sigemptyset(&stopSignals);
	sigaddset(&stopSignals, SIGTERM);
	sigaddset(&stopSignals, SIGINT);
	sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
	const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
	std::signal(SIGPIPE, SIG_IGN);

	acsim::SteadyClock clock;
	acsim::Instrument instrument(*info, load, eut, clock);
	acsim::Server transports(instrument, server);
	std::string error;
	if (stopFd < 0 || !transports.Open(error))
		return Fail(error);
	std::optional<acsim::Vxi11Server> vxi11;
	if (vxi11Options.corePort >= 0)
	{
		vxi11.emplace(instrument, transports.Format(), vxi11Options);
		if (!vxi11->Open(error))
			return Fail(error);
		transports.AddService(*vxi11);
	}
	if (server.tcp)
		std::printf("tcp 127.0.0.1:%d\n", transports.Port());
	if (!server.ptyPath.empty())
		std::printf("pty %s\n", server.ptyPath.c_str());
	if (vxi11)
		std::printf("vxi11 127.0.0.1:%d\n", vxi11->CorePort());
	if (vxi11 && vxi11Options.portmapperPort >= 0)
		std::printf("portmapper 127.0.0.1:%d\n", vxi11->PortmapperPort());
	std::printf("ready\n");
	std::fflush(stdout);
	transports.Run(stopFd);
	close(stopFd);
	return 0;
}
