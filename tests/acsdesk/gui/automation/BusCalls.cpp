/*
 * Sends D-Bus method calls without blocking and waits for their answers in a local event loop,
 * with a time limit. The pending call from Send goes to Await for one reply or, in a list, to
 * AnswerOrder for the order of arrival.
 */
#include "BusCalls.h"

#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>
#include <memory>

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
	// An answer that is already there skips the loop.
	if (!watcher.isFinished())
	{
		QEventLoop loop;
		QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
		// The loop is the timer's context, so an early answer also drops the timer.
		QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
		loop.exec();
	}
	if (!watcher.isFinished())
		return QDBusMessage::createError(QStringLiteral("test.Timeout"), QStringLiteral("no answer in time"));
	return watcher.reply();
}

std::vector<int> AnswerOrder(const QList<QDBusPendingCall>& calls, int timeoutMs)
{
	std::vector<int> answered;
	std::vector<std::unique_ptr<QDBusPendingCallWatcher>> watchers;
	QEventLoop allAnswered;
	for (int i = 0; i < calls.size(); i++)
	{
		watchers.push_back(std::make_unique<QDBusPendingCallWatcher>(calls[i]));
		// The index is captured by value because i changes with each pass.
		QObject::connect(watchers.back().get(), &QDBusPendingCallWatcher::finished, [&, i] {
			answered.push_back(i);
			if (answered.size() == static_cast<size_t>(calls.size()))
				allAnswered.quit();
		});
	}
	QTimer::singleShot(timeoutMs, &allAnswered, &QEventLoop::quit);
	// An empty list never enters the loop, which nothing but the timer would end.
	if (answered.size() < static_cast<size_t>(calls.size()))
		allAnswered.exec();
	return answered;
}
