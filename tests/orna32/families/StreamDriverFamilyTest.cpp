// The stream drivers' own requests: the serial driver's line settings on a pseudo-terminal whose
// settings the test reads back, and the tcpip driver's LAN timeout.
#include "OrnaConfig.h"
#include "orna32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// The pty: the library opens the terminal side by its path, the test keeps the other side open.
class PseudoTerminal
{
public:
	// m_path stays empty when a step fails, which is how the suite setup learns of it. ptsname
	// comes last because the terminal side can be opened once grantpt and unlockpt have succeeded.
	PseudoTerminal()
	{
		m_master = posix_openpt(O_RDWR | O_NOCTTY);
		if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
			m_path = ptsname(m_master);
	}
	// A failed posix_openpt leaves -1 here, which must not reach close.
	~PseudoTerminal()
	{
		if (m_master >= 0)
			close(m_master);
	}
	const std::string& Path() const { return m_path; }

	// Opens the terminal side by path on each call and asks the kernel, so the result does not
	// depend on what the library believes it has set. A failed open is reported as a test failure
	// and yields zeroed settings.
	termios Settings() const
	{
		termios settings{};
		const int fd = open(m_path.c_str(), O_RDWR | O_NOCTTY);
		EXPECT_GE(fd, 0);
		EXPECT_EQ(tcgetattr(fd, &settings), 0);
		close(fd);
		return settings;
	}

private:
	int m_master = -1;
	std::string m_path;
};

// The terminal and the configuration live for the whole suite while the session is opened per
// test, so line settings can carry over from one test to the next.
class StreamDriverFamilyTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		// The terminal has to exist before the configuration is written, because its path goes
		// into the serial interface's entry.
		s_pty = new PseudoTerminal();
		// A failed assertion leaves this function with s_dir still null; deleting a null pointer
		// in the teardown does nothing.
		ASSERT_FALSE(s_pty->Path().empty());
		s_dir = new TempDir();
		OrnaConfig()
			.Interface(0, "serial", "2", "com", {s_pty->Path(), "9600", "0"})
			.Interface(1, "tcpip", "8", "lan", {"127.0.0.1", "1", "5"})
			.Install(*s_dir);
	}
	static void TearDownTestSuite()
	{
		delete s_pty;
		delete s_dir;
	}
	void SetUp() override
	{
		// Address 0 on "com" makes this a device session, unlike the plain "com" that
		// InterfaceSessionHasNoLine opens.
		m_id = iopen("com,0");
		ASSERT_NE(m_id, 0) << igeterrno();
	}
	void TearDown() override { iclose(m_id); }

	static PseudoTerminal* s_pty;
	static TempDir* s_dir;
	int m_id = 0;
};

PseudoTerminal* StreamDriverFamilyTest::s_pty = nullptr;
TempDir* StreamDriverFamilyTest::s_dir = nullptr;

TEST_F(StreamDriverFamilyTest, SettingsReachTheLineAndReadBack)
{
	struct Case
	{
		int32_t request;
		uint32_t value;
		bool (*onLine)(const termios&);
	};
	// The order matters: two stop bits come before one and XON before none, so the second case of
	// each pair has to clear a bit that the first one set.
	const Case cases[] = {
		{I_SERIAL_BAUD, 19200, [](const termios& t) { return cfgetospeed(&t) == B19200 && cfgetispeed(&t) == B19200; }},
		{I_SERIAL_BAUD, 115200, [](const termios& t) { return cfgetospeed(&t) == B115200; }},
		{I_SERIAL_STOP, 2, [](const termios& t) { return (t.c_cflag & CSTOPB) != 0; }},
		{I_SERIAL_STOP, 1, [](const termios& t) { return !(t.c_cflag & CSTOPB); }},
		{I_SERIAL_FLOW, I_SERIAL_FLOW_XON, [](const termios& t) { return (t.c_iflag & IXON) && !(t.c_cflag & CRTSCTS); }},
		{I_SERIAL_FLOW, I_SERIAL_FLOW_NONE, [](const termios& t) { return !(t.c_iflag & IXON) && !(t.c_cflag & CRTSCTS); }},
	};
	for (const Case& c : cases)
	{
		// Three separate checks: the call's return code, the terminal's own termios, and the value
		// the library reports back.
		EXPECT_EQ(iserialctrl(m_id, c.request, c.value), 0) << c.request << " " << c.value;
		EXPECT_TRUE(c.onLine(s_pty->Settings())) << c.request << " " << c.value;
		uint32_t readBack = 0;
		EXPECT_EQ(iserialstat(m_id, c.request, &readBack), 0);
		EXPECT_EQ(readBack, c.value) << c.request;
	}
}

// On Linux a pseudo-terminal holds eight data bits and no parity, so these settings do not take.
// The driver must report that and must not read the refused value back.
TEST_F(StreamDriverFamilyTest, SettingsThePseudoTerminalCannotTakeAreNotSupported)
{
	const std::pair<int32_t, uint32_t> cases[] = {
		{I_SERIAL_PARITY, I_SERIAL_PAR_EVEN}, {I_SERIAL_PARITY, I_SERIAL_PAR_ODD}, {I_SERIAL_WIDTH, 7}};
	for (const auto& [request, value] : cases)
	{
		EXPECT_EQ(iserialctrl(m_id, request, value), I_ERR_NOTSUPP) << request << " " << value;
		uint32_t readBack = 99;
		EXPECT_EQ(iserialstat(m_id, request, &readBack), 0);
		EXPECT_NE(readBack, value);
	}
}

TEST_F(StreamDriverFamilyTest, RefusedSettingsLeaveTheLineAlone)
{
	// Sets a known speed first, since an earlier test may have left 115200 on the shared terminal.
	ASSERT_EQ(iserialctrl(m_id, I_SERIAL_BAUD, 9600), 0);
	// These are bad in themselves, an odd speed, nine data bits or the unknown request 99, hence
	// I_ERR_PARAM rather than the I_ERR_NOTSUPP given for a valid setting the line cannot take.
	const std::pair<int32_t, uint32_t> cases[] = {
		{I_SERIAL_BAUD, 12345}, {I_SERIAL_WIDTH, 9}, {I_SERIAL_STOP, 3}, {I_SERIAL_PARITY, 7}, {99, 1}};
	for (const auto& [request, value] : cases)
		EXPECT_EQ(iserialctrl(m_id, request, value), I_ERR_PARAM) << request;
	// The cast gives the returned temporary a const reference whose address can be taken; the
	// temporary lives until the full expression ends.
	EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(s_pty->Settings())), B9600);
}

TEST_F(StreamDriverFamilyTest, BreakAndModemLines)
{
	EXPECT_EQ(iserialbreak(m_id), 0);
	// A pseudo-terminal has no modem lines.
	int32_t state = -1;
	EXPECT_EQ(iserialmclstat(m_id, I_SERIAL_CTS, &state), I_ERR_NOTSUPP);
	EXPECT_EQ(iserialmclctrl(m_id, I_SERIAL_DTR, 1), I_ERR_NOTSUPP);
	// The direction of the line is judged first: CTS gives I_ERR_PARAM even here, where the output
	// line DTR gives I_ERR_NOTSUPP.
	EXPECT_EQ(iserialmclctrl(m_id, I_SERIAL_CTS, 1), I_ERR_PARAM) << "an input line cannot be set";
	// Other families are not this driver's.
	EXPECT_EQ(igpibllo(m_id), I_ERR_NOTSUPP);
}

TEST_F(StreamDriverFamilyTest, InterfaceSessionHasNoLine)
{
	const int intf = iopen("com");
	ASSERT_NE(intf, 0);
	// The same request with 9600 succeeds on a device session, so the refusal comes from the kind
	// of session.
	EXPECT_EQ(iserialctrl(intf, I_SERIAL_BAUD, 9600), I_ERR_NOTSUPP);
	iclose(intf);
}

// An interface session has no socket, so no peer is needed.
TEST_F(StreamDriverFamilyTest, LanTimeoutKeptPerSession)
{
	const int first = iopen("lan");
	const int second = iopen("lan");
	ASSERT_NE(first, 0);
	ASSERT_NE(second, 0);
	// Starts at -1 so that the 0 expected next must have been written by the call.
	int32_t timeout = -1;
	EXPECT_EQ(ilangettimeout(first, &timeout), 0);
	EXPECT_EQ(timeout, 0);
	EXPECT_EQ(ilantimeout(first, 2500), 0);
	EXPECT_EQ(ilangettimeout(first, &timeout), 0);
	EXPECT_EQ(timeout, 2500);
	// The 2500 set on the first session must not show up on the second, though both are on one
	// interface.
	EXPECT_EQ(ilangettimeout(second, &timeout), 0);
	EXPECT_EQ(timeout, 0);
	EXPECT_EQ(ilantimeout(first, -1), I_ERR_PARAM);
	EXPECT_EQ(iserialbreak(first), I_ERR_NOTSUPP);
	iclose(first);
	iclose(second);
}

} // namespace
