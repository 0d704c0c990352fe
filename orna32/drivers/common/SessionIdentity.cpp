/*
 * Answers the control requests that need only the session's identity, and returns false for other
 * codes so that the caller can try its own. A buffer too small is left unwritten, yet the request
 * still counts as answered.
 */
#include "common/SessionIdentity.h"

namespace orna::drivers {

void PutWord(void* buffer, int bufferSize, int index, int32_t value)
{
	// Index 1 needs 8 bytes, so a 4-byte buffer for ORNA_CTL_DEVADDR receives the primary address
	// only.
	if (buffer && bufferSize >= (index + 1) * 4)
		static_cast<int32_t*>(buffer)[index] = value;
}

bool AnswerIdentity(const SessionIdentity& identity, int code, int bufferSize, void* buffer)
{
	switch (code)
	{
	case ORNA_CTL_INTFTYPE:
		PutWord(buffer, bufferSize, 0, identity.interfaceType);
		return true;
	case ORNA_CTL_SESSTYPE:
		PutWord(buffer, bufferSize, 0, identity.type);
		return true;
	case ORNA_CTL_DEVADDR:
		PutWord(buffer, bufferSize, 0, identity.primary);
		PutWord(buffer, bufferSize, 1, identity.secondary);
		return true;
	case ORNA_CTL_LU:
		PutWord(buffer, bufferSize, 0, identity.lu);
		return true;
	case ORNA_CTL_DRVVERSION:
		if (buffer && bufferSize >= 4)
		{
			static_cast<int16_t*>(buffer)[0] = 1;
			static_cast<int16_t*>(buffer)[1] = 0;
		}
		return true;
	default:
		return false;
	}
}

} // namespace orna::drivers
