/*
 * Splits a command line into words, starts the program they name and waits for its end. Both
 * exported calls meet in RunAndWait, which does the spawn and the wait and picks the result for
 * each outcome. A command line passes through SplitCommandLine first, while an installer path goes
 * in as one ready-made word.
 */
#include "launchkit.h"

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> SplitCommandLine(const char* line)
{
	std::vector<std::string> words;
	std::string word;
	bool inWord = false;
	bool quoted = false;
	for (const char* p = line; *p; p++)
	{
		const char c = *p;
		// Tested before quotes and blanks, so an escape also works inside quotes. A backslash that
		// ends the line fails the p[1] test and is kept as a plain character.
		if (c == '\\' && p[1])
		{
			word += *++p;
			inWord = true;
		}
		else if (c == '"')
		{
			quoted = !quoted;
			// A quote alone starts a word, so "" yields an empty argument.
			inWord = true;
		}
		else if ((c == ' ' || c == '\t') && !quoted)
		{
			if (inWord)
				words.push_back(std::move(word));
			word.clear();
			inWord = false;
		}
		else
		{
			word += c;
			inWord = true;
		}
	}
	if (inWord)
		words.push_back(std::move(word));
	return words;
}

int32_t RunAndWait(const std::vector<std::string>& words, int32_t* exitCode)
{
	if (words.empty() || words[0].empty())
		return -1;
	std::vector<char*> argv;
	// The pointers borrow from words, which must stay unchanged until the spawn returns.
	for (const auto& w : words)
		argv.push_back(const_cast<char*>(w.c_str()));
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addclosefrom_np(&actions, 3);
	pid_t pid;
	const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (rc != 0)
		return -1;

	int status;
	pid_t waited;
	// A signal handled by the caller can interrupt the wait while the program still runs, so EINTR
	// waits again.
	do
		waited = waitpid(pid, &status, 0);
	while (waited < 0 && errno == EINTR);
	if (waited != pid)
		return -2;
	if (!WIFEXITED(status))
		return -3;
	if (exitCode)
		*exitCode = WEXITSTATUS(status);
	return 1;
}

bool IsRestartNeeded(int32_t code) { return code == 3010 || code == (3010 & 0xFF); }

} // namespace

int32_t kit_LaunchAppAndWait(char* commandLine, int32_t* exitCode)
{
	if (!commandLine)
		return -1;
	return RunAndWait(SplitCommandLine(commandLine), exitCode);
}

int32_t kit_LaunchInstall(const char* installerPath, int32_t* restartNeeded)
{
	if (!installerPath)
		return -1;
	int32_t code = 0;
	// The path is one argument as it stands: blanks, quotes or backslashes in it never make other words.
	const int32_t result = RunAndWait({installerPath, "/Q", "/R:N"}, &code);
	if (result != 1)
		return result;
	const bool restart = IsRestartNeeded(code);
	if (restartNeeded)
		*restartNeeded = restart ? 1 : 0;
	return code == 0 || restart ? 1 : -4;
}
