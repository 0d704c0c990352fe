/*
 * Turns a model name and an option number into a filled ModelInfo: it splits the name into digits
 * and suffix, then looks the number up in a constant table. An unknown number, suffix or option
 * gives nullopt, and fields that no row sets keep the defaults of ModelInfo.
 */
#include "ModelCatalog.h"

#include <charconv>

namespace acsim {

namespace {

struct ModelRow
{
	int number;
	bool voltageRanges;
	bool dcOffset;
	bool impedance;
	bool systemConfig;
	int phases;
	double currentMax;
	double peakCurrentMax;
};

constexpr ModelRow kModels[] = {
	{3520, false, true, true, false, 1, 4.44, 26.7},
	{3521, false, true, true, false, 1, 8.8, 53.3},
	{3522, false, true, true, false, 1, 13.13, 80.8},
	{3527, true, false, false, false, 1, 13.13, 80.8},
	{3560, true, false, false, false, 3, 4.44, 26.7},
	{3574, false, true, true, true, 1, 13.13, 80.8},
	{3575, false, true, true, true, 1, 26.26, 161.6},
	{3576, true, false, false, true, 1, 13.13, 80.8},
};

} // namespace

std::optional<ModelInfo> LookupModel(const std::string& model, int option)
{
	int number = 0;
	const auto [end, ec] = std::from_chars(model.data(), model.data() + model.size(), number);
	const std::string suffix(end, model.data() + model.size());
	// "3522B" parses as 3522 with suffix "B"; "3522C" fails on the suffix and "B3522" on the
	// missing digits.
	if (ec != std::errc() || (suffix != "" && suffix != "B"))
		return std::nullopt;
	if (option != 0 && option != 20 && option != 22)
		return std::nullopt;
	for (const ModelRow& row : kModels)
	{
		if (row.number != number)
			continue;
		ModelInfo info;
		info.name = model;
		info.number = number;
		// Models with systemConfig have binary transfer even without the "B" suffix, e.g. plain
		// "3574".
		info.binaryTransfer = suffix == "B" || row.systemConfig;
		info.voltageRanges = row.voltageRanges;
		info.dcOffset = row.dcOffset;
		// Peak current has no column of its own: it follows dcOffset.
		info.peakCurrent = row.dcOffset;
		info.impedance = row.impedance;
		info.systemConfig = row.systemConfig;
		info.analyzerInput = option == 20 || option == 22;
		info.phases = row.phases;
		info.option = option;
		info.currentMax = row.currentMax;
		info.peakCurrentMax = row.peakCurrentMax;
		// Transformer-coupled outputs cannot go below 45 Hz.
		info.frequencyMin = row.dcOffset ? 0.001 : 45;
		return info;
	}
	return std::nullopt;
}

} // namespace acsim
