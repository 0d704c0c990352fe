// libFuzzer target: any bytes read as a ".set" settings file. A file that reads must write back to
// a file that reads to the same bytes again.
#include "document/AcsdeskDoc.h"
#include "platform/BinaryArchive.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The canonical bytes of what the document holds after reading these bytes; empty when they do not read.
std::vector<uint8_t> ReadAndWrite(const uint8_t* data, size_t size)
{
	acs::CAcsdeskDoc doc;
	acs::ArchiveReader reader(data, size);
	try
	{
		acs::ArchiveReader tag(data, size);
		if (tag.ReadText() != acs::CAcsdeskDoc::VersionTag)
			return {};
		doc.Serialize(reader);
	}
	catch (const acs::ArchiveFormatError&)
	{
		return {};
	}
	acs::ArchiveWriter writer;
	doc.Serialize(writer);
	return writer.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::vector<uint8_t> written = ReadAndWrite(data, size);
	if (written.empty())
		return 0;
	if (ReadAndWrite(written.data(), written.size()) != written)
		std::abort();
	return 0;
}
