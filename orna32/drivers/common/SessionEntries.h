// The driver entries of a module whose handle is its session object: each hands the call to the
// session, whose Write, Read, Control, Lock and Unlock take the entries' arguments.
#pragma once

#include "orna32drv.h"

#include <cstdint>

namespace orna::drivers {

template <typename Session>
struct SessionEntries
{
	static Session* Of(intptr_t handle) { return reinterpret_cast<Session*>(handle); }

	static int Close(intptr_t handle)
	{
		delete Of(handle);
		return 0;
	}

	static int Write(intptr_t handle, uint32_t flags, int32_t timeout, const char* data, uint32_t count,
		uint32_t* written)
	{
		return Of(handle)->Write(flags, timeout, data, count, written);
	}

	static int Read(intptr_t handle, uint32_t flags, int32_t timeout, int termChar, char* buffer, uint32_t size,
		uint32_t* count, int* reason)
	{
		return Of(handle)->Read(flags, timeout, termChar, buffer, size, count, reason);
	}

	static int Control(intptr_t handle, uint32_t flags, int32_t timeout, int code, int bufferSize, int, void* buffer)
	{
		return Of(handle)->Control(flags, timeout, code, bufferSize, buffer);
	}

	static int Lock(intptr_t handle, uint32_t flags, int32_t timeout) { return Of(handle)->Lock(flags, timeout); }
	static int Unlock(intptr_t handle) { return Of(handle)->Unlock(); }

	// Every entry but drvOpen, with no service requests or other interrupts: a module that has them
	// sets its own entries after.
	static void Fill(DriverTable& table)
	{
		table.drvClose = Close;
		table.drvWrite = Write;
		table.drvRead = Read;
		table.drvControl = Control;
		table.drvLock = Lock;
		table.drvUnlock = Unlock;
		table.drvOnSrq = [](intptr_t, SrqTrampoline, void*) -> int { return I_ERR_NOTSUPP; };
		table.drvOnIntr = [](intptr_t, IntrTrampoline, void*) -> int { return I_ERR_NOTSUPP; };
		table.drvSetIntr = [](intptr_t, int, int) -> int { return I_ERR_NOTSUPP; };
	}
};

} // namespace orna::drivers
