// The program's command line: an optional settings file, the platform's automation switches, and the
// usual --help and --version.
#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

struct CommandLine
{
	bool automation = false;
	QString file;  // empty: "default.set" of the working directory
	QString error; // an unknown option and the like; empty when the line is good
};

// Declares the options and the file argument, for parsing and for the --help text.
void DescribeCommandLine(QCommandLineParser& parser);

// "--automation", "-Automation", "-Embedding" (any case, also with "/") are taken out first: the
// platform passes them in forms no option parser reads.
CommandLine ParseCommandLine(const QStringList& arguments);

// The arguments without those switches; found tells whether there was one.
QStringList WithoutAutomationSwitches(const QStringList& arguments, bool& found);

// True when the arguments ask only for --help or --version, which need no display.
bool AsksForHelpOrVersion(const QStringList& arguments);
