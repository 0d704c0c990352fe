// Opening and closing sessions, error reporting and version queries.
#include "Address.h"
#include "Config.h"
#include "DriverLoader.h"
#include "Frame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace orna {

namespace {

constexpr size_t MaxAddress = 255;

std::atomic<uint16_t> g_basicErrorBase{32500};

// Unlocks until the driver reports that nothing is locked any more.
void ReleaseDriverLocks(Session& session)
{
	// A driver that never reports an error must not hang iclose.
	for (int i = 0; i < 65536; i++)
		if (session.CallDriver(&DriverTable::drvUnlock) != 0)
			return;
}

// Process detach: sessions still open are closed when the library goes. Made at the first open,
// after the library's other state, so that it is destroyed before that state.
struct UnloadCloser
{
	~UnloadCloser()
	{
		// Cleared first, so that errors from the closes below do not call into a program that is
		// shutting down.
		SetErrorHandler(nullptr);
		for (int handle = 1; handle < SessionTable::MaxSessions; handle++)
		{
			Session* session = Sessions().Find(handle);
			// Implicit sessions are skipped because iclose refuses them; each goes with the
			// session that refers to it.
			if (session && !session->Implicit())
				iclose(handle);
		}
	}
};

// Builds the session outside the table and puts it there only after the driver has opened it. An
// exception on the way destroys the unfinished session and leaves the table without it. The
// exclusive lock covers the whole open, which BindDriver needs and which keeps other opens from
// taking the same free handle.
int OpenSession(const char* address)
{
	static const UnloadCloser closer;
	ExclusiveGuard library(LibraryLock());
	Require(address);
	SessionTable& table = Sessions();
	const std::string text = std::string(address).substr(0, MaxAddress);
	// Stored before anything can fail in parsing or in the driver, since LogError prints this text
	// for handle 0.
	table.SetLastAddress(text);
	const int handle = table.FreeHandle();
	auto session = std::make_unique<Session>(handle, text);

	const ParsedAddress parsed = ParseAddress(ResolveDeviceName(text));
	const InterfaceEntry* entry = FindInterface(LibraryConfiguration(), parsed.interfacePart);
	if (!entry)
		throw LibraryError(I_ERR_BADADDR);
	DriverArea& area = session->Area();
	area.config = entry->record;
	// Copied first because the next line blanks the name in the record that the driver receives.
	// The bound of 32 covers a name without a terminator.
	const std::string driverName(area.config.driverName, strnlen(area.config.driverName, 32));
	area.config.driverName[0] = '\0';

	const DriverBinding binding = BindDriver(driverName);
	if (binding.status == BindStatus::NoModule)
	{
		orna_put_log("ERROR: Driver for configured interface not found\n");
		throw LibraryError(I_ERR_BADADDR);
	}
	if (binding.status == BindStatus::NoEntry)
		throw LibraryError(I_ERR_OS);
	// Cleared before the driver fills the table, so that a driver which leaves these two entries
	// alone reads as not having them. The test below and iabort depend on that.
	area.table.drvSetCallbacks = nullptr;
	area.table.drvAbort = nullptr;
	binding.getEntry(&area, &area.config);
	// Callbacks come before drvOpen, so the driver can already use them while opening.
	if (area.table.drvSetCallbacks)
		area.table.drvSetCallbacks(&DriverCallbacks());
	if (!area.table.drvOpen)
		throw LibraryError(I_ERR_OS);
	// Absent parts reach the driver as -1 for the addresses, 0 for the qualifier and null for the
	// two names.
	const int opened = area.table.drvOpen(parsed.interfacePart.c_str(), parsed.primary, parsed.secondary,
		parsed.qualifier, parsed.deviceName ? parsed.deviceName->c_str() : nullptr,
		parsed.remote ? parsed.remote->c_str() : nullptr, &area.config, &area);
	if (opened != 0)
		throw LibraryError(opened);
	session->SetOwner(getpid());
	table.Put(std::move(session));
	return handle;
}

// Works in two steps: driver locks are released under the shared lock, so other calls can go on,
// and the session is removed under the exclusive one. The serial number ties the steps together.
int CloseSession(int handle)
{
	uint64_t serial;
	{
		SharedGuard library(LibraryLock());
		Session& session = Sessions().Get(handle);
		// An implicit session belongs to the session it was made for and cannot be closed by its
		// own handle.
		if (session.Implicit())
			throw LibraryError(I_ERR_BADID);
		if (Session* interfaceSession = Sessions().Find(session.InterfaceSession()))
			ReleaseDriverLocks(*interfaceSession);
		ReleaseDriverLocks(session);
		serial = session.Serial();
	}
	ExclusiveGuard library(LibraryLock());
	SessionTable& table = Sessions();
	// Between the two holds another thread may have closed the handle (and opened a new one there).
	Session* session = table.Find(handle);
	// The handle alone is not enough, as it may have been reused; a different serial means a
	// different session.
	if (!session || session->Serial() != serial)
		throw LibraryError(I_ERR_BADID);
	if (session->InterfaceSession() != 0)
		table.Close(session->InterfaceSession());
	table.Close(handle);
	return 0;
}

void LogError(int handle, int error)
{
	// The text is looked up by the low byte, but the fallback prints the whole number: 306 has no
	// text at 50 and becomes "error 306".
	const char* text = ErrorText(error & 0xFF);
	char number[32];
	if (!text)
	{
		snprintf(number, sizeof number, "error %d", error);
		text = number;
	}
	char line[128];
	{
		// The lock covers formatting, because the address texts belong to shared objects; the log
		// is written after it is released.
		SharedGuard library(LibraryLock());
		SessionTable& table = Sessions();
		if (handle == 0)
			snprintf(line, sizeof line, "ERROR: %s: %s\n", table.LastAddress().c_str(), text);
		else if (Session* session = table.Find(handle))
			snprintf(line, sizeof line, "ERROR: %s: %s\n", session->Address().c_str(), text);
		else
			snprintf(line, sizeof line, "ERROR: <bad INST>: %s\n", text);
	}
	orna_put_log(line);
}


} // namespace

} // namespace orna

using namespace orna;

// Handles start at 1, so 0 can stand for failure; the reason is then in igeterrno. OpenSession's
// lock is gone by the time FreeCall reports, so the handler runs without it.
extern "C" ORNA_API int iopen(const char* address)
{
	int handle = 0;
	const int result = FreeCall([&] {
		handle = OpenSession(address);
		return 0;
	});
	return result == 0 ? handle : 0;
}

// Does not use SessionCall, whose shared lock would still be held when CloseSession asks for the
// exclusive one.
extern "C" ORNA_API int iclose(int id)
{
	int result;
	try
	{
		result = CloseSession(id);
	}
	catch (const LibraryError& error)
	{
		result = error.Number();
	}
	return Report(id, result);
}

extern "C" ORNA_API int ionerror(ErrorHandler handler)
{
	SharedGuard library(LibraryLock());
	SetErrorHandler(handler);
	return 0;
}

extern "C" ORNA_API int igetonerror(ErrorHandler* handler)
{
	return FreeCall([&] {
		Require(handler);
		SharedGuard library(LibraryLock());
		*handler = CurrentErrorHandler();
		return 0;
	});
}

extern "C" ORNA_API void I_ERROR_NO_EXIT(int id, int error)
{
	LogError(id, error);
}

// std::exit runs static destructors, so UnloadCloser closes the sessions still open.
extern "C" ORNA_API void I_ERROR_EXIT(int id, int error)
{
	LogError(id, error);
	std::exit(1);
}

extern "C" ORNA_API int igeterrno(void)
{
	return ThreadError();
}

extern "C" ORNA_API const char* igeterrstr(int error)
{
	return ErrorText(error);
}

// The id is not looked up; it is just passed on. The handler runs only when callHandler is exactly
// 1.
extern "C" ORNA_API void icauseerr(int id, int error, int callHandler)
{
	SetThreadError(error);
	if (callHandler == 1)
		if (ErrorHandler handler = CurrentErrorHandler())
			handler(id, error);
}

extern "C" ORNA_API int itrace(int level)
{
	// Tracing is not provided.
	return Report(0, level >= 0 ? I_ERR_OS : I_ERR_PARAM);
}

extern "C" ORNA_API int isetvberrbase(uint16_t base)
{
	g_basicErrorBase.store(base);
	return 0;
}

extern "C" ORNA_API int igetvberrbase(uint16_t* base)
{
	if (base)
		*base = g_basicErrorBase.load();
	return 0;
}

extern "C" ORNA_API int iversion(int* major, int* minor)
{
	if (major)
		*major = 39;
	if (minor)
		*minor = 3904;
	return 0;
}

// The driver fills two 16-bit items, 4 bytes in all. The caller's variables are written only on
// success, and either may be null.
extern "C" ORNA_API int idrvrversion(int id, int* major, int* minor)
{
	return SessionCall(id, [&](Session& session) {
		int16_t items[2] = {0, 0};
		const int result = session.Control(ORNA_CTL_DRVVERSION, 4, 2, items);
		if (result == 0)
		{
			if (major)
				*major = items[0];
			if (minor)
				*minor = items[1];
		}
		return result;
	});
}

extern "C" ORNA_API int _ornacleanup(void)
{
	return 0;
}
