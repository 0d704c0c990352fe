// The program as a D-Bus automation server: the name "Srcdesk.Document" on the session bus with the
// objects "/Document" and "/View".
#pragma once

#include "automation/CallQueue.h"
#include "automation/DocumentAutomation.h"
#include "automation/ViewAutomation.h"

#include <QDBusConnection>
#include <QString>

namespace acs {
class CAcsdeskDoc;
}

class CAutomationServer
{
public:
	static constexpr const char* ServiceName = "Srcdesk.Document";
	static constexpr const char* DocumentPath = "/Document";
	static constexpr const char* ViewPath = "/View";

	CAutomationServer(acs::CAcsdeskDoc& document, CACsrcView& view, QDBusConnection connection);
	~CAutomationServer();
	CAutomationServer(const CAutomationServer&) = delete;
	CAutomationServer& operator=(const CAutomationServer&) = delete;

	// Registers the objects, then takes the name (clients wait for the name, so the objects come first).
	// False with ErrorText() when the bus refuses, e.g. another instance holds the name.
	bool Register();
	const QString& ErrorText() const { return m_errorText; }

private:
	QDBusConnection m_connection;
	CCallQueue m_calls;
	CDocumentAutomation m_documentObject;
	CViewAutomation m_viewObject;
	QString m_errorText;
	bool m_serviceRegistered = false;
};
