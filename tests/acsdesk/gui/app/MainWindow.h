// The main window as GUI tests set it up: a view on the document in the frame, shown.
#pragma once

#include <string>

class CACsrcView;
class CMainFrame;
class QWidget;
namespace acs {
class CAcsdeskDoc;
}

// A live document on the orna32 interface, with a new main view set in the frame. The source is opened
// and closed again so that the document keeps the connection and the view's first display connects.
CACsrcView* SetLiveView(acs::CAcsdeskDoc& document, CMainFrame& frame, const std::string& interfaceName, int address,
	int timeoutMs);

// Shows the window and waits until it is active, so that focus moves as it does for a user; false when
// it does not become active.
bool ShowActive(QWidget& window);
