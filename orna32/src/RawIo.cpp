// Raw I/O, session settings, device operations and session queries: thin layers over the driver.
#include "Frame.h"

#include <algorithm>
#include <cstdio>

using namespace orna;

namespace {

// A control request whose buffer is one out word.
int ControlOut(int id, int code, int* out)
{
	// The pointer is checked inside the call, so a bad handle is reported ahead of a null pointer.
	return SessionCall(id, [&](Session& session) {
		Require(out);
		return session.Control(code, 4, 4, out);
	});
}

int ControlNone(int id, int code)
{
	return SessionCall(id, [&](Session& session) { return session.Control(code, 0, 0, nullptr); });
}

// Gateway type from control 13; a driver that does not know the request means no gateway (0).
int GatewayType(Session& session, int* type)
{
	*type = 0;
	const int result = session.Control(ORNA_CTL_GATEWAYTYPE, 4, 4, type);
	// Both answers count as "no gateway" and become success; other errors pass through to the
	// caller.
	if (result == I_ERR_NOTSUPP || result == I_ERR_NOTIMPL)
	{
		*type = 0;
		return 0;
	}
	return result;
}

// Reverses the bytes of each item in place. count is in bytes and must be a multiple of size: with
// count 4 and size 2, 01 02 03 04 becomes 02 01 04 03.
int Swap(void* data, uint32_t count, int size)
{
	return FreeCall([&] {
		if (!data || count == 0)
			throw LibraryError(I_ERR_PARAM);
		// Single bytes have no order, so nothing is changed; null data or a zero count has already
		// been refused.
		if (size == 1)
			return 0;
		if ((size != 2 && size != 4 && size != 8) || count % static_cast<uint32_t>(size) != 0)
			throw LibraryError(I_ERR_PARAM);
		auto* bytes = static_cast<unsigned char*>(data);
		for (uint32_t i = 0; i < count; i += static_cast<uint32_t>(size))
			std::reverse(bytes + i, bytes + i + size);
		return 0;
	});
}

} // namespace

extern "C" ORNA_API int iwrite(int id, const char* data, uint32_t count, int end, uint32_t* written)
{
	// Zeroed before the handle is looked up, so the caller finds 0 even when the handle is bad.
	if (written)
		*written = 0;
	return SessionCall(id, [&](Session& session) {
		// Null data is accepted when count is 0.
		if (count != 0)
			Require(data);
		return session.DriverWrite(data, count, end != 0, written);
	});
}

extern "C" ORNA_API int iread(int id, char* buffer, uint32_t size, int* reason, uint32_t* count)
{
	// Both outputs are zeroed ahead of all checks, as in iwrite, so a failed call leaves no old
	// values in them.
	if (reason)
		*reason = 0;
	if (count)
		*count = 0;
	return SessionCall(id, [&](Session& session) {
		if (size != 0)
			Require(buffer);
		return session.DriverRead(buffer, size, reason, count);
	});
}

// -1 turns the terminator off; other values are cut to their low byte, so 266 sets character 10.
// ChangeFlags takes the bits to clear, then the bits to set.
extern "C" ORNA_API int itermchr(int id, int character)
{
	return SessionCall(id, [&](Session& session) {
		if (character == -1)
			session.ChangeFlags(ORNA_FLAG_TERMCHR, 0);
		else
		{
			// The character is stored before the flag goes up, so that the flag does not enable
			// the previous one.
			session.SetTermChar(static_cast<uint8_t>(character & 0xFF));
			session.ChangeFlags(0, ORNA_FLAG_TERMCHR);
		}
		return 0;
	});
}

// Whether a terminator is active comes from the flag, since itermchr leaves the old character
// stored when it turns the flag off.
extern "C" ORNA_API int igettermchr(int id, int* character)
{
	return SessionCall(id, [&](Session& session) {
		Require(character);
		*character = (session.Flags() & ORNA_FLAG_TERMCHR) ? static_cast<int8_t>(session.TermChar()) : -1;
		return 0;
	});
}

// Just stores the value; the driver first sees it with a later call, such as the one ilock makes.
extern "C" ORNA_API int itimeout(int id, int32_t timeout)
{
	return SessionCall(id, [&](Session& session) {
		session.SetTimeout(timeout);
		return 0;
	});
}

extern "C" ORNA_API int igettimeout(int id, int32_t* timeout)
{
	return SessionCall(id, [&](Session& session) {
		Require(timeout);
		*timeout = session.Timeout();
		return 0;
	});
}

// Buffered data is dropped only after the driver has cleared the device; on failure the formatted
// stream keeps what it holds.
extern "C" ORNA_API int iclear(int id)
{
	return SessionCall(id, [&](Session& session) {
		const int result = session.Control(ORNA_CTL_CLEAR, 0, 0, nullptr);
		if (result == 0)
		{
			// Taken after Control has returned, because Control holds the session lock itself
			// around the driver.
			ExclusiveGuard guard(session.Lock());
			session.Flush(FormattedStream::FlushDropRead | FormattedStream::FlushDropWrite);
		}
		return result;
	});
}

extern "C" ORNA_API int ilocal(int id) { return ControlNone(id, ORNA_CTL_LOCAL); }
extern "C" ORNA_API int iremote(int id) { return ControlNone(id, ORNA_CTL_REMOTE); }
extern "C" ORNA_API int itrigger(int id) { return ControlNone(id, ORNA_CTL_TRIGGER); }

extern "C" ORNA_API int ireadstb(int id, unsigned char* status)
{
	return SessionCall(id, [&](Session& session) {
		Require(status);
		return session.Control(ORNA_CTL_READSTB, 1, 1, status);
	});
}

extern "C" ORNA_API int isetstb(int id, unsigned char status)
{
	return SessionCall(id, [&](Session& session) { return session.Control(ORNA_CTL_SETSTB, 1, 1, &status); });
}

extern "C" ORNA_API int ixtrig(int id, uint32_t selection)
{
	return SessionCall(id, [&](Session& session) { return session.Control(ORNA_CTL_XTRIG, 4, 4, &selection); });
}

extern "C" ORNA_API int iabort(int id)
{
	return SessionCall(id, [&](Session& session) {
		// No session lock: the abort must reach a driver while another thread waits in a call.
		const DriverArea& area = session.Area();
		// A driver without drvAbort gives I_ERR_NOTIMPL; OpenSession nulls the entry so that this
		// test works. The shared library lock held by SessionCall keeps the session from being
		// closed meanwhile.
		return area.table.drvAbort ? area.table.drvAbort(area.handle) : I_ERR_NOTIMPL;
	});
}

// The flags carry the lock-wait setting from isetlockwait, and the timeout is the session's own.
extern "C" ORNA_API int ilock(int id)
{
	return SessionCall(id, [&](Session& session) {
		return session.CallDriver(&DriverTable::drvLock, session.Flags(), session.Timeout());
	});
}

// Makes a single drvUnlock call, unlike iclose, which repeats it until the driver returns an
// error.
extern "C" ORNA_API int iunlock(int id)
{
	return SessionCall(id, [&](Session& session) { return session.CallDriver(&DriverTable::drvUnlock); });
}

extern "C" ORNA_API int isetlockwait(int id, int wait)
{
	return SessionCall(id, [&](Session& session) {
		// The bit is named in the clear mask in both cases, and wait decides whether it is set
		// again.
		session.ChangeFlags(ORNA_FLAG_LOCKWAIT, wait ? ORNA_FLAG_LOCKWAIT : 0);
		return 0;
	});
}

extern "C" ORNA_API int igetlockwait(int id, int* wait)
{
	return SessionCall(id, [&](Session& session) {
		Require(wait);
		*wait = (session.Flags() & ORNA_FLAG_LOCKWAIT) ? 1 : 0;
		return 0;
	});
}

extern "C" ORNA_API int ihint(int id, int hint)
{
	// Indexed by hint, so the order is part of the interface: hint 4 selects 0x110.
	static constexpr uint32_t HintBits[] = {0, 0x10, 0x20, 0x30, 0x110, 0x100};
	return SessionCall(id, [&](Session& session) {
		if (hint < 0 || hint > 5)
			throw LibraryError(I_ERR_PARAM);
		// All hint bits are cleared first, so a new hint replaces the old one instead of adding to
		// it.
		session.ChangeFlags(ORNA_FLAG_HINTS, HintBits[hint]);
		return 0;
	});
}

extern "C" ORNA_API int icmd(int id, int code, int bufferSize, int itemSize, void* buffer)
{
	return SessionCall(id, [&](Session& session) {
		if (code == ORNA_CTL_WHITESPACE)
		{
			// The guard ends with this block, before Control takes the session lock for the
			// driver. The whitespace set is restored even if the driver then rejects the code.
			ExclusiveGuard guard(session.Lock());
			session.SetWhitespace(" \t\v\f\r\n");
		}
		return session.Control(code, bufferSize, itemSize, buffer);
	});
}

extern "C" ORNA_API int isetdata(int id, uint32_t data)
{
	return SessionCall(id, [&](Session& session) {
		session.SetData(data);
		return 0;
	});
}

extern "C" ORNA_API int igetdata(int id, uint32_t* data)
{
	return SessionCall(id, [&](Session& session) {
		Require(data);
		*data = session.Data();
		return 0;
	});
}

extern "C" ORNA_API int isetcscpidata(int id, uint32_t data)
{
	return SessionCall(id, [&](Session& session) {
		// Zero is refused with error 5, and the stored value stays as it was.
		if (data == 0)
			throw LibraryError(I_ERR_PARAM);
		session.SetCscpiData(data);
		return 0;
	});
}

extern "C" ORNA_API int igetcscpidata(int id, uint32_t* data)
{
	return SessionCall(id, [&](Session& session) {
		Require(data);
		*data = session.CscpiData();
		return 0;
	});
}

// The pointer leads into the session's own text. The caller must not free it, and must copy it to
// keep it beyond iclose.
extern "C" ORNA_API int igetaddr(int id, const char** address)
{
	return SessionCall(id, [&](Session& session) {
		Require(address);
		*address = session.Address().c_str();
		return 0;
	});
}

extern "C" ORNA_API int igetdevaddr(int id, int* primary, int* secondary)
{
	return SessionCall(id, [&](Session& session) {
		Require(primary);
		Require(secondary);
		// Preset to 0 because both words are handed out even when the request fails.
		int words[2] = {0, 0};
		const int result = session.Control(ORNA_CTL_DEVADDR, 8, 4, words);
		*primary = words[0];
		*secondary = words[1];
		return result;
	});
}

extern "C" ORNA_API int igetintftype(int id, int* type) { return ControlOut(id, ORNA_CTL_INTFTYPE, type); }
extern "C" ORNA_API int igetsesstype(int id, int* type) { return ControlOut(id, ORNA_CTL_SESSTYPE, type); }
extern "C" ORNA_API int igetlu(int id, int* lu) { return ControlOut(id, ORNA_CTL_LU, lu); }

// Goes through GatewayType rather than ControlOut, so that a driver without this request yields 0
// instead of an error.
extern "C" ORNA_API int igetgatewaytype(int id, int* type)
{
	return SessionCall(id, [&](Session& session) {
		Require(type);
		return GatewayType(session, type);
	});
}

namespace {

struct InterfaceIdentity
{
	int lu = 0;
	int gatewayType = 0;
};

// The LU and gateway type of a device or commander session; 8 for an interface session.
InterfaceIdentity IdentifyDeviceSession(Session& session)
{
	int type = 0;
	if (const int result = session.Control(ORNA_CTL_SESSTYPE, 4, 4, &type))
		throw LibraryError(result);
	if (type != I_SESS_DEV && type != I_SESS_CMDR)
		throw LibraryError(I_ERR_NOTSUPP);
	InterfaceIdentity identity;
	if (const int result = session.Control(ORNA_CTL_LU, 4, 4, &identity.lu))
		throw LibraryError(result);
	if (const int result = GatewayType(session, &identity.gatewayType))
		throw LibraryError(result);
	return identity;
}

} // namespace

// Returns the interface session that goes with a device or commander session, opening it on first
// use. It works in three steps: read the identity under the shared lock, open with no lock held,
// then look the session up again and record the new handle. Failure gives 0.
extern "C" ORNA_API int igetintfsess(int id)
{
	int handle = 0;
	std::string address;
	uint64_t serial = 0;
	int lu = 0;
	const int result = SessionCall(id, [&](Session& session) {
		handle = session.InterfaceSession();
		if (handle != 0)
			return 0;
		const InterfaceIdentity identity = IdentifyDeviceSession(session);
		char text[200];
		// For LU 7 and host "box" the address is "lan[box]:7"; otherwise it is just "7".
		if (identity.gatewayType == 9)
		{
			// One byte longer than the 128 offered to the driver, so the text stays terminated
			// even if the driver fills them all.
			char host[129] = {};
			if (const int hostResult = session.Control(ORNA_CTL_LAN_HOSTNAME, 128, 1, host))
				throw LibraryError(hostResult);
			snprintf(text, sizeof text, "lan[%s]:%d", host, identity.lu);
		}
		else
			snprintf(text, sizeof text, "%d", identity.lu);
		address = text;
		serial = session.Serial();
		lu = identity.lu;
		return 0;
	});
	if (result != 0)
		return 0;
	if (handle != 0)
		return handle;

	// iopen takes the library lock exclusively: it runs with no lock held here.
	const int opened = iopen(address.c_str());
	if (opened == 0)
		return 0;
	int existing = 0;
	const int recorded = SessionCall(id, [&](Session& session) {
		// The handle may have been closed and reused during the open; the serial shows whether it
		// is still the same session.
		if (session.Serial() != serial)
			throw LibraryError(I_ERR_BADID);
		if (session.InterfaceSession() != 0)
		{
			existing = session.InterfaceSession(); // another thread got there first
			return 0;
		}
		// Asked again, so that the new interface session is recorded only if the LU is the one it
		// was opened for.
		if (IdentifyDeviceSession(session).lu != lu)
			throw LibraryError(I_ERR_BADID);
		Session& created = Sessions().Get(opened);
		session.SetInterfaceSession(opened);
		// From now on iclose refuses this handle, and closing the device session closes it too.
		created.SetImplicit();
		return 0;
	});
	if (recorded != 0 || existing != 0)
	{
		// The session just opened is surplus here. It has not been marked implicit, so iclose
		// accepts it. The result is the other thread's handle, or 0 if recording failed.
		iclose(opened);
		return existing;
	}
	return opened;
}

// On a little-endian host, conversion to or from big-endian is a plain byte reversal, so both
// functions share Swap.
extern "C" ORNA_API int iswap(void* data, uint32_t count, int size) { return Swap(data, count, size); }
extern "C" ORNA_API int ibeswap(void* data, uint32_t count, int size) { return Swap(data, count, size); }

// Arguments are not checked, so null data or an odd size also gives 0, unlike iswap.
extern "C" ORNA_API int ileswap(void*, uint32_t, int)
{
	// The host is little-endian already.
	return 0;
}
