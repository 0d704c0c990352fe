// acsim's VXI-11 service at the level of its RPC records: what it answers to calls it cannot serve,
// to malformed ones, and to the portmapper over TCP and UDP.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kCore = 0x0607AF;
constexpr uint32_t kPortmapper = 100000;

std::string Words(const std::vector<uint32_t>& words)
{
	std::string text;
	for (uint32_t w : words)
		text += {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
	return text;
}

std::vector<uint32_t> Unwords(const std::string& text)
{
	std::vector<uint32_t> words;
	for (size_t i = 0; i + 4 <= text.size(); i += 4)
	{
		const auto* p = reinterpret_cast<const unsigned char*>(text.data() + i);
		words.push_back(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
	}
	return words;
}

// A call message: xid 7, RPC version, program, version, procedure, no credentials, then the arguments.
std::string CallMessage(uint32_t rpcVersion, uint32_t program, uint32_t version, uint32_t procedure,
	const std::vector<uint32_t>& arguments = {})
{
	return Words({7, 0, rpcVersion, program, version, procedure, 0, 0, 0, 0}) + Words(arguments);
}

int Connect(int port, int type)
{
	const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
		throw std::runtime_error("cannot connect to acsim");
	timeval wait{5, 0};
	setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
	return fd;
}

// One record out, the reply's words back (empty when the connection closed).
std::vector<uint32_t> Exchange(int fd, const std::string& message)
{
	const std::string record = Words({0x80000000u | static_cast<uint32_t>(message.size())}) + message;
	if (send(fd, record.data(), record.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(record.size()))
		return {};
	std::string in;
	char chunk[4096];
	while (in.size() < 4 || in.size() < 4 + (Unwords(in.substr(0, 4))[0] & 0x7FFFFFFFu))
	{
		const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
		if (n <= 0)
			return {};
		in.append(chunk, static_cast<size_t>(n));
	}
	return Unwords(in.substr(4));
}

TEST(AcsimVxi11, AnswersWhatItCannotServe)
{
	const AcsimProcess acsim({"--no-tcp", "--vxi11", "0"});
	const int fd = Connect(acsim.Vxi11Port(), SOCK_STREAM);
	// Reply words: xid, REPLY, accepted (0) or denied (1), then verifier and accept status.
	struct Case
	{
		const char* what;
		std::string call;
		std::vector<uint32_t> reply;
	};
	const Case cases[] = {
		{"NULL", CallMessage(2, kCore, 1, 0), {7, 1, 0, 0, 0, 0}},
		{"RPC version 3", CallMessage(3, kCore, 1, 0), {7, 1, 1, 0, 2, 2}},
		{"the abort program on the core channel", CallMessage(2, 0x0607B0, 1, 1, {1}), {7, 1, 0, 0, 0, 1}},
		{"version 2", CallMessage(2, kCore, 2, 0), {7, 1, 0, 0, 0, 2, 1, 1}},
		{"procedure 99", CallMessage(2, kCore, 1, 99), {7, 1, 0, 0, 0, 3}},
		{"create_link cut short", CallMessage(2, kCore, 1, 10, {1, 0}), {7, 1, 0, 0, 0, 4}},
		{"device_write to link 1234", CallMessage(2, kCore, 1, 11, {1234, 1000, 0, 8, 0}), {7, 1, 0, 0, 0, 0, 4, 0}},
		{"destroy_link of link 1234", CallMessage(2, kCore, 1, 23, {1234}), {7, 1, 0, 0, 0, 0, 4}},
		{"device_docmd", CallMessage(2, kCore, 1, 22, {1, 0, 0, 0, 0, 0, 0, 0}), {7, 1, 0, 0, 0, 0, 8, 0}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Exchange(fd, c.call), c.reply) << c.what;
	// A device name the instrument does not have: error 3, no link.
	const std::vector<uint32_t> link = Exchange(fd, CallMessage(2, kCore, 1, 10, {1, 0, 0, 5}) + "inst7\0\0\0");
	ASSERT_GE(link.size(), 7u);
	EXPECT_EQ(link[6], 3u);
	close(fd);

	// A record longer than anything a client sends: the connection is cut, acsim lives on.
	const int greedy = Connect(acsim.Vxi11Port(), SOCK_STREAM);
	const std::string huge = Words({0x7FFFFFFFu, 7, 0});
	send(greedy, huge.data(), huge.size(), MSG_NOSIGNAL);
	char byte = 0;
	EXPECT_EQ(recv(greedy, &byte, 1, 0), 0);
	close(greedy);
	const int after = Connect(acsim.Vxi11Port(), SOCK_STREAM);
	EXPECT_EQ(Exchange(after, CallMessage(2, kCore, 1, 0)), (std::vector<uint32_t>{7, 1, 0, 0, 0, 0}));
	close(after);
}

TEST(AcsimVxi11, PortmapperOverTcpAndUdp)
{
	const AcsimProcess acsim({"--no-tcp", "--vxi11", "0", "--portmapper", "0"});
	const uint32_t core = static_cast<uint32_t>(acsim.Vxi11Port());
	const int tcp = Connect(acsim.PortmapperPort(), SOCK_STREAM);
	// GETPORT of the core channel over TCP; of the same over UDP (port 0: not there); of another program.
	EXPECT_EQ(Exchange(tcp, CallMessage(2, kPortmapper, 2, 3, {kCore, 1, 6, 0})),
		(std::vector<uint32_t>{7, 1, 0, 0, 0, 0, core}));
	EXPECT_EQ(Exchange(tcp, CallMessage(2, kPortmapper, 2, 3, {kCore, 1, 17, 0})),
		(std::vector<uint32_t>{7, 1, 0, 0, 0, 0, 0}));
	EXPECT_EQ(Exchange(tcp, CallMessage(2, kPortmapper, 2, 3, {100003, 3, 6, 0})),
		(std::vector<uint32_t>{7, 1, 0, 0, 0, 0, 0}));
	close(tcp);

	const int udp = Connect(acsim.PortmapperPort(), SOCK_DGRAM);
	const std::string call = CallMessage(2, kPortmapper, 2, 3, {kCore, 1, 6, 0});
	ASSERT_EQ(send(udp, call.data(), call.size(), 0), static_cast<ssize_t>(call.size()));
	char reply[512];
	const ssize_t n = recv(udp, reply, sizeof reply, 0);
	ASSERT_GT(n, 0);
	EXPECT_EQ(Unwords(std::string(reply, static_cast<size_t>(n))), (std::vector<uint32_t>{7, 1, 0, 0, 0, 0, core}));
	close(udp);
}

} // namespace
