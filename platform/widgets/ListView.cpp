#include "platform/widgets/ListView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

// The entries' texts. Appended texts count at once for the list's own reads but are
// shown to the view in batches: rows up to `shown` are the view's, later ones wait.
class ListEntries : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    QStringList texts;
    int shown = 0;
    QStringList labels;

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : shown; }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(labels.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
            return texts.at(index.row());
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < labels.size())
            return labels.at(section);
        return {};
    }

    void showAll()
    {
        const int all = int(texts.size());
        if (shown == all)
            return;
        beginInsertRows({}, shown, all - 1);
        shown = all;
        endInsertRows();
    }
    void insertAt(int row, const QString &text)
    {
        beginInsertRows({}, row, row);
        texts.insert(row, text);
        ++shown;
        endInsertRows();
    }
    void removeAt(int row)
    {
        beginRemoveRows({}, row, row);
        texts.removeAt(row);
        --shown;
        endRemoveRows();
    }
    void setAt(int row, const QString &text)
    {
        texts[row] = text;
        if (row < shown) {
            const QModelIndex at = index(row, 0);
            emit dataChanged(at, at, {Qt::DisplayRole});
        }
    }
    void removeAll()
    {
        beginResetModel();
        texts.clear();
        shown = 0;
        endResetModel();
    }
    void setLabels(const QStringList &newLabels)
    {
        const int before = int(labels.size());
        const int after = int(newLabels.size());
        if (after > before) {
            beginInsertColumns({}, before, after - 1);
            labels = newLabels;
            endInsertColumns();
        } else if (after < before) {
            beginRemoveColumns({}, after, before - 1);
            labels = newLabels;
            endRemoveColumns();
        } else {
            labels = newLabels;
        }
        if (after > 0)
            emit headerDataChanged(Qt::Horizontal, 0, after - 1);
    }
};

ListView::ListView(QWidget *parent) : QTreeView(parent), m_entries(new ListEntries(this))
{
    setModel(m_entries);
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &ListView::showAppended);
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
    const_cast<ListView *>(this)->showAppended();
    return QPersistentModelIndex(entryIndex(position));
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
    showAppended();
    const QModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    if (currentIndex().isValid() && currentIndex() != before)
        scrollTo(currentIndex());
}

void ListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // The view makes the pressed entry current for any button, so every button
    // names the entry a drag would carry.
    QTreeView::mousePressEvent(event);
    if (const int position = hitTest(at))
        emit itemClick(position);
    emit mouseDown(event->button(), at);
}

void ListView::mouseMoveEvent(QMouseEvent *event)
{
    // With a button held the view would drag-select or start a drag of its own;
    // the window's handler decides what a held move does.
    if (event->buttons() == Qt::NoButton)
        QTreeView::mouseMoveEvent(event);
    emit mouseMove(event->buttons(), event->position().toPoint());
}

void ListView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    emit mouseUp(event->button(), event->position().toPoint());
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

ListView::~ListView() = default;

void ListView::showAppended()
{
    m_showTimer.stop();
    m_entries->showAll();
}

QModelIndex ListView::entryIndex(int position) const
{
    checkPosition(position, count());
    return m_entries->index(position - 1, 0);
}

void ListView::setHeaderLabels(const QStringList &labels)
{
    m_entries->setLabels(labels);
}

int ListView::columnCount() const
{
    return int(m_entries->labels.size());
}

QString ListView::headerText() const
{
    return m_entries->labels.value(0);
}

QRect ListView::entryRect(int position)
{
    showAppended();
    executeDelayedItemsLayout();
    return visualRect(entryIndex(position));
}

void ListView::scrollToEntry(int position, ScrollHint hint)
{
    showAppended();
    scrollTo(entryIndex(position), hint);
}

int ListView::count() const
{
    return int(m_entries->texts.size());
}

QString ListView::text(int position) const
{
    checkPosition(position, count());
    return m_entries->texts.at(position - 1);
}

void ListView::setText(int position, const QString &text)
{
    checkPosition(position, count());
    m_entries->setAt(position - 1, text);
}

void ListView::insert(int position, const QString &text)
{
    checkPosition(position, count() + 1);
    showAppended();
    m_entries->insertAt(position - 1, text);
}

void ListView::append(const QString &text)
{
    m_entries->texts.append(text);
    // A small list shows an appended entry on the next pass of the event loop; a
    // large one gathers a tenth of a second's worth, since showing lays out every row.
    if (!m_showTimer.isActive())
        m_showTimer.start(m_entries->shown < 10000 ? 0 : 100);
}

void ListView::remove(int position)
{
    checkPosition(position, count());
    showAppended();
    const QModelIndex index = entryIndex(position);
    const bool wasSelected = selectionModel()->isSelected(index);
    m_entries->removeAt(position - 1);
    // The view would select the next entry in place of a removed selected one;
    // the list keeps no selection instead.
    if (wasSelected)
        selectionModel()->clearSelection();
}

void ListView::clear()
{
    m_showTimer.stop();
    m_entries->removeAll();
}

int ListView::selectedPosition() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current))
        return 0;
    return current.row() + 1;
}

void ListView::select(int position)
{
    checkPosition(position, count());
    showAppended();
    selectionModel()->setCurrentIndex(entryIndex(position), QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
}

void ListView::ensureVisible(int position)
{
    scrollToEntry(position);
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
    const QModelIndex index = QTreeView::indexAt(viewportPoint);
    return index.isValid() ? index.row() + 1 : 0;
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
        QTreeView::dragEnterEvent(event);
        return;
    }
    offerDrag(event);
}

void ListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (isOwnDrag(event)) {
        QTreeView::dragMoveEvent(event);
        return;
    }
    offerDrag(event);
}

void ListView::dropEvent(QDropEvent *event)
{
    if (isOwnDrag(event)) {
        QTreeView::dropEvent(event);
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit OLEDragDrop(event->mimeData()->urls());
}
