// The same contract for the four kinds of connection: write, query, a reply cut at the capacity, a
// query that times out, and a device clear, each followed by a query that must get its own reply.
// The library and serial kinds talk to acsim (through orna32, and over a pseudo-terminal); the
// NI-488.2 kind to the stand-in library, which answers what the test gives it; simulation to nothing.
#include "AcsimSuite.h"
#include "ScriptedServices.h"
#include "TransportFakes.h"
#include "transport/CInstrumentIO.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace acs;

namespace {

constexpr int TimeoutMs = 300;
constexpr const char* Identity = "KORVANE,3522B,KV00001,A.01.04\n";

struct KindCase
{
	const char* name;
	// Opens the connection on its peer.
	std::function<IoResult(CInstrumentIO&)> open;
	// What the peer will answer to the next query; acsim answers by itself.
	std::function<void(const std::string&)> answer;
	bool repliesEmpty;     // the simulation kind answers nothing
	int clearResult;
};

double Number(const std::string& reply)
{
	return std::strtod(reply.c_str(), nullptr);
}

class TransportContract : public AcsimSuite
{
protected:
	static void SetUpTestSuite()
	{
		s_acsim = &StartAcsim(7, {"--pty", Dir().File("tty")});
		InstallConfiguration();
	}

	inline static AcsimProcess* s_acsim = nullptr;
};

TEST_F(TransportContract, EveryKindKeepsEachReplyWithItsQuery)
{
	VirtualClock clock;
	FakeGpib gpib;
	MemoryProfile profile;
	profile.Write("Serial", "COM1", s_acsim->PtyPath());
	InstallProfile(&profile);
	const auto fromAcsim = [](const std::string&) {};
	const KindCase cases[] = {
		{"library", [](CInstrumentIO& io) { return io.Open(IOT_QXIB, "qxib7", 5, TimeoutMs); }, fromAcsim, false, 0},
		{"NI-488.2", [](CInstrumentIO& io) { return io.Open(IOT_GPIB, "gpib0", 5, TimeoutMs); },
			[&](const std::string& reply) { gpib.State().replies.push_back(reply); }, false, 0},
		{"serial", [](CInstrumentIO& io) { return io.Open(IOT_SERIAL, "", 5, TimeoutMs, 0, 9600, 0, 1); }, fromAcsim,
			false, 0},
		{"simulation", [](CInstrumentIO& io) { return io.Open(IOT_SIMULATION, "", 5, TimeoutMs); }, fromAcsim, true, 1},
	};
	for (const KindCase& kind : cases)
	{
		SCOPED_TRACE(kind.name);
		CInstrumentIO io;
		ASSERT_EQ(kind.open(io), IO_SUCCESS) << io.GetLastError().text;
		std::string reply;
		const auto expectOwnReply = [&](const char* after) {
			kind.answer("120\n");
			EXPECT_EQ(io.Query("Volt?", reply, 256), IO_SUCCESS) << after << ": " << io.GetLastError().text;
			if (kind.repliesEmpty)
				EXPECT_EQ(reply, "") << after;
			else
				EXPECT_EQ(Number(reply), 120) << after << ": " << reply;
		};

		EXPECT_EQ(io.Write("Volt 120"), IO_SUCCESS);
		expectOwnReply("write");

		kind.answer(Identity);
		EXPECT_EQ(io.Query("*IDN?", reply, 16), IO_SUCCESS);
		EXPECT_EQ(reply.size(), kind.repliesEmpty ? 0u : 16u) << reply;
		expectOwnReply("cut reply");

		// A query the device does not answer.
		EXPECT_EQ(io.Query("*CLS", reply, 256), kind.repliesEmpty ? IO_SUCCESS : IO_READ_FAILED);
		EXPECT_EQ(reply, "");
		expectOwnReply("timeout");

		EXPECT_EQ(io.DeviceClear(), kind.clearResult);
		expectOwnReply("device clear");
		EXPECT_FALSE(io.IsBusy());
		EXPECT_EQ(io.Close(), IO_SUCCESS) << io.GetLastError().text;
	}
	InstallProfile(nullptr);
}

} // namespace
