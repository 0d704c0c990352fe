// IEEE-488 operations.
#include "ItemRequest.h"

#include <algorithm>

namespace orna {

namespace {

namespace gpib {
// Each shape gives the request code, the buffer size in bytes and the item size: 2, 2 is one
// 16-bit item, 4, 4 one 32-bit item, and 0, 0 a request without data.
constexpr RequestShape BusStatus{0x20001, 2, 2};
constexpr RequestShape AtnCtl{0x20002, 2, 2};
constexpr RequestShape RenCtl{0x20003, 2, 2};
constexpr RequestShape PassCtl{0x20004, 4, 4};
constexpr RequestShape PPoll{0x20005, 4, 4};
constexpr RequestShape PPollConfig{0x20006, 4, 4};
constexpr RequestShape Llo{0x20008, 0, 0};
constexpr RequestShape BusAddr{0x2000A, 4, 4};
constexpr RequestShape PPollResp{0x2000B, 4, 4};
constexpr RequestShape GetT1Delay{0x2000C, 2, 2};
constexpr RequestShape SetT1Delay{0x2000D, 2, 2};
constexpr RequestShape PulseIfc{0x2000F, 0, 0};
// No RequestShape here, because the buffer size changes with the length of each piece.
constexpr int SendCmd = 0x20000;
constexpr int CommandPiece = 40;
constexpr int16_t MinT1Delay = 350;
constexpr int16_t MaxT1Delay = 2400;
} // namespace gpib

} // namespace

} // namespace orna

using namespace orna;

extern "C" ORNA_API int igpibbusstatus(int id, int16_t request, int16_t* result)
{
	// Item 0 is used both ways: it carries the request number to the driver and the answer back.
	return ItemRequest(id, gpib::BusStatus, {request}, {{0, result, true}});
}
extern "C" ORNA_API int igpibatnctl(int id, int16_t state) { return ItemRequest(id, gpib::AtnCtl, {state}); }
extern "C" ORNA_API int igpibrenctl(int id, int16_t state) { return ItemRequest(id, gpib::RenCtl, {state}); }
extern "C" ORNA_API int igpibpassctl(int id, int32_t address) { return ItemRequest(id, gpib::PassCtl, {address}); }
extern "C" ORNA_API int igpibppoll(int id, uint32_t* result)
{
	// No input items, so the driver gets a zeroed item and its answer is read from the same place.
	return ItemRequest(id, gpib::PPoll, {}, {{0, result, true}});
}
extern "C" ORNA_API int igpibppollconfig(int id, int32_t configuration)
{
	return ItemRequest(id, gpib::PPollConfig, {configuration});
}
extern "C" ORNA_API int igpibllo(int id) { return ItemRequest(id, gpib::Llo, {}); }
extern "C" ORNA_API int igpibbusaddr(int id, int32_t address) { return ItemRequest(id, gpib::BusAddr, {address}); }
extern "C" ORNA_API int igpibppollresp(int id, int32_t response)
{
	return ItemRequest(id, gpib::PPollResp, {response});
}
extern "C" ORNA_API int igpibgett1delay(int id, int16_t* delay)
{
	return ItemRequest(id, gpib::GetT1Delay, {}, {{0, delay, true}});
}
extern "C" ORNA_API int igpibsett1delay(int id, int16_t delay)
{
	// A delay out of range is moved to the nearest limit instead of being refused: 100 is sent as
	// 350 and 3000 as 2400.
	return ItemRequest(id, gpib::SetT1Delay, {std::clamp(delay, gpib::MinT1Delay, gpib::MaxT1Delay)});
}
extern "C" ORNA_API int igpibpulseifc(int id) { return ItemRequest(id, gpib::PulseIfc, {}); }

extern "C" ORNA_API int igpibsendcmd(int id, const char* commands, int count)
{
	return SessionCall(id, [&](Session& session) {
		Require(commands);
		// A count of 0 passes, skips the loop and returns 0 without a request.
		if (count < 0)
			throw LibraryError(I_ERR_PARAM);
		// Held across all pieces so that no other thread's request on this session comes between
		// them. Control takes the same lock again, which only nests because the lock is recursive
		// for its owner.
		ExclusiveGuard guard(session.Lock());
		for (int sent = 0; sent < count; sent += gpib::CommandPiece)
		{
			RequestBuffer piece{};
			// 100 bytes go out as 40, 40 and 20. The first failing piece ends the call, and the
			// pieces before it have already been sent.
			const int length = std::min(count - sent, gpib::CommandPiece);
			std::copy_n(commands + sent, length, piece.begin());
			if (const int result = session.Control(gpib::SendCmd, length, 1, piece.data()))
				return result;
		}
		return 0;
	});
}
