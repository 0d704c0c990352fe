/*
 * Builds the small item buffer of a driver request, sends it and hands the answer back.
 * ItemRequest checks the required targets first, fills a zeroed buffer through PutItem, and copies
 * items out of that same buffer after the driver call.
 */
#include "ItemRequest.h"

#include <cstring>

namespace orna {

// Keeps the low bytes of value in host byte order: -1 with itemSize 2 is stored as 0xFFFF. The
// caller must keep index * itemSize + itemSize within the buffer.
void PutItem(RequestBuffer& buffer, int itemSize, int index, int64_t value)
{
	unsigned char* at = buffer.data() + index * itemSize;
	switch (itemSize)
	{
	case 1:
		*at = static_cast<uint8_t>(value);
		break;
	case 2:
	{
		const auto word = static_cast<uint16_t>(value);
		std::memcpy(at, &word, sizeof word);
		break;
	}
	default:
	{
		const auto word = static_cast<uint32_t>(value);
		std::memcpy(at, &word, sizeof word);
		break;
	}
	}
}

void BoundedTextCopy(unsigned char* to, const unsigned char* from, size_t size)
{
	const void* end = std::memchr(from, 0, size);
	const size_t length = end ? static_cast<size_t>(static_cast<const unsigned char*>(end) - from) : size;
	std::memcpy(to, from, length);
	std::memset(to + length, 0, size - length);
}

int ItemRequest(int handle, const RequestShape& shape, std::initializer_list<int64_t> in,
	std::initializer_list<ItemOut> out)
{
	return SessionCall(handle, [&](Session& session) {
		for (const ItemOut& item : out)
			if (item.required)
				Require(item.target);
		RequestBuffer buffer{};
		int index = 0;
		for (const int64_t value : in)
			PutItem(buffer, shape.itemSize, index++, value);
		const int result = session.Control(shape.code, shape.bufferSize, shape.itemSize, buffer.data());
		// Where the driver left the buffer alone, the target receives the input item or zero.
		for (const ItemOut& item : out)
			if (item.target)
				std::memcpy(item.target, buffer.data() + item.item * shape.itemSize, static_cast<size_t>(shape.itemSize));
		return result;
	});
}

} // namespace orna
