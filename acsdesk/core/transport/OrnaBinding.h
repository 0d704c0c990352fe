// The orna32 library loaded by name at run time, with the nine entry points the connection uses.
#pragma once

#include <cstdint>
#include <orna32.h>
#include <string>

namespace acs {

class OrnaBinding
{
public:
	enum class LoadResult { Loaded, LoadFailed, MissingEntry };

	using IopenFn = int (*)(const char* address);
	using IcloseFn = int (*)(int handle);
	using IwriteFn = int (*)(int handle, const char* data, uint32_t count, int end, uint32_t* written);
	using IreadFn = int (*)(int handle, char* buffer, uint32_t size, int* reason, uint32_t* count);
	using ItermchrFn = int (*)(int handle, int character);
	using ItimeoutFn = int (*)(int handle, int32_t timeout);
	using IclearFn = int (*)(int handle);
	using IgeterrnoFn = int (*)();
	using IgeterrstrFn = const char* (*)(int error);
	using IgetlulistFn = int (*)(const int** list);
	using IgetluinfoFn = int (*)(int lu, ConfigRecord* record);

	OrnaBinding() = default;
	~OrnaBinding();
	OrnaBinding(const OrnaBinding&) = delete;
	OrnaBinding& operator=(const OrnaBinding&) = delete;

	// $ACSDESK_ORNA_LIB, else "liborna32.so.<major>" through the loader's search and then beside the program
	// (<prefix>/lib next to <prefix>/bin).
	LoadResult Load();
	// false when the loader refused to let the library go.
	bool Unload();
	bool IsLoaded() const { return m_module != nullptr; }
	// The file that was (or would have been) loaded, for the messages that name it.
	const std::string& FileName() const { return m_fileName; }

	// The library's text for an error number; empty when it has none.
	std::string ErrorText(int error) const;

	IopenFn iopen = nullptr;
	IcloseFn iclose = nullptr;
	IwriteFn iwrite = nullptr;
	IreadFn iread = nullptr;
	ItermchrFn itermchr = nullptr;
	ItimeoutFn itimeout = nullptr;
	IclearFn iclear = nullptr;  // optional
	IgeterrnoFn igeterrno = nullptr;
	IgeterrstrFn igeterrstr = nullptr;
	// The interface list, for auto-detect; optional like iclear.
	IgetlulistFn igetlulist = nullptr;
	IgetluinfoFn igetluinfo = nullptr;

private:
	void ClearEntries();

	void* m_module = nullptr;
	std::string m_fileName;
};

} // namespace acs
