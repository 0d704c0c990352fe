// libFuzzer target: any text read as the library's configuration file, and any text after a NUL byte
// read as address texts (one per line) that are parsed and looked up in the interfaces built from it.
#include "Address.h"
#include "Config.h"
#include "Errors.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Ends the process with abort() instead of assert(), so a broken rule stops the run in builds with
// NDEBUG too, and libFuzzer keeps the input as a crash.
void Check(bool condition)
{
	if (!condition)
		std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string_view input(reinterpret_cast<const char*>(data), size);
	const size_t split = input.find('\0');
	const std::string_view text = input.substr(0, split);
	// Without a NUL, split is npos and split + 1 wraps to 0, so an unguarded substr would take the
	// whole configuration text as addresses too.
	const std::string_view addresses = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

	const orna::Configuration configuration = orna::BuildConfiguration(orna::ConfigStore::FromText(text));
	Check(configuration.interfaces.size() <= 300);
	// The list ends with -1 even when no interface was built; the loop below stops one short of
	// that end mark and expects positive numbers before it.
	Check(!configuration.luList.empty() && configuration.luList.back() == -1);
	for (size_t i = 0; i + 1 < configuration.luList.size(); i++)
		Check(configuration.luList[i] > 0);
	for (const orna::InterfaceEntry& entry : configuration.interfaces)
		for (size_t k = 0; k < entry.parameters.size(); k++)
		{
			Check(entry.record.parameters[k] == entry.parameters[k].c_str());
			Check(entry.parameters[k].size() < 20);
		}

	size_t start = 0;
	while (start < addresses.size())
	{
		size_t end = addresses.find('\n', start);
		if (end == std::string_view::npos)
			end = addresses.size();
		const std::string_view address = addresses.substr(start, end - start);
		// Advanced before the parsing, so a line that throws is still left behind. On a last line
		// without a newline, start becomes size + 1 and the loop ends.
		start = end + 1;
		// The results of these three calls are dropped; they run only so that a crash or sanitizer
		// report inside them shows up.
		orna::ParseConfigNumber(address);
		orna::IsPlainName(address);
		configuration.store.Read("Devices", address, orna::DevicesSentinel, 256);
		// A LibraryError is an accepted answer to a malformed address; an exception of another
		// type leaves the target and counts as a finding.
		try
		{
			const orna::ParsedAddress parsed = orna::ParseAddress(address);
			Check(parsed.primary >= -3 && parsed.secondary >= -1);
			if (const orna::InterfaceEntry* entry = orna::FindInterface(configuration, parsed.interfacePart))
				Check(strnlen(entry->record.driverName, sizeof entry->record.driverName) < 20);
		}
		catch (const orna::LibraryError&)
		{
		}
	}
	return 0;
}
