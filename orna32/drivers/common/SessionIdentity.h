// Who a driver session is, and the control requests that ask about it.
#pragma once

#include "orna32drv.h"

#include <cstdint>

namespace orna::drivers {

struct SessionIdentity
{
	int type = I_SESS_INTF;
	int primary = -1;
	int secondary = -1;
	int lu = 0;
	int interfaceType = 0;
};

// Puts a 32-bit word at the index of a control request's buffer, when the buffer reaches that far.
void PutWord(void* buffer, int bufferSize, int index, int32_t value);

// Answers a control request about the session (interface and session type, address, LU, driver
// version); false for any other request.
bool AnswerIdentity(const SessionIdentity& identity, int code, int bufferSize, void* buffer);

} // namespace orna::drivers
