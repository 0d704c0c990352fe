// "Instrument Command Viewer": the SCPI traffic between the program and the instrument, one line per
// command sent ("-> ") and per reply read ("<- ").
#pragma once

#include "document/DocumentSettings.h"
#include "transport/TrafficSink.h"

#include <QDialog>
#include <QPointer>

#include <string>

class QAction;
class QListWidget;
class QMenuBar;
class QPushButton;

class CCommandViewer : public QDialog, public acs::TrafficSink
{
	Q_OBJECT

public:
	static constexpr int MaxLines = 5000;
	static constexpr int LinesDroppedWhenFull = 100;

	// storedRect keeps the window's place across openings; it must outlive the viewer.
	CCommandViewer(QWidget* owner, acs::WindowRect& storedRect);
	~CCommandViewer() override;

	// Any thread; the line is added in the window's thread.
	void AddTraffic(const std::string& text, bool isCommand) override;

	// The text of a command or reply with line ends and other control characters made visible.
	static QString VisibleText(const std::string& text);

	void Clear();
	void Copy();
	QListWidget* List() const { return m_list; }
	QAction* ShowCommandsAction() const { return m_showCommands; }
	QAction* ShowResponseAction() const { return m_showResponse; }

protected:
	void resizeEvent(QResizeEvent* event) override;

private:
	void AddLine(const QString& line);
	void PlaceWindow(QWidget* owner);

	acs::WindowRect& m_storedRect;
	QMenuBar* m_menuBar;
	QListWidget* m_list;
	QPushButton* m_close;
	QAction* m_showCommands;
	QAction* m_showResponse;
};

// Opens and closes the single viewer for the instrument; the program installs one as the current host.
class CCommandViewerHost : public acs::CommandViewerHost
{
public:
	CCommandViewerHost(QWidget* owner, acs::WindowRect& storedRect);
	~CCommandViewerHost() override;

	void ShowCommandViewer(bool show) override;
	CCommandViewer* Viewer() const { return m_viewer; }

private:
	QWidget* m_owner;
	acs::WindowRect& m_storedRect;
	QPointer<CCommandViewer> m_viewer;
};
