// The configuration queries: the list of logical units and one interface's record.
#include "Config.h"
#include "DriverLoader.h"
#include "Frame.h"

#include <cstring>

using namespace orna;

// Takes no lock, since the list does not change after it is built. The array belongs to the
// library, and the caller reads up to the -1.
extern "C" ORNA_API int igetlulist(const int** list)
{
	return FreeCall([&] {
		Require(list);
		*list = LibraryConfiguration().luList.data();
		return 0;
	});
}

extern "C" ORNA_API int igetluinfo(int lu, ConfigRecord* record)
{
	return FreeCall([&] {
		// Exclusive, because BindDriver may change the module cache.
		ExclusiveGuard library(LibraryLock());
		if (lu < 0)
			throw LibraryError(I_ERR_PARAM);
		Require(record);
		*record = ConfigRecord();
		// From here a failure leaves its trace in the record: cleared when the LU is unknown,
		// filled from the configuration when the driver fails to bind.
		const InterfaceEntry* entry = FindInterfaceByLu(LibraryConfiguration(), lu);
		if (!entry)
			throw LibraryError(I_ERR_NOINTF);
		*record = entry->record;
		const DriverBinding binding =
			BindDriver(std::string(record->driverName, strnlen(record->driverName, sizeof record->driverName)));
		if (binding.status == BindStatus::NoModule)
			throw LibraryError(I_ERR_BADCONFIG);
		if (binding.status == BindStatus::NoEntry)
			throw LibraryError(I_ERR_OS);
		// The driver may complete the record.
		DriverArea scratch{};
		// The driver writes its table into the scratch area, which is then dropped; no session is
		// opened.
		binding.getEntry(&scratch, record);
		return 0;
	});
}
