/*
 * Shows an acs::CheckTree with check boxes painted by a delegate instead of Qt's own check states.
 * The CheckTree is the authority; the widget items carry only their id and a copy of their state
 * in two data roles. A click or the space bar changes the CheckTree first, and ShowStates then
 * copies the states back for the delegate to draw. Painting and hit testing share ImageRect, so a
 * box reacts exactly where it is drawn.
 */
#include "config/TreeCtrlX.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr int StateRole = Qt::UserRole;
constexpr int IdRole = Qt::UserRole + 1;
constexpr int StateMargin = 2;

QPixmap StateImage(acs::CheckState state, const QPalette& palette)
{
	const int size = CTreeCtrlX::StateImageSize;
	QPixmap image(size, size);
	image.fill(Qt::transparent);
	QPainter painter(&image);
	const bool mixed = state == acs::CHECK_UNCHECKED_MIXED || state == acs::CHECK_CHECKED_MIXED;
	// An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width and
	// height, so size - 1 keeps the right and bottom edges inside the image.
	const QRect box(0, 0, size - 1, size - 1);
	// A mixed subtree greys the box, so a collapsed group still tells that something below it is chosen.
	painter.fillRect(box, mixed ? palette.color(QPalette::Midlight) : palette.color(QPalette::Base));
	painter.setPen(palette.color(QPalette::Text));
	painter.drawRect(box);
	if (state == acs::CHECK_CHECKED || state == acs::CHECK_CHECKED_MIXED)
	{
		painter.setRenderHint(QPainter::Antialiasing);
		painter.setPen(QPen(palette.color(QPalette::Text), 2));
		// The tick is given in fixed pixels and does not scale, so a different StateImageSize
		// needs new points.
		const QPointF tick[] = {{3, 7}, {5.5, 10}, {10.5, 3.5}};
		painter.drawPolyline(tick, 3);
	}
	else if (mixed)
	{
		painter.fillRect(QRect(4, 4, size - 8, size - 8), palette.color(QPalette::Dark));
	}
	return image;
}

// Draws the state image in front of the text, where StateImageRect expects it.
class StateImageDelegate : public QStyledItemDelegate
{
public:
	using QStyledItemDelegate::QStyledItemDelegate;

	void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
	{
		const auto state = static_cast<acs::CheckState>(index.data(StateRole).toInt());
		const QRect rect = ImageRect(option.rect);
		painter->drawPixmap(rect.topLeft(), StateImage(state, option.palette));
		QStyleOptionViewItem textOption(option);
		// QRect::right() is the last column inside the box, left + width - 1, so the + 1 steps
		// past it before the margin is added.
		textOption.rect.setLeft(rect.right() + 1 + StateMargin);
		QStyledItemDelegate::paint(painter, textOption, index);
	}

	QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
	{
		const QSize size = QStyledItemDelegate::sizeHint(option, index);
		// The added width is what paint() takes away from the text: the box and a margin on either
		// side of it.
		return {size.width() + CTreeCtrlX::StateImageSize + 2 * StateMargin,
			std::max(size.height(), CTreeCtrlX::StateImageSize + 2)};
	}

	static QRect ImageRect(const QRect& itemRect)
	{
		const int size = CTreeCtrlX::StateImageSize;
		return {itemRect.left() + StateMargin, itemRect.center().y() - size / 2, size, size};
	}
};

} // namespace

CTreeCtrlX::CTreeCtrlX(QWidget* parent) : QTreeWidget(parent)
{
	setHeaderHidden(true);
	setColumnCount(1);
	setItemDelegate(new StateImageDelegate(this));
}

void CTreeCtrlX::SetTree(acs::CheckTree tree)
{
	// This deletes the items that m_items still points to, so the pointers must be replaced before
	// anything uses them.
	clear();
	m_tree = std::move(tree);
	m_items.assign(m_tree.Count(), nullptr);
	// Ids serve as indexes into m_items. The walk has to reach a parent before its children: with
	// a null parent pointer, a child would be created outside the widget and not appear.
	for (acs::CheckTree::ItemId id = m_tree.First(); id != acs::CheckTree::NoItem; id = m_tree.Next(id))
	{
		const acs::CheckTree::ItemId parent = m_tree.Parent(id);
		auto* item = parent == acs::CheckTree::NoItem ? new QTreeWidgetItem(this) : new QTreeWidgetItem(m_items[parent]);
		item->setText(0, QString::fromStdString(m_tree.Text(id)));
		item->setData(0, IdRole, id);
		m_items[id] = item;
	}
	// Has to follow the loop, because it goes through every entry of m_items without a null check.
	ShowStates();
	expandAll();
	if (topLevelItemCount() > 0)
		scrollToItem(topLevelItem(0), QAbstractItemView::PositionAtTop);
}

acs::CheckTree::ItemId CTreeCtrlX::IdOf(const QTreeWidgetItem* item) const
{
	return item ? item->data(0, IdRole).toInt() : acs::CheckTree::NoItem;
}

QRect CTreeCtrlX::StateImageRect(const QTreeWidgetItem* item) const
{
	return StateImageDelegate::ImageRect(visualItemRect(item));
}

// Copies every state and not just the clicked one, since a mixed state depends on the items below
// it.
void CTreeCtrlX::ShowStates()
{
	for (acs::CheckTree::ItemId id = 0; id < m_tree.Count(); id++)
		m_items[id]->setData(0, StateRole, static_cast<int>(m_tree.State(id)));
}

// Returns true only if the click was used up by a box; another button, the text or the empty area
// changes nothing.
bool CTreeCtrlX::ClickStateImage(const QMouseEvent* event)
{
	const QPoint position = event->position().toPoint();
	QTreeWidgetItem* item = itemAt(position);
	if (!item || event->button() != Qt::LeftButton || !StateImageRect(item).contains(position))
		return false;
	m_tree.Click(IdOf(item));
	ShowStates();
	return true;
}

void CTreeCtrlX::mousePressEvent(QMouseEvent* event)
{
	// The result is ignored on purpose: the press goes on to the base class either way, so a click
	// on a box also selects its row.
	ClickStateImage(event);
	QTreeWidget::mousePressEvent(event);
}

void CTreeCtrlX::mouseDoubleClickEvent(QMouseEvent* event)
{
	// The second click of a quick pair on a box is one more click, not a request to fold the group.
	if (!ClickStateImage(event))
		QTreeWidget::mouseDoubleClickEvent(event);
}

void CTreeCtrlX::keyPressEvent(QKeyEvent* event)
{
	// Space acts on the current item and stops here, so the base class does not handle the key as
	// well; with no current item it is passed on.
	if (event->key() == Qt::Key_Space && currentItem())
	{
		m_tree.Click(IdOf(currentItem()));
		ShowStates();
		return;
	}
	QTreeWidget::keyPressEvent(event);
}
