/*
 * Finds the library, loads it and fills the function pointers, which are usable only between a
 * successful Load and the next Unload. A second Load while loaded changes nothing. If a required
 * entry is missing, the library is unloaded again; the optional entries may stay null, so callers
 * test them before use.
 */
#include "OrnaBinding.h"

#include <cstdlib>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace acs {

namespace {

// The run-time name (liborna32.so.<major>): the unversioned name comes only with the development files.
constexpr const char* DefaultLibrary = ACS_ORNA_SONAME;

std::string BesideProgram(const char* fileName)
{
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return {};
	// readlink writes no terminator, so the length it returned bounds the string. From
	// /opt/x/bin/prog the two cuts give /opt/x/bin and then /opt/x, and the result is /opt/x/lib/
	// plus the file name.
	std::string program(path, static_cast<size_t>(length));
	std::string binDir = program.substr(0, program.rfind('/'));
	return binDir.substr(0, binDir.rfind('/')) + "/lib/" + fileName;
}

template <typename Fn> bool Bind(void* module, const char* name, Fn& entry)
{
	entry = reinterpret_cast<Fn>(dlsym(module, name));
	return entry != nullptr;
}

} // namespace

OrnaBinding::~OrnaBinding()
{
	Unload();
}

OrnaBinding::LoadResult OrnaBinding::Load()
{
	if (m_module)
		return LoadResult::Loaded;
	const char* overridden = std::getenv("ACSDESK_ORNA_LIB");
	if (overridden && *overridden)
	{
		// A name from the environment is final: if it does not load, the default is not tried.
		m_fileName = overridden;
		m_module = dlopen(m_fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
	}
	else
	{
		m_fileName = DefaultLibrary;
		m_module = dlopen(DefaultLibrary, RTLD_NOW | RTLD_LOCAL);
		if (!m_module)
		{
			std::string beside = BesideProgram(DefaultLibrary);
			if (!beside.empty() && access(beside.c_str(), F_OK) == 0)
			{
				m_fileName = beside;
				m_module = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
			}
		}
	}
	if (!m_module)
		return LoadResult::LoadFailed;

	// The single & evaluates each Bind, where && would stop at the first missing entry and leave
	// the later pointers unset.
	bool complete = Bind(m_module, "itermchr", itermchr) & Bind(m_module, "iread", iread)
		& Bind(m_module, "iwrite", iwrite) & Bind(m_module, "iopen", iopen) & Bind(m_module, "iclose", iclose)
		& Bind(m_module, "itimeout", itimeout) & Bind(m_module, "igeterrno", igeterrno)
		& Bind(m_module, "igeterrstr", igeterrstr);
	Bind(m_module, "iclear", iclear);
	Bind(m_module, "igetlulist", igetlulist);
	Bind(m_module, "igetluinfo", igetluinfo);
	if (!complete)
	{
		// A library we cannot use is not kept loaded.
		Unload();
		return LoadResult::MissingEntry;
	}
	return LoadResult::Loaded;
}

bool OrnaBinding::Unload()
{
	// Cleared even before dlclose, so no pointer into unloaded code remains.
	ClearEntries();
	if (!m_module)
		return true;
	bool freed = dlclose(m_module) == 0;
	m_module = nullptr;
	return freed;
}

std::string OrnaBinding::ErrorText(int error) const
{
	const char* text = igeterrstr ? igeterrstr(error) : nullptr;
	return text ? text : "";
}

void OrnaBinding::ClearEntries()
{
	iopen = nullptr;
	iclose = nullptr;
	iwrite = nullptr;
	iread = nullptr;
	itermchr = nullptr;
	itimeout = nullptr;
	iclear = nullptr;
	igeterrno = nullptr;
	igeterrstr = nullptr;
	igetlulist = nullptr;
	igetluinfo = nullptr;
}

} // namespace acs
