// The stream drivers against the instrument emulator: queries, a binary block in one read, a reply
// that never comes and a connection dropped mid-reply.
#include "ChildProcess.h"
#include "OrnaInstanceTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class AcsimTest : public OrnaInstanceTest
{
protected:
	void LoadTcp(int port)
	{
		Load(OrnaConfig().Interface(0, "tcpip", "7", "qxib7", {"127.0.0.1", std::to_string(port), "5"}));
	}
	int Send(int handle, const std::string& text)
	{
		uint32_t written = 0;
		return Write(handle, text, written);
	}
};

TEST_F(AcsimTest, QueriesAndAWholeBinaryBlock)
{
	const AcsimProcess acsim;
	LoadTcp(acsim.Port());
	const int handle = Open("qxib7,5", 10000);

	ASSERT_EQ(Send(handle, "*IDN?"), 0);
	Reply reply = Receive(handle);
	EXPECT_EQ(reply.error, 0);
	EXPECT_EQ(reply.data.rfind("KORVANE,", 0), 0u) << reply.data;
	EXPECT_EQ(reply.data.back(), '\n');
	EXPECT_EQ(reply.reason, I_TERM_END);

	// A sine of these numbers puts many 0x0A bytes into the single-precision data.
	for (const char* setting : {"VOLT 117.3", "FREQ 61.7", "OUTP ON", "FORM REAL", "FORM:BORD NORM"})
		ASSERT_EQ(Send(handle, setting), 0);
	ASSERT_EQ(Send(handle, "MEAS:ARR:VOLT?"), 0);
	reply = Receive(handle);
	ASSERT_EQ(reply.error, 0);
	EXPECT_EQ(reply.reason, I_TERM_END);
	ASSERT_EQ(reply.data.substr(0, 7), "#516384");
	EXPECT_EQ(reply.data.size(), 7u + 4096 * 4 + 1) << "the block and its line feed in one read";
	const auto lineFeeds = std::count(reply.data.begin() + 7, reply.data.end() - 1, '\n');
	EXPECT_GT(lineFeeds, 20) << "the data should hold line feeds for this test to mean something";

	ASSERT_EQ(Send(handle, "*IDN?"), 0);
	EXPECT_EQ(Receive(handle).data.rfind("KORVANE,", 0), 0u) << "the stream is still in step";
}

TEST_F(AcsimTest, AReplyThatNeverComesTimesOut)
{
	const AcsimProcess acsim;
	LoadTcp(acsim.Port());
	const int handle = Open("qxib7,5", 300);
	ASSERT_EQ(Send(handle, "*CLS"), 0);
	EXPECT_EQ(Receive(handle).error, 15);
}

TEST_F(AcsimTest, AConnectionDroppedMidReplyFailsAtOnce)
{
	const AcsimProcess acsim({"--drop-after", "10"});
	LoadTcp(acsim.Port());
	const int handle = Open("qxib7,5", 0); // no timeout: only the hang-up can end the read
	ASSERT_EQ(Send(handle, "*IDN?"), 0);
	const Reply reply = Receive(handle);
	EXPECT_EQ(reply.error, 6);
	EXPECT_EQ(reply.data.size(), 10u);
}

TEST_F(AcsimTest, SerialLineToThePseudoTerminal)
{
	// Short: a serial interface's device parameter holds at most 19 characters.
	const std::string link = "/tmp/oa" + std::to_string(getpid() % 1000000);
	const AcsimProcess acsim({"--no-tcp", "--pty", link});
	Load(OrnaConfig().Interface(0, "serial", "1", "serial1", {link, "9600", "0"}));
	const int handle = Open("serial1,0", 10000);
	ASSERT_EQ(Send(handle, "*IDN?"), 0);
	const Reply reply = Receive(handle);
	EXPECT_EQ(reply.error, 0);
	EXPECT_EQ(reply.data.rfind("KORVANE,", 0), 0u) << reply.data;
	EXPECT_EQ(reply.reason, I_TERM_END);
	unlink(link.c_str());
}

} // namespace
