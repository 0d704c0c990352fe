// Configurations for orna32 in tests: written to a temporary file and named by ORNA_CONFIG.
#pragma once

#include "TempDir.h"
#include "orna32.h"

#include <string>
#include <vector>

// BaseDir of the configuration the build writes: drivers are in "<BaseDir>/drivers".
std::string OrnaBuildBaseDir();

// Builds the text of a configuration. The "Params" lines for the drivers "test", "tcpip", "serial"
// and "vxi11" are always present (LU, SymbolicName, Type, Board, Unit, then P1..P16 for "test";
// Host, Port, Address for "tcpip"; Device, Baud, Address for "serial"; Host, Device, Port, Address
// for "vxi11").
class OrnaConfig
{
public:
	explicit OrnaConfig(std::string baseDir = OrnaBuildBaseDir()) : m_baseDir(std::move(baseDir)) {}

	// Section INTF<slot> with the given type word, LU and name, and the driver's own parameters.
	OrnaConfig& Interface(int slot, const std::string& type, const std::string& lu, const std::string& name,
		const std::vector<std::string>& parameters = {});
	// Any other line: ("Devices", "dmm", "qxib7,5"), ("Aliases", "gpib", "test"), ...
	OrnaConfig& Set(const std::string& section, const std::string& key, const std::string& value);
	OrnaConfig& WithoutBaseDir();

	// The parameter keys of "test" (and of any other type word given to Interface()).
	static std::string TestKeys();

	std::string Text() const;
	// Writes "orna.conf" into the directory and returns its path.
	std::string WriteTo(const TempDir& dir) const;
	// Writes it and sets ORNA_CONFIG to it.
	std::string Install(const TempDir& dir) const;

private:
	std::string m_baseDir;
	bool m_withBaseDir = true;
	std::vector<std::string> m_lines; // "[section]\nkey = value"
	std::vector<std::string> m_otherTypes;
};

// A private copy of liborna32.so, loaded with its own session table, module cache and
// configuration (read from ORNA_CONFIG as it is when the instance is made).
class OrnaInstance
{
public:
	explicit OrnaInstance(const std::string& configPath);
	~OrnaInstance();
	OrnaInstance(const OrnaInstance&) = delete;
	OrnaInstance& operator=(const OrnaInstance&) = delete;

	template <typename Function>
	Function* Get(const char* name) const
	{
		return reinterpret_cast<Function*>(Symbol(name));
	}

private:
	void* Symbol(const char* name) const;

	TempDir m_dir;
	void* m_handle = nullptr;
};

// The functions of one OrnaInstance, bound by name.
struct OrnaApi
{
	explicit OrnaApi(const OrnaInstance& instance);

	decltype(&::iopen) iopen;
	decltype(&::iclose) iclose;
	decltype(&::iwrite) iwrite;
	decltype(&::iread) iread;
	decltype(&::itimeout) itimeout;
	decltype(&::itermchr) itermchr;
	decltype(&::iclear) iclear;
	decltype(&::ilock) ilock;
	decltype(&::iunlock) iunlock;
	decltype(&::isetlockwait) isetlockwait;
	decltype(&::igeterrno) igeterrno;
	decltype(&::igetsesstype) igetsesstype;
	decltype(&::igetintftype) igetintftype;
	decltype(&::igetlu) igetlu;
	decltype(&::igetdevaddr) igetdevaddr;
	decltype(&::ireadstb) ireadstb;
	decltype(&::itrigger) itrigger;
	decltype(&::igetlulist) igetlulist;
	decltype(&::igetluinfo) igetluinfo;
};
