/*
 * Runs a device session through function pointers that OrnaBinding fills at run time. Open loads
 * the library, opens the session, sets the timeout and sends a newline; Close undoes this in
 * reverse, session first and library last. Commands go out through Send, replies come in through
 * ReadChunk, and NoteRead records how each reply ended, so that Resync can clean up before the
 * next command. The auto-detect scan works on its own binding in g_scan and does not touch the
 * session of an object.
 */
#include "transport/LibraryTransport.h"

#include "transport/CInstrumentIO.h"
#include "platform/UserPrompt.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace acs {

namespace {

constexpr int EndIndicator = 1;
constexpr int NoTerminationCharacter = -1;
constexpr int MaxProbeAddress = 30;
constexpr int ProbeTimeoutMs = 100;

// Replaces in place, so the length stays the same: "1\n2\n" becomes "1 2 ". The remaining length
// shrinks as p advances, and at the end memchr searches 0 bytes and returns null.
void NewlinesToBlanks(std::string& text)
{
	char* const end = text.data() + text.size();
	for (char* p = text.data(); (p = static_cast<char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr;)
		*p++ = ' ';
}

// The scan position, shared by every probe of the program; a restart begins a new scan.
struct LibraryScan
{
	int address = -1;  // -1: the scan is exhausted
	std::vector<int> units;
	size_t unitIndex = 0;
	std::string interfaceName;
	// Loaded for the scan only, so that a later configuration is read afresh.
	OrnaBinding library;

	// Ends the scan for exhaustion and errors alike: the library is released and calls without a
	// restart get -1. The result is handed back so that NextProbe can return it in the same
	// statement.
	int End(int result)
	{
		address = -1;
		library.Unload();
		return result;
	}
};

LibraryScan g_scan;

} // namespace

LibraryTransport::~LibraryTransport()
{
	// This body runs before m_library is destroyed, so the session is closed while the library's
	// code is still loaded.
	if (m_handle != 0 && m_library.iclose)
		m_library.iclose(m_handle);
}

IoResult LibraryTransport::Open(ConnectionSettings& settings)
{
	// A second Open without a Close ends the old session first; otherwise its handle would be
	// overwritten and lost. A nonzero handle implies a loaded library, because Close zeroes it
	// before unloading.
	if (m_handle != 0)
	{
		m_library.iclose(m_handle);
		m_handle = 0;
	}
	ResetState();
	switch (m_library.Load())
	{
	case OrnaBinding::LoadResult::Loaded:
		break;
	case OrnaBinding::LoadResult::LoadFailed:
		SetError(IO_LIBRARY_LOAD_FAILED,
			"Failed to connect to QXIB device/board;\nFile \\\"" + m_library.FileName() + "\\\" load failed.");
		CurrentPrompt().Show(LastError().text);
		return IO_LIBRARY_LOAD_FAILED;
	case OrnaBinding::LoadResult::MissingEntry:
		SetError(IO_LIBRARY_CORRUPTED,
			"Failed to connect to QXIB device/board;\nFile \\\"" + m_library.FileName() + "\\\" corrupted.");
		CurrentPrompt().Show(LastError().text);
		return IO_LIBRARY_CORRUPTED;
	}

	const std::string address = settings.interfaceName + "," + std::to_string(settings.address);
	m_handle = m_library.iopen(address.c_str());
	if (m_handle == 0)
	{
		TakeLibraryError(m_library.igeterrno());
		return IO_OPEN_FAILED;
	}
	// The handle must already be set here, since SetTimeout passes the value to the library only
	// for an open session. The newline below is then written under the new timeout.
	SetTimeout(settings.timeoutMs);
	uint32_t written = 0;
	if (const int error = m_library.iwrite(m_handle, "\n", 1, EndIndicator, &written); error != 0)
	{
		TakeLibraryError(error);
		// The session is given up but the library stays loaded, so a later Open finds it ready and
		// a Close still unloads it.
		m_library.iclose(m_handle);
		m_handle = 0;
		return IO_OPEN_FAILED;
	}
	return IO_SUCCESS;
}

IoResult LibraryTransport::Close()
{
	ClearError();
	if (!m_library.IsLoaded())
	{
		SetError(IO_NOT_OPEN, "Close failed; attempt to free ORNA DLL thru null handle.");
		return IO_NOT_OPEN;
	}
	if (m_handle != 0)
	{
		if (const int error = m_library.iclose(m_handle); error != 0)
			TakeLibraryError(error);
	}
	else
		SetError(IO_NOT_OPEN, "Close failed; IO not open.");
	m_handle = 0;
	// Unloading comes after iclose, whose code lives in the library. A refused unload adds a line
	// to the text and keeps the result that iclose left.
	if (!m_library.Unload())
		SetError(LastError().result, LastError().text + "\nFailed to free ORNA DLL.");
	return LastError().result;
}

bool LibraryTransport::Send(const std::string& command)
{
	uint32_t written = 0;
	const int error = Checked(
		m_library.iwrite(m_handle, command.data(), static_cast<uint32_t>(command.size()), EndIndicator, &written));
	if (error == 0)
		return true;
	TakeLibraryError(error);
	return false;
}

IoResult LibraryTransport::Write(const std::string& command)
{
	Resync();
	return Send(command) ? IO_SUCCESS : IO_WRITE_FAILED;
}

IoResult LibraryTransport::Query(const std::string& command, std::string& reply, size_t capacity)
{
	Resync();
	if (!Send(command))
		return IO_WRITE_FAILED;
	if (const int error = m_library.itermchr(m_handle, NoTerminationCharacter); error != 0)
	{
		TakeLibraryError(error);
		return IO_READ_FAILED;
	}
	reply.resize(capacity);
	size_t received = 0;
	bool ended = false;
	const int error = ReadChunk(reply.data(), capacity, received, ended);
	NoteRead(error, ended);
	if (error != 0)
		return IO_READ_FAILED;
	// Cut to the bytes received before FinishReply runs; that one reads the rest of a long reply
	// into its own buffer, so the reply keeps its first capacity bytes.
	reply.resize(received);
	if (!FinishReply())
		return IO_READ_FAILED;
	NewlinesToBlanks(reply);
	return IO_SUCCESS;
}

int LibraryTransport::ReadChunk(char* buffer, size_t size, size_t& received, bool& ended)
{
	int reason = 0;
	uint32_t count = 0;
	const int error = Checked(m_library.iread(m_handle, buffer, static_cast<uint32_t>(size), &reason, &count));
	// The count comes from the library, so it is capped at the buffer size before callers use it
	// as a length.
	received = std::min<size_t>(count, size);
	// The reason is a set of bits, so END is tested by mask. A read that stops because the buffer
	// is full, without that bit, leaves the reply unfinished.
	ended = (reason & I_TERM_END) != 0;
	if (error != 0)
		TakeLibraryError(error);
	return error;
}

int LibraryTransport::ReadRaw(uint8_t* buffer, size_t size, size_t& received)
{
	bool ended = false;
	const int error = ReadChunk(reinterpret_cast<char*>(buffer), size, received, ended);
	NoteRead(error, ended);
	return error;
}

void LibraryTransport::DiscardPending()
{
	if (m_library.iclear)
		m_library.iclear(m_handle);
	// A reply that comes after its query timed out must not answer the next one: drop everything until
	// the line stays quiet.
	m_library.itimeout(m_handle, QuietPeriodMs(m_timeoutMs));
	std::vector<char> discard(65536);
	// A quiet line makes iread time out, and that error ends the loop. For a device that keeps
	// sending, the limit ends it: 64 full chunks of 65536 bytes make the 4194304 of
	// IO_LONGEST_REPLY.
	for (size_t total = 0; total < IO_LONGEST_REPLY;)
	{
		int reason = 0;
		uint32_t count = 0;
		const int error = Checked(
			m_library.iread(m_handle, discard.data(), static_cast<uint32_t>(discard.size()), &reason, &count));
		total += count;
		if (error != 0)
			break;
	}
	// Puts back the session's own timeout, which the quiet period replaced; without this, later
	// replies would get at most 2000 ms.
	m_library.itimeout(m_handle, m_timeoutMs);
}

IoResult LibraryTransport::DeviceClear()
{
	if (!m_library.iclear)
	{
		SetError(IO_LIBRARY_CORRUPTED, "Device clear is not available in \"" + m_library.FileName() + "\".");
		return IO_LIBRARY_CORRUPTED;
	}
	if (const int error = Checked(m_library.iclear(m_handle)); error != 0)
	{
		TakeLibraryError(error);
		return error;
	}
	ResetState();
	return IO_SUCCESS;
}

void LibraryTransport::SetTimeout(int milliseconds)
{
	// Remembered as well as applied, because DiscardPending changes the library's timeout and
	// restores it from here.
	m_timeoutMs = milliseconds;
	if (m_handle != 0 && m_library.itimeout)
		m_library.itimeout(m_handle, milliseconds);
}

int LibraryTransport::NextProbe(bool restart, ProbeCandidate& candidate)
{
	if (restart)
	{
		g_scan.units.clear();
		g_scan.unitIndex = 0;
		// Already at the last address, so the increment below overflows at once and fetches the
		// first unit. With units 7 and 9 the scan gives 7 at addresses 0..30, then 9 at 0..30, 62
		// candidates in all, and then -1.
		g_scan.address = MaxProbeAddress;
		g_scan.library.Unload();
		if (g_scan.library.Load() != OrnaBinding::LoadResult::Loaded)
			return g_scan.End(IO_LIBRARY_LOAD_FAILED);
		if (!g_scan.library.igetlulist || !g_scan.library.igetluinfo)
			return g_scan.End(IO_LIBRARY_CORRUPTED);
		const int* list = nullptr;
		if (const int error = g_scan.library.igetlulist(&list); error != 0)
			return g_scan.End(error);
		for (; list && *list != -1; list++)
			g_scan.units.push_back(*list);
	}
	if (g_scan.address < 0)
		return -1;
	if (++g_scan.address > MaxProbeAddress)
	{
		if (g_scan.unitIndex >= g_scan.units.size())
			return g_scan.End(-1);
		ConfigRecord record{};
		if (const int error = g_scan.library.igetluinfo(g_scan.units[g_scan.unitIndex++], &record); error != 0)
			return g_scan.End(error);
		// strnlen stops at the field's size, so a name that fills the field without a terminator
		// is not read past its end.
		g_scan.interfaceName.assign(record.symbolicName, strnlen(record.symbolicName, sizeof record.symbolicName));
		g_scan.address = 0;
	}
	candidate = ProbeCandidate{};
	candidate.interfaceName = g_scan.interfaceName;
	candidate.address = g_scan.address;
	candidate.openTimeoutMs = ProbeTimeoutMs;
	candidate.probeTimeoutAfterOpen = true;
	return 0;
}

void LibraryTransport::TakeLibraryError(int error)
{
	SetError(error, m_library.ErrorText(error));
}

// Returns the error unchanged, so it can wrap a library call directly.
int LibraryTransport::Checked(int error)
{
	if (error == I_ERR_NOCONN)
		NoteHangUp();
	return error;
}

} // namespace acs
