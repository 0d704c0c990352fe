// The source's array replies: comma-separated decimal text, and definite-length blocks of
// little-endian single-precision numbers.
#pragma once

#include "transport/Transport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace acs {

// Converts the tokens of a reply (cut at commas and white space) into values until the array is
// full or the tokens end; returns the number stored. A token that is no number stores 0.
size_t ParseAsciiArray(std::string_view text, double* values, size_t capacity);

enum class BlockHeaderState { Incomplete, Valid, Invalid };

// "#", a digit d, then d digits giving the byte count; "#0" is the indefinite form, whose data runs
// to the end of the message.
struct BlockHeader
{
	size_t headerLength = 0;
	size_t dataLength = 0;
	bool definite = true;
};

BlockHeaderState ParseBlockHeader(std::span<const uint8_t> bytes, BlockHeader& header);

// Widens the complete 4-byte values of the data, least significant byte first; returns the number stored.
size_t DecodeSingles(std::span<const uint8_t> data, double* values, size_t capacity);

// One raw read of the transport: fills at most size bytes, sets received, returns 0 or an error number.
using RawRead = std::function<int(uint8_t* buffer, size_t size, size_t& received)>;

// Bytes kept where they were received: the buffer of the reply, of which a part is seen.
class ReceivedBytes
{
public:
	ReceivedBytes() = default;
	ReceivedBytes(std::unique_ptr<uint8_t[]> buffer, size_t offset, size_t size)
		: m_buffer(std::move(buffer)), m_offset(offset), m_size(size)
	{
	}

	const uint8_t* data() const { return m_buffer.get() + m_offset; }
	size_t size() const { return m_size; }
	bool empty() const { return m_size == 0; }
	const uint8_t* begin() const { return data(); }
	const uint8_t* end() const { return data() + m_size; }

private:
	std::unique_ptr<uint8_t[]> m_buffer;
	size_t m_offset = 0;
	size_t m_size = 0;
};

struct BlockReply
{
	int result = 0;              // the first failing read's error number, 0 when none failed
	bool wellFormed = false;     // the reply began with a block header
	size_t received = 0;         // bytes of the whole reply
	ReceivedBytes data;          // the block's bytes as far as received, at most the kept count
	bool endless = false;        // the reply had not ended within the limit below and was given up
};

// Reads one block reply to its end: the whole block and the line end after it, with as many reads as
// the transport needs (a stream may stop at a line-feed byte inside the data), so that nothing of it
// is left to be taken for the reply of the next query. Only the first keepBytes data bytes are kept;
// a reply that has not ended after keepBytes + IO_LONGEST_REPLY bytes is given up (endless): an
// indefinite block, a line without end, or a length no source sends.
BlockReply ReceiveBlock(const RawRead& read, size_t keepBytes);

} // namespace acs
