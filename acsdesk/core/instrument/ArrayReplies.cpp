#include "ArrayReplies.h"

#include "platform/WidestVectors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <memory>
#include <vector>

namespace acs {

namespace {

// Commas and white space cut a reply into tokens.
constexpr auto kSeparators = [] {
	std::array<bool, 256> table{};
	for (unsigned char c : {',', ' ', '\n', '\r', '\t'})
		table[c] = true;
	return table;
}();

bool IsSeparator(char c)
{
	return kSeparators[static_cast<unsigned char>(c)];
}

constexpr size_t kLongestHeader = 11;      // "#9" and nine digits
constexpr size_t kLineEndRoom = 2;         // CR LF after the block
constexpr size_t kDiscardChunk = 65536;    // bytes beyond what is kept are read and dropped in pieces

// The short decimals that sources send ("-169.706", "1.2e-05") without the general algorithm: a
// mantissa below 2^53 and a power of ten up to 1e22 are both exact doubles, so one multiplication or
// division rounds exactly as from_chars does. Returns false for anything else, and for a token that
// does not end at a separator, so that the caller takes the general path.
bool ParseShortDecimal(const char*& p, const char* end, double& value)
{
	static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
		1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
	constexpr int kMostDigits = 15;
	constexpr int kLargestPower = 22;
	const char* q = p;
	const bool negative = q < end && *q == '-';
	if (q < end && (*q == '-' || *q == '+'))
		++q;
	uint64_t mantissa = 0;
	int digits = 0;
	int scale = 0;
	for (; q < end && *q >= '0' && *q <= '9'; ++q, ++digits)
		mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
	if (q < end && *q == '.')
	{
		for (++q; q < end && *q >= '0' && *q <= '9'; ++q, ++digits, --scale)
			mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
	}
	if (digits == 0 || digits > kMostDigits)
		return false;
	if (q < end && (*q == 'e' || *q == 'E'))
	{
		++q;
		const bool negativeExponent = q < end && *q == '-';
		if (q < end && (*q == '-' || *q == '+'))
			++q;
		int exponent = 0;
		int exponentDigits = 0;
		for (; q < end && *q >= '0' && *q <= '9' && exponentDigits < 4; ++q, ++exponentDigits)
			exponent = exponent * 10 + (*q - '0');
		if (exponentDigits == 0)
			return false;
		scale += negativeExponent ? -exponent : exponent;
	}
	if ((q < end && !IsSeparator(*q)) || scale > kLargestPower || scale < -kLargestPower)
		return false;
	const double magnitude = static_cast<double>(mantissa);
	const double scaled = scale >= 0 ? magnitude * kPowers[scale] : magnitude / kPowers[-scale];
	value = negative ? -scaled : scaled;
	p = q;
	return true;
}

} // namespace

size_t ParseAsciiArray(std::string_view text, double* values, size_t capacity)
{
	const char* p = text.data();
	const char* const end = p + text.size();
	size_t count = 0;
	while (count < capacity)
	{
		while (p < end && IsSeparator(*p))
			++p;
		if (p == end)
			break;
		if (ParseShortDecimal(p, end, values[count]))
		{
			++count;
			continue;
		}
		// from_chars takes no leading plus sign, which the source may send.
		const char* start = (*p == '+' && p + 1 < end) ? p + 1 : p;
		double value = 0;
		const auto [next, error] = std::from_chars(start, end, value, std::chars_format::general);
		values[count++] = error == std::errc() ? value : 0.0;
		p = error == std::errc() ? next : start;
		while (p < end && !IsSeparator(*p))
			++p;
	}
	return count;
}

BlockHeaderState ParseBlockHeader(std::span<const uint8_t> bytes, BlockHeader& header)
{
	if (bytes.empty())
		return BlockHeaderState::Incomplete;
	if (bytes[0] != '#')
		return BlockHeaderState::Invalid;
	if (bytes.size() < 2)
		return BlockHeaderState::Incomplete;
	if (bytes[1] < '0' || bytes[1] > '9')
		return BlockHeaderState::Invalid;
	const size_t digits = bytes[1] - '0';
	if (digits == 0)
	{
		header = {2, 0, false};
		return BlockHeaderState::Valid;
	}
	if (bytes.size() < 2 + digits)
		return BlockHeaderState::Incomplete;
	size_t length = 0;
	for (size_t i = 2; i < 2 + digits; ++i)
	{
		if (bytes[i] < '0' || bytes[i] > '9')
			return BlockHeaderState::Invalid;
		length = length * 10 + (bytes[i] - '0');
	}
	header = {2 + digits, length, true};
	return BlockHeaderState::Valid;
}

// Widening is most of a binary fetch's own work.
ACS_WIDEST_VECTORS size_t DecodeSingles(std::span<const uint8_t> data, double* values, size_t capacity)
{
	const size_t count = std::min(capacity, data.size() / 4);
	const uint8_t* p = data.data();
	for (size_t i = 0; i < count; ++i, p += 4)
	{
		const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
		values[i] = std::bit_cast<float>(bits);
	}
	return count;
}

BlockReply ReceiveBlock(const RawRead& read, size_t keepBytes)
{
	BlockReply reply;
	// The kept bytes never go beyond the longest header, the kept data and the line end: one buffer,
	// filled only by the reads.
	auto kept = std::make_unique_for_overwrite<uint8_t[]>(kLongestHeader + keepBytes + kLineEndRoom);
	size_t keptSize = 0;
	std::vector<uint8_t> discard;
	BlockHeader header;
	BlockHeaderState state = BlockHeaderState::Incomplete;
	size_t total = 0;
	bool endsWithLineFeed = false;
	const size_t limit = kLongestHeader + keepBytes + kLineEndRoom + IO_LONGEST_REPLY;
	for (;;)
	{
		if (total >= limit)
		{
			reply.endless = true;
			break;
		}
		const bool known = state == BlockHeaderState::Valid;
		const size_t keepLimit = (known ? header.headerLength : kLongestHeader) + keepBytes;
		const size_t expected = known && header.definite ? header.headerLength + header.dataLength : keepLimit;
		// Room for the line end beyond what is expected, so that a read shorter than asked tells that
		// the message ended.
		size_t request = std::min((expected > total ? expected - total : 0) + kLineEndRoom, limit - total);
		uint8_t* target;
		if (total < keepLimit)
		{
			request = std::min(request, keepLimit - total + kLineEndRoom);
			target = kept.get() + total;
		}
		else
		{
			request = std::min(request, kDiscardChunk);
			discard.resize(request);
			target = discard.data();
		}
		size_t received = 0;
		const int result = read(target, request, received);
		received = std::min(received, request);
		if (total < keepLimit)
			keptSize = total + received;
		total += received;
		if (received > 0)
			endsWithLineFeed = target[received - 1] == '\n';
		if (result != 0)
		{
			reply.result = result;
			break;
		}
		// Nothing more comes (a connection kind without raw reads).
		if (received == 0)
			break;
		if (state == BlockHeaderState::Incomplete)
			state = ParseBlockHeader({kept.get(), keptSize}, header);
		const bool messageEnded = endsWithLineFeed || received < request;
		if (state != BlockHeaderState::Valid && messageEnded)
			break;
		if (state == BlockHeaderState::Valid)
		{
			const bool blockComplete = !header.definite || total >= header.headerLength + header.dataLength;
			// A stream may stop at a line-feed byte inside the data: only a complete block can end the reply.
			if (blockComplete && messageEnded)
				break;
		}
	}
	reply.received = total;
	reply.wellFormed = state == BlockHeaderState::Valid;
	if (!reply.wellFormed)
		return reply;
	size_t dataEnd = std::min(keptSize, header.headerLength + keepBytes);
	if (header.definite)
		dataEnd = std::min(dataEnd, header.headerLength + header.dataLength);
	else if (dataEnd == total && endsWithLineFeed)
		--dataEnd;
	reply.data = ReceivedBytes(std::move(kept), header.headerLength, dataEnd - header.headerLength);
	return reply;
}

} // namespace acs
