// Memory-mapped interfaces: mapping through the driver, and plain peek and poke.
#include "ItemRequest.h"

#include <cstring>

namespace orna {

namespace {

// Twelve bytes make three 32-bit items, matching the items array in imapinfo.
constexpr RequestShape MapInfo{ORNA_CTL_MAPINFO, 12, 4};
constexpr RequestShape BlockMode{ORNA_CTL_BLOCKMODE, 2, 2};

} // namespace

} // namespace orna

using namespace orna;

extern "C" ORNA_API void* imap(int id, int space, uint32_t start, uint32_t count, void* suggested)
{
	// Goes in as the caller's suggestion and comes out as what the driver stored there. It is
	// returned only on result 0, so a failed call gives null and not the suggestion.
	void* address = suggested;
	const int result = SessionCall(id, [&](Session& session) {
		return session.CallDriver(&DriverTable::drvMap, session.Flags(), session.Timeout(), &address, space, start,
			count);
	});
	return result == 0 ? address : nullptr;
}

extern "C" ORNA_API int iunmap(int id, void* address, int space, uint32_t start, uint32_t count)
{
	return SessionCall(id, [&](Session& session) {
		// Unmapping needs both entries: drvMap is tested here and drvUnmap by CallDriver, and
		// either one missing gives I_ERR_NOTSUPP.
		if (!session.Area().table.drvMap)
			return static_cast<int>(I_ERR_NOTSUPP);
		return session.CallDriver(&DriverTable::drvUnmap, address, space, start, count);
	});
}

extern "C" ORNA_API int imapinfo(int id, int space, uint32_t* base, uint32_t* size)
{
	return SessionCall(id, [&](Session& session) {
		Require(base);
		Require(size);
		// Item 0 takes the space in and is part of the answer on return: the base is the sum of
		// items 0 and 1. An answer of 0x1000, 0x200, 0x40 gives base 0x1200 and size 0x40.
		uint32_t items[3] = {static_cast<uint32_t>(space), 0, 0};
		const int result = session.Control(MapInfo.code, MapInfo.bufferSize, MapInfo.itemSize, items);
		*base = items[0] + items[1];
		*size = items[2];
		return result;
	});
}

extern "C" ORNA_API int igetblockmode(int id, int16_t* mode)
{
	return ItemRequest(id, BlockMode, {}, {{0, mode, true}});
}

// The peeks and pokes use no session and no lock. Volatile makes each call a real access of the
// pointer's width; the address must be mapped and aligned, and is not checked for null.
extern "C" ORNA_API uint8_t ibpeek(const volatile uint8_t* address) { return *address; }
extern "C" ORNA_API uint16_t iwpeek(const volatile uint16_t* address) { return *address; }
extern "C" ORNA_API uint32_t ilpeek(const volatile uint32_t* address) { return *address; }
extern "C" ORNA_API void ibpoke(volatile uint8_t* address, uint8_t value) { *address = value; }
extern "C" ORNA_API void iwpoke(volatile uint16_t* address, uint16_t value) { *address = value; }
extern "C" ORNA_API void ilpoke(volatile uint32_t* address, uint32_t value) { *address = value; }
