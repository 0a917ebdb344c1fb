#include "platform/ListView.h"

#include <QHeaderView>

ListView::ListView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(0);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

QTreeWidgetItem *ListView::itemAt(int position) const
{
    checkPosition(position, count());
    return topLevelItem(position - 1);
}

int ListView::count() const
{
    return topLevelItemCount();
}

QString ListView::text(int position) const
{
    return itemAt(position)->text(0);
}

void ListView::setText(int position, const QString &text)
{
    itemAt(position)->setText(0, text);
}

void ListView::insert(int position, const QString &text)
{
    checkPosition(position, count() + 1);
    auto *item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    insertTopLevelItem(position - 1, item);
}

void ListView::append(const QString &text)
{
    insert(count() + 1, text);
}

void ListView::remove(int position)
{
    delete takeTopLevelItem(itemAt(position) ? position - 1 : 0);
}

void ListView::clear()
{
    QTreeWidget::clear();
}

int ListView::selectedPosition() const
{
    QTreeWidgetItem *current = currentItem();
    if (!current || !current->isSelected())
        return 0;
    return indexOfTopLevelItem(current) + 1;
}

void ListView::select(int position)
{
    QTreeWidgetItem *item = itemAt(position);
    setCurrentItem(item);
    item->setSelected(true);
}

void ListView::ensureVisible(int position)
{
    scrollToItem(itemAt(position));
}

void ListView::setFocus()
{
    QWidget::setFocus(Qt::OtherFocusReason);
}

int ListView::hitTest(const QPoint &viewportPoint) const
{
    QTreeWidgetItem *item = QTreeWidget::itemAt(viewportPoint);
    return item ? indexOfTopLevelItem(item) + 1 : 0;
}
