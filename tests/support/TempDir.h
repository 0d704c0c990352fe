// A private directory under $TMPDIR, removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class TempDir
{
public:
	TempDir();
	~TempDir();
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;

	const std::string& Path() const { return m_path; }
	std::string File(const std::string& name) const { return m_path + "/" + name; }
	// Writes the text to the named file and returns its path.
	std::string Write(const std::string& name, const std::string& content) const;

private:
	std::string m_path;
};

// The whole file as text; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);
// The lines of a text whose lines end in CR LF; text after the last line end is a last line of its own.
std::vector<std::string> CrLfLines(const std::string& text);

// Runs in another directory and returns to the old one when the object goes.
class ScopedWorkingDirectory
{
public:
	explicit ScopedWorkingDirectory(const std::string& path) : m_old(std::filesystem::current_path())
	{
		std::filesystem::current_path(path);
	}
	~ScopedWorkingDirectory() { std::filesystem::current_path(m_old); }
	ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
	ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
	std::filesystem::path m_old;
};
