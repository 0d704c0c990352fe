// The application object: start-up from the command line, the document and the main window.
#pragma once

#include "app/IoConfigDialog.h"
#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "panel/CommandViewer.h"
#include "view/ACsrcView.h"

#include <QStringList>
#include <memory>

class CAcsdeskApp
{
public:
	static constexpr const char* DefaultSettingsFile = "default.set";

	CAcsdeskApp() = default;
	~CAcsdeskApp();
	CAcsdeskApp(const CAcsdeskApp&) = delete;
	CAcsdeskApp& operator=(const CAcsdeskApp&) = delete;

	// Creates the main window and opens the settings file named on the command line, else
	// "default.set" of the working directory. Started for automation or embedding, the window stays
	// hidden and no file is opened.
	void InitInstance(const QStringList& arguments);

	bool IsAutomation() const { return m_automation; }
	acs::CAcsdeskDoc& Document() { return m_document; }
	CMainFrame* MainFrame() const { return m_frame.get(); }
	// The main window's view, in both modes.
	CACsrcView* View() const { return m_view; }

	// True for the switches with which the platform starts an automation server.
	static bool IsAutomationSwitch(const QString& argument);

private:
	acs::CAcsdeskDoc m_document;
	std::unique_ptr<CMainFrame> m_frame;
	std::unique_ptr<CIoConfigEditor> m_ioEditor;
	std::unique_ptr<CCommandViewerHost> m_commandViewerHost;
	CACsrcView* m_view = nullptr;  // owned by the frame
	bool m_automation = false;
};
