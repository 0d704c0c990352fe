#include "app/MainFrame.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

TEST(MainFrame, StartsAndQuitsOffscreen)
{
	int argc = 1;
	char name[] = "acsdesk";
	char* argv[] = {name, nullptr};
	QApplication app(argc, argv);
	CMainFrame frame;
	frame.show();
	EXPECT_EQ(QStringLiteral("QX AC Source GUI"), frame.windowTitle());
	QTimer::singleShot(0, &app, &QApplication::quit);
	EXPECT_EQ(0, app.exec());
}
