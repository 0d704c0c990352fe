#include "MainFrame.h"

#include <QApplication>
#include <clocale>

int main(int argc, char* argv[])
{
	QApplication app(argc, argv);
	// Qt adopts the user's locale; numbers on the wire and in files stay C-locale text.
	std::setlocale(LC_NUMERIC, "C");

	CMainFrame frame;
	frame.show();
	return app.exec();
}
