/*
 * Publishes the document and view automation objects on a D-Bus connection and claims the service
 * name. Both objects share one call queue, so calls to either are answered in a single sequence.
 * Construction leaves the bus untouched; Register does the exporting, and the destructor withdraws
 * the name before the objects.
 */
#include "automation/AutomationServer.h"

#include <QDBusConnectionInterface>

namespace {

// Only slots and properties marked scriptable are exported; other slots, and signals, stay
// invisible to clients.
constexpr QDBusConnection::RegisterOptions ExportedMembers =
	QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableProperties;

} // namespace

CAutomationServer::CAutomationServer(acs::CAcsdeskDoc& document, CACsrcView& view, QDBusConnection connection)
	: m_connection(std::move(connection))
	, m_calls(m_connection)
	, m_documentObject(document, m_calls)
	, m_viewObject(document, view, m_calls)
{
}

CAutomationServer::~CAutomationServer()
{
	if (m_serviceRegistered)
		m_connection.unregisterService(QString::fromLatin1(ServiceName));
	m_connection.unregisterObject(QString::fromLatin1(ViewPath));
	m_connection.unregisterObject(QString::fromLatin1(DocumentPath));
}

bool CAutomationServer::Register()
{
	if (!m_connection.isConnected())
	{
		m_errorText = QStringLiteral("No session bus: %1").arg(m_connection.lastError().message());
		return false;
	}
	for (const auto& [path, object] : {std::pair<const char*, QObject*>{DocumentPath, &m_documentObject},
			 std::pair<const char*, QObject*>{ViewPath, &m_viewObject}})
	{
		if (!m_connection.registerObject(QString::fromLatin1(path), object, ExportedMembers))
		{
			m_errorText = QStringLiteral("The object %1 is already registered.").arg(QString::fromLatin1(path));
			// An object registered in an earlier pass stays exported until the destructor removes
			// it.
			return false;
		}
	}
	m_serviceRegistered = m_connection.registerService(QString::fromLatin1(ServiceName));
	if (!m_serviceRegistered)
	{
		// When the name already has an owner, the bus answers without an error, so lastError() can
		// be empty and the fallback text is needed.
		const QString reason = m_connection.lastError().isValid() ? m_connection.lastError().message()
																	: QStringLiteral("another program owns it");
		m_errorText = QStringLiteral("Cannot take the bus name %1: %2").arg(QString::fromLatin1(ServiceName), reason);
		return false;
	}
	return true;
}
