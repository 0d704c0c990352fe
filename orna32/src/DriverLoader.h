// Driver modules "<BaseDir>/drivers/<name>32.so": finding, loading and binding their entry.
#pragma once

#include "orna32drv.h"

#include <string>

namespace orna {

enum class BindStatus
{
	Bound,
	NoModule, // no plain name, no file, a full module cache or a failed load
	NoEntry   // the module lacks "<name>_getentry" (and has been unloaded again)
};

struct DriverBinding
{
	BindStatus status = BindStatus::NoModule;
	GetEntryFunction getEntry = nullptr;
};

// Call under the exclusive LibraryLock: the module cache is not otherwise guarded.
DriverBinding BindDriver(const std::string& driverName);

// The three library functions handed to every driver's drvSetCallbacks.
const LibraryCallbacks& DriverCallbacks();

} // namespace orna
