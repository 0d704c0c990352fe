#include "app/AcsdeskApp.h"
#include "app/MessageBoxPrompt.h"
#include "app/SettingsProfile.h"
#include "automation/AutomationServer.h"
#include "automation/UnattendedPrompt.h"

#include <QApplication>
#include <QIcon>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

bool StartedForAutomation(int argc, char* argv[])
{
	for (int i = 1; i < argc; i++)
		if (CAcsdeskApp::IsAutomationSwitch(QString::fromLocal8Bit(argv[i])))
			return true;
	return false;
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
	const bool automation = StartedForAutomation(argc, argv);
	if (automation)
		ChooseHeadlessPlatformWithoutDisplay();

	QApplication app(argc, argv);
	// Qt adopts the user's locale; numbers on the wire and in files stay C-locale text.
	std::setlocale(LC_NUMERIC, "C");
	QApplication::setApplicationName(QStringLiteral("acsdesk"));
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
