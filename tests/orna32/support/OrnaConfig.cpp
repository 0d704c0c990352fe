/*
 * Builds the text of an orna32 configuration and loads private copies of the library that read it.
 * The setters append to lists, and Text() puts the general and Params lines before the collected
 * ones, which keep their call order. An OrnaInstance makes its library read the configuration
 * inside the constructor, so ORNA_CONFIG may change afterwards. An OrnaApi holds plain pointers
 * into the instance's module, so it must not be used once that instance is gone.
 */
#include "OrnaConfig.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <type_traits>

std::string OrnaBuildBaseDir() { return ORNA_BUILD_BASEDIR; }

OrnaConfig& OrnaConfig::Interface(int slot, const std::string& type, const std::string& lu, const std::string& name,
	const std::vector<std::string>& parameters)
{
	const std::string section = "INTF" + std::to_string(slot);
	Set(section, "Interface", type);
	Set(section, "LU", lu);
	Set(section, "SymbolicName", name);
	Set(section, "Board", "0");
	Set(section, "Unit", "0");
	static const std::map<std::string, std::vector<std::string>> keys = {
		{"tcpip", {"Host", "Port", "Address"}},
		{"serial", {"Device", "Baud", "Address"}},
		{"vxi11", {"Host", "Device", "Port", "Address"}},
	};
	// Parameters take their keys by position. For "tcpip" the first two become Host and Port, and
	// a fourth, beyond the listed keys, becomes P4. A type without a list, such as "test", starts
	// at P1.
	const auto own = keys.find(type);
	if (own == keys.end() && type != "test")
		m_otherTypes.push_back(type);
	for (size_t i = 0; i < parameters.size(); i++)
		Set(section, own != keys.end() && i < own->second.size() ? own->second[i] : "P" + std::to_string(i + 1),
			parameters[i]);
	return *this;
}

OrnaConfig& OrnaConfig::Set(const std::string& section, const std::string& key, const std::string& value)
{
	// The section header is repeated with each key, so sections can be set in any order and mixed.
	m_lines.push_back("[" + section + "]\n" + key + " = " + value);
	return *this;
}

OrnaConfig& OrnaConfig::WithoutBaseDir()
{
	m_withBaseDir = false;
	return *this;
}

std::string OrnaConfig::TestKeys()
{
	std::string keys = "LU, SymbolicName, Type, Board, Unit";
	for (int i = 1; i <= 16; i++)
		keys += ", P" + std::to_string(i);
	return keys;
}

std::string OrnaConfig::Text() const
{
	std::string text;
	// BaseDir must come before the first section header, or it would belong to that section.
	if (m_withBaseDir)
		text += "BaseDir = " + m_baseDir + "\n";
	text += "[Params]\ntest = " + TestKeys() + "\n";
	for (const std::string& type : m_otherTypes)
		text += type + " = " + TestKeys() + "\n";
	text += "tcpip = LU, SymbolicName, Type, Board, Unit, Host, Port, Address\n";
	text += "serial = LU, SymbolicName, Type, Board, Unit, Device, Baud, Address\n";
	text += "vxi11 = LU, SymbolicName, Type, Board, Unit, Host, Device, Port, Address\n";
	for (const std::string& line : m_lines)
		text += line + "\n";
	return text;
}

std::string OrnaConfig::WriteTo(const TempDir& dir) const { return dir.Write("orna.conf", Text()); }

std::string OrnaConfig::Install(const TempDir& dir) const
{
	const std::string path = WriteTo(dir);
	setenv("ORNA_CONFIG", path.c_str(), 1);
	return path;
}

OrnaInstance::OrnaInstance(const std::string& configPath)
{
	// dlopen hands back the loaded module when it is given the same file again, so separate static
	// data needs a separate file.
	const std::string copy = m_dir.File("liborna32.so");
	std::filesystem::copy_file(ORNA_LIBRARY_FILE, copy);
	setenv("ORNA_CONFIG", configPath.c_str(), 1);
	m_handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!m_handle)
		throw std::runtime_error(std::string("cannot load the library copy: ") + dlerror());
	// The configuration is read on first use: read it now, while ORNA_CONFIG names this one.
	const int* list = nullptr;
	Get<int(const int**)>("igetlulist")(&list);
}

OrnaInstance::~OrnaInstance()
{
	// This runs before m_dir is destroyed, so the copy is unloaded before its directory object
	// goes.
	if (m_handle)
		dlclose(m_handle);
}

void* OrnaInstance::Symbol(const char* name) const
{
	void* symbol = dlsym(m_handle, name);
	if (!symbol)
		throw std::runtime_error(std::string("no symbol ") + name);
	return symbol;
}

// Binds each member to the symbol of the same name. The member's own type supplies the signature,
// and a missing symbol makes Symbol() throw.
OrnaApi::OrnaApi(const OrnaInstance& instance)
#define ORNA_BIND(name) name(instance.Get<std::remove_pointer_t<decltype(name)>>(#name))
	: ORNA_BIND(iopen), ORNA_BIND(iclose), ORNA_BIND(iwrite), ORNA_BIND(iread), ORNA_BIND(itimeout),
	  ORNA_BIND(itermchr), ORNA_BIND(iclear), ORNA_BIND(ilock), ORNA_BIND(iunlock), ORNA_BIND(isetlockwait),
	  ORNA_BIND(igeterrno), ORNA_BIND(igetsesstype), ORNA_BIND(igetintftype), ORNA_BIND(igetlu),
	  ORNA_BIND(igetdevaddr), ORNA_BIND(ireadstb), ORNA_BIND(itrigger), ORNA_BIND(igetlulist),
	  ORNA_BIND(igetluinfo)
#undef ORNA_BIND
{
}
