/*
 * Checks how the measurement selection is shown and read back. BuildMeasurementTree turns a main
 * and an external word of bits into a check tree, and CollectMeasurementMasks walks that tree to
 * rebuild both words, taking from the masks passed in the bits that no tree item stands for. The
 * display list is separate: it maps a list index to the waveform and harmonics bits of a word and
 * back again. Most tests make the round trip or compare single bits.
 */
#include "measconfig/MeasurementChoices.h"

#include "instrument/CACPowerSource.h"

#include <gtest/gtest.h>

#include <map>

using namespace acs;

namespace {

// The group is needed because readings such as "DC" occur in several groups. ADD_FAILURE does not
// stop the test, so after a miss the caller goes on with NoItem.
CheckTree::ItemId Find(const CheckTree& tree, const std::string& group, const std::string& reading)
{
	for (CheckTree::ItemId top : tree.TopLevelItems())
	{
		if (tree.Text(top) != group)
			continue;
		for (CheckTree::ItemId child : tree.Children(top))
		{
			if (tree.Text(child) == reading)
				return child;
		}
	}
	ADD_FAILURE() << group << " / " << reading << " is not in the tree";
	return CheckTree::NoItem;
}

std::vector<std::string> GroupTexts(const CheckTree& tree)
{
	std::vector<std::string> texts;
	for (CheckTree::ItemId top : tree.TopLevelItems())
		texts.push_back(tree.Text(top));
	return texts;
}

} // namespace

TEST(MeasurementTree, GroupsAndTheirBits)
{
	// Neither of these capabilities adds a group; the external ones appear with
	// CAP_ANALYZER_INPUT.
	const CheckTree plain = BuildMeasurementTree({}, CAP_DC_OFFSET | CAP_NEUTRAL);
	EXPECT_EQ((std::vector<std::string>{"Voltage", "Current", "Power"}), GroupTexts(plain));

	const CheckTree tree = BuildMeasurementTree({}, CAP_ANALYZER_INPUT);
	EXPECT_EQ((std::vector<std::string>{"Voltage", "Current", "Power", "Ext Voltage", "Ext Current", "Ext Power"}),
		GroupTexts(tree));
	// The same bit can stand in both halves, as 0x4 does for DC in "Voltage" and "Ext Voltage";
	// the group decides which word it belongs to. The external voltage is listed on its own
	// because it has four more readings.
	const std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> expected = {
		{"Voltage", {{"DC", 0x4}, {"AC RMS", 0x1}, {"AC+DC RMS", 0x2}, {"THD", 0x8}, {"Freq", 0x10000}}},
		{"Current",
			{{"DC", 0x80}, {"AC RMS", 0x10}, {"AC+DC RMS", 0x20}, {"THD", 0x40}, {"Peak", 0x100},
				{"Crest Factor", 0x200}}},
		{"Power",
			{{"DC", 0x4000}, {"AC", 0x400}, {"Apparent", 0x800}, {"Reactive", 0x2000}, {"Power Factor", 0x1000},
				{"Total (3 phase only)", 0x8000}}},
		{"Ext Voltage",
			{{"DC", 0x4}, {"AC RMS", 0x1}, {"AC+DC RMS", 0x2}, {"THD", 0x8}, {"Freq", 0x10000}, {"High", 0x20000},
				{"Low", 0x40000}, {"Max", 0x80000}, {"Min", 0x100000}}},
	};
	for (CheckTree::ItemId top : tree.TopLevelItems())
	{
		EXPECT_EQ(0u, tree.Data(top)) << "top-level items carry no selection bit";
		std::string name = tree.Text(top);
		// The external current and power groups repeat the main ones, so cutting the four
		// characters "Ext " finds the list to compare with.
		if (name == "Ext Current" || name == "Ext Power")
			name = name.substr(4);
		std::vector<std::pair<std::string, uint32_t>> children;
		for (CheckTree::ItemId child : tree.Children(top))
			children.emplace_back(tree.Text(child), tree.Data(child));
		// The vectors are compared in order, so the sequence of the readings is checked too; at()
		// throws for a group that is not in the map.
		EXPECT_EQ(expected.at(name), children) << tree.Text(top);
	}
}

TEST(MeasurementTree, StatesFollowTheWords)
{
	// The default main word: Vac, Vac+dc, Iac, Iac+dc, AC power and the two waveforms.
	const CheckTree tree = BuildMeasurementTree({0x600433, 0x20000}, CAP_ANALYZER_INPUT);
	for (const char* reading : {"AC RMS", "AC+DC RMS"})
		EXPECT_EQ(CHECK_CHECKED, tree.State(Find(tree, "Voltage", reading))) << reading;
	for (const char* reading : {"DC", "THD", "Freq"})
		EXPECT_EQ(CHECK_UNCHECKED, tree.State(Find(tree, "Voltage", reading))) << reading;
	// 0x20000 in the external word is "High" alone. AC RMS is set in the main word, which must not
	// check the external reading of the same bit.
	EXPECT_EQ(CHECK_CHECKED, tree.State(Find(tree, "Ext Voltage", "High")));
	EXPECT_EQ(CHECK_UNCHECKED, tree.State(Find(tree, "Ext Voltage", "AC RMS")));
	// A group has no bit of its own, so selected readings give it the marker, never a check.
	const std::map<std::string, CheckState> groups = {{"Voltage", CHECK_UNCHECKED_MIXED},
		{"Current", CHECK_UNCHECKED_MIXED}, {"Power", CHECK_UNCHECKED_MIXED}, {"Ext Voltage", CHECK_UNCHECKED_MIXED},
		{"Ext Current", CHECK_UNCHECKED}, {"Ext Power", CHECK_UNCHECKED}};
	for (CheckTree::ItemId top : tree.TopLevelItems())
		EXPECT_EQ(groups.at(tree.Text(top)), tree.State(top)) << tree.Text(top);
}

TEST(MeasurementTree, CollectingGivesBackTheWords)
{
	// The main readings together make 0x1ffff, and the external voltage group adds 0x1e0000,
	// making 0x1fffff for the external word.
	const SelectionMasks cases[] = {
		{0x600433, 0},
		{0xe001ffff, 0x1fffff},  // every reading, the unused top bits kept
		{0x0, 0x1a5a5a},
		{0x1fe00000, 0x1fe00000},  // display bits pass through
	};
	for (const SelectionMasks& masks : cases)
	{
		const CheckTree tree = BuildMeasurementTree(masks, CAP_ANALYZER_INPUT);
		// The original masks go in again as second argument because the tree cannot hold the
		// display and unused bits; they are copied from there.
		EXPECT_EQ(masks, CollectMeasurementMasks(tree, masks)) << std::hex << masks.mainMask << " " << masks.extMask;
	}
}

TEST(MeasurementTree, ExternalReadingsGoToTheExternalWord)
{
	CheckTree tree = BuildMeasurementTree({}, CAP_ANALYZER_INPUT);
	tree.Click(Find(tree, "Ext Voltage", "High"));
	EXPECT_EQ((SelectionMasks{0, 0x20000}), CollectMeasurementMasks(tree, {}));
	tree.Click(Find(tree, "Voltage", "Freq"));
	EXPECT_EQ((SelectionMasks{0x10000, 0x20000}), CollectMeasurementMasks(tree, {}));

	// Without the analyzer the tree has no external readings, and the external word loses its own.
	const CheckTree plain = BuildMeasurementTree({0x10, 0x7}, 0);
	// No item stands for the external bits, so 0x7 is cleared instead of passing through, while
	// 0x10 comes back from its item.
	EXPECT_EQ((SelectionMasks{0x10, 0}), CollectMeasurementMasks(plain, {0x10, 0x7}));
}

TEST(MeasurementTree, ExternalSwitchIgnoresCase)
{
	CheckTree tree;
	tree.SetCheck(tree.AddItem(tree.AddItem(CheckTree::NoItem, "Main"), "a", 0x1), CHECK_ACTION_CHECK);
	// "External" lies below the top level, so its checked child 0x4 stays in the main word: 0x1 +
	// 0x4 = 0x5. Its own 0x2 is missing because it is only marked, not checked. "eXTRA" then
	// switches words, and "Last" follows it: 0x8 + 0x10 = 0x18.
	const auto nested = tree.AddItem(tree.AddItem(CheckTree::NoItem, "Inner"), "External", 0x2);
	tree.SetCheck(tree.AddItem(nested, "b", 0x4), CHECK_ACTION_CHECK);
	tree.SetCheck(tree.AddItem(tree.AddItem(CheckTree::NoItem, "eXTRA"), "c", 0x8), CHECK_ACTION_CHECK);
	tree.SetCheck(tree.AddItem(tree.AddItem(CheckTree::NoItem, "Last"), "d", 0x10), CHECK_ACTION_CHECK);
	// Only a top-level text switches, and the walk stays on the external word once switched.
	EXPECT_EQ((SelectionMasks{0x5, 0x18}), CollectMeasurementMasks(tree, {}));
}

TEST(DisplayList, EntriesAndBits)
{
	const std::vector<std::string> entries = {"None", "Voltage", "Current", "Voltage + Current", "Voltage Harmonics",
		"V Phase Harmonics", "Current Harmonics", "Curr Phase Harmonics"};
	EXPECT_EQ(entries, DisplayListEntries(CAP_ANALYZER_INPUT));
	std::vector<std::string> neutral = entries;
	// The neutral entries go at the end, so the indexes of the others do not depend on the
	// capability.
	neutral.push_back("Neutral Curr Harmonics");
	neutral.push_back("N Curr Phase Harmonics");
	EXPECT_EQ(neutral, DisplayListEntries(CAP_NEUTRAL));

	// Entry 3 combines the bits of entries 1 and 2: 0x200000 + 0x400000 = 0x600000.
	const uint32_t bits[] = {
		0, 0x200000, 0x400000, 0x600000, 0x800000, 0x1000000, 0x2000000, 0x4000000, 0x8000000, 0x10000000};
	for (int index = 0; index < 10; index++)
	{
		// 0xe01fffff sets every bit outside the display field 0x1fe00000, so index 4 is looked up
		// from 0xe09fffff and must still be found.
		EXPECT_EQ(bits[index], DisplayBitsForIndex(index)) << index;
		// Scalar and unused bits do not disturb the reverse mapping.
		EXPECT_EQ(index, DisplayIndexForBits(bits[index] | 0xe01fffff)) << index;
	}
	EXPECT_EQ(0x600000u, DisplayBitsForIndex(3));
	// An index outside the list gives no bits, the same as "None".
	EXPECT_EQ(0u, DisplayBitsForIndex(-1));
	EXPECT_EQ(0u, DisplayBitsForIndex(10));
	// Combinations without an entry, such as 0x800000 with 0x200000, map to "None" instead of to
	// one of their parts.
	for (uint32_t unknown : {0xa00000u, 0x1fe00000u, 0x3000000u})
		EXPECT_EQ(0, DisplayIndexForBits(unknown)) << std::hex << unknown;
}
