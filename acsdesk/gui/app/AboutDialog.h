// The About box: the program's title and version.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog
{
	Q_OBJECT

public:
	static constexpr const char* VersionText = "Version  A.01.03";

	explicit CAboutDlg(QWidget* parent = nullptr);
};
