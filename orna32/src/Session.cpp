/*
 * Carries a session's reads, writes and control requests to its driver's entries, and keeps the
 * process-wide slots that own the sessions. Write and Read take size_t and go through DriverWrite
 * and DriverRead, which hold the session lock while they set this call's flag bits and call the
 * driver. FreeHandle picks a slot number, Put fills the slot named by the session's own handle,
 * and Close empties it. The table takes no lock itself, so its callers must hold the LibraryLock.
 */
#include "Session.h"

#include "Errors.h"

#include <algorithm>
#include <limits>

namespace orna {

namespace {

// A handle can be given out again once its slot is empty, but a serial is not, so two sessions
// that had the same handle still differ here.
std::atomic<uint64_t> g_nextSerial{1};

// Destroyed when the library is unloaded, after the sessions have been closed (Library.cpp).
RwLock g_libraryLock;
SessionTable g_sessions;

} // namespace

Session::Session(int handle, std::string address)
	: m_handle(handle), m_serial(g_nextSerial.fetch_add(1)), m_address(std::move(address))
{
}

Session::~Session() = default;

void Session::ChangeFlags(uint32_t clear, uint32_t set)
{
	uint32_t flags = m_flags.load();
	// A failed exchange reloads flags, so the new value is built from the current bits and another
	// thread's change is not lost.
	while (!m_flags.compare_exchange_weak(flags, (flags & ~clear) | set))
	{
	}
}

int Session::DriverWrite(const char* data, uint32_t count, bool end, uint32_t* written)
{
	ExclusiveGuard guard(m_lock);
	ChangeFlags(ORNA_FLAG_END, ORNA_FLAG_IO | (end ? ORNA_FLAG_END : 0));
	uint32_t local = 0;
	if (!m_area.table.drvWrite)
		return I_ERR_NOTSUPP;
	return m_area.table.drvWrite(m_area.handle, Flags(), Timeout(), data, count, written ? written : &local);
}

int Session::DriverRead(char* buffer, uint32_t size, int* reason, uint32_t* count)
{
	ExclusiveGuard guard(m_lock);
	ChangeFlags(ORNA_FLAG_REASON, ORNA_FLAG_IO | (reason ? ORNA_FLAG_REASON : 0));
	uint32_t localCount = 0;
	int localReason = 0;
	if (!m_area.table.drvRead)
		return I_ERR_NOTSUPP;
	return m_area.table.drvRead(m_area.handle, Flags(), Timeout(), TermChar(), buffer, size,
		count ? count : &localCount, reason ? reason : &localReason);
}

int Session::Write(const char* data, size_t count, bool end, size_t* written)
{
	// The driver takes 32-bit counts: larger writes go in pieces, END only on the last.
	size_t done = 0;
	int result = 0;
	// The body runs once even for count 0, so an empty write with END still reaches the driver.
	// Each piece takes the session lock anew: a caller that needs the pieces kept together must
	// already hold it.
	do
	{
		const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count - done, std::numeric_limits<uint32_t>::max()));
		uint32_t pieceWritten = 0;
		result = DriverWrite(data + done, piece, end && done + piece == count, &pieceWritten);
		done += pieceWritten;
	} while (result == 0 && done < count);
	if (written)
		*written = done;
	return result;
}

int Session::Read(char* buffer, size_t size, int* reason, size_t* count)
{
	uint32_t got = 0;
	// DriverRead gets a non-null reason either way, so ORNA_FLAG_REASON is set for reads made
	// through here.
	int localReason = 0;
	const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(size, std::numeric_limits<uint32_t>::max()));
	const int result = DriverRead(buffer, piece, reason ? reason : &localReason, &got);
	if (count)
		*count = got;
	return result;
}

int Session::Control(int code, int bufferSize, int itemSize, void* buffer)
{
	return CallDriver(&DriverTable::drvControl, Flags(), Timeout(), code, bufferSize, itemSize, buffer);
}

Session& SessionTable::Get(int handle)
{
	Session* session = Find(handle);
	if (!session)
		throw LibraryError(I_ERR_BADID);
	return *session;
}

Session* SessionTable::Find(int handle)
{
	if (handle < 1 || handle >= MaxSessions)
		return nullptr;
	return m_slots[static_cast<size_t>(handle)].get();
}

int SessionTable::FreeHandle() const
{
	for (int handle = 1; handle < MaxSessions; handle++)
		if (!m_slots[static_cast<size_t>(handle)])
			return handle;
	throw LibraryError(I_ERR_NORSRC);
}

void SessionTable::Put(std::unique_ptr<Session> session)
{
	const int handle = session->Handle();
	m_slots[static_cast<size_t>(handle)] = std::move(session);
}

void SessionTable::Close(int handle)
{
	// The slot is emptied first, but the session lives until this function returns, so area stays
	// valid through drvClose.
	std::unique_ptr<Session> session = std::move(m_slots[static_cast<size_t>(handle)]);
	if (!session)
		return;
	const DriverArea& area = session->Area();
	if (area.table.drvClose)
		area.table.drvClose(area.handle);
}

RwLock& LibraryLock() { return g_libraryLock; }
SessionTable& Sessions() { return g_sessions; }

} // namespace orna
