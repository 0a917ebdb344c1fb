/*
 * Adapts a one-column QTreeWidget to the ItemList interface. Positions count from 1, and 0 means
 * no entry. Each call turns a position into Qt's 0-based top-level index. Drags that start in the
 * list or its viewport keep QTreeWidget's own handling. Drags from elsewhere are offered to
 * OLEDragOver receivers, are only ever taken as copies, and reach OLEDragDrop as URLs.
 */
#include "platform/ListView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>

// Rows are flat, read-only and selected one at a time. Drops are enabled on the viewport as well,
// because an item view receives its drag events there.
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
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

// Position 1 is topLevelItem(0), so the last entry is count().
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
    // One past the end is allowed, so append works: with 3 entries, position 4 becomes index 3.
    checkPosition(position, count() + 1);
    auto *item = new QTreeWidgetItem(QStringList{text});
    // These flags leave out editing, so a row's text changes only through setText.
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
    // A current item whose selection was cleared counts as none.
    if (!current || !current->isSelected())
        return 0;
    return indexOfTopLevelItem(current) + 1;
}

void ListView::select(int position)
{
    QTreeWidgetItem *item = itemAt(position);
    // The item is made both current and selected, because selectedPosition needs both.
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

// Drops from other programs. Only copying is ever accepted, so a file manager never
// removes the dragged files; the list's own drags keep the default handling.
namespace {
constexpr int CopyEffect = 1;
}

bool ListView::isOwnDrag(const QDropEvent *event) const
{
    return event->source() == this || event->source() == viewport();
}

void ListView::offerDrag(QDragMoveEvent *event)
{
    // The proposal starts as copy. A receiver that sets it to 0 refuses the drag, and any other
    // value is taken as a copy.
    int effect = CopyEffect;
    emit OLEDragOver(event->mimeData()->urls(), &effect);
    if (effect == 0) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (isOwnDrag(event)) {
        QTreeWidget::dragEnterEvent(event);
        return;
    }
    offerDrag(event);
}

void ListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (isOwnDrag(event)) {
        QTreeWidget::dragMoveEvent(event);
        return;
    }
    offerDrag(event);
}

void ListView::dropEvent(QDropEvent *event)
{
    if (isOwnDrag(event)) {
        QTreeWidget::dropEvent(event);
        return;
    }
    // The drop is marked as a copy before it is accepted, so the source never sees a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit OLEDragDrop(event->mimeData()->urls());
}
