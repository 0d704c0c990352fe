// The shape of the interface-specific functions: a small buffer of equal-sized items filled from
// the arguments, one drvControl request under the session lock, items copied back to the caller.
#pragma once

#include "Frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace orna {

struct RequestShape
{
	int code;
	int bufferSize; // bytes
	int itemSize;   // 1, 2 or 4
};

// Where an item of the answer goes; the target has the item's size.
struct ItemOut
{
	int item;
	void* target;
	bool required; // a null target gives 5 before anything is sent
};

// Largest buffer any of these requests uses.
using RequestBuffer = std::array<unsigned char, 128>;

void PutItem(RequestBuffer& buffer, int itemSize, int index, int64_t value);

// Copies a text of at most size bytes, stopping at its terminator and zero-filling the rest; the
// result is terminated only when the text is shorter than size.
void BoundedTextCopy(unsigned char* to, const unsigned char* from, size_t size);

// The whole exported call: frame, buffer, request, copy out (also after a failed request).
int ItemRequest(int handle, const RequestShape& shape, std::initializer_list<int64_t> in,
	std::initializer_list<ItemOut> out = {});

} // namespace orna
