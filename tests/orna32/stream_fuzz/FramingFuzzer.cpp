// libFuzzer target: the stream drivers' reply framing fed the same bytes whole and as they might arrive
// (pieces of random sizes, read into buffers of random sizes), which must cut the same messages; both
// are checked against the scanner taken one byte at a time.
#include "StreamSession.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Framed
{
	std::vector<std::string> messages;  // each with the reason bits that ended it, as text
	std::string rest;                   // bytes after the last message end
};

// Small sizes from the control bytes, cycling; 0 means "all that is there".
class Sizes
{
public:
	Sizes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
	size_t Next()
	{
		if (m_size == 0)
			return 0;
		return m_data[m_next++ % m_size];
	}

private:
	const uint8_t* m_data;
	size_t m_size;
	size_t m_next = 0;
};

Framed Frame(const std::string& wire, int termChar, Sizes* arrival, Sizes* reads)
{
	Framed framed;
	orna::stream::ReplyScanner scanner;
	size_t start = 0;
	size_t end = 0;
	std::vector<char> buffer;
	while (start < wire.size())
	{
		if (start == end)
		{
			const size_t piece = arrival ? arrival->Next() : 0;
			end = piece == 0 ? wire.size() : std::min(wire.size(), end + piece);
		}
		const size_t room = reads ? reads->Next() : 0;
		buffer.resize(room == 0 ? wire.size() + 1 : room);
		int reason = 0;
		const size_t moved = scanner.Frame(wire.data() + start, end - start, buffer.data(), buffer.size(), termChar, reason);
		if (moved == 0 && buffer.size() > 0)
			std::abort();
		start += moved;
		framed.rest.append(buffer.data(), moved);
		if (reason != 0)
		{
			framed.messages.push_back(std::to_string(reason) + ":" + framed.rest);
			framed.rest.clear();
		}
	}
	return framed;
}

// The same with Take alone, one byte at a time.
Framed ByteByByte(const std::string& wire, int termChar)
{
	Framed framed;
	orna::stream::ReplyScanner scanner;
	for (const char c : wire)
	{
		framed.rest.push_back(c);
		const bool wasText = scanner.InText();
		const bool end = scanner.Take(static_cast<unsigned char>(c));
		const bool termination = termChar >= 0 && wasText && static_cast<unsigned char>(c) == termChar;
		if (end || termination)
		{
			framed.messages.push_back(std::to_string((end ? 4 : 0) | (termination ? 2 : 0)) + ":" + framed.rest);
			framed.rest.clear();
		}
	}
	return framed;
}

bool operator==(const Framed& a, const Framed& b)
{
	return a.messages == b.messages && a.rest == b.rest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
		return 0;
	// The first byte picks the termination character (none, or a byte that may be in the data), the
	// second how many of the following bytes steer the sizes; the rest is the wire.
	const int termChar = data[0] < 128 ? -1 : data[0] & 0x7F;
	const size_t controls = std::min<size_t>(data[1] % 16, size - 2);
	Sizes arrival(data + 2, controls);
	Sizes reads(data + 2 + controls / 2, controls - controls / 2);
	const std::string wire(reinterpret_cast<const char*>(data + 2 + controls), size - 2 - controls);

	const Framed whole = Frame(wire, termChar, nullptr, nullptr);
	if (!(whole == ByteByByte(wire, termChar)))
		std::abort();
	if (!(Frame(wire, termChar, &arrival, &reads) == whole))
		std::abort();
	return 0;
}
