/*
 * Launches real shell scripts through kit_LaunchAppAndWait and kit_LaunchInstall and checks the
 * return value together with the number handed back. Numbers preset to -99 show whether a call
 * wrote its output at all. Where the arguments or descriptors of the child matter, the script
 * writes them to the file named by the environment variable OUT, so OUT must be set before the
 * launch and the file read after it returns.
 */
#include "launchkit.h"
#include "TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

// An executable shell script in a temporary folder.
std::string WriteScript(const TempDir& dir, const std::string& name, const std::string& body)
{
	const std::string path = dir.Write(name, "#!/bin/sh\n" + body + "\n");
	chmod(path.c_str(), 0755);
	return path;
}

// Takes the command line by value because the library wants a writable char buffer; whatever it
// does there stays in this copy.
int32_t Launch(std::string commandLine, int32_t* code)
{
	return kit_LaunchAppAndWait(commandLine.data(), code);
}

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(LaunchAppAndWait, ReportsTheExitCode)
{
	TempDir dir;
	const std::string prog = WriteScript(dir, "seven", "exit 7");
	int32_t code = -99;
	EXPECT_EQ(1, Launch(prog, &code));
	EXPECT_EQ(7, code);
}

TEST(LaunchAppAndWait, SearchesThePathForTheFirstWord)
{
	int32_t code = -99;
	EXPECT_EQ(1, Launch("sh -c \"exit 5\"", &code));
	EXPECT_EQ(5, code);
}

TEST(LaunchAppAndWait, MissingProgramDoesNotStart)
{
	int32_t code = -99;
	EXPECT_EQ(-1, Launch("/nonexistent/program arg", &code));
	EXPECT_EQ(-99, code);
	// A line of blanks has no first word to run, so it counts as not started, and the code stays
	// untouched.
	EXPECT_EQ(-1, Launch("   ", &code));
	EXPECT_EQ(-99, code);
}

TEST(LaunchAppAndWait, SignalEndIsNotAnExitCode)
{
	int32_t code = -99;
	// The shell expands $$ to its own process id and so ends itself by SIGTERM.
	EXPECT_EQ(-3, Launch("sh -c \"kill -TERM $$\"", &code));
	EXPECT_EQ(-99, code);
}

TEST(LaunchAppAndWait, SplitsWordsWithQuotesAndBackslashes)
{
	TempDir dir;
	const std::string out = dir.File("args");
	const std::string prog = WriteScript(dir, "args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$OUT\"");
	setenv("OUT", out.c_str(), 1);
	int32_t code = -1;
	ASSERT_EQ(1, Launch(prog + " one \"two words\"  a\\\"b x\\\\y \"\" t\"ail ed\"", &code));
	EXPECT_EQ("[one][two words][a\"b][x\\y][][tail ed]", ReadFile(out));
	unsetenv("OUT");
}

TEST(LaunchAppAndWait, ChildGetsNoExtraDescriptors)
{
	TempDir dir;
	const std::string out = dir.File("fds");
	const std::string prog = WriteScript(dir, "fds", "ls /proc/$$/fd > \"$OUT\"");
	setenv("OUT", out.c_str(), 1);
	FILE* leaked = fopen(dir.Write("open", "x").c_str(), "r");  // opened without close-on-exec
	const int leakedFd = fileno(leaked);
	int32_t code = -1;
	ASSERT_EQ(1, Launch(prog, &code));
	fclose(leaked);
	unsetenv("OUT");
	// The newline put in front lets the search match a whole line, the first included: descriptor
	// 3 is not found inside 13.
	const std::string listing = "\n" + ReadFile(out);
	EXPECT_EQ(std::string::npos, listing.find("\n" + std::to_string(leakedFd) + "\n")) << listing;
}

TEST(LaunchInstall, ExitCodesAndRestartFlag)
{
	struct Case
	{
		const char* exit;
		int32_t result;
		int32_t flag;
	};
	// Linux keeps the low 8 bits of an exit status, so 3010 reaches the parent as 194 and 1603 as
	// 67. A failed installer still sets the flag to 0, unlike one that never started.
	for (const Case& c : {Case{"exit 3010", 1, 1}, Case{"exit 0", 1, 0}, Case{"exit 1603", -4, 0}, Case{"exit 1", -4, 0}})
	{
		TempDir dir;
		const std::string installer = WriteScript(dir, "setup", c.exit);
		int32_t flag = -99;
		EXPECT_EQ(c.result, kit_LaunchInstall(installer.c_str(), &flag)) << c.exit;
		EXPECT_EQ(c.flag, flag) << c.exit;
	}
}

TEST(LaunchInstall, MissingInstallerLeavesTheFlag)
{
	int32_t flag = -99;
	EXPECT_EQ(-1, kit_LaunchInstall("/nonexistent/setup", &flag));
	EXPECT_EQ(-99, flag);
}

TEST(LaunchInstall, InstallerSeesQuietAndNoRestartLast)
{
	TempDir dir;
	const std::string out = dir.File("args");
	const std::string installer = WriteScript(dir, "setup", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$OUT\"");
	setenv("OUT", out.c_str(), 1);
	int32_t flag = -99;
	EXPECT_EQ(1, kit_LaunchInstall(installer.c_str(), &flag));
	unsetenv("OUT");
	EXPECT_EQ(0, flag);
	EXPECT_EQ("[/Q][/R:N]", ReadFile(out));
}

TEST(LaunchInstall, PathIsOneArgumentWhateverItHolds)
{
	TempDir dir;
	const std::string out = dir.File("args");
	setenv("OUT", out.c_str(), 1);
	// A path split or unquoted wrongly would fail to start or show up as extra bracketed
	// arguments.
	for (const char* folder : {"with blanks", "quote\" \"d", "back\\slash", "tab\there"})
	{
		const std::string sub = dir.File(folder);
		ASSERT_EQ(0, mkdir(sub.c_str(), 0755)) << folder;
		const std::string installer = sub + "/set up";
		// The temporary stream closes at the end of this statement; a script still open for
		// writing could not be executed.
		std::ofstream(installer) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$OUT\"\nexit 3010\n";
		chmod(installer.c_str(), 0755);
		int32_t flag = -99;
		EXPECT_EQ(1, kit_LaunchInstall(installer.c_str(), &flag)) << installer;
		EXPECT_EQ(1, flag) << installer;
		EXPECT_EQ("[/Q][/R:N]", ReadFile(out)) << installer;
	}
	unsetenv("OUT");
}
