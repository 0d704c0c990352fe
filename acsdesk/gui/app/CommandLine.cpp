/*
 * Turns the argument list into a CommandLine in two passes: the automation switches are filtered
 * out first, then Qt's parser reads what remains. Both parsing functions share
 * DescribeCommandLine, so they accept the same options.
 */
#include "app/CommandLine.h"

#include "app/AcsdeskApp.h"

#include <QCommandLineParser>

QStringList WithoutAutomationSwitches(const QStringList& arguments, bool& found)
{
	QStringList rest;
	found = false;
	for (qsizetype i = 0; i < arguments.size(); i++)
	{
		// The program name at index 0 is kept whatever it is, because QCommandLineParser skips the
		// first entry.
		if (i > 0 && CAcsdeskApp::IsAutomationSwitch(arguments[i]))
			found = true;
		else
			rest.append(arguments[i]);
	}
	return rest;
}

void DescribeCommandLine(QCommandLineParser& parser)
{
	parser.setApplicationDescription(
		QStringLiteral("Controls and measures a programmable AC power source with built-in power analyzer."));
	parser.addHelpOption();
	parser.addVersionOption();
	// Declared for the help text; the switch itself is removed before the parser runs.
	parser.addOption(QCommandLineOption(QStringLiteral("automation"),
		QStringLiteral("Start without a window and serve D-Bus clients as Srcdesk.Document (also -Automation, "
					   "-Embedding).")));
	parser.addPositionalArgument(QStringLiteral("file"),
		QStringLiteral("Settings file to open; default: default.set of the working directory."),
		QStringLiteral("[file]"));
}

CommandLine ParseCommandLine(const QStringList& arguments)
{
	CommandLine line;
	QCommandLineParser parser;
	DescribeCommandLine(parser);
	// The automation flag is already set when parsing fails, so an error result still tells the
	// mode.
	if (!parser.parse(WithoutAutomationSwitches(arguments, line.automation)))
	{
		line.error = parser.errorText();
		return line;
	}
	const QStringList files = parser.positionalArguments();
	// With two files or more, file stays empty and only error is set.
	if (files.size() > 1)
		line.error = QStringLiteral("More than one file: %1").arg(files.join(QLatin1Char(' ')));
	else if (!files.isEmpty())
		line.file = files.front();
	return line;
}

bool AsksForHelpOrVersion(const QStringList& arguments)
{
	QCommandLineParser parser;
	DescribeCommandLine(parser);
	bool automation = false;
	// A bad option counts as no request here; ParseCommandLine reports it.
	if (!parser.parse(WithoutAutomationSwitches(arguments, automation)))
		return false;
	for (const QString& name : parser.optionNames())
		if (name == QLatin1String("help") || name == QLatin1String("h") || name == QLatin1String("help-all")
			|| name == QLatin1String("version") || name == QLatin1String("v"))
			return true;
	return false;
}
