// The output transient commands of the main window: "Output Transients..." opens the one transient
// editor, and the four test generators of the "Tests" menu hand their lists to it.
#pragma once

#include <QObject>
#include <QPointer>

class CACsrcView;
class CMainFrame;
class CTransientEditor;

namespace acs {
class CAcsdeskDoc;
struct GeneratedList;
}

class CTransientCommands : public QObject
{
	Q_OBJECT

public:
	static constexpr const char* EditorBlockedMessage =
		"The Output Transient Editor cannot be opened while the Transfer Time window is open.";

	CTransientCommands(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view);
	~CTransientCommands() override;

	// The editor, created when none is open; nullptr while the transfer-time window keeps it closed.
	CTransientEditor* OpenEditor();
	CTransientEditor* Editor() const;

	void Inrush();
	void Dropout();
	void SurgeSag();
	void Ring();
	void Dips();

protected:
	bool eventFilter(QObject* watched, QEvent* event) override;

private:
	// Into the editor, then the main view re-applies its display.
	void Hand(const acs::GeneratedList& list);
	void Measure();

	CMainFrame& m_frame;
	acs::CAcsdeskDoc& m_document;
	CACsrcView& m_view;
	QPointer<CTransientEditor> m_editor;
};

// Gives the frame the commands 32778, 32834, 32835, 32837, 32857 and the dips test; the frame owns what
// it returns.
CTransientCommands* InstallTransientCommands(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view);
