/*
 * Puts a view on a live document into the frame and shows windows until they are active; the view
 * is made last, so it finds the source already set up.
 */
#include "MainWindow.h"

#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "view/ACsrcView.h"

#include <QTest>

CACsrcView* SetLiveView(acs::CAcsdeskDoc& document, CMainFrame& frame, const std::string& interfaceName, int address,
	int timeoutMs)
{
	document.NewConfiguration(false);
	document.GetSource()->Open(acs::IOT_QXIB, interfaceName, address, timeoutMs);
	document.GetSource()->Close();
	auto* view = new CACsrcView(document, frame);
	frame.SetView(view);
	return view;
}

bool ShowActive(QWidget& window)
{
	window.show();
	window.activateWindow();
	return QTest::qWaitForWindowActive(&window);
}
