// The vxi11 driver finding acsim's core channel through the portmapper on port 111, as with a real
// gateway. Port 111 is had in a private network namespace (root), else on this machine if it is free.
#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool PortmapperPortFree()
{
	for (int type : {SOCK_STREAM, SOCK_DGRAM})
	{
		const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_port = htons(111);
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
		if (fd >= 0)
			close(fd);
		if (!bound)
			return false;
	}
	return true;
}

TEST(Vxi11Portmapper, AnEmptyPortAsksThePortmapper)
{
	if (!EnterPrivateNetwork() && !PortmapperPortFree())
		GTEST_SKIP() << "SKIPPED: port 111 is taken here and no private network namespace can be made";
	const AcsimProcess acsim({"--no-tcp", "--vxi11", "0", "--portmapper", "111"});
	TempDir dir;
	const OrnaInstance instance(
		OrnaConfig().Interface(0, "vxi11", "9", "vxi9", {"127.0.0.1", "gpib0,5", "", "5"}).WriteTo(dir));
	const OrnaApi api(instance);
	const int handle = api.iopen("vxi9,5");
	ASSERT_NE(handle, 0) << api.igeterrno();
	api.itimeout(handle, 5000);
	uint32_t count = 0;
	ASSERT_EQ(api.iwrite(handle, "*IDN?", 5, 1, &count), 0);
	char reply[256];
	int reason = 0;
	ASSERT_EQ(api.iread(handle, reply, sizeof reply, &reason, &count), 0);
	EXPECT_EQ(std::string(reply, count).rfind("KORVANE,", 0), 0u);
	EXPECT_EQ(reason, I_TERM_END);
	api.iclose(handle);

	// A host without a portmapper.
	TempDir otherDir;
	const OrnaInstance other(
		OrnaConfig().Interface(0, "vxi11", "9", "vxi9", {"127.0.0.2", "inst0", "", "5"}).WriteTo(otherDir));
	const OrnaApi otherApi(other);
	EXPECT_EQ(otherApi.iopen("vxi9,5"), 0);
	EXPECT_EQ(otherApi.igeterrno(), I_ERR_NOCONN);
}

} // namespace
