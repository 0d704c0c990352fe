#include "app/AcsdeskApp.h"
#include "app/CommandLine.h"
#include "app/MessageBoxPrompt.h"
#include "app/SettingsProfile.h"
#include "automation/AutomationServer.h"
#include "automation/UnattendedPrompt.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QStringList Arguments(int argc, char* argv[])
{
	QStringList arguments;
	for (int i = 0; i < argc; i++)
		arguments.append(QString::fromLocal8Bit(argv[i]));
	return arguments;
}

void SetIdentity()
{
	QCoreApplication::setApplicationName(QStringLiteral("acsdesk"));
	QCoreApplication::setApplicationVersion(QStringLiteral(ACS_VERSION));
}

// --help and --version print and exit without a window, so they also work where there is no display.
[[noreturn]] void ShowHelpOrVersion(int argc, char* argv[], const QStringList& arguments)
{
	QCoreApplication app(argc, argv);
	SetIdentity();
	QCommandLineParser parser;
	DescribeCommandLine(parser);
	bool automation = false;
	parser.process(WithoutAutomationSwitches(arguments, automation));
	std::exit(EXIT_SUCCESS);
}

// An automation server shows no window; on a machine without a display (a test bench driven over
// ssh) it still has to start.
void ChooseHeadlessPlatformWithoutDisplay()
{
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
		&& qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

int main(int argc, char* argv[])
{
	const QStringList arguments = Arguments(argc, argv);
	if (AsksForHelpOrVersion(arguments))
		ShowHelpOrVersion(argc, argv, arguments);
	const bool automation = ParseCommandLine(arguments).automation;
	if (automation)
		ChooseHeadlessPlatformWithoutDisplay();

	QApplication app(argc, argv);
	// Qt adopts the user's locale; numbers on the wire and in files stay C-locale text.
	std::setlocale(LC_NUMERIC, "C");
	SetIdentity();
	// Qt has taken its own options (-platform, -style ...) out of the arguments by now.
	const CommandLine line = ParseCommandLine(QApplication::arguments());
	if (!line.error.isEmpty())
	{
		std::fprintf(stderr, "acsdesk: %s\nTry 'acsdesk --help' for more information.\n", line.error.toLocal8Bit().constData());
		return 2;
	}
	QApplication::setDesktopFileName(QStringLiteral("acsdesk"));
	QApplication::setWindowIcon(QIcon(QStringLiteral(":/acsdesk.svg")));

	// Nobody answers the boxes of a hidden instance; an interactive one shows them.
	std::unique_ptr<CUnattendedPrompt> unattendedPrompt;
	std::unique_ptr<CMessageBoxPrompt> boxPrompt;
	if (automation)
		unattendedPrompt = std::make_unique<CUnattendedPrompt>();
	else
		boxPrompt = std::make_unique<CMessageBoxPrompt>();
	CSettingsProfile profile;
	CAcsdeskApp acsdesk;
	acsdesk.InitInstance(QApplication::arguments());
	if (boxPrompt)
		boxPrompt->SetParentWindow(acsdesk.MainFrame());

	// Only an instance started for automation serves clients: a user's window is not driven from outside.
	std::unique_ptr<CAutomationServer> server;
	if (acsdesk.IsAutomation())
	{
		server = std::make_unique<CAutomationServer>(acsdesk.Document(), *acsdesk.View(), QDBusConnection::sessionBus());
		if (!server->Register())
		{
			std::fprintf(stderr, "acsdesk: %s\n", server->ErrorText().toLocal8Bit().constData());
			return EXIT_FAILURE;
		}
	}
	return app.exec();
}
