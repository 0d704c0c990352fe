// Driver modules for the loader's limits. Built twice: as "noentry32.so", which lacks its
// "noentry_getentry", and as "cache32.so", which a test copies to "cache<n>32.so" (n = 0..40).
#include "orna32drv.h"

#ifdef ORNA_CACHE_MODULE

namespace {

int Open(const char*, int, int, int, const char*, const char*, ConfigRecord*, DriverArea* area)
{
	area->handle = 1;
	return 0;
}

int Close(intptr_t) { return 0; }

int Fill(DriverArea* area, ConfigRecord*)
{
	area->table.drvOpen = Open;
	area->table.drvClose = Close;
	return 0;
}

} // namespace

#define CACHE_ENTRY(n) \
	extern "C" __attribute__((visibility("default"))) int cache##n##_getentry(DriverArea* area, ConfigRecord* config) \
	{ \
		return Fill(area, config); \
	}
#define CACHE_ENTRIES10(d) \
	CACHE_ENTRY(d##0) CACHE_ENTRY(d##1) CACHE_ENTRY(d##2) CACHE_ENTRY(d##3) CACHE_ENTRY(d##4) \
	CACHE_ENTRY(d##5) CACHE_ENTRY(d##6) CACHE_ENTRY(d##7) CACHE_ENTRY(d##8) CACHE_ENTRY(d##9)
CACHE_ENTRY(0) CACHE_ENTRY(1) CACHE_ENTRY(2) CACHE_ENTRY(3) CACHE_ENTRY(4)
CACHE_ENTRY(5) CACHE_ENTRY(6) CACHE_ENTRY(7) CACHE_ENTRY(8) CACHE_ENTRY(9)
CACHE_ENTRIES10(1) CACHE_ENTRIES10(2) CACHE_ENTRIES10(3) CACHE_ENTRY(40)

#else

// Something for the module to hold; its entry function is what it lacks.
extern "C" __attribute__((visibility("default"))) int noentry_version() { return 1; }

#endif
