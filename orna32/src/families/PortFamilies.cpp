// GPIO, RS-232 and LAN gateway operations: requests of the common shape only.
#include "ItemRequest.h"

namespace orna {

namespace {

namespace gpio {
constexpr RequestShape Ctrl{0x30000, 8, 4};
constexpr RequestShape Stat{0x30001, 8, 4};
constexpr RequestShape SetWidth{0x30002, 2, 2};
constexpr RequestShape GetWidth{0x30003, 2, 2};
} // namespace gpio

namespace serial {
constexpr RequestShape Ctrl{0x40000, 8, 4};
constexpr RequestShape Stat{0x40001, 8, 4};
constexpr RequestShape MclCtrl{0x40002, 8, 4};
constexpr RequestShape MclStat{0x40004, 8, 4};
constexpr RequestShape Break{0x40008, 0, 0};
} // namespace serial

namespace lan {
constexpr RequestShape Timeout{0x60000, 4, 4};
constexpr RequestShape GetTimeout{0x60001, 4, 4};
} // namespace lan

} // namespace

} // namespace orna

using namespace orna;

extern "C" ORNA_API int igpioctrl(int id, int32_t request, uint32_t value)
{
	return ItemRequest(id, gpio::Ctrl, {request, value});
}
extern "C" ORNA_API int igpiostat(int id, int32_t request, uint32_t* result)
{
	return ItemRequest(id, gpio::Stat, {request}, {{1, result, true}});
}
extern "C" ORNA_API int igpiosetwidth(int id, int16_t width) { return ItemRequest(id, gpio::SetWidth, {width}); }
extern "C" ORNA_API int igpiogetwidth(int id, int16_t* width)
{
	return ItemRequest(id, gpio::GetWidth, {}, {{0, width, false}});
}

extern "C" ORNA_API int iserialctrl(int id, int32_t request, uint32_t value)
{
	return ItemRequest(id, serial::Ctrl, {request, value});
}
extern "C" ORNA_API int iserialstat(int id, int32_t request, uint32_t* result)
{
	return ItemRequest(id, serial::Stat, {request}, {{1, result, false}});
}
extern "C" ORNA_API int iserialmclctrl(int id, int32_t line, int32_t state)
{
	return ItemRequest(id, serial::MclCtrl, {line, state});
}
extern "C" ORNA_API int iserialmclstat(int id, int32_t line, int32_t* state)
{
	return ItemRequest(id, serial::MclStat, {line}, {{1, state, false}});
}
extern "C" ORNA_API int iserialbreak(int id) { return ItemRequest(id, serial::Break, {}); }

extern "C" ORNA_API int ilantimeout(int id, int32_t timeout) { return ItemRequest(id, lan::Timeout, {timeout}); }
extern "C" ORNA_API int ilangettimeout(int id, int32_t* timeout)
{
	return ItemRequest(id, lan::GetTimeout, {}, {{0, timeout, true}});
}
