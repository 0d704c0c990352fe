// Client side of the automation tests: method calls with bounded waits.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <QVariant>
#include <vector>

inline const QString ServiceName = QStringLiteral("Srcdesk.Document");
inline const QString DocumentPath = QStringLiteral("/Document");
inline const QString DocumentInterface = QStringLiteral("Srcdesk.Document");
inline const QString ViewPath = QStringLiteral("/View");
inline const QString ViewInterface = QStringLiteral("Srcdesk.View");

constexpr int CallTimeoutMs = 30000;

// Sends without waiting; the event loop must run (Await) for the answer to come in.
QDBusPendingCall Send(QDBusConnection& client, const QString& path, const QString& interface, const QString& method,
	const QList<QVariant>& arguments = {});
// Runs the event loop until the answer is there or the time is up; an error reply "test.Timeout" then.
QDBusMessage Await(const QDBusPendingCall& call, int timeoutMs = CallTimeoutMs);

// Runs the event loop until every call is answered or the time is up; the calls' indexes in the order
// their answers came in.
std::vector<int> AnswerOrder(const QList<QDBusPendingCall>& calls, int timeoutMs = CallTimeoutMs);

inline QVariant Short(int value)
{
	return QVariant::fromValue(static_cast<short>(value));
}
