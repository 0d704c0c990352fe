// libFuzzer target: the ASCII array parser against a plain from_chars reading of the same tokens, and
// the block reader over a peer that hands out the input like a stream driver (stopping at line feeds,
// in pieces no larger than asked for), which must keep within its bounds whatever the bytes say.
#include "ArrayReplies.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace {

bool IsSeparator(char c)
{
	return c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// What the parser promises: tokens cut at commas and white space, each read as a decimal number (a
// leading plus sign allowed), 0 for a token that is no number.
size_t ReferenceParse(std::string_view text, double* values, size_t capacity)
{
	size_t count = 0;
	size_t i = 0;
	while (count < capacity)
	{
		while (i < text.size() && IsSeparator(text[i]))
			++i;
		if (i == text.size())
			break;
		size_t end = i;
		while (end < text.size() && !IsSeparator(text[end]))
			++end;
		const char* start = text.data() + i;
		if (*start == '+' && end - i > 1)
			++start;
		double value = 0;
		const auto [next, error] = std::from_chars(start, text.data() + end, value, std::chars_format::general);
		(void)next;
		values[count++] = error == std::errc() ? value : 0.0;
		i = end;
	}
	return count;
}

bool Same(double a, double b)
{
	if (std::isnan(a) || std::isnan(b))
		return std::isnan(a) && std::isnan(b);
	return std::memcmp(&a, &b, sizeof a) == 0;
}

// Hands out the wire like a stream driver: a read stops after a line feed, at the size asked for, or
// after `piece` bytes when the peer trickles; an empty wire is a timeout.
class Peer
{
public:
	Peer(std::string_view wire, size_t piece) : m_wire(wire), m_piece(piece) {}

	int Read(uint8_t* buffer, size_t size, size_t& received)
	{
		received = 0;
		if (m_wire.empty())
			return 15;
		size_t n = std::min({size, m_wire.size(), m_piece});
		if (const void* lf = std::memchr(m_wire.data(), '\n', n))
			n = size_t(static_cast<const char*>(lf) - m_wire.data()) + 1;
		std::memcpy(buffer, m_wire.data(), n);
		m_wire.remove_prefix(n);
		received = n;
		m_total += n;
		return 0;
	}

	size_t Total() const { return m_total; }

private:
	std::string_view m_wire;
	size_t m_piece;
	size_t m_total = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 3)
		return 0;
	const size_t capacity = data[0] % 64;
	const size_t keep = size_t(data[1]) * 3;
	const size_t piece = data[2] == 0 ? SIZE_MAX : data[2];
	const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

	std::vector<double> values(capacity + 1);
	std::vector<double> reference(capacity + 1);
	const size_t count = acs::ParseAsciiArray(text, values.data(), capacity);
	if (count != ReferenceParse(text, reference.data(), capacity))
		std::abort();
	for (size_t i = 0; i < count; ++i)
		if (!Same(values[i], reference[i]))
			std::abort();

	acs::BlockHeader header;
	const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
	if (acs::ParseBlockHeader(bytes, header) == acs::BlockHeaderState::Valid
		&& (header.headerLength > bytes.size() || header.headerLength > 11))
		std::abort();

	Peer peer(text, piece);
	const acs::BlockReply reply = acs::ReceiveBlock(
		[&](uint8_t* buffer, size_t length, size_t& received) { return peer.Read(buffer, length, received); }, keep);
	if (reply.data.size() > keep || reply.received != peer.Total() || reply.received > text.size())
		std::abort();
	if (reply.wellFormed && header.definite && reply.data.size() > header.dataLength)
		std::abort();
	std::vector<double> singles(keep / 4 + 1);
	if (acs::DecodeSingles(reply.data, singles.data(), singles.size()) > reply.data.size() / 4)
		std::abort();
	return 0;
}
