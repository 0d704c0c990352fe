// The program's main window: menus, toolbar and status bar around the main view, and the file,
// document and help commands.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QToolBar;

namespace acs {
class CAcsdeskDoc;
}

class CMainFrame : public QMainWindow
{
	Q_OBJECT

public:
	static constexpr const char* ProgramTitle = "QX AC Source GUI";
	static constexpr const char* FileFilter = "AC src settings (*.set)";

	explicit CMainFrame(acs::CAcsdeskDoc& document, QWidget* parent = nullptr);
	~CMainFrame() override;

	acs::CAcsdeskDoc& Document() { return m_document; }

	// The main view fills the window's centre.
	void SetView(QWidget* view);
	QAction* Action(int commandId) const;
	// Makes a command available. Until a command has a handler it stays disabled. The optional tests are
	// applied on top of the frame's own enable rules.
	void SetCommandHandler(int commandId, std::function<void()> handler, std::function<bool()> enabled = {},
		std::function<bool()> checked = {});
	// The modeless windows whose presence disables other commands.
	void SetTransientEditorOpen(bool open);
	void SetTransferTimeOpen(bool open);
	bool IsTransientEditorOpen() const { return m_transientEditorOpen; }
	bool IsTransferTimeOpen() const { return m_transferTimeOpen; }
	// Re-evaluates every command's enable and check state.
	void UpdateCommandUI();

	// Shows the text in the status bar's message pane at once.
	void SetMessageText(const QString& text);
	// The panes 101 (output), 102 (connection) and 103 (model).
	QLabel* Pane(int paneId) const;
	// Before them, while a log is on: the log files being written (full paths in its tool tip).
	QLabel* LoggingPane() const { return m_loggingPane; }
	QToolBar* ToolBar() const { return m_toolBar; }
	QPrinter& Printer();

	// The standard file commands; false when the user cancelled. OpenDocumentFile is false when the
	// file could not be used: the document is then a new, untitled simulated one.
	bool OpenDocumentFile(const QString& path);
	bool NewDocument();
	bool SaveDocument();
	bool SaveDocumentAs();
	// Asks whether to save a modified document; false when the user cancelled.
	bool SaveModified();
	QStringList RecentFiles() const;

	static QString ManualPath();

signals:
	// The document's update hints ('*', '+', ',', 0) for the views.
	void DocumentUpdated(int hint);

protected:
	void closeEvent(QCloseEvent* event) override;

private:
	struct Command
	{
		QAction* action = nullptr;
		std::function<void()> handler;
		std::function<bool()> enabled;
		std::function<bool()> checked;
	};

	QAction* CreateAction(int commandId);
	void CreateMenus();
	void CreateToolBar();
	void CreateStatusBar();
	void InstallOwnHandlers();
	void RunCommand(int commandId);
	bool BuiltInRule(int commandId) const;
	bool HasSourceCap(int cap) const;
	void AddRecentFile(const QString& path);
	void UpdateRecentFileMenu();
	void UpdateTitle();
	void ShowLogging();
	void ShowModified();
	void OpenRecentFile(int index);
	void ShowHelp(const QString& anchor);
	void ShowAboutBox();
	void PageSetup();
	void ResetSource();

	acs::CAcsdeskDoc& m_document;
	std::map<int, Command> m_commands;
	QToolBar* m_toolBar = nullptr;
	std::map<int, QLabel*> m_panes;
	QLabel* m_loggingPane = nullptr;
	QMenu* m_fileMenu = nullptr;
	QAction* m_recentSeparator = nullptr;
	QPrinter* m_printer = nullptr;
	bool m_transientEditorOpen = false;
	bool m_transferTimeOpen = false;
	int m_updateListener = 0;
};
