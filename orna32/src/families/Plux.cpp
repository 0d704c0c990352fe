// PLUX module bus operations. The module bus carries 16-bit values high byte first.
#include "ItemRequest.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orna {

namespace {

namespace plux {
constexpr RequestShape EventMask{0x50000, 1, 1};
constexpr RequestShape SetError{0x50001, 128, 1};
constexpr RequestShape ClearError{0x50002, 2, 2};
constexpr int FirstInfo = 0x50003; // binary part, then five texts up to 0x50008
constexpr RequestShape Module{0x50009, 4, 2};
constexpr RequestShape Command{0x5000A, 128, 1};
constexpr RequestShape SetStb{0x5000B, 1, 1};
constexpr size_t Block = 128;
constexpr int InfoBlocks = 6;
// The 128-byte block less the three 16-bit values in front of the text: 128 - 6 = 122.
constexpr size_t MaxErrorText = 122;
// Byte 127 of a command reply: the top bit says that 127 more bytes follow this buffer.
constexpr unsigned char MoreFollows = 0x80;
constexpr int FullPiece = 127;
} // namespace plux

// Writes two bytes whatever the host's byte order: 0x1234 at 2 puts 0x12 in byte 2 and 0x34 in
// byte 3.
void PutBigEndian(RequestBuffer& buffer, size_t at, uint16_t value)
{
	buffer[at] = static_cast<unsigned char>(value >> 8);
	buffer[at + 1] = static_cast<unsigned char>(value);
}

int Send(Session& session, const RequestShape& shape, RequestBuffer& buffer)
{
	return session.Control(shape.code, shape.bufferSize, shape.itemSize, buffer.data());
}

// Appends a reply piece, keeping what fits in the caller's buffer.
void TakePiece(const RequestBuffer& buffer, int pieceLength, char* reply, int size, int& length)
{
	// The length grows by the whole piece even when only part fits, so the caller can see that the
	// reply was cut. With size 200 and length 127, a piece of 127 copies 73 bytes and leaves
	// length at 254.
	const int room = std::max(0, size - length);
	std::copy_n(buffer.begin(), std::min(room, pieceLength), reply + std::min(length, size));
	length += pieceLength;
}

} // namespace

} // namespace orna

using namespace orna;

extern "C" ORNA_API int ipluxeventmask(int id, uint8_t mask) { return ItemRequest(id, plux::EventMask, {mask}); }
extern "C" ORNA_API int ipluxclearerror(int id, uint16_t value) { return ItemRequest(id, plux::ClearError, {value}); }
extern "C" ORNA_API int ipluxmodule(int id, uint16_t a, uint16_t b, uint16_t* result)
{
	// The answer comes back in item 0, the place where a was sent.
	return ItemRequest(id, plux::Module, {a, b}, {{0, result, true}});
}
extern "C" ORNA_API int ipluxsetstb(int id, uint8_t status) { return ItemRequest(id, plux::SetStb, {status}); }

extern "C" ORNA_API int ipluxseterror(int id, uint16_t a, uint16_t b, const char* text, uint16_t c, uint16_t* result)
{
	return SessionCall(id, [&](Session& session) {
		Require(text);
		Require(result);
		// Looks at no more than 123 bytes, enough to tell a text of 122, which passes, from a
		// longer one.
		const size_t length = strnlen(text, plux::MaxErrorText + 1);
		if (length > plux::MaxErrorText)
			throw LibraryError(I_ERR_PARAM);
		RequestBuffer buffer{};
		PutBigEndian(buffer, 0, a);
		PutBigEndian(buffer, 2, b);
		PutBigEndian(buffer, 4, c);
		// No terminator is copied: a shorter text is followed by the zeros of the buffer, and one
		// of 122 bytes fills it to the end.
		std::copy_n(text, length, buffer.begin() + 6);
		// The answer replaces a in the first two bytes, high byte first, and is stored whatever
		// the status.
		const int status = Send(session, plux::SetError, buffer);
		*result = static_cast<uint16_t>(buffer[0] << 8 | buffer[1]);
		return status;
	});
}

extern "C" ORNA_API int ipluxinfo(int id, uint16_t a, uint16_t b, unsigned char* record)
{
	return SessionCall(id, [&](Session& session) {
		Require(record);
		// Six requests with consecutive codes fill 6 * 128 = 768 bytes, which record must be able
		// to hold. A failure returns at once and leaves the blocks already copied in place.
		for (int block = 0; block < plux::InfoBlocks; block++)
		{
			RequestBuffer buffer{};
			PutBigEndian(buffer, 0, a);
			PutBigEndian(buffer, 2, b);
			if (const int result = session.Control(plux::FirstInfo + block, plux::Block, 1, buffer.data()))
				return result;
			unsigned char* out = record + block * plux::Block;
			if (block == 0)
			{
				// Binary: byte 127 is the length of what precedes it.
				const size_t length = std::min<size_t>(buffer[plux::Block - 1], plux::Block - 1);
				// The length was capped at 127, so a length byte of 200 copies 127 bytes. Bytes of
				// the record between the length and byte 127 are not written.
				std::copy_n(buffer.begin(), length, out);
				out[plux::Block - 1] = static_cast<unsigned char>(length);
			}
			else
				BoundedTextCopy(out, buffer.data(), plux::Block);
		}
		return 0;
	});
}

extern "C" ORNA_API int ipluxcmd(int id, uint16_t command, uint8_t a, uint8_t b, char* reply, int size, int* length)
{
	return SessionCall(id, [&](Session& session) {
		if (reply && size < 0)
			throw LibraryError(I_ERR_PARAM);
		RequestBuffer buffer{};
		// Byte 1 is 1 when the caller gave no reply buffer; the reply loop below is then skipped
		// and total stays 0.
		buffer[1] = reply ? 0 : 1;
		PutBigEndian(buffer, 2, command);
		buffer[4] = a;
		buffer[5] = b;
		int total = 0;
		// Held from the command to its last reply piece, so that another thread's command cannot
		// come between them.
		ExclusiveGuard guard(session.Lock());
		int result = Send(session, plux::Command, buffer);
		if (result == 0 && reply)
		{
			while (result == 0 && (buffer[plux::Block - 1] & plux::MoreFollows))
			{
				// A driver that never ends the reply must not run the length past int.
				if (total > std::numeric_limits<int>::max() - 2 * plux::FullPiece)
					throw LibraryError(I_ERR_OVERFLOW);
				// The limit above leaves room for two pieces, this one and a final one of up to
				// 127 bytes, so neither addition can pass the largest int.
				TakePiece(buffer, plux::FullPiece, reply, size, total);
				// Byte 0 is 0 in the first request and 1 in each request for a further piece.
				buffer[0] = 1;
				result = Send(session, plux::Command, buffer);
			}
			// The loop ended with the top bit clear, so byte 127 is now the length of the last
			// piece. A reply of 300 bytes arrives as 127, 127 and 46.
			if (result == 0)
				TakePiece(buffer, buffer[plux::Block - 1], reply, size, total);
		}
		// Also stored after a failed request, and then counts the pieces taken before the failure.
		if (length)
			*length = total;
		return result;
	});
}
