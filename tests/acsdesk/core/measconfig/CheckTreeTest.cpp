/*
 * Checks a tree of check boxes in which an item's state combines its own check with a marker for
 * choices below it. SetCheck acts on one item and Click also carries the new check down to the
 * children; after either, the ancestors have their markers recomputed. The tests cover every
 * action on every state, clicks on parents and children, propagation over several levels, and the
 * order of the walk with First and Next.
 */
#include "measconfig/CheckTree.h"

#include <gtest/gtest.h>

#include <vector>

using namespace acs;

namespace {

// "Voltage" with five readings, as the measurement page shows it.
struct VoltageGroup
{
	// The constructor fills children in display order, so index 0 is "DC" and index 3 is "THD".
	CheckTree tree;
	CheckTree::ItemId parent;
	std::vector<CheckTree::ItemId> children;

	VoltageGroup()
	{
		parent = tree.AddItem(CheckTree::NoItem, "Voltage");
		for (const char* text : {"DC", "AC RMS", "AC+DC RMS", "THD", "Freq"})
			children.push_back(tree.AddItem(parent, text, 1));
	}

	std::vector<CheckState> ChildStates() const
	{
		std::vector<CheckState> states;
		for (CheckTree::ItemId child : children)
			states.push_back(tree.State(child));
		return states;
	}
};

// Brings an item without children to the state: 3 and 4 need a child that is not unchecked.
CheckTree::ItemId ItemInState(CheckTree& tree, CheckState state)
{
	const CheckTree::ItemId item = tree.AddItem(CheckTree::NoItem, "item");
	if (state == CHECK_CHECKED || state == CHECK_CHECKED_MIXED)
		tree.SetCheck(item, CHECK_ACTION_CHECK);
	// Checking a child sets the marker on the item but leaves the item's own check alone, so the
	// two steps together give the checked mixed state.
	if (state == CHECK_UNCHECKED_MIXED || state == CHECK_CHECKED_MIXED)
		tree.SetCheck(tree.AddItem(item, "child"), CHECK_ACTION_CHECK);
	return item;
}

} // namespace

TEST(CheckTree, ActionsOnEachState)
{
	struct Case
	{
		CheckState from;
		CheckAction action;
		CheckState to;
	};
	// An action changes only the item's own check and keeps the marker: toggling unchecked mixed
	// gives checked mixed, not plain checked.
	const Case cases[] = {
		{CHECK_UNCHECKED, CHECK_ACTION_CHECK, CHECK_CHECKED},
		{CHECK_CHECKED, CHECK_ACTION_CHECK, CHECK_CHECKED},
		{CHECK_UNCHECKED_MIXED, CHECK_ACTION_CHECK, CHECK_CHECKED_MIXED},
		{CHECK_CHECKED_MIXED, CHECK_ACTION_CHECK, CHECK_CHECKED_MIXED},
		{CHECK_UNCHECKED, CHECK_ACTION_UNCHECK, CHECK_UNCHECKED},
		{CHECK_CHECKED, CHECK_ACTION_UNCHECK, CHECK_UNCHECKED},
		{CHECK_UNCHECKED_MIXED, CHECK_ACTION_UNCHECK, CHECK_UNCHECKED_MIXED},
		{CHECK_CHECKED_MIXED, CHECK_ACTION_UNCHECK, CHECK_UNCHECKED_MIXED},
		{CHECK_UNCHECKED, CHECK_ACTION_TOGGLE, CHECK_CHECKED},
		{CHECK_CHECKED, CHECK_ACTION_TOGGLE, CHECK_UNCHECKED},
		{CHECK_UNCHECKED_MIXED, CHECK_ACTION_TOGGLE, CHECK_CHECKED_MIXED},
		{CHECK_CHECKED_MIXED, CHECK_ACTION_TOGGLE, CHECK_UNCHECKED_MIXED},
		// The children always agree with the mixed marker, so recomputing changes nothing.
		{CHECK_UNCHECKED, CHECK_ACTION_RECOMPUTE, CHECK_UNCHECKED},
		{CHECK_CHECKED, CHECK_ACTION_RECOMPUTE, CHECK_CHECKED},
		{CHECK_UNCHECKED_MIXED, CHECK_ACTION_RECOMPUTE, CHECK_UNCHECKED_MIXED},
		{CHECK_CHECKED_MIXED, CHECK_ACTION_RECOMPUTE, CHECK_CHECKED_MIXED},
	};
	for (const Case& c : cases)
	{
		// A new tree for each case, so no marker or child is left over from the one before.
		CheckTree tree;
		const CheckTree::ItemId item = ItemInState(tree, c.from);
		ASSERT_EQ(c.from, tree.State(item));
		// SetCheck returns whether the state changed, so checking an item that is already checked
		// has to give false.
		EXPECT_EQ(c.from != c.to, tree.SetCheck(item, c.action)) << c.from << " action " << c.action;
		EXPECT_EQ(c.to, tree.State(item)) << c.from << " action " << c.action;
		// The marker does not count as a check: an unchecked item with checked children is not
		// checked.
		EXPECT_EQ(c.to == CHECK_CHECKED || c.to == CHECK_CHECKED_MIXED, tree.IsChecked(item));
	}
}

TEST(CheckTree, ClickingAParentTakesItsChildrenAlong)
{
	VoltageGroup group;
	CheckTree& tree = group.tree;
	tree.Click(group.parent);
	EXPECT_TRUE(tree.IsChecked(group.parent));
	EXPECT_EQ(std::vector<CheckState>(5, CHECK_CHECKED), group.ChildStates());

	tree.Click(group.parent);
	EXPECT_EQ(CHECK_UNCHECKED, tree.State(group.parent));
	EXPECT_EQ(std::vector<CheckState>(5, CHECK_UNCHECKED), group.ChildStates());

	// From mixed: one checked child means the parent counts as unchecked, so a click checks all.
	tree.Click(group.children[2]);
	ASSERT_EQ(CHECK_UNCHECKED_MIXED, tree.State(group.parent));
	// The parent drops the mixed marker: after the click every child is checked, and IsChecked
	// holds for the parent itself.
	tree.Click(group.parent);
	EXPECT_TRUE(tree.IsChecked(group.parent));
	EXPECT_EQ(std::vector<CheckState>(5, CHECK_CHECKED), group.ChildStates());
}

TEST(CheckTree, ChildChangesMarkAndClearTheParent)
{
	VoltageGroup group;
	CheckTree& tree = group.tree;
	tree.Click(group.children[0]);
	EXPECT_EQ(CHECK_CHECKED, tree.State(group.children[0]));
	EXPECT_EQ(CHECK_UNCHECKED_MIXED, tree.State(group.parent));
	// Children 0 and 3 are both checked now. Unchecking 0 must keep the parent's marker and
	// unchecking 3 must clear it; the parent's own check stays off throughout.
	tree.Click(group.children[3]);
	tree.Click(group.children[0]);
	EXPECT_EQ(CHECK_UNCHECKED_MIXED, tree.State(group.parent)) << "one child is still checked";
	tree.Click(group.children[3]);
	EXPECT_EQ(CHECK_UNCHECKED, tree.State(group.parent));
}

TEST(CheckTree, AncestorsUpdateUpToTheFirstThatStillHasAChoice)
{
	CheckTree tree;
	const auto top = tree.AddItem(CheckTree::NoItem, "top");
	const auto middle = tree.AddItem(top, "middle");
	const auto other = tree.AddItem(top, "other");
	const auto leaf = tree.AddItem(middle, "leaf");

	// One checked leaf marks both levels above it, although neither of them is checked itself.
	tree.SetCheck(leaf, CHECK_ACTION_CHECK);
	EXPECT_EQ(CHECK_UNCHECKED_MIXED, tree.State(middle));
	EXPECT_EQ(CHECK_UNCHECKED_MIXED, tree.State(top));

	tree.SetCheck(other, CHECK_ACTION_CHECK);
	// Clearing the leaf empties "middle", so its marker goes. The update still has to stop
	// changing things at "top", which keeps its marker because of "other".
	tree.SetCheck(leaf, CHECK_ACTION_UNCHECK);
	EXPECT_EQ(CHECK_UNCHECKED, tree.State(middle));
	EXPECT_EQ(CHECK_UNCHECKED_MIXED, tree.State(top)) << "\"other\" is still checked";

	tree.SetCheck(other, CHECK_ACTION_UNCHECK);
	EXPECT_EQ(CHECK_UNCHECKED, tree.State(top));

	// A mixed marker set on a checked ancestor goes back to plain checked when the last choice goes.
	tree.SetCheck(top, CHECK_ACTION_CHECK);
	// SetCheck on "top" did not touch its descendants, so the leaf is still unchecked and this
	// call adds the marker to a checked ancestor.
	tree.SetCheck(leaf, CHECK_ACTION_CHECK);
	EXPECT_EQ(CHECK_CHECKED_MIXED, tree.State(top));
	tree.SetCheck(leaf, CHECK_ACTION_UNCHECK);
	EXPECT_EQ(CHECK_UNCHECKED, tree.State(middle));
	EXPECT_EQ(CHECK_CHECKED, tree.State(top));
}

TEST(CheckTree, WalkIsDepthFirst)
{
	CheckTree tree;
	// Items are added out of walk order: b comes before the children of a, and c before b1. The
	// expected order can therefore only come from the structure, with siblings in the order they
	// were added.
	const auto a = tree.AddItem(CheckTree::NoItem, "a");
	const auto b = tree.AddItem(CheckTree::NoItem, "b");
	const auto a1 = tree.AddItem(a, "a1");
	const auto a1x = tree.AddItem(a1, "a1x");
	const auto a2 = tree.AddItem(a, "a2");
	const auto c = tree.AddItem(CheckTree::NoItem, "c");
	const auto b1 = tree.AddItem(b, "b1");
	std::vector<CheckTree::ItemId> order;
	for (auto item = tree.First(); item != CheckTree::NoItem; item = tree.Next(item))
		order.push_back(item);
	EXPECT_EQ((std::vector<CheckTree::ItemId>{a, a1, a1x, a2, b, b1, c}), order);
	// On an empty tree First gives NoItem at once, so the loop above needs no special case.
	EXPECT_EQ(CheckTree::NoItem, CheckTree().First());
}
