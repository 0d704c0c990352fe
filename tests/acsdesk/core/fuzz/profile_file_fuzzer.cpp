// libFuzzer target: any bytes loaded as a ".mpf" modulation profile; a profile that loads must save and
// load back to the same steps.
#include "FuzzFile.h"
#include "tools/ModulationProfile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool SameBits(const std::vector<acs::ModulationStep>& a, const std::vector<acs::ModulationStep>& b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++)
	{
		const double x[] = {a[i].startRate, a[i].stopRate, a[i].startDepth, a[i].stopDepth, a[i].sweepTime};
		const double y[] = {b[i].startRate, b[i].stopRate, b[i].startDepth, b[i].stopDepth, b[i].sweepTime};
		if (std::memcmp(x, y, sizeof x) != 0 || a[i].type != b[i].type || a[i].sweepType != b[i].sweepType)
			return false;
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string& path = WriteFuzzFile(data, size);
	const auto steps = acs::LoadModulationProfile(path);
	if (!steps)
		return 0;
	for (const acs::ModulationStep& step : *steps)
		if (step.IsValid())
			step.At(step.sweepTime / 2);
	if (!acs::SaveModulationProfile(path, *steps))
		std::abort();
	const auto again = acs::LoadModulationProfile(path);
	if (!again || !SameBits(*steps, *again))
		std::abort();
	return 0;
}
