// What the "Configure Measurements" sheet offers: the scalar readings as a check tree over the two
// selection words, and the display kinds as list entries over their display bits.
#pragma once

#include "measconfig/CheckTree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace acs {

inline constexpr uint32_t MASK_DISPLAY_BITS = 0x1fe00000;
// Everything of a word that is not display bits: the scalar bits and the unused top bits.
inline constexpr uint32_t MASK_NON_DISPLAY_BITS = 0xe01fffff;
inline constexpr uint32_t MASK_SCALAR_BITS = 0x001fffff;

struct SelectionMasks
{
	uint32_t mainMask = 0;
	uint32_t extMask = 0;

	bool operator==(const SelectionMasks&) const = default;
};

// The tree of readings, each child checked when its bit is set in its word. The external groups are
// there only with CAP_ANALYZER_INPUT among the source capabilities.
CheckTree BuildMeasurementTree(const SelectionMasks& masks, int sourceCaps);
// The words with their scalar bits replaced by the checked items of the tree; a top-level item whose
// text begins with "Ext" (any case) sends the rest of the walk to the external word.
SelectionMasks CollectMeasurementMasks(const CheckTree& tree, const SelectionMasks& masks);

// Entries of the display lists: eight, then the two neutral-current ones with CAP_NEUTRAL.
std::vector<std::string> DisplayListEntries(int sourceCaps);
// 0 for an index outside the list.
uint32_t DisplayBitsForIndex(int index);
// The entry that matches the word's display bits exactly; 0 ("None") when none does.
int DisplayIndexForBits(uint32_t word);

} // namespace acs
