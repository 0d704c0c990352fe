/*
 * Translates between selection words and what the user picks from. BuildMeasurementTree turns the
 * scalar bits into checked items, and CollectMeasurementMasks walks the edited tree to turn them
 * back into bits. The main and external groups use the same bit values, so the group decides which
 * word a bit belongs to. The display kinds take a simpler path: two parallel tables map a list
 * index to its bits and back.
 */
#include "measconfig/MeasurementChoices.h"

#include "instrument/CACPowerSource.h"

#include <cctype>
#include <iterator>

namespace acs {

namespace {

struct Reading
{
	const char* text;
	uint32_t bit;
};

struct ReadingGroup
{
	const char* text;
	bool external;
	std::vector<Reading> readings;
};

const std::vector<Reading> g_voltageReadings = {
	{"DC", 0x4}, {"AC RMS", 0x1}, {"AC+DC RMS", 0x2}, {"THD", 0x8}, {"Freq", 0x10000}};
const std::vector<Reading> g_currentReadings = {{"DC", 0x80}, {"AC RMS", 0x10}, {"AC+DC RMS", 0x20}, {"THD", 0x40},
	{"Peak", 0x100}, {"Crest Factor", 0x200}};
const std::vector<Reading> g_powerReadings = {{"DC", 0x4000}, {"AC", 0x400}, {"Apparent", 0x800},
	{"Reactive", 0x2000}, {"Power Factor", 0x1000}, {"Total (3 phase only)", 0x8000}};
const std::vector<Reading> g_extVoltageReadings = {{"DC", 0x4}, {"AC RMS", 0x1}, {"AC+DC RMS", 0x2}, {"THD", 0x8},
	{"Freq", 0x10000}, {"High", 0x20000}, {"Low", 0x40000}, {"Max", 0x80000}, {"Min", 0x100000}};

// The external groups must stay last: CollectMeasurementMasks changes to the external word at the
// first "Ext" heading and does not change back. The reading lists are copied here, so they have to
// be defined above this table.
const std::vector<ReadingGroup> g_groups = {
	{"Voltage", false, g_voltageReadings},
	{"Current", false, g_currentReadings},
	{"Power", false, g_powerReadings},
	{"Ext Voltage", true, g_extVoltageReadings},
	{"Ext Current", true, g_currentReadings},
	{"Ext Power", true, g_powerReadings},
};

const char* const g_displayEntries[] = {"None", "Voltage", "Current", "Voltage + Current", "Voltage Harmonics",
	"V Phase Harmonics", "Current Harmonics", "Curr Phase Harmonics", "Neutral Curr Harmonics",
	"N Curr Phase Harmonics"};
// The neutral entries stand at the end of the list, so leaving them out does not shift the index
// of any other entry.
constexpr int NeutralEntries = 2;

// Parallel to g_displayEntries by index. "Voltage + Current" is the two single bits together:
// 0x200000 | 0x400000 = 0x600000.
const uint32_t g_displayBits[] = {
	0, 0x200000, 0x400000, 0x600000, 0x800000, 0x1000000, 0x2000000, 0x4000000, 0x8000000, 0x10000000};

bool SwitchesToExternal(const std::string& text)
{
	static const char prefix[] = "ext";
	if (text.size() < 3)
		return false;
	for (size_t i = 0; i < 3; i++)
	{
		// The cast matters because tolower is undefined for negative char values other than EOF.
		if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
			return false;
	}
	return true;
}

} // namespace

CheckTree BuildMeasurementTree(const SelectionMasks& masks, int sourceCaps)
{
	const bool analyzer = (sourceCaps & CAP_ANALYZER_INPUT) != 0;
	CheckTree tree;
	for (const ReadingGroup& group : g_groups)
	{
		if (group.external && !analyzer)
			continue;
		const uint32_t word = group.external ? masks.extMask : masks.mainMask;
		const CheckTree::ItemId parent = tree.AddItem(CheckTree::NoItem, group.text);
		for (const Reading& reading : group.readings)
		{
			const CheckTree::ItemId child = tree.AddItem(parent, reading.text, reading.bit);
			// Checking a child also puts the mixed marker on its group heading, which itself stays
			// unchecked.
			tree.SetCheck(child, (word & reading.bit) != 0 ? CHECK_ACTION_CHECK : CHECK_ACTION_UNCHECK);
		}
	}
	return tree;
}

SelectionMasks CollectMeasurementMasks(const CheckTree& tree, const SelectionMasks& masks)
{
	SelectionMasks result = masks;
	// Scalar bits without an item in the tree come back cleared, such as the external ones when
	// the tree was built without CAP_ANALYZER_INPUT.
	result.mainMask &= ~MASK_SCALAR_BITS;
	result.extMask &= ~MASK_SCALAR_BITS;
	uint32_t* word = &result.mainMask;
	for (CheckTree::ItemId item = tree.First(); item != CheckTree::NoItem; item = tree.Next(item))
	{
		if (tree.Parent(item) == CheckTree::NoItem && SwitchesToExternal(tree.Text(item)))
			word = &result.extMask;
		// Group headings carry data 0, so a checked heading adds no bits of its own.
		if (tree.IsChecked(item))
			*word |= tree.Data(item);
	}
	return result;
}

std::vector<std::string> DisplayListEntries(int sourceCaps)
{
	auto end = std::end(g_displayEntries);
	if ((sourceCaps & CAP_NEUTRAL) == 0)
		end -= NeutralEntries;
	return {std::begin(g_displayEntries), end};
}

uint32_t DisplayBitsForIndex(int index)
{
	if (index < 0 || index >= static_cast<int>(std::size(g_displayBits)))
		return 0;
	return g_displayBits[index];
}

int DisplayIndexForBits(uint32_t word)
{
	// Combinations outside the table fall through to 0: 0xa00000, voltage with voltage harmonics,
	// has no entry.
	const uint32_t bits = word & MASK_DISPLAY_BITS;
	for (int index = 1; index < static_cast<int>(std::size(g_displayBits)); index++)
	{
		if (g_displayBits[index] == bits)
			return index;
	}
	return 0;
}

} // namespace acs
