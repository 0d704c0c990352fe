// The InterruptGate functions that drivers register through their callbacks, and the process-wide
// count of iintroff holds that decides what the gates are told.
#pragma once

#include "orna32drv.h"

namespace orna {

// Callbacks handed to drivers: register (add = 1) or remove (add = 0) a gate; 1 when handlers may run.
void RegisterInterruptGate(InterruptGate gate, int add);
void QueryHandlersEnabled(int* enabled);

// Tells every registered gate whether handlers may run.
void CallInterruptGates(int allowed);

// Nesting count of holds; 0 means handlers may run. Change it through these two, which return
// the count after the change.
int InterruptOffCount();
int AddInterruptOff(int delta);

} // namespace orna
