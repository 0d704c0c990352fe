// The tcpip and serial drivers against socat peers: an echo, a peer that hangs up, a pty.
#include "OrnaConfig.h"
#include "OrnaInstanceTest.h"
#include "SocatPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Runs the drivers over real connections, mostly to a peer that echoes, so that what a test sends
// is also the reply it reads. A test starts the peer first, since the configuration needs its port
// or path, then loads a library instance and opens sessions through it. Send and Receive then move
// messages, and the reason and error of each read show how the driver found the end of a message.
class StreamDriverTest : public OrnaInstanceTest
{
protected:
	// A library instance whose interface "lan" (LU 8, device at address 5) reaches the port.
	void UseTcp(int port)
	{
		OrnaConfig config;
		config.Interface(0, "tcpip", "8", "lan", {"127.0.0.1", std::to_string(port), "5"});
		Load(config);
	}
	// With end set, a line feed is added unless the text already ends in one.
	void Send(int handle, const std::string& text, bool end = true)
	{
		uint32_t written = 0;
		ASSERT_EQ(Api().iwrite(handle, text.data(), static_cast<uint32_t>(text.size()), end ? 1 : 0, &written), 0);
		EXPECT_EQ(written, text.size());
	}
	const OrnaApi& Api() const { return *m_api; }
};

// IEEE 488.2 definite-length block of the bytes.
std::string Block(const std::string& bytes)
{
	// The digit after "#" says how many digits the length has: 300 bytes begin with "#3300", none
	// at all give "#10".
	const std::string length = std::to_string(bytes.size());
	return "#" + std::to_string(length.size()) + length + bytes;
}

TEST_F(StreamDriverTest, MessagesEndAtALineFeedOutsideBlocksAndStrings)
{
	// PIPE makes socat send back whatever it receives.
	const auto peer = SocatPeer::Tcp("PIPE");
	UseTcp(peer->Port());
	const int handle = Open("lan,5");

	Send(handle, "*IDN?");
	Reply reply = Receive(handle);
	EXPECT_EQ(reply.error, 0);
	EXPECT_EQ(reply.data, "*IDN?\n");
	EXPECT_EQ(reply.reason, I_TERM_END);

	std::string binary;
	// Every third byte is a line feed and the others run through the remaining values, so a driver
	// that looked for line feeds inside the block would stop at its first byte.
	for (int i = 0; i < 4096; i++)
		binary += static_cast<char>(i % 3 == 0 ? '\n' : i);
	// A doubled quote doesn't close a string, so the line feed after it is still data. "#H0A" and
	// "#2x" have no valid block header and count as ordinary text, and "#0" ends at the line feed.
	const std::string messages[] = {
		Block(binary) + "\n",
		"\"a\nb\"\"\nc\",1\n",
		"#H0A\n",
		Block("") + "\n",
		"#0\n",
		"#2x\n",
	};
	for (const std::string& message : messages)
	{
		SCOPED_TRACE(message.substr(0, 12));
		Send(handle, message);
		reply = Receive(handle);
		EXPECT_EQ(reply.error, 0);
		EXPECT_EQ(reply.data, message);
		EXPECT_EQ(reply.reason, I_TERM_END);
	}

	// "A\n" already has its line feed. "B" is sent without END, and the empty write with END then
	// supplies the missing one.
	Send(handle, "A\n");
	Send(handle, "B", false);
	Send(handle, "", true);
	EXPECT_EQ(Receive(handle).data, "A\n") << "END adds no second line feed";
	EXPECT_EQ(Receive(handle).data, "B\n");
}

TEST_F(StreamDriverTest, SmallReadsEndOnlyAtTheMessageEnd)
{
	const auto peer = SocatPeer::Tcp("PIPE");
	UseTcp(peer->Port());
	const int handle = Open("lan,5");

	// Line feeds, quotes and hashes inside blocks and strings, at every position of a read.
	const std::string messages[] = {
		Block("ab\n\"#\ncd\n") + ",\"q\n#1\n\"\"\",#H0A,#0x\n",
		Block("\n\n\n") + "\n",
		"#2x,\"\",1.5,-2e3\n",
	};
	// With a size of 1 each byte is a read of its own, so the driver must remember between reads
	// whether it is inside a block or a string.
	for (const uint32_t size : {1u, 2u, 3u, 5u, 7u})
	{
		for (const std::string& message : messages)
		{
			SCOPED_TRACE(std::to_string(size) + ": " + message.substr(0, 12));
			// Sent without END, as each message already carries its final line feed.
			Send(handle, message, false);
			std::string received;
			Reply reply;
			// The length limit ends the loop if END is never reported, so the test fails below
			// instead of waiting for more.
			do
			{
				reply = Receive(handle, size);
				ASSERT_EQ(reply.error, 0);
				received += reply.data;
			} while (!(reply.reason & I_TERM_END) && received.size() < message.size());
			EXPECT_EQ(received, message);
			EXPECT_TRUE(reply.reason & I_TERM_END);
		}
	}
}

TEST_F(StreamDriverTest, ALargeReadLeavesWhatFollowsItsMessageForTheNextRead)
{
	const auto peer = SocatPeer::Tcp("PIPE");
	UseTcp(peer->Port());
	const int handle = Open("lan,5");

	// One segment with three messages, read into buffers that could take it whole: each read takes one
	// message, and the block keeps its line feeds as data across the reads.
	const std::string block = Block("\n\"#\n") + "\n";
	// Only "last" lacks a line feed, and END adds it.
	Send(handle, "first\n" + block + "last", true);
	for (const std::string& message : {std::string("first\n"), block, std::string("last\n")})
	{
		const Reply reply = Receive(handle);
		EXPECT_EQ(reply.error, 0);
		EXPECT_EQ(reply.data, message);
		EXPECT_EQ(reply.reason, I_TERM_END);
	}
}

TEST_F(StreamDriverTest, CountAndTerminationCharacterEndReadsToo)
{
	const auto peer = SocatPeer::Tcp("PIPE");
	UseTcp(peer->Port());
	const int handle = Open("lan,5");

	// The echo is "12345\n", six bytes. The second read of three fills its buffer just as the
	// message ends, so both reasons are set.
	Send(handle, "12345");
	Reply reply = Receive(handle, 3);
	EXPECT_EQ(reply.data, "123");
	EXPECT_EQ(reply.reason, I_TERM_MAXCNT);
	reply = Receive(handle, 3);
	EXPECT_EQ(reply.data, "45\n");
	EXPECT_EQ(reply.reason, I_TERM_END | I_TERM_MAXCNT);

	// The comma within the quotes is data and doesn't end the read, so the second part is "x,y"
	// with its quotes and the comma that follows.
	ASSERT_EQ(Api().itermchr(handle, ','), 0);
	Send(handle, "1,\"x,y\",2");
	const std::pair<std::string, int> parts[] = {
		{"1,", I_TERM_CHR}, {"\"x,y\",", I_TERM_CHR}, {"2\n", I_TERM_END}};
	for (const auto& [data, reason] : parts)
	{
		reply = Receive(handle);
		EXPECT_EQ(reply.data, data);
		EXPECT_EQ(reply.reason, reason);
	}
	// When the termination character is the line feed itself, one byte meets both conditions and
	// both are reported.
	ASSERT_EQ(Api().itermchr(handle, '\n'), 0);
	Send(handle, "7");
	EXPECT_EQ(Receive(handle).reason, I_TERM_END | I_TERM_CHR);
}

TEST_F(StreamDriverTest, TimeoutsAndHangUpsEndReadsAtOnce)
{
	const auto echo = SocatPeer::Tcp("PIPE");
	// This peer sends "partial" and exits, which closes the connection.
	const auto hangUp = SocatPeer::Tcp("EXEC:printf partial");
	OrnaConfig config;
	config.Interface(0, "tcpip", "8", "lan", {"127.0.0.1", std::to_string(echo->Port()), "5"});
	config.Interface(1, "tcpip", "9", "gone", {"127.0.0.1", std::to_string(hangUp->Port()), "5"});
	config.Interface(2, "tcpip", "10", "refused", {"127.0.0.1", std::to_string(FreeLoopbackPort()), "5"});
	Load(config);

	const int quiet = Open("lan,5", 300);
	Reply reply = Receive(quiet);
	EXPECT_EQ(reply.error, 15) << "no reply comes";
	// Without a line feed the read waits until its timeout, but still hands over what has arrived.
	Send(quiet, "no end", false);
	reply = Receive(quiet);
	EXPECT_EQ(reply.error, 15) << "a reply without END";
	EXPECT_EQ(reply.data, "no end");

	// A timeout of 0 means no limit, so only noticing the hang-up can end this read.
	const int gone = Open("gone,5", 0);
	reply = Receive(gone);
	EXPECT_EQ(reply.error, 6) << "the peer hung up mid-read (no timeout set)";
	EXPECT_EQ(reply.data, "partial");

	EXPECT_EQ(Api().iopen("refused,5"), 0);
	EXPECT_EQ(Api().igeterrno(), 6);
	// The interface is configured with device address 5, so 4 is refused, and so is a secondary
	// address.
	EXPECT_EQ(Api().iopen("lan,4"), 0) << "only the configured address answers";
	EXPECT_EQ(Api().igeterrno(), 20);
	EXPECT_EQ(Api().iopen("lan,5,1"), 0);
	EXPECT_EQ(Api().igeterrno(), 20);
}

TEST_F(StreamDriverTest, ClearDiscardsPendingInput)
{
	const auto peer = SocatPeer::Tcp("PIPE");
	UseTcp(peer->Port());
	const int handle = Open("lan,5", 1000);
	Send(handle, "first");
	// Reading one byte shows that the echo is coming back. The rest, "irst\n", is what the clear
	// has to drop; otherwise it would come before "second".
	EXPECT_EQ(Receive(handle, 1).data, "f");
	EXPECT_EQ(Api().iclear(handle), 0);
	Send(handle, "second");
	EXPECT_EQ(Receive(handle).data, "second\n");
}

TEST_F(StreamDriverTest, ControlAnswers)
{
	const auto peer = SocatPeer::Tcp("PIPE");
	UseTcp(peer->Port());
	const int device = Open("lan,5");
	const int intf = Open("lan");
	// The interface can be given by its number 8 as well as by its name.
	const int commander = Open("8,cmdr");
	int type = 0;
	const std::pair<int, int> types[] = {{device, I_SESS_DEV}, {intf, I_SESS_INTF}, {commander, I_SESS_CMDR}};
	for (const auto& [handle, expected] : types)
	{
		ASSERT_EQ(Api().igetsesstype(handle, &type), 0);
		EXPECT_EQ(type, expected);
		int lu = 0;
		ASSERT_EQ(Api().igetlu(handle, &lu), 0);
		EXPECT_EQ(lu, 8);
	}
	ASSERT_EQ(Api().igetintftype(device, &type), 0);
	EXPECT_EQ(type, I_INTF_LAN);
	int primary = 0, secondary = 0;
	ASSERT_EQ(Api().igetdevaddr(device, &primary, &secondary), 0);
	EXPECT_EQ(primary, 5);
	// -1 stands for no secondary address.
	EXPECT_EQ(secondary, -1);
	unsigned char status = 0;
	EXPECT_EQ(Api().ireadstb(device, &status), 8) << "a raw socket has no status byte";
	EXPECT_EQ(Api().itrigger(device), 8);
	uint32_t written = 0;
	EXPECT_EQ(Api().iwrite(intf, "x", 1, 1, &written), 8) << "the interface itself carries no messages";
}

TEST_F(StreamDriverTest, LocksBelongToTheInterface)
{
	const auto peer = SocatPeer::Tcp("PIPE");
	UseTcp(peer->Port());
	const int first = Open("lan,5");
	// A short timeout, since a write below is meant to use it up while waiting for the lock.
	const int second = Open("lan,5", 200);
	EXPECT_EQ(Api().iunlock(first), 12) << "nothing is locked";
	// Locks nest, so two takes need two unlocks before the other session gets through.
	ASSERT_EQ(Api().ilock(first), 0);
	ASSERT_EQ(Api().ilock(first), 0);
	Send(first, "mine");
	EXPECT_EQ(Receive(first).data, "mine\n");

	uint32_t written = 0;
	EXPECT_EQ(Api().iwrite(second, "x", 1, 1, &written), 15) << "waited for the lock until the timeout";
	// Without waiting, a locked interface is reported at once as 11 instead of 15 after the
	// timeout.
	ASSERT_EQ(Api().isetlockwait(second, 0), 0);
	EXPECT_EQ(Api().iwrite(second, "x", 1, 1, &written), 11);
	EXPECT_EQ(Api().ilock(second), 11);

	EXPECT_EQ(Api().iunlock(first), 0);
	EXPECT_EQ(Api().iwrite(second, "x", 1, 1, &written), 11) << "still locked once";
	EXPECT_EQ(Api().iunlock(first), 0);
	EXPECT_EQ(Api().iunlock(first), 12);
	Send(second, "yours");
	EXPECT_EQ(Receive(second).data, "yours\n");

	// Closed while it holds the lock; if the lock stayed, the write of the first session would
	// fail.
	ASSERT_EQ(Api().ilock(second), 0);
	EXPECT_EQ(Api().iclose(second), 0);
	Send(first, "free again");
	EXPECT_EQ(Receive(first).data, "free again\n") << "closing released the lock";
}

TEST_F(StreamDriverTest, SerialLineCarriesMessagesAndBlocks)
{
	const auto peer = SocatPeer::Pty("PIPE");
	OrnaConfig config;
	config.Interface(0, "serial", "2", "com", {peer->PtyPath(), "115200", "0"});
	config.Interface(1, "serial", "3", "nowhere", {"/dev/orna-missing", "9600", "0"});
	Load(config);
	const int handle = Open("com,0", 2000);
	int type = 0;
	ASSERT_EQ(Api().igetintftype(handle, &type), 0);
	EXPECT_EQ(type, I_INTF_RS232);

	// 306 bytes: the header "#3300", 300 line feeds as data and the one that ends the message. A
	// terminal that translated line feeds would break it.
	const std::string block = Block(std::string(300, '\n')) + "\n";
	Send(handle, block);
	const Reply reply = Receive(handle);
	EXPECT_EQ(reply.error, 0);
	EXPECT_EQ(reply.data, block);
	EXPECT_EQ(reply.reason, I_TERM_END);

	// Shortened so that the idle line is reported quickly. The timeout also shows that nothing of
	// the block was left over.
	Api().itimeout(handle, 200);
	EXPECT_EQ(Receive(handle).error, 15);

	EXPECT_EQ(Api().iopen("nowhere,0"), 0);
	EXPECT_EQ(Api().igeterrno(), 20);
}

} // namespace
