// The configuration store and driver loading, each case in a library instance of its own.
#include "OrnaConfig.h"
#include "TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Copies the library's list including its -1 terminator, so that tests compare the end as well.
// Reading stops after 301 entries if no terminator turns up, and a null list gives an empty
// vector.
std::vector<int> LuList(const OrnaApi& api)
{
	const int* list = nullptr;
	EXPECT_EQ(api.igetlulist(&list), 0);
	std::vector<int> lus;
	for (int i = 0; list && i <= 300; i++)
	{
		lus.push_back(list[i]);
		if (list[i] == -1)
			break;
	}
	return lus;
}

TEST(ConfigTest, InterfaceTableFromTheStore)
{
	TempDir dir;
	OrnaConfig config;
	// Numbers may be written in several bases, and quotes keep leading white space that the parser
	// then skips: 0x10 is 16, 0b101 is 5, 010 is octal 8, and "\t0x1F" is 31. Section, key and
	// alias names are given in mixed case on purpose, as lookups must ignore it.
	config.Interface(0, "test", "7", "first", {"alpha", "beta"})
		.Interface(5, "test", "0x10", "second")
		.Interface(6, "test", "x1", "skipped: no digit")
		.Interface(7, "test", "0", "zero")
		.Interface(9, "gpib", "9", "aliased")
		.Set("Aliases", "GPIB", "test")
		.Set("INTF7", "Board", "0b101")
		.Set("INTF7", "Unit", "010")
		.Set("INTF0", "Board", "\" 12\"")
		.Set("INTF0", "Unit", "\"\t0x1F\"")
		.Set("INTF5", "P3", std::string(20, 'x'))
		.Set("INTF5", "SymbolicName", "a-name-longer-than-thirty-two-chars")
		.Set("intf9", "interface", "gpib")
		.Set("INTF299", "Interface", "test")
		.Set("INTF299", "LU", "299")
		.Set("INTF300", "Interface", "test")
		.Set("INTF300", "LU", "300");
	const OrnaInstance instance(config.WriteTo(dir));
	const OrnaApi api(instance);
	// The order follows the section numbers, not the LUs, hence 16 before 9. LU 0 is left out of
	// the list although igetluinfo answers for it below; x1 and the entry numbered 300 are
	// dropped.
	EXPECT_EQ(LuList(api), (std::vector<int>{7, 16, 9, 299, -1}));

	ConfigRecord record{};
	ASSERT_EQ(api.igetluinfo(7, &record), 0);
	EXPECT_STREQ(record.symbolicName, "first");
	EXPECT_STREQ(record.driverName, "test");
	EXPECT_EQ(record.interfaceNumber1, 12);
	EXPECT_EQ(record.interfaceNumber2, 31);
	EXPECT_STREQ(record.parameters[0], "alpha");
	EXPECT_STREQ(record.parameters[1], "beta");
	EXPECT_STREQ(record.parameters[15], "");

	ASSERT_EQ(api.igetluinfo(0, &record), 0);
	EXPECT_EQ(record.interfaceNumber1, 5);
	EXPECT_EQ(record.interfaceNumber2, 8);

	ASSERT_EQ(api.igetluinfo(16, &record), 0);
	// Compared by length, not as a C string, since a name cut to 32 characters need not leave room
	// for a terminator.
	EXPECT_EQ(std::string(record.symbolicName, 32), "a-name-longer-than-thirty-two-ch");
	EXPECT_STREQ(record.parameters[2], "") << "a value longer than its field reads as the default";

	ASSERT_EQ(api.igetluinfo(9, &record), 0);
	EXPECT_STREQ(record.driverName, "test");

	// 5 is the number of a section, not an LU: INTF5 holds LU 16. An LU that is not configured
	// gives 10, while a negative LU or a null pointer gives 5.
	EXPECT_EQ(api.igetluinfo(5, &record), 10);
	EXPECT_EQ(api.igetluinfo(-1, &record), 5);
	EXPECT_EQ(api.igetluinfo(7, nullptr), 5);
	EXPECT_EQ(api.igetlulist(nullptr), 5);
}

TEST(ConfigTest, LuInfoNeedsTheDriver)
{
	TempDir dir;
	OrnaConfig config;
	config.Interface(0, "nodriver", "1", "a").Interface(1, "noentry", "2", "b");
	const OrnaInstance instance(config.WriteTo(dir));
	const OrnaApi api(instance);
	ConfigRecord record{};
	// Both LUs are in the store, yet the query fails, with a different code for each driver name.
	EXPECT_EQ(api.igetluinfo(1, &record), 24);
	EXPECT_EQ(api.igetluinfo(2, &record), 18);
}

TEST(ConfigTest, DevicesEntriesStandForAddresses)
{
	TempDir dir;
	OrnaConfig config;
	config.Interface(0, "test", "7", "gpib7")
		.Set("Devices", "scope", "gpib7,3")
		.Set("Devices", "long", std::string(256, 'x'))
		.Set("Devices", "gpib7", "n o t   f o u n d");
	const OrnaInstance instance(config.WriteTo(dir));
	const OrnaApi api(instance);
	// The driver's record of requests is shared by the tests in this process; clearing it keeps
	// earlier opens out of the checks.
	TestDriver().Reset();
	const int scope = api.iopen("scope");
	ASSERT_NE(scope, 0);
	EXPECT_EQ(TestDriver().Requests("drvOpen").back().primary, 3);
	EXPECT_EQ(api.iopen("long"), 0) << "too long for its field: no entry";
	EXPECT_EQ(api.igeterrno(), 3);
	// The Devices entry of the same name is passed over, so the name reaches the interface itself;
	// without an address after it the driver sees primary -1.
	const int intf = api.iopen("gpib7");
	ASSERT_NE(intf, 0) << "the sentinel value means no entry";
	EXPECT_EQ(TestDriver().Requests("drvOpen").back().primary, -1);
	api.iclose(intf);
	api.iclose(scope);
}

TEST(ConfigTest, DriverModulesComeFromBaseDirDrivers)
{
	// Copies of one module as cache0 .. cache40: forty modules fit the cache, the 41st does not.
	TempDir base;
	std::filesystem::create_directory(base.File("drivers"));
	OrnaConfig config(base.Path());
	for (int n = 0; n <= 40; n++)
	{
		const std::string name = "cache" + std::to_string(n);
		// The module file is the configured driver name followed by 32.so, in the drivers folder
		// of the base directory.
		std::filesystem::copy_file(OrnaBuildBaseDir() + "/drivers/cache32.so", base.File("drivers/" + name + "32.so"));
		config.Interface(n, name, std::to_string(n + 1), name);
	}
	setenv("ORNA_LOG_FILE", base.File("log").c_str(), 1);
	const OrnaInstance instance(config.WriteTo(base));
	const OrnaApi api(instance);
	std::vector<int> handles;
	for (int n = 0; n < 40; n++)
	{
		const int handle = api.iopen(("cache" + std::to_string(n) + ",1").c_str());
		EXPECT_NE(handle, 0) << n << ": " << api.igeterrno();
		handles.push_back(handle);
	}
	// The module file for cache40 exists like the others, so the failure comes from the full cache
	// and not from a missing file.
	EXPECT_EQ(api.iopen("cache40,1"), 0);
	EXPECT_EQ(api.igeterrno(), 3);
	EXPECT_NE(api.iopen("cache0,2"), 0) << "a cached module is used again";
	std::ifstream log(base.File("log"));
	std::stringstream text;
	text << log.rdbuf();
	// Comparing the whole log also proves that the forty opens before and the reuse of cache0
	// logged nothing.
	EXPECT_EQ(text.str(), "ERROR: Driver for configured interface not found\n");
	unsetenv("ORNA_LOG_FILE");
}

TEST(ConfigTest, WithoutBaseDirDriversAreUnderTheWorkingDirectory)
{
	TempDir dir;
	const OrnaInstance instance(OrnaConfig().WithoutBaseDir().Interface(0, "test", "7", "gpib7").WriteTo(dir));
	const OrnaApi api(instance);
	const std::filesystem::path previous = std::filesystem::current_path();
	// Fails as long as the tests are not started from the build's base directory. The same call
	// succeeds after the change of directory, so the relative path is resolved at open time and
	// the first failure is not remembered.
	EXPECT_EQ(api.iopen("gpib7,1"), 0);
	std::filesystem::current_path(OrnaBuildBaseDir());
	const int handle = api.iopen("gpib7,1");
	// Restored before the check, so that later tests find the working directory they started with.
	std::filesystem::current_path(previous);
	EXPECT_NE(handle, 0);
	api.iclose(handle);
}

TEST(ConfigTest, UnloadingTheLibraryClosesItsSessions)
{
	TempDir dir;
	TestDriver().Reset();
	{
		const OrnaInstance instance(OrnaConfig().Interface(0, "test", "7", "gpib7").WriteTo(dir));
		const OrnaApi api(instance);
		ASSERT_NE(api.iopen("gpib7,1"), 0);
		ASSERT_NE(api.iopen("gpib7,2"), 0);
	}
	// Neither session was closed by hand; leaving the block destroys the instance, and the driver
	// must have seen one drvClose for each of the two opens.
	EXPECT_EQ(TestDriver().Requests("drvClose").size(), 2u);
}

} // namespace
