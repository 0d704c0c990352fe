// The acsim program over its real interfaces: TCP clients side by side, a serial client on the
// pseudo-terminal, and the fault options.
#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// A byte stream to acsim (socket or terminal) with bounded reads.
class Stream
{
public:
	explicit Stream(int fd)
		: m_fd(fd)
	{
		if (m_fd < 0)
			throw std::runtime_error("cannot open a stream to acsim");
	}
	~Stream() { close(m_fd); }
	Stream(const Stream&) = delete;
	Stream& operator=(const Stream&) = delete;

	void Write(const std::string& text)
	{
		if (write(m_fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
			throw std::runtime_error("write to acsim failed");
	}

	// Everything up to and without the next "\n"; what arrived before an end of stream otherwise.
	std::string ReadLine()
	{
		std::string line;
		char c = 0;
		for (;;)
		{
			pollfd p{m_fd, POLLIN, 0};
			if (poll(&p, 1, 10000) <= 0)
				throw std::runtime_error("no reply from acsim");
			if (read(m_fd, &c, 1) != 1 || c == '\n')
				return line;
			line += c;
		}
	}

	// True when the peer closed the stream (after any bytes still pending were read).
	bool Closed()
	{
		char c = 0;
		for (;;)
		{
			pollfd p{m_fd, POLLIN, 0};
			if (poll(&p, 1, 10000) <= 0)
				return false;
			const ssize_t n = read(m_fd, &c, 1);
			if (n <= 0)
				return true;
		}
	}

	std::string Query(const std::string& command)
	{
		Write(command + "\n");
		return ReadLine();
	}

private:
	int m_fd;
};

TEST(AcsimProgram, ServesSeveralTcpClientsOnOneInstrument)
{
	AcsimProcess acsim({"--model", "3522B", "--options", "20"});
	auto first = std::make_unique<Stream>(ConnectLoopback(acsim.Port()));
	Stream second(ConnectLoopback(acsim.Port()));
	first->Write("VOLT 42\n");
	EXPECT_EQ(second.Query("VOLT?"), "42");
	EXPECT_EQ(first->Query("*IDN?"), "KORVANE,3522B,KV00001,A.01.04");
	// A client that goes, even with a query pending, leaves the instrument as it was.
	first->Write("FREQ 50;:FREQ?\n");
	first.reset();
	EXPECT_EQ(second.Query("FREQ?;:VOLT?"), "50;42");
	EXPECT_EQ(acsim.Query("*OPC?"), "1");
	EXPECT_EQ(acsim.Query("SYST:ERR?"), "0,\"No error.\"");
}

TEST(AcsimProgram, SerialClientOnThePseudoTerminal)
{
	TempDir dir;
	AcsimProcess acsim({"--model", "3560", "--pty", dir.File("tty")});
	ASSERT_EQ(acsim.PtyPath(), dir.File("tty"));
	const int fd = open(acsim.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
	Stream serial(fd);
	// 9600 baud, 7 data bits, even parity, two stop bits, as the program opens its port.
	termios line{};
	ASSERT_EQ(tcgetattr(fd, &line), 0);
	cfmakeraw(&line);
	cfsetispeed(&line, B9600);
	cfsetospeed(&line, B9600);
	line.c_cflag = (line.c_cflag & ~(CSIZE | PARODD)) | CS7 | PARENB | CSTOPB | CLOCAL | CREAD;
	ASSERT_EQ(tcsetattr(fd, TCSANOW, &line), 0);
	// The program announces itself with an empty line after the command.
	serial.Write("SYST:REM\n\n");
	EXPECT_EQ(serial.Query("*IDN?"), "KORVANE,3560,KV00001,A.01.04");
	serial.Write("volt    123.500\n");
	EXPECT_EQ(serial.Query("Volt?"), "123.5");
	EXPECT_EQ(serial.Query("Inst:Coup?"), "ALL");
	EXPECT_EQ(serial.Query("SYST:ERR?"), "0,\"No error.\"");
	// The same instrument answers on TCP.
	EXPECT_EQ(acsim.Query("VOLT?"), "123.5");
}

TEST(AcsimProgram, FaultOptionsMisbehaveOnPurpose)
{
	const std::string identity = "KORVANE,3522B,KV00001,A.01.04";
	{
		AcsimProcess acsim({"--drop-after", "10"});
		Stream client(ConnectLoopback(acsim.Port()));
		client.Write("*IDN?\n");
		EXPECT_EQ(client.ReadLine(), identity.substr(0, 10));
		EXPECT_TRUE(client.Closed());
	}
	{
		AcsimProcess acsim({"--garbage-every", "2"});
		Stream client(ConnectLoopback(acsim.Port()));
		EXPECT_EQ(client.Query("*IDN?"), identity);
		const std::string garbage = client.Query("*IDN?");
		EXPECT_EQ(garbage.size(), identity.size());
		EXPECT_NE(garbage, identity);
	}
	{
		AcsimProcess acsim({"--reply-delay", "20"});
		Stream client(ConnectLoopback(acsim.Port()));
		EXPECT_EQ(client.Query("*IDN?"), identity);
	}
}

// Array replies go out straight from where they are kept when they can: they must arrive whole on TCP
// and on the terminal (which takes them in pieces), and the fault options must still reach them.
TEST(AcsimProgram, ArrayRepliesArriveWholeOnEveryInterface)
{
	TempDir dir;
	AcsimProcess acsim({"--model", "3560", "--pty", dir.File("tty")});
	Stream tcp(ConnectLoopback(acsim.Port()));
	const std::string measured = tcp.Query("OUTP 1;:VOLT 100;:MEAS:ARR:VOLT?");
	ASSERT_EQ(std::count(measured.begin(), measured.end(), ','), 4095);
	EXPECT_EQ(tcp.Query("FETC:ARR:VOLT?"), measured);
	EXPECT_EQ(tcp.Query("FETC:ARR:VOLT?;:FETC:ARR:VOLT?"), measured + ";" + measured);
	const int fd = open(acsim.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
	Stream serial(fd);
	termios line{};
	ASSERT_EQ(tcgetattr(fd, &line), 0);
	cfmakeraw(&line);
	ASSERT_EQ(tcsetattr(fd, TCSANOW, &line), 0);
	EXPECT_EQ(serial.Query("FETC:ARR:VOLT?"), measured);
	EXPECT_EQ(serial.Query("*IDN?"), "KORVANE,3560,KV00001,A.01.04");
	EXPECT_EQ(tcp.Query("FETC:ARR:VOLT?"), measured);

	AcsimProcess faulty({"--garbage-every", "2"});
	Stream client(ConnectLoopback(faulty.Port()));
	const std::string first = client.Query("OUTP 1;:VOLT 100;:MEAS:ARR:VOLT?");
	const std::string garbage = client.Query("FETC:ARR:VOLT?");
	EXPECT_EQ(garbage.size(), first.size());
	EXPECT_NE(garbage, first);
	EXPECT_EQ(client.Query("FETC:ARR:VOLT?"), first);
}

} // namespace
