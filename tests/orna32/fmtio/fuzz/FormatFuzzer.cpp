// libFuzzer target: arbitrary replies parsed with a fixed set of formats, and arbitrary formats
// printed into a bounded buffer.
#include "FormatArguments.h"
#include "FormattedStream.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Hands out separate zeroed areas for pointers (each starting with an int count of 16), small ints,
// ordinary doubles and a real stream for F.
class FuzzArguments final : public orna::FormatArguments
{
public:
	static constexpr size_t AreaSize = 64 * 1024;

	explicit FuzzArguments(std::FILE* file) : m_file(file) {}

	int Int() override { return static_cast<int>(m_next++ % 41) - 20; }
	double Double() override { return static_cast<double>(m_next++) * -1.25e-3; }
	void* Pointer() override
	{
		std::vector<unsigned char>& area = m_areas.emplace_back(AreaSize, 0);
		const int count = 16;
		std::memcpy(area.data(), &count, sizeof count);
		return area.data();
	}
	std::FILE* File() override { return m_file; }

private:
	std::FILE* m_file;
	std::vector<std::vector<unsigned char>> m_areas;
	unsigned m_next = 0;
};

// Output formats whose numbers stay small enough for the argument areas.
bool CountsAreBounded(std::string_view format)
{
	size_t digits = 0;
	for (const char c : format)
	{
		digits = c >= '0' && c <= '9' ? digits + 1 : 0;
		if (digits > 3)
			return false;
	}
	return true;
}

constexpr std::array ScanFormats = {
	"%d", "%hd", "%lf", "%f", "%,#d", "%,#lf", "%,#hd", "%,16f", "%#b", "%#wb", "%#lb", "%#Zb", "%#s",
	"%S", "%#[a-z0-9,]", "%[^,]", "%t", "%#T", "%R", "%c%#c", "%i%o%x%u", "%d,%lf;%s", "%,#lf%n",
	"%*d%*s%*[0-9]", "VOLT %d\n", "%%%e%g", "%F", "#%d",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
	std::FILE* sink = std::tmpfile();
	if ((data[0] & 0x80) == 0)
	{
		FuzzArguments args(sink);
		orna::MemoryStream stream;
		stream.ScanFromMemory(rest, ScanFormats[data[0] % ScanFormats.size()], args);
	}
	else if (CountsAreBounded(rest))
	{
		std::fputs("file contents for F", sink);
		std::rewind(sink);
		FuzzArguments args(sink);
		orna::MemoryStream stream;
		std::vector<char> target(4096);
		stream.PrintToMemory(target.data(), target.size(), rest.c_str(), args);
	}
	std::fclose(sink);
	return 0;
}
