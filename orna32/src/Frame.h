// The frame every exported function runs in. An exported function that takes a handle is
//
//     extern "C" ORNA_API int ifoo(int id, int* out)
//     {
//         return orna::SessionCall(id, [&](orna::Session& session) {
//             orna::Require(out);                               // 5 for a null pointer
//             return session.Control(code, size, item, buffer); // session lock around the driver
//         });
//     }
//
// SessionCall takes the LibraryLock shared, looks the handle up (4 when it names no session), runs
// the work, turns a LibraryError thrown anywhere inside into its number, releases every lock and
// then reports a non-zero result (thread error number, ErrorHandler). FreeCall does the same for
// functions without a handle (reported with handle 0). No exception leaves either.
#pragma once

#include "Errors.h"
#include "Session.h"

#include <new>

namespace orna {

template <typename Work>
int SessionCall(int handle, Work&& work)
{
	int result;
	try
	{
		SharedGuard library(LibraryLock());
		result = work(Sessions().Get(handle));
	}
	catch (const LibraryError& error)
	{
		result = error.Number();
	}
	catch (const std::bad_alloc&)
	{
		result = I_ERR_NORSRC;
	}
	return Report(handle, result);
}

template <typename Work>
int FreeCall(Work&& work)
{
	int result;
	try
	{
		result = work();
	}
	catch (const LibraryError& error)
	{
		result = error.Number();
	}
	catch (const std::bad_alloc&)
	{
		result = I_ERR_NORSRC;
	}
	return Report(0, result);
}

} // namespace orna
