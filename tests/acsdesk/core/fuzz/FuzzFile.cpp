/*
 * Puts fuzz input into a temporary file for code that takes a path. One file is created on first
 * use, rewritten for each input and removed at normal exit.
 */
#include "FuzzFile.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace {

std::string MakeFuzzFile()
{
	const char* tmp = std::getenv("TMPDIR");
	std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/acsdesk-fuzz-XXXXXX";
	const int fd = ::mkstemp(pattern.data());
	if (fd < 0)
		throw std::runtime_error("cannot create the fuzz file");
	::close(fd);
	return pattern;
}

struct FuzzFile
{
	std::string path = MakeFuzzFile();
	~FuzzFile() { ::unlink(path.c_str()); }
};

} // namespace

const std::string& WriteFuzzFile(const uint8_t* data, size_t size)
{
	static FuzzFile file;
	std::FILE* f = std::fopen(file.path.c_str(), "wb");
	// fclose is checked too, since buffered bytes may fail to reach the file only then.
	if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
		std::abort();
	return file.path;
}
