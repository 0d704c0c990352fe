// GPIO, RS-232 and LAN gateway operations: requests of the common shape only.
#include "ItemRequest.h"

namespace orna {

namespace {

namespace gpio {
// The three values are control code, buffer bytes and item bytes: 8 and 4 make two 32-bit items,
// one for the request and one for its value or answer.
constexpr RequestShape Ctrl{ORNA_CTL_GPIO_CTRL, 8, 4};
constexpr RequestShape Stat{ORNA_CTL_GPIO_STAT, 8, 4};
// One 16-bit item fills the whole buffer, so a width goes out and comes back in item 0.
constexpr RequestShape SetWidth{ORNA_CTL_GPIO_SETWIDTH, 2, 2};
constexpr RequestShape GetWidth{ORNA_CTL_GPIO_GETWIDTH, 2, 2};
} // namespace gpio

namespace serial {
constexpr RequestShape Ctrl{ORNA_CTL_SERIAL_CTRL, 8, 4};
constexpr RequestShape Stat{ORNA_CTL_SERIAL_STAT, 8, 4};
constexpr RequestShape MclCtrl{ORNA_CTL_SERIAL_MCLCTRL, 8, 4};
constexpr RequestShape MclStat{ORNA_CTL_SERIAL_MCLSTAT, 8, 4};
// Zero sizes mean that nothing travels with the call; the control code is the whole request.
constexpr RequestShape Break{ORNA_CTL_SERIAL_BREAK, 0, 0};
} // namespace serial

namespace lan {
constexpr RequestShape Timeout{ORNA_CTL_LAN_TIMEOUT, 4, 4};
constexpr RequestShape GetTimeout{ORNA_CTL_LAN_GETTIMEOUT, 4, 4};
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
	// The request goes out in item 0 and the answer is taken from item 1, which is bytes 4 to 7 of
	// the 8-byte buffer.
	return ItemRequest(id, gpio::Stat, {request}, {{1, result, true}});
}
extern "C" ORNA_API int igpiosetwidth(int id, int16_t width) { return ItemRequest(id, gpio::SetWidth, {width}); }
extern "C" ORNA_API int igpiogetwidth(int id, int16_t* width)
{
	// There is no input, and the buffer has room for a single item, so the answer index is 0 and
	// not 1 as in the status calls.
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
	// As with the other two-item requests, the line number stays in item 0 and the state comes
	// back in item 1.
	return ItemRequest(id, serial::MclStat, {line}, {{1, state, false}});
}
extern "C" ORNA_API int iserialbreak(int id) { return ItemRequest(id, serial::Break, {}); }

extern "C" ORNA_API int ilantimeout(int id, int32_t timeout) { return ItemRequest(id, lan::Timeout, {timeout}); }
extern "C" ORNA_API int ilangettimeout(int id, int32_t* timeout)
{
	return ItemRequest(id, lan::GetTimeout, {}, {{0, timeout, true}});
}
