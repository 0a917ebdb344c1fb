#include "platform/widgets/ListView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

ListView::ListView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(0);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Moves over the entries are reported without a button held, too.
    viewport()->setMouseTracking(true);
    // Selecting an entry does not scroll by itself: the commands scroll explicitly.
    setAutoScroll(false);
    setManualDragOut();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

// --- Editing and reordering inside the list ---

int ListView::keyCode(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

int ListView::shiftState(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

QPersistentModelIndex ListView::entryReference(int position) const
{
    if (position == 0)
        return {};
    return QPersistentModelIndex(indexFromItem(itemAt(position)));
}

int ListView::positionOf(const QPersistentModelIndex &reference) const
{
    if (!reference.isValid() || reference.model() != model())
        return 0;
    return reference.row() + 1;
}

void ListView::setArrowPointer()
{
    m_pointer = Pointer::Arrow;
    viewport()->setCursor(Qt::ArrowCursor);
}

void ListView::setImagePointer(const QCursor &cursor)
{
    m_pointer = Pointer::Image;
    viewport()->setCursor(cursor);
}

void ListView::setManualDragOut()
{
    setDragEnabled(false);
}

void ListView::keyPressEvent(QKeyEvent *event)
{
    emit keyDown(keyCode(event->key()), shiftState(event->modifiers()));
    // Selecting and dragging scroll only where the commands say so, but keyboard
    // navigation still keeps the current entry in view.
    const QModelIndex before = currentIndex();
    QTreeWidget::keyPressEvent(event);
    if (currentIndex().isValid() && currentIndex() != before)
        scrollTo(currentIndex());
}

void ListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // The view makes the pressed entry current for any button, so every button
    // names the entry a drag would carry.
    QTreeWidget::mousePressEvent(event);
    if (const int position = hitTest(at))
        emit itemClick(position);
    emit mouseDown(event->button(), at);
}

void ListView::mouseMoveEvent(QMouseEvent *event)
{
    // With a button held the view would drag-select or start a drag of its own;
    // the window's handler decides what a held move does.
    if (event->buttons() == Qt::NoButton)
        QTreeWidget::mouseMoveEvent(event);
    emit mouseMove(event->buttons(), event->position().toPoint());
}

void ListView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeWidget::mouseReleaseEvent(event);
    emit mouseUp(event->button(), event->position().toPoint());
    if (event->button() == Qt::RightButton)
        emit contextMenu(event->globalPosition().toPoint(), false);
}

void ListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double-click; the first one already chose the entry,
    // so what lies under the pointer now does not matter.
    emit mouseDown(event->button(), event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        emit dblClick();
}

void ListView::startDrag(Qt::DropActions)
{
    // Entries never leave the list.
}

// --- end of editing and reordering ---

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
    const bool wasSelected = itemAt(position)->isSelected();
    delete takeTopLevelItem(position - 1);
    // The view would select the next entry in place of a removed selected one;
    // the list keeps no selection instead.
    if (wasSelected)
        selectionModel()->clearSelection();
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
    // The view would also name entries scrolled out of sight beyond its edges.
    if (!viewport()->rect().contains(viewportPoint))
        return 0;
    QTreeWidgetItem *item = QTreeWidget::itemAt(viewportPoint);
    return item ? indexOfTopLevelItem(item) + 1 : 0;
}

void ListView::contextMenuEvent(QContextMenuEvent *event)
{
    // The system asks for the menu at the press of the right button; the release
    // asks for it here instead (see mouseReleaseEvent).
    event->accept();
    if (event->reason() != QContextMenuEvent::Keyboard)
        return;
    const QRect entry = visualItemRect(currentItem());
    emit contextMenu(viewport()->mapToGlobal(entry.isValid() && viewport()->rect().intersects(entry)
                                                 ? entry.bottomLeft()
                                                 : QPoint()),
                     true);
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
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit OLEDragDrop(event->mimeData()->urls());
}
