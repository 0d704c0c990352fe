#include "app/AcsdeskApp.h"
#include "app/MessageBoxPrompt.h"
#include "app/SettingsProfile.h"

#include <QApplication>
#include <QIcon>
#include <clocale>

int main(int argc, char* argv[])
{
	QApplication app(argc, argv);
	// Qt adopts the user's locale; numbers on the wire and in files stay C-locale text.
	std::setlocale(LC_NUMERIC, "C");
	QApplication::setApplicationName(QStringLiteral("acsdesk"));
	QApplication::setDesktopFileName(QStringLiteral("acsdesk"));
	QApplication::setWindowIcon(QIcon(QStringLiteral(":/acsdesk.svg")));

	CMessageBoxPrompt prompt;
	CSettingsProfile profile;
	CAcsdeskApp acsdesk;
	acsdesk.InitInstance(QApplication::arguments());
	prompt.SetParentWindow(acsdesk.MainFrame());
	return app.exec();
}
