/*
 * Stores the items in one vector, where an item's id is its index, and links them by parent and
 * child ids. State changes go through SetCheck: it works out the new state from the action and, if
 * that differs from the old one, brings the mixed markers up the parent chain in line. Click
 * applies this to an item and its direct children. Next walks the tree by climbing the parent
 * links, so a walk needs no stack.
 */
#include "measconfig/CheckTree.h"

#include <algorithm>

namespace acs {

namespace {

// Check, uncheck and toggle change the checked half of a state and leave its mixed half alone;
// recompute does the reverse and is the one action that uses anyChildSet. Unchecking
// CHECK_CHECKED_MIXED therefore gives CHECK_UNCHECKED_MIXED, not CHECK_UNCHECKED.
CheckState Applied(CheckState state, CheckAction action, bool anyChildSet)
{
	switch (action)
	{
	case CHECK_ACTION_CHECK:
		return state == CHECK_UNCHECKED ? CHECK_CHECKED : state == CHECK_UNCHECKED_MIXED ? CHECK_CHECKED_MIXED : state;
	case CHECK_ACTION_UNCHECK:
		return state == CHECK_CHECKED ? CHECK_UNCHECKED : state == CHECK_CHECKED_MIXED ? CHECK_UNCHECKED_MIXED : state;
	case CHECK_ACTION_TOGGLE:
		switch (state)
		{
		case CHECK_UNCHECKED: return CHECK_CHECKED;
		case CHECK_CHECKED: return CHECK_UNCHECKED;
		case CHECK_UNCHECKED_MIXED: return CHECK_CHECKED_MIXED;
		case CHECK_CHECKED_MIXED: return CHECK_UNCHECKED_MIXED;
		}
		return state;
	case CHECK_ACTION_RECOMPUTE:
		if (anyChildSet)
			return state == CHECK_CHECKED ? CHECK_CHECKED_MIXED : state == CHECK_UNCHECKED ? CHECK_UNCHECKED_MIXED : state;
		return state == CHECK_CHECKED_MIXED ? CHECK_CHECKED : state == CHECK_UNCHECKED_MIXED ? CHECK_UNCHECKED : state;
	}
	return state;
}

bool IsMixed(CheckState state)
{
	return state == CHECK_UNCHECKED_MIXED || state == CHECK_CHECKED_MIXED;
}

} // namespace

CheckTree::ItemId CheckTree::AddItem(ItemId parent, std::string text, uint32_t data)
{
	// Taken before the push, so the count is the index the new item will get.
	const ItemId id = Count();
	Item item;
	item.text = std::move(text);
	item.data = data;
	item.parent = parent;
	m_items.push_back(std::move(item));
	if (parent == NoItem)
		m_topLevel.push_back(id);
	else
		m_items.at(parent).children.push_back(id);
	return id;
}

bool CheckTree::IsChecked(ItemId item) const
{
	const CheckState state = State(item);
	return state == CHECK_CHECKED || state == CHECK_CHECKED_MIXED;
}

bool CheckTree::SetCheck(ItemId item, CheckAction action)
{
	const auto& children = Children(item);
	const bool anyChildSet =
		std::any_of(children.begin(), children.end(), [this](ItemId child) { return State(child) != CHECK_UNCHECKED; });
	Item& entry = m_items.at(item);
	const CheckState state = Applied(entry.state, action, anyChildSet);
	if (state == entry.state)
		return false;
	entry.state = state;
	UpdateAncestors(item);
	return true;
}

// An item that became CHECK_UNCHECKED may have been the last reason for markers above it; any
// other state puts a marker on each ancestor. Whether an ancestor itself is checked stays as it
// was.
void CheckTree::UpdateAncestors(ItemId item)
{
	if (State(item) == CHECK_UNCHECKED)
	{
		for (ItemId ancestor = Parent(item); ancestor != NoItem; ancestor = Parent(ancestor))
		{
			const auto& children = Children(ancestor);
			// A child that is still set justifies this ancestor's marker, and through it those
			// further up.
			if (std::any_of(children.begin(), children.end(), [this](ItemId child) { return State(child) != CHECK_UNCHECKED; }))
				break;
			Item& entry = m_items.at(ancestor);
			if (IsMixed(entry.state))
				entry.state = entry.state == CHECK_UNCHECKED_MIXED ? CHECK_UNCHECKED : CHECK_CHECKED;
		}
		return;
	}
	for (ItemId ancestor = Parent(item); ancestor != NoItem; ancestor = Parent(ancestor))
	{
		Item& entry = m_items.at(ancestor);
		if (entry.state == CHECK_UNCHECKED)
			entry.state = CHECK_UNCHECKED_MIXED;
		else if (entry.state == CHECK_CHECKED)
			entry.state = CHECK_CHECKED_MIXED;
	}
}

void CheckTree::Click(ItemId item)
{
	const auto& children = Children(item);
	if (children.empty())
	{
		SetCheck(item, CHECK_ACTION_TOGGLE);
		return;
	}
	const CheckAction action = IsChecked(item) ? CHECK_ACTION_UNCHECK : CHECK_ACTION_CHECK;
	// The parent goes first and its marker then follows from the children. A parent in state 4
	// with one checked child goes to 3 here, and unchecking that child takes it to 1.
	SetCheck(item, action);
	for (ItemId child : children)
		SetCheck(child, action);
}

const std::vector<CheckTree::ItemId>& CheckTree::Siblings(ItemId item) const
{
	const ItemId parent = Parent(item);
	return parent == NoItem ? m_topLevel : Children(parent);
}

CheckTree::ItemId CheckTree::NextSibling(ItemId item) const
{
	const auto& siblings = Siblings(item);
	const auto position = std::find(siblings.begin(), siblings.end(), item);
	return position + 1 < siblings.end() ? *(position + 1) : NoItem;
}

CheckTree::ItemId CheckTree::Next(ItemId item) const
{
	if (!Children(item).empty())
		return Children(item).front();
	// The climb starts at the item itself, so its own next sibling is tried before those of its
	// ancestors.
	for (ItemId at = item; at != NoItem; at = Parent(at))
	{
		const ItemId sibling = NextSibling(at);
		if (sibling != NoItem)
			return sibling;
	}
	return NoItem;
}

} // namespace acs
