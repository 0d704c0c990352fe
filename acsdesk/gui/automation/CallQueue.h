// Answers the automation calls one at a time, in the order they arrived.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>

#include <deque>
#include <exception>
#include <functional>
#include <string>

// The error name under which instrument failures reach the client.
inline constexpr const char* InstrumentErrorName = "Srcdesk.Error.Instrument";

// The reply for an instrument failure: the context text, one blank and the exception's message (the
// message alone when there is no context).
QDBusMessage InstrumentErrorReply(const QDBusMessage& call, const std::string& context, const std::exception& error);

// A call can run a nested event loop (a progress or wait window, a view re-reading the instrument),
// which would deliver the next call in the middle of the present one. Calls therefore take delayed
// replies and wait here until every call before them has been answered.
class CCallQueue
{
public:
	// Builds the reply of one call: the call's createReply or createErrorReply. An exception that escapes
	// is answered as an instrument error.
	using Work = std::function<QDBusMessage(const QDBusMessage& call)>;

	explicit CCallQueue(QDBusConnection connection) : m_connection(std::move(connection)) {}
	CCallQueue(const CCallQueue&) = delete;
	CCallQueue& operator=(const CCallQueue&) = delete;

	// Called from the slot that receives the call; the slot's own return value is then ignored.
	void Submit(const QDBusMessage& call, Work work);

private:
	struct PendingCall
	{
		QDBusMessage call;
		Work work;
	};

	QDBusMessage Answer(const PendingCall& pending) const;

	QDBusConnection m_connection;
	std::deque<PendingCall> m_pending;
	bool m_running = false;
};
