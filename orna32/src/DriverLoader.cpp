/*
 * Maps a driver name to its entry function by loading a shared object and looking up one symbol.
 * BindDriver checks the name, takes the module from the cache or loads it, and drops it again when
 * the symbol is missing. The cache is plain shared state that relies on the caller's exclusive
 * lock.
 */
#include "DriverLoader.h"

#include "Config.h"
#include "InterruptGates.h"

#include <cctype>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace orna {

namespace {

constexpr size_t ModuleCacheSize = 40;

struct CachedModule
{
	std::string fileName;
	void* handle;
};

std::vector<CachedModule> g_moduleCache;

std::vector<CachedModule>& ModuleCache() { return g_moduleCache; }

// A configuration value reaches dlopen only as a plain name, never as a path.
bool IsPlainDriverName(const std::string& name)
{
	if (name.empty())
		return false;
	for (const char c : name)
		if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
			return false;
	return true;
}

// A full cache blocks new files, while modules already in it are still found.
void* LoadModule(const std::string& fileName)
{
	std::vector<CachedModule>& cache = ModuleCache();
	for (const CachedModule& module : cache)
		if (strcasecmp(module.fileName.c_str(), fileName.c_str()) == 0)
			return module.handle;
	const std::string path = LibraryConfiguration().baseDir + "/drivers/" + fileName;
	if (access(path.c_str(), F_OK) != 0 || cache.size() >= ModuleCacheSize)
		return nullptr;
	// RTLD_NOW makes unresolved symbols fail here rather than in a later driver call; RTLD_LOCAL
	// keeps one driver's symbols from satisfying another's.
	void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (handle)
		cache.push_back({fileName, handle});
	return handle;
}

// The cache entry goes together with the handle, so that no later lookup returns a closed module.
void ForgetModule(void* handle)
{
	std::vector<CachedModule>& cache = ModuleCache();
	std::erase_if(cache, [&](const CachedModule& module) { return module.handle == handle; });
	dlclose(handle);
}

} // namespace

DriverBinding BindDriver(const std::string& driverName)
{
	if (!IsPlainDriverName(driverName))
		return {};
	// For the name "abc" the file is abc32.so and the symbol abc_getentry.
	void* module = LoadModule(driverName + "32.so");
	if (!module)
		return {};
	void* entry = dlsym(module, (driverName + "_getentry").c_str());
	if (!entry)
	{
		ForgetModule(module);
		return {BindStatus::NoEntry, nullptr};
	}
	return {BindStatus::Bound, reinterpret_cast<GetEntryFunction>(entry)};
}

const LibraryCallbacks& DriverCallbacks()
{
	// Static storage keeps the table valid for drivers that hold on to the pointer.
	static const LibraryCallbacks callbacks{RegisterInterruptGate, QueryHandlersEnabled, orna_put_log};
	return callbacks;
}

} // namespace orna
