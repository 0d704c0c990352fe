// acs_settings FILE INTERFACE ADDRESS: writes a new settings file whose source is the orna32 address
// INTERFACE,ADDRESS, so that the program opens connected to it (scripts/run --acsim).
#include "document/AcsdeskDoc.h"
#include "transport/CInstrumentIO.h"

#include <charconv>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
	int address = -1;
	if (argc == 4)
		std::from_chars(argv[3], argv[3] + std::strlen(argv[3]), address);
	if (address < 0 || address > 30)
	{
		std::fputs("Usage: acs_settings FILE INTERFACE ADDRESS(0-30)\n", stderr);
		return 2;
	}
	acs::CAcsdeskDoc document;
	document.OnNewDocument();
	// The file keeps the address whether or not an instrument answers there now.
	document.OpenLiveSource(acs::IOT_QXIB, argv[2], address, 5000);
	return document.OnSaveDocument(argv[1]) ? 0 : 1;
}
