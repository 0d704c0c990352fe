// Service-request and interrupt handlers: the trampolines drivers call on their own threads, the
// process-wide hold switch (iintroff/iintron) and the wait for any handler (iwaithdlr).
#include "Frame.h"
#include "InterruptGates.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orna {

namespace {

// Manual-reset event, non-signalled at load: any handler of any session sets it.
class HandlerDoneEvent
{
public:
	void Reset()
	{
		std::lock_guard lock(m_mutex);
		m_signalled = false;
	}
	void Signal()
	{
		{
			std::lock_guard lock(m_mutex);
			m_signalled = true;
		}
		m_wake.notify_all();
	}
	bool WaitFor(std::chrono::milliseconds timeout)
	{
		std::unique_lock lock(m_mutex);
		return m_wake.wait_for(lock, timeout, [this] { return m_signalled; });
	}

private:
	std::mutex m_mutex;
	std::condition_variable m_wake;
	bool m_signalled = false;
};

HandlerDoneEvent g_handlerDone;
RwLock g_switchLock;

// Trampolines take no library lock: a handler may call the library itself. The handler words are
// read atomically because the application may replace a handler while the driver fires.
template <typename Handler>
Handler LoadHandler(Handler& slot)
{
	return std::atomic_ref<Handler>(slot).load();
}

void SrqTrampolineEntry(void* target)
{
	Session& session = *static_cast<Session*>(target);
	const SrqHandler handler = LoadHandler(session.Handlers().srq);
	if (!handler)
		return;
	handler(session.Handle());
	g_handlerDone.Signal();
}

void IntrTrampolineEntry(void* target, int reason, int value)
{
	Session& session = *static_cast<Session*>(target);
	const IntrHandler handler = LoadHandler(session.Handlers().intr);
	if (!handler)
		return;
	handler(session.Handle(), reason, value);
	g_handlerDone.Signal();
}

// Stores the handler and tells the driver only when "a trampoline is installed" changes.
template <typename Handler, typename Trampoline, typename Entry>
int InstallHandler(Session& session, Handler& slot, bool& installed, Handler handler, Trampoline trampoline,
	Entry DriverTable::*entry)
{
	ExclusiveGuard guard(session.Lock());
	std::atomic_ref<Handler>(slot).store(handler);
	const bool wanted = handler != nullptr;
	if (installed == wanted)
		return 0;
	const int result = session.CallDriver(entry, wanted ? trampoline : nullptr, static_cast<void*>(&session));
	if (result == 0)
		installed = wanted;
	return result;
}

// Service requests exist only on interface and device sessions.
void RequireSrqSession(Session& session)
{
	int32_t type = 0;
	if (const int result = session.Control(ORNA_CTL_SESSTYPE, 4, 4, &type))
		throw LibraryError(result);
	if (type != I_SESS_INTF && type != I_SESS_DEV)
		throw LibraryError(I_ERR_NOTSUPP);
}

} // namespace

} // namespace orna

using namespace orna;

extern "C" ORNA_API int ionsrq(int id, SrqHandler handler)
{
	return SessionCall(id, [&](Session& session) {
		RequireSrqSession(session);
		Session::EventHandlers& handlers = session.Handlers();
		return InstallHandler(session, handlers.srq, handlers.srqInstalled, handler,
			static_cast<SrqTrampoline>(SrqTrampolineEntry), &DriverTable::drvOnSrq);
	});
}

extern "C" ORNA_API int igetonsrq(int id, SrqHandler* handler)
{
	return SessionCall(id, [&](Session& session) {
		RequireSrqSession(session);
		Require(handler);
		*handler = LoadHandler(session.Handlers().srq);
		return 0;
	});
}

extern "C" ORNA_API int ionintr(int id, IntrHandler handler)
{
	return SessionCall(id, [&](Session& session) {
		Session::EventHandlers& handlers = session.Handlers();
		return InstallHandler(session, handlers.intr, handlers.intrInstalled, handler,
			static_cast<IntrTrampoline>(IntrTrampolineEntry), &DriverTable::drvOnIntr);
	});
}

extern "C" ORNA_API int igetonintr(int id, IntrHandler* handler)
{
	return SessionCall(id, [&](Session& session) {
		Require(handler);
		*handler = LoadHandler(session.Handlers().intr);
		return 0;
	});
}

extern "C" ORNA_API int isetintr(int id, int number, int value)
{
	return SessionCall(id, [&](Session& session) {
		if (number < 0 || number > 31)
			throw LibraryError(I_ERR_PARAM);
		return session.CallDriver(&DriverTable::drvSetIntr, number, value);
	});
}

extern "C" ORNA_API int iintroff(void)
{
	ExclusiveGuard guard(g_switchLock);
	if (AddInterruptOff(1) == 1)
		CallInterruptGates(0);
	return 0;
}

extern "C" ORNA_API int iintron(void)
{
	return FreeCall([]() -> int {
		ExclusiveGuard guard(g_switchLock);
		if (InterruptOffCount() == 0)
			return I_ERR_PARAM;
		if (AddInterruptOff(-1) == 0)
			CallInterruptGates(1);
		return 0;
	});
}

extern "C" ORNA_API int iwaithdlr(int32_t timeout)
{
	return FreeCall([&]() -> int {
		if (timeout < 0)
			throw LibraryError(I_ERR_PARAM);
		g_handlerDone.Reset();
		// Held-off handlers get their chance while this thread waits.
		if (InterruptOffCount() != 0)
			CallInterruptGates(1);
		const bool ran = g_handlerDone.WaitFor(std::chrono::milliseconds(timeout));
		if (InterruptOffCount() != 0)
			CallInterruptGates(0);
		return ran ? 0 : I_ERR_TIMEOUT;
	});
}
