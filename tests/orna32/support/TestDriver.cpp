#include "TestDriver.h"

#include <dlfcn.h>
#include <stdexcept>
#include <string>

TestDriverState& TestDriver()
{
	static TestDriverState* state = [] {
		// The same file the library loads for driver "test": dlopen hands both the one module.
		void* module = dlopen(ORNA_BUILD_BASEDIR "/drivers/test32.so", RTLD_NOW | RTLD_LOCAL);
		if (!module)
			throw std::runtime_error(std::string("cannot load test32.so: ") + dlerror());
		auto get = reinterpret_cast<TestDriverState* (*)()>(dlsym(module, "orna_test_driver_state"));
		if (!get)
			throw std::runtime_error("test32.so has no orna_test_driver_state");
		return get();
	}();
	return *state;
}
