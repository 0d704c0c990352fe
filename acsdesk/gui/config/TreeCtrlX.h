// A tree with three-state check boxes: a click on an item's box, or Space on the focused item, checks or
// unchecks it (a parent takes its direct children along), and parents show when something below them
// is checked.
#pragma once

#include "measconfig/CheckTree.h"

#include <QTreeWidget>
#include <vector>

class CTreeCtrlX : public QTreeWidget
{
	Q_OBJECT

public:
	static constexpr int StateImageSize = 14;

	explicit CTreeCtrlX(QWidget* parent = nullptr);

	// Shows the tree with every top-level item expanded and the first one at the top.
	void SetTree(acs::CheckTree tree);
	const acs::CheckTree& Tree() const { return m_tree; }

	QTreeWidgetItem* ItemOf(acs::CheckTree::ItemId item) const { return m_items.at(item); }
	acs::CheckTree::ItemId IdOf(const QTreeWidgetItem* item) const;
	// Where the item's box is drawn, in viewport coordinates.
	QRect StateImageRect(const QTreeWidgetItem* item) const;

protected:
	void mousePressEvent(QMouseEvent* event) override;
	void mouseDoubleClickEvent(QMouseEvent* event) override;
	void keyPressEvent(QKeyEvent* event) override;

private:
	// Clicks the item's box when the event is a left click on it.
	bool ClickStateImage(const QMouseEvent* event);
	void ShowStates();

	acs::CheckTree m_tree;
	std::vector<QTreeWidgetItem*> m_items;
};
