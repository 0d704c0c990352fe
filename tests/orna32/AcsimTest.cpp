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

	ExpectWholeBlockWithLineFeeds(handle);
	ASSERT_FALSE(HasFatalFailure());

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
