// VXI operations.
#include "ItemRequest.h"

#include <cstddef>
#include <cstring>

namespace orna {

namespace {

namespace vxi {
constexpr RequestShape WaitNormOp{0x10000, 0, 0};
constexpr RequestShape TrigOn{0x10001, 4, 4};
constexpr RequestShape TrigOff{0x10002, 4, 4};
// A single 4-byte item serves both ways: the request goes out in it and the result comes back in
// it.
constexpr RequestShape BusStatus{0x10003, 4, 4};
// 32 bytes are 256 bits, one for each address below MaxServants; change the two together.
constexpr RequestShape Servants{0x10004, 32, 1};
constexpr RequestShape WordSerial{0x10005, 4, 4};
constexpr RequestShape TrigRoute{0x1000A, 8, 4};
constexpr RequestShape GetTrigRoute{0x1000B, 8, 4};
constexpr RequestShape RmWords{0x1000F, 96, 2};
constexpr RequestShape RmTexts{0x10010, 48, 1};
constexpr int MaxServants = 256;
// Set in a word-serial request when a response is wanted, in the answer when the protocol failed.
constexpr uint32_t ResponseBit = 0x10000;
} // namespace vxi

// The buffer is passed for both directions, so callers fill it before the call and read the answer
// from the same bytes afterwards.
int Send(Session& session, const RequestShape& shape, RequestBuffer& buffer)
{
	return session.Control(shape.code, shape.bufferSize, shape.itemSize, buffer.data());
}

} // namespace

} // namespace orna

using namespace orna;

extern "C" ORNA_API int ivxiwaitnormop(int id) { return ItemRequest(id, vxi::WaitNormOp, {}); }
extern "C" ORNA_API int ivxitrigon(int id, uint32_t lines) { return ItemRequest(id, vxi::TrigOn, {lines}); }
extern "C" ORNA_API int ivxitrigoff(int id, uint32_t lines) { return ItemRequest(id, vxi::TrigOff, {lines}); }
extern "C" ORNA_API int ivxibusstatus(int id, int32_t request, uint32_t* result)
{
	return ItemRequest(id, vxi::BusStatus, {request}, {{0, result, true}});
}
extern "C" ORNA_API int ivxitrigroute(int id, uint32_t source, uint32_t destination)
{
	return ItemRequest(id, vxi::TrigRoute, {source, destination});
}
extern "C" ORNA_API int ivxigettrigroute(int id, uint32_t source, uint32_t* destination)
{
	return ItemRequest(id, vxi::GetTrigRoute, {source}, {{1, destination, true}});
}

extern "C" ORNA_API int ivxiservants(int id, int count, int32_t* list)
{
	return SessionCall(id, [&](Session& session) {
		Require(list);
		if (count < 1 || count > vxi::MaxServants)
			throw LibraryError(I_ERR_PARAM);
		RequestBuffer map{};
		const int result = Send(session, vxi::Servants, map);
		int found = 0;
		// The lowest addresses come first, and the scan stops once the list is full. Address 10,
		// for example, is byte 1, bit 2 of the map.
		for (int address = 0; address < vxi::MaxServants && found < count; address++)
			if (map[static_cast<size_t>(address / 8)] & (1u << (address % 8)))
				list[found++] = address;
		// Unused entries become -1, so the caller finds the end of a short list without a separate
		// count.
		while (found < count)
			list[found++] = -1;
		return result;
	});
}

extern "C" ORNA_API int ivxiws(int id, uint16_t command, uint16_t* response, uint16_t* error)
{
	return SessionCall(id, [&](Session& session) {
		RequestBuffer buffer{};
		// The flag sits just above the 16-bit command: 0x1234 with a response wanted is sent as
		// 0x11234.
		PutItem(buffer, 4, 0, command | (response ? vxi::ResponseBit : 0));
		int result = Send(session, vxi::WordSerial, buffer);
		uint32_t word = 0;
		std::memcpy(&word, buffer.data(), sizeof word);
		const auto low = static_cast<uint16_t>(word);
		if (word & vxi::ResponseBit)
		{
			if (error)
				*error = low;
			// An error number from the call itself is kept; only a call that reported success is
			// turned into an I/O error here.
			if (result == 0)
				result = I_ERR_IO;
		}
		else if (response)
			*response = low;
		return result;
	});
}

extern "C" ORNA_API int ivxirminfo(int id, int address, VxiRmInfo* record)
{
	return SessionCall(id, [&](Session& session) {
		Require(record);
		if (address < -1 || address > 255)
			throw LibraryError(I_ERR_PARAM);
		RequestBuffer words{};
		// Address -1 passes the check above and is stored as 0xFFFF in the 16-bit item.
		PutItem(words, 2, 0, address);
		// An error here returns before the record is touched.
		if (const int result = Send(session, vxi::RmWords, words))
			return result;
		RequestBuffer texts{};
		// This request takes the address high byte first: 255 becomes 00 FF and -1 becomes FF FF.
		texts[0] = static_cast<unsigned char>(static_cast<uint16_t>(address) >> 8);
		texts[1] = static_cast<unsigned char>(address);
		// This result is only returned at the end, so the record is filled from the word data even
		// when the texts fail.
		const int result = Send(session, vxi::RmTexts, texts);

		// The record is packed: fill it by offsets.
		auto* out = reinterpret_cast<unsigned char*>(record);
		std::memset(out, 0, sizeof *record);
		std::memcpy(out + offsetof(VxiRmInfo, address), words.data(), 2);
		for (size_t text = 0; text < 3; text++)
			BoundedTextCopy(out + offsetof(VxiRmInfo, texts) + 16 * text, texts.data() + 16 * text, 16);
		std::memcpy(out + offsetof(VxiRmInfo, values), words.data() + 2, 14 * 2);
		// The eight 32-bit words start at byte 32. The address and the fourteen values end at byte
		// 30, so two bytes are skipped.
		std::memcpy(out + offsetof(VxiRmInfo, words), words.data() + 32, 8 * 4);
		return result;
	});
}
