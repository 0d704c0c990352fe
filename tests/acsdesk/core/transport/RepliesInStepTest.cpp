// Every reply answers its own query, against acsim misbehaving on purpose: through the real orna32 with
// its tcpip driver, and over acsim's pseudo-terminal as a serial port.
#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "instrument/CACPowerSource.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace acs;

namespace {

// One emulator per fault, each answering over TCP and over its own pseudo-terminal. The faults count
// the replies of each connection, so the first query of a fresh connection meets the fault.
struct Fault
{
	std::string name;
	std::vector<std::string> args;
};

const std::vector<Fault>& Faults()
{
	static const std::vector<Fault> faults = {
		{"long", {"--idn-length", "300"}},
		{"late", {"--late-reply", "1,450"}},
		{"quote", {"--open-quote", "1"}},
		{"block", {"--stray-block", "1"}},
		{"hangup", {"--hang-up", "1"}},
	};
	return faults;
}

// Short to keep the test quick, long enough for a loaded machine to answer in time. The late reply
// comes halfway through the quiet period (as long as the timeout) that follows the timed-out query.
constexpr int TimeoutMs = 300;

enum class Kind { Library, Serial };

std::string KindName(const ::testing::TestParamInfo<Kind>& info)
{
	return info.param == Kind::Library ? "Library" : "Serial";
}

class RepliesInStep : public ::testing::TestWithParam<Kind>
{
protected:
	// The library reads its configuration once per process: every emulator has its interface from the start.
	static void SetUpTestSuite()
	{
		s_dir = new TempDir;
		OrnaConfig config;
		int slot = 0;
		for (const Fault& fault : Faults())
		{
			std::vector<std::string> args = fault.args;
			args.insert(args.end(), {"--pty", s_dir->File(fault.name + ".tty")});
			auto acsim = std::make_unique<AcsimProcess>(args);
			config.Interface(slot, "tcpip", std::to_string(10 + slot), fault.name,
				{"127.0.0.1", std::to_string(acsim->Port()), "5"});
			s_acsims[fault.name] = std::move(acsim);
			slot++;
		}
		config.Install(*s_dir);
	}

	static void TearDownTestSuite()
	{
		s_acsims.clear();
		delete s_dir;
		s_dir = nullptr;
	}

	void TearDown() override
	{
		source.Close();
		InstallProfile(nullptr);
	}

	// Opens the source on the emulator with the named fault, over the kind under test.
	void Open(const std::string& fault)
	{
		if (GetParam() == Kind::Library)
		{
			ASSERT_EQ(source.Open(IOT_QXIB, fault, 5, TimeoutMs), IO_SUCCESS) << source.IO().GetLastError().text;
			return;
		}
		profile.Write("Serial", "COM1", s_acsims.at(fault)->PtyPath());
		InstallProfile(&profile);
		ASSERT_EQ(source.Open(IOT_SERIAL, "", 5, TimeoutMs, 0, 9600, CSerialIO::ParityNone, 1), IO_SUCCESS)
			<< source.IO().GetLastError().text;
	}

	// Two values the faulty reply must not be taken for.
	void SetDistinctValues()
	{
		ASSERT_EQ(source.SetVoltage(120), IO_SUCCESS);
		ASSERT_EQ(source.SetFrequency(50), IO_SUCCESS);
	}

	void ExpectOwnReplies()
	{
		EXPECT_EQ(source.GetFrequency(), 50);
		EXPECT_EQ(source.GetVoltage(), 120);
		EXPECT_EQ(source.ReadErrorQueue(), 0);
	}

	static TempDir* s_dir;
	static std::map<std::string, std::unique_ptr<AcsimProcess>> s_acsims;
	// The serial kind's settle waits pass at once; the line's own timeouts stay real.
	VirtualClock clock;
	MemoryProfile profile;
	CACPowerSource source;
};

TempDir* RepliesInStep::s_dir = nullptr;
std::map<std::string, std::unique_ptr<AcsimProcess>> RepliesInStep::s_acsims;

TEST_P(RepliesInStep, ALongIdentificationIsCutAndTheRestIsNotTheNextReply)
{
	Open("long");
	const std::string identification = source.Identify();
	EXPECT_EQ(identification.size(), CInstrument::QueryCapacity);
	EXPECT_EQ(identification.rfind("KORVANE,3522B,", 0), 0u) << identification;
	EXPECT_EQ(source.SetVoltage(120), IO_SUCCESS);
	EXPECT_EQ(source.GetVoltage(), 120);
	EXPECT_EQ(source.ReadErrorQueue(), 0);
}

TEST_P(RepliesInStep, AReplyAfterItsQueryTimedOutNeverAnswersTheNextQuery)
{
	Open("late");
	SetDistinctValues();
	double voltage = -1;
	EXPECT_EQ(source.QueryNumber("Volt?", voltage), IO_READ_FAILED);
	EXPECT_EQ(voltage, -1);
	EXPECT_EQ(source.IO().GetLastError().result, GetParam() == Kind::Library ? 15 : IO_SERIAL_READ_TIMEOUT)
		<< source.IO().GetLastError().text;
	// The late "120" arrives while the next query is on its way: it must not be taken for "50".
	ExpectOwnReplies();
}

TEST_P(RepliesInStep, AnUnbalancedQuoteDoesNotSwallowTheNextReply)
{
	Open("quote");
	SetDistinctValues();
	double voltage = 0;
	// Over the library the open quote keeps the line feed as data and the read times out; a serial
	// line ends at the line feed whatever came before.
	source.QueryNumber("Volt?", voltage);
	ExpectOwnReplies();
}

TEST_P(RepliesInStep, AStrayBlockHeaderDoesNotSwallowTheNextReply)
{
	Open("block");
	SetDistinctValues();
	double voltage = 0;
	source.QueryNumber("Volt?", voltage);
	ExpectOwnReplies();
}

TEST_P(RepliesInStep, AHangUpInTheMiddleOfAReplyIsAnErrorAndClosesTheConnection)
{
	Open("hangup");
	SetDistinctValues();
	double voltage = -1;
	EXPECT_EQ(source.QueryNumber("Volt?", voltage), IO_READ_FAILED);
	EXPECT_EQ(voltage, -1);
	EXPECT_FALSE(source.IO().IsOpen());
	EXPECT_EQ(source.IO().Write("Volt?"), IO_NOT_OPEN);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RepliesInStep, ::testing::Values(Kind::Library, Kind::Serial), KindName);

} // namespace
