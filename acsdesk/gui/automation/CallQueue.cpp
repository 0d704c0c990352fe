#include "automation/CallQueue.h"

QDBusMessage InstrumentErrorReply(const QDBusMessage& call, const std::string& context, const std::exception& error)
{
	const std::string text = context.empty() ? error.what() : context + " " + error.what();
	return call.createErrorReply(QString::fromLatin1(InstrumentErrorName), QString::fromStdString(text));
}

void CCallQueue::Submit(const QDBusMessage& call, Work work)
{
	call.setDelayedReply(true);
	m_pending.push_back({call, std::move(work)});
	// A call that arrives while another runs (from a nested event loop) is answered by the loop below once
	// the running one has its reply.
	if (m_running)
		return;
	m_running = true;
	while (!m_pending.empty())
	{
		const PendingCall next = std::move(m_pending.front());
		m_pending.pop_front();
		m_connection.send(Answer(next));
	}
	m_running = false;
}

QDBusMessage CCallQueue::Answer(const PendingCall& pending) const
{
	try
	{
		return pending.work(pending.call);
	}
	catch (const std::exception& error)
	{
		return InstrumentErrorReply(pending.call, {}, error);
	}
	catch (...)
	{
		return pending.call.createErrorReply(QDBusError::Failed, QStringLiteral("Unknown error."));
	}
}
