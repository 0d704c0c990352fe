// Auto-detect through the real orna32 and its tcpip driver, with acsim instruments on some addresses.
#include "instrument/AutoDetect.h"

#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "instrument/CACPowerSource.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace acs;

namespace {

// An instrument of another maker: answers "*IDN?" on every connection and counts what it sees.
class OtherMakerInstrument
{
public:
	// The port is left at zero in the address, so the kernel picks a free one at bind and
	// getsockname reads it back. Listening starts before the thread does, so a client that
	// connects right after construction waits in the backlog instead of being refused.
	OtherMakerInstrument()
	{
		m_listener = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
		listen(m_listener, 8);
		socklen_t length = sizeof address;
		getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
		m_port = ntohs(address.sin_port);
		m_thread = std::thread([this] { Serve(); });
	}

	// Serve sees the stop flag within one poll timeout of 50 ms. The listener is closed only after
	// the join, because the thread polls it until then.
	~OtherMakerInstrument()
	{
		m_stop = true;
		m_thread.join();
		close(m_listener);
	}

	int Port() const { return m_port; }
	int Queries() const { return m_queries; }
	int Connections() const { return m_connections; }
	int Closed() const { return m_closed; }

private:
	// One thread serves all connections. Entry 0 of the poll list is the listener and the entries
	// after it are accepted connections, which stay open until the client closes them or the loop
	// stops.
	void Serve()
	{
		std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
		while (!m_stop)
		{
			if (poll(fds.data(), fds.size(), 50) <= 0)
				continue;
			if (fds[0].revents & POLLIN)
			{
				// The new entry starts with revents at zero, so the loop below passes over it
				// until the next poll has looked at it.
				fds.push_back({accept(m_listener, nullptr, nullptr), POLLIN, 0});
				m_connections++;
			}
			for (size_t i = 1; i < fds.size(); i++)
			{
				if (!(fds[i].revents & (POLLIN | POLLHUP)))
					continue;
				char buffer[256];
				const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
				if (n <= 0)
				{
					close(fds[i].fd);
					// The post-decrement keeps the scan from skipping an entry. Erasing entry 1
					// moves the next one into its place and leaves i at 0, and the loop's
					// increment then brings i back to 1.
					fds.erase(fds.begin() + static_cast<long>(i--));
					// Only connections that end from the client's side are counted. Those still
					// open at shutdown are closed below without raising this number.
					m_closed++;
					continue;
				}
				if (std::string(buffer, static_cast<size_t>(n)).find("*IDN?") != std::string::npos)
				{
					m_queries++;
					// Writing one byte less than the array size keeps the terminating NUL off the
					// line.
					const char reply[] = "OTHERCO,3522,0,1.0\n";
					(void)!write(fds[i].fd, reply, sizeof reply - 1);
				}
			}
		}
		for (size_t i = 1; i < fds.size(); i++)
			close(fds[i].fd);
	}

	int m_listener = -1;
	int m_port = 0;
	// The flag and the counters are atomic because the test thread and the serving thread use them
	// at the same time.
	std::atomic<bool> m_stop{false};
	std::atomic<int> m_queries{0};
	std::atomic<int> m_connections{0};
	std::atomic<int> m_closed{0};
	std::thread m_thread;
};

const std::string Question = "\nWould you like to use this power supply?";
const std::string Warning = "Auto-Detect did not find any QX AC Sources connected to this computer Please check the "
							"interface connections and make sure the proper drivers are installed and working.";

class AutoDetectTest : public ::testing::Test
{
protected:
	// The instruments start first because their port numbers go into the configuration. They are
	// shared by the whole suite, so their counters run on from one test to the next.
	static void SetUpTestSuite()
	{
		s_dir = new TempDir;
		s_other = new OtherMakerInstrument;
		// The identity with a 280-character serial number is about 300 characters long.
		s_longIdentity = new AcsimProcess({"--serial", std::string(280, 'S')});
		s_acsim = new AcsimProcess({"--pty", s_dir->File("tty")});
		const std::string host = "127.0.0.1";
		OrnaConfig()
			.Interface(0, "tcpip", "7", "qxib7", {host, std::to_string(s_other->Port()), "3"})
			.Interface(1, "tcpip", "8", "qxib8", {host, std::to_string(s_longIdentity->Port()), "4"})
			.Interface(2, "tcpip", "9", "qxib9", {host, std::to_string(s_acsim->Port()), "5"})
			.Interface(3, "tcpip", "10", "qxib10", {host, std::to_string(s_acsim->Port()), "6"})
			.Install(*s_dir);
		// No NI-488.2 library here; COM1 is acsim's pseudo-terminal and COM2 does not exist.
		setenv("ACSDESK_GPIB_LIB", s_dir->File("no-libgpib.so").c_str(), 1);
		CurrentProfile().Write("Serial", "COM1", s_acsim->PtyPath());
		CurrentProfile().Write("Serial", "COM2", s_dir->File("no-tty"));
	}

	// The directory goes last, since the emulator's terminal link and the installed configuration
	// lie in it.
	static void TearDownTestSuite()
	{
		delete s_acsim;
		delete s_longIdentity;
		delete s_other;
		delete s_dir;
	}

	void SetUp() override
	{
		// The user's parameters before the search.
		source.IO().SetInterface("qxib7", IOT_QXIB);
		// Address 12 and timeout 4321 differ from the values the tests search with or find, so a
		// missing restore would show.
		source.IO().SetAddress(12);
		source.IO().SetTimeout(4321);
	}

	ScriptedPrompt prompt;
	CACPowerSource source;

	static TempDir* s_dir;
	static OtherMakerInstrument* s_other;
	static AcsimProcess* s_longIdentity;
	static AcsimProcess* s_acsim;
};

TempDir* AutoDetectTest::s_dir;
OtherMakerInstrument* AutoDetectTest::s_other;
AcsimProcess* AutoDetectTest::s_longIdentity;
AcsimProcess* AutoDetectTest::s_acsim;

} // namespace

TEST_F(AutoDetectTest, FindSourceSkipsOtherMakersAndOverlongIdentities)
{
	source.IO().SetType(IOT_QXIB);
	std::string name;
	int address = -1;
	// Other tests in the suite also query this instrument, so only the difference counts.
	const int queriesBefore = s_other->Queries();
	// With true the scan starts from the beginning. It rejects the other maker on qxib7 and the
	// overlong identity on qxib8, then stops at qxib9 and leaves it open.
	ASSERT_EQ(0, source.FindSource(name, address, true, 2000));
	EXPECT_EQ("qxib9", name);
	EXPECT_EQ(5, address);
	EXPECT_TRUE(source.IO().IsOpen());
	EXPECT_EQ(2000, source.IO().GetTimeout());
	EXPECT_EQ(1, s_other->Queries() - queriesBefore);
	// The other maker's connection was closed before the scan went on.
	for (int i = 0; i < 100 && s_other->Closed() < s_other->Connections(); i++)
		usleep(10000);
	EXPECT_EQ(s_other->Connections(), s_other->Closed());
	EXPECT_EQ("3522B", source.IdentifyModel());

	// Resuming goes on after the found position: the same instrument at address 6 of the next interface.
	source.Close();
	ASSERT_EQ(0, source.FindSource(name, address, false, 2000));
	EXPECT_EQ("qxib10", name);
	EXPECT_EQ(6, address);
	source.Close();
	// No configured interface follows qxib10, so the resumed scan ends with -1.
	EXPECT_EQ(-1, source.FindSource(name, address, false, 2000));
}

TEST_F(AutoDetectTest, DecliningMovesOnToTheNextKindThenWarnsAndRestores)
{
	// The first No turns down qxib9 and the second COM1. The same emulator on qxib10 is not
	// offered after the first No, because declining leaves the whole library kind.
	prompt.Script(PromptAnswer::No);
	prompt.Script(PromptAnswer::No);
	AutoDetectResult result;
	EXPECT_FALSE(AutoDetectSource(source, result));
	const std::vector<std::string> expected = {
		"Found an QX 3522B power supply on QXIB, qxib9 address 5" + Question,
		"Found an QX 3522B power supply on Serial Port COM1 (" + s_acsim->PtyPath() + ")" + Question,
		Warning,
	};
	EXPECT_EQ(expected, prompt.Texts());
	EXPECT_EQ(PromptButtons::YesNo, prompt.Requests()[0].buttons);
	EXPECT_EQ(PromptIcon::Warning, prompt.Requests()[2].icon);
	// Zero means that each wait cursor shown during the search was taken down again.
	EXPECT_EQ(0, prompt.WaitCursorDepth());
	const CInstrumentIO& io = source.IO();
	EXPECT_FALSE(io.IsOpen());
	EXPECT_EQ(IOT_QXIB, io.GetType());
	EXPECT_EQ("qxib7", io.GetInterfaceName());
	EXPECT_EQ(12, io.GetAddress());
	EXPECT_EQ(4321, io.GetTimeout());
}

TEST_F(AutoDetectTest, AcceptingALibrarySourceLeavesItOpen)
{
	prompt.Script(PromptAnswer::Yes);
	AutoDetectResult result;
	ASSERT_TRUE(AutoDetectSource(source, result));
	// A single prompt shows that accepting ends the search before the serial ports are offered.
	EXPECT_EQ(1u, prompt.Texts().size());
	EXPECT_EQ(IOT_QXIB, result.type);
	EXPECT_EQ("qxib9", result.interfaceName);
	EXPECT_EQ(5, result.address);
	EXPECT_TRUE(source.IO().IsOpen());
	EXPECT_EQ("3522B", source.IdentifyModel());
}

TEST_F(AutoDetectTest, AcceptingASerialSourceGivesItsPortSettings)
{
	// The library source is offered first, so it has to be declined to reach the serial one.
	prompt.Script(PromptAnswer::No);
	prompt.Script(PromptAnswer::Yes);
	AutoDetectResult result;
	ASSERT_TRUE(AutoDetectSource(source, result));
	EXPECT_EQ(IOT_SERIAL, result.type);
	EXPECT_EQ(1, result.comPort);
	EXPECT_EQ(9600, result.baudRate);
	EXPECT_EQ(0, result.parity);
	EXPECT_EQ(10000, result.timeoutMs);
	EXPECT_TRUE(source.IO().IsOpen());
}
