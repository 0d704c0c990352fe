#include "BusCalls.h"

#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>

QDBusPendingCall Send(QDBusConnection& client, const QString& path, const QString& interface, const QString& method,
	const QList<QVariant>& arguments)
{
	QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, path, interface, method);
	call.setArguments(arguments);
	return client.asyncCall(call, CallTimeoutMs);
}

QDBusMessage Await(const QDBusPendingCall& call, int timeoutMs)
{
	QDBusPendingCallWatcher watcher(call);
	if (!watcher.isFinished())
	{
		QEventLoop loop;
		QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
		QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
		loop.exec();
	}
	if (!watcher.isFinished())
		return QDBusMessage::createError(QStringLiteral("test.Timeout"), QStringLiteral("no answer in time"));
	return watcher.reply();
}
