/*
 * Gives tests a scratch directory, byte-exact file reading and writing, and a CR LF splitter.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir()
{
	const char* base = std::getenv("TMPDIR");
	// mkdtemp replaces the X's in place, turning the pattern into the real path.
	std::string pattern = std::string(base && *base ? base : "/tmp") + "/acs-test-XXXXXX";
	if (!mkdtemp(pattern.data()))
		throw std::runtime_error("mkdtemp failed");
	m_path = pattern;
}

TempDir::~TempDir()
{
	// With an error_code, a failed removal is not thrown from the destructor.
	std::error_code ec;
	std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const
{
	const std::string path = File(name);
	std::ofstream(path, std::ios::binary) << content;
	return path;
}

std::string ReadTextFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> CrLfLines(const std::string& text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	// A CR LF CR LF B gives "A", "" and "B"; a lone LF does not split.
	for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
		lines.push_back(text.substr(start, end - start));
	if (start < text.size())
		lines.push_back(text.substr(start));
	return lines;
}
