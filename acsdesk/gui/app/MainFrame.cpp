#include "MainFrame.h"

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
	setWindowTitle(QStringLiteral("QX AC Source GUI"));
	resize(800, 600);
}
