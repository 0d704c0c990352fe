// The model behind the three-state check-box tree of the measurement page: items with a text, a
// selection bit and one of four check states, with the rules that keep parents in step with their
// children.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace acs {

// The item's state image index.
enum CheckState : int
{
	CHECK_UNCHECKED = 1,
	CHECK_CHECKED = 2,
	CHECK_UNCHECKED_MIXED = 3,  // unchecked, something below is not
	CHECK_CHECKED_MIXED = 4,    // checked, something below is not unchecked
};

enum CheckAction : int
{
	CHECK_ACTION_CHECK = 0,
	CHECK_ACTION_UNCHECK = 1,
	CHECK_ACTION_TOGGLE = 2,
	CHECK_ACTION_RECOMPUTE = 3,  // the mixed marker from the children
};

class CheckTree
{
public:
	using ItemId = int;
	static constexpr ItemId NoItem = -1;

	// Adds an item in state 1 after the last child of the parent (NoItem: a top-level item).
	ItemId AddItem(ItemId parent, std::string text, uint32_t data = 0);

	int Count() const { return static_cast<int>(m_items.size()); }
	const std::string& Text(ItemId item) const { return m_items.at(item).text; }
	uint32_t Data(ItemId item) const { return m_items.at(item).data; }
	CheckState State(ItemId item) const { return m_items.at(item).state; }
	ItemId Parent(ItemId item) const { return m_items.at(item).parent; }
	const std::vector<ItemId>& Children(ItemId item) const { return m_items.at(item).children; }
	const std::vector<ItemId>& TopLevelItems() const { return m_topLevel; }
	// States 2 and 4.
	bool IsChecked(ItemId item) const;

	// Applies the action, then brings the ancestors in step; false when the item's state did not change.
	bool SetCheck(ItemId item, CheckAction action);
	// A click on the state image or the Space key: a leaf toggles; a parent is checked when it was
	// unchecked (else unchecked) and its direct children follow.
	void Click(ItemId item);

	// Depth first: first child, else next sibling, else the next sibling of the nearest ancestor with one.
	ItemId First() const { return m_topLevel.empty() ? NoItem : m_topLevel.front(); }
	ItemId Next(ItemId item) const;

private:
	struct Item
	{
		std::string text;
		uint32_t data = 0;
		CheckState state = CHECK_UNCHECKED;
		ItemId parent = NoItem;
		std::vector<ItemId> children;
	};

	const std::vector<ItemId>& Siblings(ItemId item) const;
	ItemId NextSibling(ItemId item) const;
	void UpdateAncestors(ItemId item);

	std::vector<Item> m_items;
	std::vector<ItemId> m_topLevel;
};

} // namespace acs
