// Block copy and FIFO transfer: offered to the driver first, done here when it declines.
#include "Frame.h"

#include <cstdint>
#include <cstring>

namespace orna {

namespace {

// Mode = (kind * 10 + item width code), negative when each item's bytes are swapped.
enum class TransferKind
{
	Copy = 0,
	Push = 1,
	Pop = 2
};

// Bytes have nothing to swap; this overload exists so that Transfer compiles for all three widths.
// For 16 bits, 0x1234 becomes 0x3412.
uint8_t Swapped(uint8_t value) { return value; }
uint16_t Swapped(uint16_t value) { return __builtin_bswap16(value); }
uint32_t Swapped(uint32_t value) { return __builtin_bswap32(value); }

template <typename Item>
Item LoadItem(const void* from, uint32_t index)
{
	Item value;
	// Copied bytewise because the caller's memory need not be aligned for Item.
	std::memcpy(&value, static_cast<const unsigned char*>(from) + index * sizeof(Item), sizeof value);
	return value;
}

template <typename Item>
void StoreItem(void* to, uint32_t index, Item value)
{
	std::memcpy(static_cast<unsigned char*>(to) + index * sizeof(Item), &value, sizeof value);
}

// A FIFO is one device register: every item is a separate access to the same address.
template <typename Item>
void Transfer(TransferKind kind, bool swap, const void* source, void* destination, uint32_t count)
{
	// Copy steps through both sides, Push writes each item to the one destination address, and Pop
	// reads each item from the one source address. The volatile access keeps the compiler from
	// merging or dropping the repeated accesses. The FIFO address must be aligned for Item, unlike
	// the memory side.
	for (uint32_t i = 0; i < count; i++)
	{
		Item value = kind == TransferKind::Pop ? *static_cast<const volatile Item*>(source) : LoadItem<Item>(source, i);
		if (swap)
			value = Swapped(value);
		if (kind == TransferKind::Push)
			*static_cast<volatile Item*>(destination) = value;
		else
			StoreItem(destination, i, value);
	}
}

void LibraryTransfer(const void* source, void* destination, uint32_t count, int mode)
{
	// For example, -21 gives swap, magnitude 21, kind 2 (Pop) and width code 1, so 16-bit items
	// are popped and swapped.
	const bool swap = mode < 0;
	const int magnitude = swap ? -mode : mode;
	const auto kind = static_cast<TransferKind>(magnitude / 10);
	switch (magnitude % 10)
	{
	case 0:
		Transfer<uint8_t>(kind, swap, source, destination, count);
		break;
	case 1:
		Transfer<uint16_t>(kind, swap, source, destination, count);
		break;
	default:
		Transfer<uint32_t>(kind, swap, source, destination, count);
		break;
	}
}

// Answers that hand the transfer back to the library.
bool DriverDeclined(int result)
{
	// Any other result, success or error, is the driver's final answer and goes to the caller
	// without a transfer here.
	return result == I_ERR_NOTSUPP || result == I_ERR_OS || result == I_ERR_PARAM;
}

int BlockTransfer(int handle, const void* source, void* destination, uint32_t count, int mode)
{
	// Null pointers are accepted when count is 0, since no item is then touched.
	const auto checkPointers = [&] {
		if (count > 0 && (!source || !destination))
			throw LibraryError(I_ERR_PARAM);
	};
	// Handle 0 names no session, so there is no driver to ask and the library moves the data
	// itself.
	if (handle == 0)
		return FreeCall([&] {
			checkPointers();
			LibraryTransfer(source, destination, count, mode);
			return 0;
		});
	return SessionCall(handle, [&](Session& session) {
		// Checked before the driver is asked, so a bad pointer reaches neither the driver nor the
		// library's own loop.
		checkPointers();
		// Pointer-sized items: the addresses do not fit in 32 bits.
		const uintptr_t request[4] = {reinterpret_cast<uintptr_t>(source), reinterpret_cast<uintptr_t>(destination),
			count, static_cast<uintptr_t>(static_cast<intptr_t>(mode))};
		uintptr_t buffer[4];
		// The driver works on this copy. Mode was sign-extended on the way in, so -11 still reads
		// as -11 when the item is taken as signed.
		std::memcpy(buffer, request, sizeof buffer);
		const int result = session.Control(ORNA_CTL_BLOCKCOPY, sizeof buffer, sizeof(uintptr_t), buffer);
		if (!DriverDeclined(result))
			return result;
		// Starts again at item 0 with the caller's own arguments; nothing is taken from the buffer
		// the driver may have changed.
		LibraryTransfer(source, destination, count, mode);
		return 0;
	});
}

// Any nonzero swap negates the mode: 22 becomes -22. Mode 0 has no negative, which does no harm
// because byte items are not swapped.
int SwapMode(int mode, int swap) { return swap ? -mode : mode; }

} // namespace

} // namespace orna

using namespace orna;

extern "C" ORNA_API int ibblockcopy(int id, const void* source, void* destination, uint32_t count)
{
	return BlockTransfer(id, source, destination, count, 0);
}
extern "C" ORNA_API int iwblockcopy(int id, const void* source, void* destination, uint32_t count, int swap)
{
	return BlockTransfer(id, source, destination, count, SwapMode(1, swap));
}
extern "C" ORNA_API int ilblockcopy(int id, const void* source, void* destination, uint32_t count, int swap)
{
	return BlockTransfer(id, source, destination, count, SwapMode(2, swap));
}
extern "C" ORNA_API int ibpushfifo(int id, const void* source, void* fifo, uint32_t count)
{
	// Kind 1 (Push) times 10 plus width code 0 for bytes; the byte functions pass their mode
	// without SwapMode.
	return BlockTransfer(id, source, fifo, count, 10);
}
extern "C" ORNA_API int iwpushfifo(int id, const void* source, void* fifo, uint32_t count, int swap)
{
	return BlockTransfer(id, source, fifo, count, SwapMode(11, swap));
}
extern "C" ORNA_API int ilpushfifo(int id, const void* source, void* fifo, uint32_t count, int swap)
{
	return BlockTransfer(id, source, fifo, count, SwapMode(12, swap));
}
extern "C" ORNA_API int ibpopfifo(int id, const void* fifo, void* destination, uint32_t count)
{
	return BlockTransfer(id, fifo, destination, count, 20);
}
extern "C" ORNA_API int iwpopfifo(int id, const void* fifo, void* destination, uint32_t count, int swap)
{
	return BlockTransfer(id, fifo, destination, count, SwapMode(21, swap));
}
extern "C" ORNA_API int ilpopfifo(int id, const void* fifo, void* destination, uint32_t count, int swap)
{
	return BlockTransfer(id, fifo, destination, count, SwapMode(22, swap));
}
