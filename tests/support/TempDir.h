// A private directory under $TMPDIR, removed with everything in it when the object goes.
#pragma once

#include <string>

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
