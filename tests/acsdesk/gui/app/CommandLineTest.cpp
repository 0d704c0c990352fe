/*
 * Checks how the program's arguments are turned into a file name, an automation flag or an error
 * text, and which argument lists count as a request for help or version. Both tests are tables of
 * argument lists whose first entry is the program name.
 */
#include "app/CommandLine.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(CommandLine, FileAutomationSwitchesAndErrors)
{
	const struct
	{
		QStringList arguments;
		bool automation;
		// The expected file stays empty in the error rows too, even where two names were given.
		// After "--" a name that begins with a dash is taken as a file.
		const char* file;
		const char* errorPart;  // nullptr: no error
	} cases[] = {
		{{"acsdesk"}, false, "", nullptr},
		{{"acsdesk", "bench.set"}, false, "bench.set", nullptr},
		{{"acsdesk", "--automation"}, true, "", nullptr},
		{{"acsdesk", "-Embedding", "bench.set"}, true, "bench.set", nullptr},
		{{"acsdesk", "/automation"}, true, "", nullptr},
		{{"acsdesk", "-AUTOMATION"}, true, "", nullptr},
		{{"acsdesk", "--", "-odd.set"}, false, "-odd.set", nullptr},
		{{"acsdesk", "--bogus"}, false, "", "bogus"},
		{{"acsdesk", "a.set", "b.set"}, false, "", "a.set b.set"},
	};
	for (const auto& c : cases)
	{
		const CommandLine line = ParseCommandLine(c.arguments);
		const std::string what = c.arguments.join(' ').toStdString();
		EXPECT_EQ(c.automation, line.automation) << what;
		EXPECT_EQ(c.file, line.file.toStdString()) << what;
		// Only a part of the error is compared, so its wording may change as long as it still
		// names the offending argument.
		if (c.errorPart)
			EXPECT_NE(std::string::npos, line.error.toStdString().find(c.errorPart)) << what << ": " << line.error.toStdString();
		else
			EXPECT_TRUE(line.error.isEmpty()) << what << ": " << line.error.toStdString();
	}
}

TEST(CommandLine, HelpAndVersionAreAskedForInEveryForm)
{
	for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"})
	{
		EXPECT_TRUE(AsksForHelpOrVersion({"acsdesk", option})) << option;
		// Switches and file names ahead of the option must not hide it.
		EXPECT_TRUE(AsksForHelpOrVersion({"acsdesk", "-Embedding", "x.set", option})) << option;
	}
	// An unknown option ahead of --help makes the answer false.
	for (const QStringList& arguments : {QStringList{"acsdesk"}, QStringList{"acsdesk", "x.set"},
			 QStringList{"acsdesk", "-Automation"}, QStringList{"acsdesk", "--bogus", "--help"}})
		EXPECT_FALSE(AsksForHelpOrVersion(arguments)) << arguments.join(' ').toStdString();
}
