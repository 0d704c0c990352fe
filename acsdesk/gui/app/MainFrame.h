// The program's main window.
#pragma once

#include <QMainWindow>

class CMainFrame : public QMainWindow
{
	Q_OBJECT

public:
	explicit CMainFrame(QWidget* parent = nullptr);
};
