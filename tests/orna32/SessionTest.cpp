// Sessions, addresses and errors, seen through the scripted "test" driver.
#include "OrnaConfig.h"
#include "TestDriver.h"
#include "orna32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace {

// One configuration for the whole program: the library reads it once.
class OrnaEnvironment : public ::testing::Environment
{
public:
	void SetUp() override
	{
		// "evil" is aliased to a path at which a driver does exist, and that path gets parameter
		// keys too, so that only the refusal of paths can make its open fail. "dmm" stands for a
		// complete address, "ghost" for one that leads nowhere.
		OrnaConfig()
			.Interface(0, "test", "7", "gpib7")
			.Interface(1, "test", "3", "intf-3.a")
			.Interface(2, "nodriver", "9", "nodrv")
			.Interface(3, "noentry", "10", "noent")
			.Interface(4, "evil", "11", "evil")
			.Set("Aliases", "evil", "../drivers/test")
			.Set("Params", "../drivers/test", OrnaConfig::TestKeys())
			.Set("Devices", "dmm", "gpib7,9")
			.Set("Devices", "ghost", "n o t   f o u n d")
			.Install(m_dir);
		setenv("ORNA_LOG_FILE", m_dir.File("log").c_str(), 1);
	}
	// A log file that doesn't exist gives an empty text, so a comparison with "" also covers the
	// case in which nothing was logged.
	static std::string LogText()
	{
		std::ifstream file(std::getenv("ORNA_LOG_FILE"));
		std::ostringstream text;
		text << file.rdbuf();
		return text.str();
	}

private:
	// A member, so that the directory lasts as long as the environment object, which googletest
	// takes over.
	TempDir m_dir;
};

// The variable exists for its initializer: the environment must be registered before the tests are
// run.
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new OrnaEnvironment);

class SessionTest : public ::testing::Test
{
protected:
	// Runs before each test, so requests and log lines from an earlier test can't satisfy a later
	// check.
	void SetUp() override
	{
		TestDriver().Reset();
		std::remove(std::getenv("ORNA_LOG_FILE"));
	}
	// Results are ignored because a test may have closed a recorded handle itself.
	void TearDown() override
	{
		for (int handle : m_open)
			iclose(handle);
	}
	// Records only successful opens for TearDown. Tests call iopen directly where they expect a
	// failure or close the handle themselves.
	int Open(const char* address)
	{
		const int handle = iopen(address);
		if (handle)
			m_open.push_back(handle);
		return handle;
	}
	// Returns the newest request recorded for the entry. With none, the check fails but an empty
	// request is returned, because back() on an empty vector is undefined.
	TestRequest LastRequest(const std::string& entry)
	{
		const std::vector<TestRequest> requests = TestDriver().Requests(entry);
		EXPECT_FALSE(requests.empty()) << entry;
		return requests.empty() ? TestRequest() : requests.back();
	}

	std::vector<int> m_open;
};

// One address and what drvOpen should receive for it. When error isn't 0 the remaining fields are
// not looked at.
struct AddressCase
{
	const char* address;
	int error;
	const char* intf;
	// The table uses -1 for an address without a device part, -2 for the commander and -3 for a
	// device given by name, which then arrives in deviceName.
	int primary;
	int secondary;
	int qualifier;
	std::optional<std::string> deviceName;
	std::optional<std::string> remote;
};

TEST_F(SessionTest, AddressesReachTheDriverAsParsed)
{
	// In "gpib7,5;2[abc]:host,1" the parts are primary 5, qualifier 2, device name "abc" and
	// remote "host,1", whose comma is no longer a separator. Blanks and minus signs before a
	// number are errors (1), while a well-formed address with an unknown interface gives 3. "0,5"
	// is unknown because the leading number is matched with the configured "7" or "3", not with
	// the position of the entry.
	const AddressCase cases[] = {
		{"7", 0, "7", -1, -1, 0, {}, {}},
		{"gpib7,5", 0, "gpib7", 5, -1, 0, {}, {}},
		{"gpib7,5,3", 0, "gpib7", 5, 3, 0, {}, {}},
		{"gpib7,cmdr", 0, "gpib7", -2, -1, 0, {}, {}},
		{"gpib7,cmdrs", 0, "gpib7", -2, -1, 0, {}, {}},
		{"gpib7,dvm_1.x", 0, "gpib7", -3, -1, 0, "dvm_1.x", {}},
		{"gpib7,", 0, "gpib7", 0, -1, 0, {}, {}},
		{"gpib7;4", 0, "gpib7", -1, -1, 4, {}, {}},
		{"gpib7[dev 1]", 0, "gpib7", -1, -1, 0, "dev 1", {}},
		{"gpib7[open", 0, "gpib7", -1, -1, 0, "open", {}},
		{"gpib7,5;2[abc]:host,1", 0, "gpib7", 5, -1, 2, "abc", "host,1"},
		{"intf-3.a,1", 0, "intf-3.a", 1, -1, 0, {}, {}},
		{"3x,2", 0, "3x", 2, -1, 0, {}, {}},
		{"dmm", 0, "gpib7", 9, -1, 0, {}, {}},
		{"gpib7, 5", 1, nullptr, 0, 0, 0, {}, {}},
		{"gpib7,\t5", 1, nullptr, 0, 0, 0, {}, {}},
		{"gpib7,-1", 1, nullptr, 0, 0, 0, {}, {}},
		{"gpib7,5,-3", 1, nullptr, 0, 0, 0, {}, {}},
		{"gpib7,5, 3", 1, nullptr, 0, 0, 0, {}, {}},
		{"gpib7;-2", 1, nullptr, 0, 0, 0, {}, {}},
		{"gpib7; 2", 1, nullptr, 0, 0, 0, {}, {}},
		{"gpib7,dvm[x]", 1, nullptr, 0, 0, 0, {}, {}},
		{"gpib7,5x", 1, nullptr, 0, 0, 0, {}, {}},
		{"gpib7[x]y", 1, nullptr, 0, 0, 0, {}, {}},
		{"nosuch", 3, nullptr, 0, 0, 0, {}, {}},
		{"ghost", 3, nullptr, 0, 0, 0, {}, {}},
		{"Gpib7,5", 3, nullptr, 0, 0, 0, {}, {}},
		{"0,5", 3, nullptr, 0, 0, 0, {}, {}},
		{"12,5", 3, nullptr, 0, 0, 0, {}, {}},
	};
	for (const AddressCase& c : cases)
	{
		SCOPED_TRACE(c.address);
		// Clears the requests of the previous address, so that the check for an empty list below
		// is about this one.
		TestDriver().Reset();
		const int handle = Open(c.address);
		if (c.error)
		{
			EXPECT_EQ(handle, 0);
			EXPECT_EQ(igeterrno(), c.error);
			// A refused address must be stopped before the driver is asked.
			EXPECT_TRUE(TestDriver().Requests("drvOpen").empty());
			continue;
		}
		ASSERT_NE(handle, 0) << igeterrno();
		const TestRequest open = LastRequest("drvOpen");
		EXPECT_EQ(open.intf, c.intf);
		EXPECT_EQ(open.primary, c.primary);
		EXPECT_EQ(open.secondary, c.secondary);
		EXPECT_EQ(open.qualifier, c.qualifier);
		EXPECT_EQ(open.deviceName, c.deviceName);
		EXPECT_EQ(open.remote, c.remote);
		const char* address = nullptr;
		// The session keeps the text given to iopen: "dmm" reads back as "dmm" although the driver
		// was sent gpib7 and 9.
		ASSERT_EQ(igetaddr(handle, &address), 0);
		EXPECT_STREQ(address, c.address);
	}
}

TEST_F(SessionTest, HandlesAreTheLowestFreeAndEndAt255)
{
	std::vector<int> handles;
	for (int i = 0; i < 255; i++)
	{
		const int handle = Open("gpib7,1");
		// Handles start at 1, as 0 is the failure value of iopen.
		ASSERT_EQ(handle, i + 1);
		handles.push_back(handle);
	}
	// All 255 handles are taken, so one more open fails with 9.
	EXPECT_EQ(iopen("gpib7,1"), 0);
	EXPECT_EQ(igeterrno(), 9);
	// 100 is freed before 1, yet 1 is handed out first: the lowest free number wins, not the order
	// of closing. The two reopened handles need no record, since their numbers are already in
	// m_open.
	EXPECT_EQ(iclose(100), 0);
	EXPECT_EQ(iclose(1), 0);
	EXPECT_EQ(iopen("gpib7,1"), 1);
	EXPECT_EQ(iopen("gpib7,1"), 100);
	EXPECT_EQ(TestDriver().OpenCount(), 255u);
}

TEST_F(SessionTest, ErrorTexts)
{
	// The null entries probe the edges of the known numbers: 28 has a text and 29 has none, 128
	// and 130 have one and 127 and 131 have none. 256 and -1 must not be reduced to a byte first,
	// or 256 would give the text of 0.
	const std::pair<int, const char*> cases[] = {
		{0, "No error"},
		{7, "Permision denied"},
		{15, "Timeout occurred"},
		{25, "Commander session is not active or available"},
		{28, "Interface already in use by non-ORNA process"},
		{128, "Internal error occurred"},
		{130, "Unknown error value"},
		{29, nullptr},
		{127, nullptr},
		{131, nullptr},
		{255, nullptr},
		{256, nullptr},
		{-1, nullptr},
	};
	for (const auto& [number, text] : cases)
	{
		if (text)
			EXPECT_STREQ(igeterrstr(number), text) << number;
		else
			EXPECT_EQ(igeterrstr(number), nullptr) << number;
	}
	// The low range has no gaps.
	for (int number = 0; number <= 28; number++)
		EXPECT_NE(igeterrstr(number), nullptr) << number;
}

// The handler is a plain function without a context argument, so it leaves what it was told in
// globals.
int g_handlerCalls = 0;
int g_handlerHandle = -1;
int g_handlerError = -1;

void RecordingHandler(int id, int error)
{
	g_handlerCalls++;
	g_handlerHandle = id;
	g_handlerError = error;
}

TEST_F(SessionTest, FailuresSetTheThreadErrorAndCallTheHandler)
{
	const int handle = Open("gpib7,5");
	ASSERT_NE(handle, 0);
	ASSERT_EQ(ionerror(RecordingHandler), 0);
	// Zeroed after the setup, so that the count of 1 below belongs to the itermchr call alone.
	g_handlerCalls = 0;

	// 77 is not an open handle. The handler still receives the number exactly as the caller passed
	// it.
	EXPECT_EQ(itermchr(77, 10), 4);
	EXPECT_EQ(g_handlerCalls, 1);
	EXPECT_EQ(g_handlerHandle, 77);
	EXPECT_EQ(g_handlerError, 4);
	EXPECT_EQ(itimeout(handle, 100), 0);
	EXPECT_EQ(igeterrno(), 4) << "a successful call leaves the error number alone";

	// A driver error above 255 is returned and handed to the handler whole, but the thread's error
	// number keeps only the low byte: 300 & 0xFF is 44.
	TestDriver().SetEntryError("drvWrite", 300);
	EXPECT_EQ(iwrite(handle, "x", 1, 1, nullptr), 300);
	EXPECT_EQ(igeterrno(), 300 & 0xFF);
	EXPECT_EQ(g_handlerError, 300);

	EXPECT_EQ(iopen("nosuch"), 0);
	// A failed open has no handle to report, so the handler gets 0.
	EXPECT_EQ(g_handlerHandle, 0);
	EXPECT_EQ(g_handlerError, 3);

	// Here the error number is stored whole, as 1000. The last argument decides whether the
	// handler is called: with 0 it still shows the 3 from the failed open, with 1 it receives 21.
	icauseerr(handle, 1000, 0);
	EXPECT_EQ(igeterrno(), 1000);
	EXPECT_EQ(g_handlerError, 3);
	icauseerr(handle, 21, 1);
	EXPECT_EQ(g_handlerError, 21);

	ErrorHandler installed = nullptr;
	EXPECT_EQ(igetonerror(&installed), 0);
	EXPECT_EQ(installed, RecordingHandler);
	EXPECT_EQ(igetonerror(nullptr), 5);
	// The handler isn't bound to a session, so closing the handle in TearDown would not remove it.
	ionerror(nullptr);
}

TEST_F(SessionTest, ErrorLogLines)
{
	const int handle = Open("gpib7,5");
	ASSERT_NE(handle, 0);
	ASSERT_EQ(iopen("nosuch,1"), 0);
	// With handle 0 the log line names the address of the open that just failed.
	I_ERROR_NO_EXIT(0, igeterrno());
	I_ERROR_NO_EXIT(handle, 15);
	// Handle 200 isn't open, hence "<bad INST>". The text is chosen by the low byte, so 261 reads
	// as error 5.
	I_ERROR_NO_EXIT(200, 5 + 256);
	EXPECT_EQ(OrnaEnvironment::LogText(),
		"ERROR: nosuch,1: Bad address\n"
		"ERROR: gpib7,5: Timeout occurred\n"
		"ERROR: <bad INST>: Invalid parameter\n");
}

TEST_F(SessionTest, ErrorExitLogsAndEnds)
{
	// A child of its own: exit() there must not take this process's temporary files with it.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The empty pattern accepts whatever the child prints; only the exit code 1 is checked.
	EXPECT_EXIT(I_ERROR_EXIT(0, 3), ::testing::ExitedWithCode(1), "");
	EXPECT_EQ(iopen(nullptr), 0);
	EXPECT_EQ(igeterrno(), 5);
}

TEST_F(SessionTest, MissingDriversAndEntries)
{
	// A driver that can't be found gives 3 and a log line. A module that loads but lacks what the
	// library needs gives 18 and logs nothing.
	EXPECT_EQ(iopen("nodrv,1"), 0);
	EXPECT_EQ(igeterrno(), 3);
	EXPECT_EQ(OrnaEnvironment::LogText(), "ERROR: Driver for configured interface not found\n");
	// Removes the first line, so that the next check sees only what the "noent" open logs.
	std::remove(std::getenv("ORNA_LOG_FILE"));

	EXPECT_EQ(iopen("noent,1"), 0);
	EXPECT_EQ(igeterrno(), 18);
	EXPECT_EQ(OrnaEnvironment::LogText(), "");
	// RTLD_NOLOAD never loads a module and returns a handle only if it is already resident, so
	// null proves the unloading.
	EXPECT_EQ(dlopen((OrnaBuildBaseDir() + "/drivers/noentry32.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
		<< "the module was unloaded again";
	// A second attempt must fail in the same way, not find something left over from the first.
	EXPECT_EQ(iopen("noent,1"), 0);
	EXPECT_EQ(igeterrno(), 18);

	EXPECT_EQ(iopen("evil,1"), 0) << "a driver name is never a path";
	EXPECT_EQ(igeterrno(), 3);
}

TEST_F(SessionTest, RawIoCarriesFlagsTimeoutAndReason)
{
	const int handle = Open("gpib7,5");
	ASSERT_NE(handle, 0);
	ASSERT_EQ(itimeout(handle, 2500), 0);
	// Starts at a value the call can't produce, so a count left unwritten would show.
	uint32_t written = 99;
	EXPECT_EQ(iwrite(handle, "*IDN?\n", 6, 1, &written), 0);
	EXPECT_EQ(written, 6u);
	TestRequest write = LastRequest("drvWrite");
	EXPECT_EQ(write.data, "*IDN?\n");
	// The fourth argument of iwrite asks for END, which is bit 0x8: 0xF with it and 0x7 without.
	EXPECT_EQ(write.flags, 0xFu);
	EXPECT_EQ(write.timeout, 2500);
	// Null data is accepted with a length of 0, but refused with 5 once the length is 1.
	EXPECT_EQ(iwrite(handle, nullptr, 0, 0, nullptr), 0);
	write = LastRequest("drvWrite");
	EXPECT_EQ(write.size, 0u);
	EXPECT_EQ(write.flags, 0x7u);
	EXPECT_EQ(iwrite(handle, nullptr, 1, 0, nullptr), 5);

	// The replies are handed out in this order, one for each read; the third read finds none and
	// ends with 15.
	TestDriver().AddReply({"KORVANE,3522B\n", I_TERM_END, 0});
	TestDriver().AddReply({"1.5", I_TERM_END, 0});
	char buffer[64];
	int reason = -1;
	uint32_t count = 0;
	ASSERT_EQ(itermchr(handle, 10), 0);
	EXPECT_EQ(iread(handle, buffer, sizeof buffer, &reason, &count), 0);
	EXPECT_EQ(std::string(buffer, count), "KORVANE,3522B\n");
	EXPECT_EQ(reason, I_TERM_END);
	TestRequest read = LastRequest("drvRead");
	// 0x40 says that the caller wants the reason, and the next read, which passes null for it,
	// lacks the bit. 0x80 goes with the termination character set above.
	EXPECT_EQ(read.flags, 0x7u | 0x40u | 0x80u) << "END stays as the last write left it";
	EXPECT_EQ(read.termChar, 10);
	EXPECT_EQ(read.size, sizeof buffer);
	EXPECT_EQ(iread(handle, buffer, sizeof buffer, nullptr, &count), 0);
	EXPECT_EQ(LastRequest("drvRead").flags & 0x40u, 0u);
	EXPECT_EQ(iread(handle, nullptr, 4, nullptr, nullptr), 5);

	// Both start at a wrong value. For a handle that isn't valid, iread must still set them to 0,
	// as checked below.
	reason = count = 7;
	EXPECT_EQ(iread(handle, buffer, sizeof buffer, &reason, &count), 15) << "no reply scripted";
	written = 7;
	EXPECT_EQ(iwrite(0, "x", 1, 1, &written), 4);
	EXPECT_EQ(written, 0u);
	reason = count = 7;
	// 256 is one above the highest handle.
	EXPECT_EQ(iread(256, buffer, 1, &reason, &count), 4);
	EXPECT_EQ(reason, 0);
	EXPECT_EQ(count, 0u);
}

TEST_F(SessionTest, SettingsReadBack)
{
	const int handle = Open("gpib7,5");
	ASSERT_NE(handle, 0);
	// Only the low byte is kept, and it reads back signed: 200 becomes 200 - 256 = -56, and 0x141
	// becomes 0x41. -1 comes back as -1.
	const std::pair<int, int> termChars[] = {{10, 10}, {-1, -1}, {200, -56}, {0x141, 0x41}};
	for (const auto& [set, expected] : termChars)
	{
		int character = 0;
		ASSERT_EQ(itermchr(handle, set), 0);
		ASSERT_EQ(igettermchr(handle, &character), 0);
		EXPECT_EQ(character, expected) << set;
	}
	EXPECT_EQ(igettermchr(handle, nullptr), 5);

	// Makes a setting visible by sending a write and looking at the flags the driver received.
	const auto writeFlags = [&] {
		iwrite(handle, "x", 1, 0, nullptr);
		return LastRequest("drvWrite").flags;
	};
	// The mask 0x730 picks out the bits that hints act on. A refused hint leaves them alone, and a
	// new one replaces the old: after 4 (0x110), hint 2 gives 0x20 and not 0x130.
	ASSERT_EQ(ihint(handle, 4), 0);
	EXPECT_EQ(writeFlags() & 0x730u, 0x110u);
	EXPECT_EQ(ihint(handle, 6), 5);
	EXPECT_EQ(ihint(handle, -1), 5);
	EXPECT_EQ(writeFlags() & 0x730u, 0x110u);
	ASSERT_EQ(ihint(handle, 2), 0);
	EXPECT_EQ(writeFlags() & 0x730u, 0x20u);

	int wait = -1;
	ASSERT_EQ(isetlockwait(handle, 0), 0);
	ASSERT_EQ(igetlockwait(handle, &wait), 0);
	EXPECT_EQ(wait, 0);
	// Waiting for a lock is bit 0x1 of the flags.
	EXPECT_EQ(writeFlags() & 1u, 0u);
	// Any nonzero value is stored as a plain yes, so 5 reads back as 1.
	ASSERT_EQ(isetlockwait(handle, 5), 0);
	ASSERT_EQ(igetlockwait(handle, &wait), 0);
	EXPECT_EQ(wait, 1);

	uint32_t data = 1;
	// 0 is refused here, yet it is what a session reads before a value has been set. isetdata
	// below does accept 0.
	EXPECT_EQ(isetcscpidata(handle, 0), 5);
	ASSERT_EQ(igetcscpidata(handle, &data), 0);
	EXPECT_EQ(data, 0u);
	ASSERT_EQ(isetcscpidata(handle, 42), 0);
	ASSERT_EQ(igetcscpidata(handle, &data), 0);
	EXPECT_EQ(data, 42u);
	ASSERT_EQ(isetdata(handle, 0), 0);
	ASSERT_EQ(igetdata(handle, &data), 0);
	EXPECT_EQ(data, 0u);

	int32_t timeout = -1;
	// 64000 doesn't fit a signed 16-bit integer, so a narrower field on the way would change it.
	ASSERT_EQ(itimeout(handle, 64000), 0);
	ASSERT_EQ(igettimeout(handle, &timeout), 0);
	EXPECT_EQ(timeout, 64000);
}

TEST_F(SessionTest, DeviceOperationsAreControlRequests)
{
	const int handle = Open("gpib7,5,2");
	ASSERT_NE(handle, 0);
	// Pairs a call with the control request it must turn into: the code, the buffer size and the
	// bytes sent along.
	struct ControlCase
	{
		const char* name;
		int (*call)(int);
		int code;
		int bufferSize;
		std::string in;
	};
	// ixtrig passes its 32-bit mask in little-endian order, so 0x01020304 arrives as 04 03 02 01.
	// The lambdas capture nothing and so convert to the plain function pointer.
	const ControlCase cases[] = {
		{"iclear", [](int h) { return iclear(h); }, 0, 0, ""},
		{"itrigger", [](int h) { return itrigger(h); }, 1, 0, ""},
		{"ixtrig", [](int h) { return ixtrig(h, 0x01020304); }, 2, 4, std::string("\x04\x03\x02\x01", 4)},
		{"ilocal", [](int h) { return ilocal(h); }, 10, 0, ""},
		{"iremote", [](int h) { return iremote(h); }, 11, 0, ""},
		{"isetstb", [](int h) { return isetstb(h, 0x42); }, 14, 1, "\x42"},
	};
	for (const ControlCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Scripts a successful answer without data for this code before the call is made.
		TestDriver().AddControl(c.code, {0, ""});
		EXPECT_EQ(c.call(handle), 0);
		const TestRequest request = LastRequest("drvControl");
		EXPECT_EQ(request.code, c.code);
		EXPECT_EQ(request.bufferSize, c.bufferSize);
		EXPECT_EQ(request.data, c.in);
	}

	TestDriver().AddControl(3, {0, "\x51"});
	unsigned char status = 0;
	EXPECT_EQ(ireadstb(handle, &status), 0);
	EXPECT_EQ(status, 0x51);
	EXPECT_EQ(ireadstb(handle, nullptr), 5);

	int primary = 0, secondary = 0, type = 0, lu = 0;
	EXPECT_EQ(igetdevaddr(handle, &primary, &secondary), 0);
	EXPECT_EQ(primary, 5);
	EXPECT_EQ(secondary, 2);
	EXPECT_EQ(igetsesstype(handle, &type), 0);
	EXPECT_EQ(type, I_SESS_DEV);
	EXPECT_EQ(igetlu(handle, &lu), 0);
	EXPECT_EQ(lu, 7);
	EXPECT_EQ(igetintftype(handle, &type), 0);
	EXPECT_EQ(type, I_INTF_GPIB);
	// Starts at -1 to show that the 0 below was written by the call, although the driver gave no
	// answer.
	type = -1;
	EXPECT_EQ(igetgatewaytype(handle, &type), 0) << "the driver does not know request 13";
	EXPECT_EQ(type, 0);
	int major = 0, minor = 0;
	EXPECT_EQ(idrvrversion(handle, &major, &minor), 0);
	EXPECT_EQ(major, 1);
	EXPECT_EQ(minor, 2);
	EXPECT_EQ(idrvrversion(handle, nullptr, nullptr), 0);

	char custom[3] = {1, 2, 3};
	// An error scripted for a custom request comes back unchanged from icmd, and the three bytes
	// still reach the driver.
	TestDriver().AddControl(0x40008, {22, ""});
	EXPECT_EQ(icmd(handle, 0x40008, 3, 1, custom), 22);
	EXPECT_EQ(LastRequest("drvControl").data, std::string("\x01\x02\x03", 3));

	EXPECT_EQ(iabort(handle), 0);
	// The driver must be given the handle that belongs to its own drvOpen.
	EXPECT_EQ(LastRequest("drvAbort").handle, LastRequest("drvOpen").handle);
	EXPECT_EQ(iversion(&major, &minor), 0);
	EXPECT_EQ(major, 39);
	EXPECT_EQ(minor, 3904);
	EXPECT_EQ(iversion(nullptr, nullptr), 0);
}

TEST_F(SessionTest, EntriesADriverLeftOut)
{
	// The open succeeds without these entries, and only the calls that need them fail: iabort with
	// 22, and iclear, which is a control request, with 8.
	TestDriver().missingEntries = {"drvAbort", "drvControl"};
	const int handle = Open("gpib7,5");
	ASSERT_NE(handle, 0);
	EXPECT_EQ(iabort(handle), 22);
	EXPECT_EQ(iclear(handle), 8);
}

TEST_F(SessionTest, CloseReleasesEveryDriverLock)
{
	const int handle = iopen("gpib7,5");
	ASSERT_NE(handle, 0);
	EXPECT_EQ(iunlock(handle), 12);
	ASSERT_EQ(ilock(handle), 0);
	ASSERT_EQ(ilock(handle), 0);
	// Counted beforehand, so that the failed iunlock above doesn't enter the difference.
	const size_t before = TestDriver().Requests("drvUnlock").size();
	EXPECT_EQ(iclose(handle), 0);
	// Two locks but three requests: closing goes one unlock beyond the number of locks taken.
	EXPECT_EQ(TestDriver().Requests("drvUnlock").size() - before, 3u);
	EXPECT_EQ(iclose(handle), 4);
	// The second iclose is refused before it gets to the driver.
	EXPECT_EQ(TestDriver().Requests("drvClose").size(), 1u);
}

TEST_F(SessionTest, InterfaceSessionIsOpenedOnceAndClosedWithItsOwner)
{
	const int device = iopen("gpib7,5");
	ASSERT_NE(device, 0);
	const int intf = igetintfsess(device);
	ASSERT_NE(intf, 0) << igeterrno();
	// The same handle comes back, and the two opens counted below show that no further session was
	// made.
	EXPECT_EQ(igetintfsess(device), intf);
	const std::vector<TestRequest> opens = TestDriver().Requests("drvOpen");
	ASSERT_EQ(opens.size(), 2u);
	// The interface is opened by its number, although the device's address used the name.
	EXPECT_EQ(opens[1].intf, "7");
	EXPECT_EQ(opens[1].primary, -1);
	int type = 0;
	EXPECT_EQ(igetsesstype(intf, &type), 0);
	EXPECT_EQ(type, I_SESS_INTF);

	EXPECT_EQ(igetintfsess(intf), 0) << "an interface session has none";
	EXPECT_EQ(igeterrno(), 8);
	// The interface session belongs to the device session and can't be closed by itself. Both stay
	// open until the device is closed, after which the interface handle is invalid too.
	EXPECT_EQ(iclose(intf), 4);
	EXPECT_EQ(TestDriver().OpenCount(), 2u);
	EXPECT_EQ(iclose(device), 0);
	EXPECT_EQ(TestDriver().OpenCount(), 0u);
	EXPECT_EQ(igetsesstype(intf, &type), 4);
}

TEST_F(SessionTest, HandlelessFunctions)
{
	// Each swap works on the result of the one before, so the order of these calls matters.
	unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	EXPECT_EQ(iswap(bytes, 8, 4), 0);
	EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 8), (std::vector<unsigned char>{4, 3, 2, 1, 8, 7, 6, 5}));
	// Reverses all eight bytes, as the host is little-endian. For the same reason ileswap below
	// changes nothing.
	EXPECT_EQ(ibeswap(bytes, 8, 8), 0);
	EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 8), (std::vector<unsigned char>{5, 6, 7, 8, 1, 2, 3, 4}));
	EXPECT_EQ(iswap(bytes, 8, 2), 0);
	EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 8), (std::vector<unsigned char>{6, 5, 8, 7, 2, 1, 4, 3}));
	EXPECT_EQ(iswap(bytes, 8, 1), 0);
	EXPECT_EQ(ileswap(bytes, 8, 4), 0);
	EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 8), (std::vector<unsigned char>{6, 5, 8, 7, 2, 1, 4, 3}));
	// In turn: an element size of 3, a count that isn't a multiple of the size, a count of 0, null
	// data, and a size of 16.
	const std::tuple<void*, uint32_t, int> bad[] = {
		{bytes, 8, 3}, {bytes, 6, 4}, {bytes, 0, 2}, {nullptr, 8, 2}, {bytes, 8, 16}};
	for (const auto& [data, count, size] : bad)
		EXPECT_EQ(iswap(data, count, size), 5) << count << " " << size;

	EXPECT_EQ(itrace(0), 18);
	EXPECT_EQ(itrace(-1), 5);
	EXPECT_EQ(igeterrno(), 5);

	uint16_t base = 0;
	EXPECT_EQ(igetvberrbase(&base), 0);
	EXPECT_EQ(base, 32500);
	EXPECT_EQ(isetvberrbase(100), 0);
	EXPECT_EQ(igetvberrbase(&base), 0);
	EXPECT_EQ(base, 100);
	EXPECT_EQ(_ornacleanup(), 0);
}

TEST_F(SessionTest, CallbacksReachTheDriver)
{
	ASSERT_NE(Open("gpib7,5"), 0);
	const LibraryCallbacks* callbacks = TestDriver().callbacks;
	ASSERT_NE(callbacks, nullptr);
	int enabled = -1;
	callbacks->handlersEnabled(&enabled);
	EXPECT_EQ(enabled, 1);
	// Static, so that a lambda without captures can write to it and still convert to a function
	// pointer.
	static int told = -1;
	const InterruptGate gate = [](int allowed) { told = allowed; };
	// Registering tells the gate the current state at once.
	callbacks->registerGate(gate, 1);
	EXPECT_EQ(told, 1);
	// A second registration of the same gate is logged with 69, and the second removal, when
	// nothing is left to remove, with 42.
	callbacks->registerGate(gate, 1);
	callbacks->registerGate(gate, 0);
	callbacks->registerGate(gate, 0);
	EXPECT_EQ(OrnaEnvironment::LogText(), "Internal MARSH driver error, 69\nInternal MARSH driver error, 42\n");
}

} // namespace
