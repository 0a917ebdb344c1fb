#pragma once

#include "common/ItemList.h"

#include <QList>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

class ListEntries;

// The one-column list control: a header, one text an entry, one current entry.
// Besides the list interface it reports keys, clicks, presses and moves on its
// entries, reorders by the window's own drag (never dragging entries out), and
// takes drops from other programs. The entries live in a plain model; appends are
// gathered and shown together, so a scan that adds a hundred thousand files does
// not lay the view out for each one.
class ListView : public QTreeView, public ItemList {
    Q_OBJECT
public:
    explicit ListView(QWidget *parent = nullptr);
    ~ListView() override;

    // One column a label; none before the first call.
    void setHeaderLabels(const QStringList &labels);
    int columnCount() const;
    QString headerText() const;
    // The entry's rectangle in the viewport, for pointing at it.
    QRect entryRect(int position);
    void scrollToEntry(int position, ScrollHint hint = EnsureVisible);

    // --- The list (ItemList) ---
    int count() const override;
    QString text(int position) const override;
    void setText(int position, const QString &text) override;
    void insert(int position, const QString &text) override;
    void append(const QString &text) override;
    void remove(int position) override;
    void clear() override;
    int selectedPosition() const override;
    void select(int position) override;
    void ensureVisible(int position) override;
    void setFocus() override;

    // --- Editing and reordering inside the list ---
    // The runtime's key code of a key (46 for Delete), 0 for keys it has no code for.
    static int keyCode(int qtKey);
    // The runtime's shift state: Shift 1, Ctrl 2, Alt 4.
    static int shiftState(Qt::KeyboardModifiers modifiers);
    // The entry under a point of the list's viewport, 0 for none.
    int hitTest(const QPoint &viewportPoint) const;
    // A reference that follows its entry while others are added, removed or
    // moved, and reads as position 0 once its entry is removed. Position 0 gives
    // the empty reference.
    QPersistentModelIndex entryReference(int position) const;
    int positionOf(const QPersistentModelIndex &reference) const;
    // Pressing and moving inside the list never drags entries out to other programs.
    void setManualDragOut();

    // The list's own pointer: none of its own (as the window), the arrow, or an image.
    enum class Pointer { Inherited, Arrow, Image };
    Pointer pointer() const { return m_pointer; }
    void setArrowPointer();
    void setImagePointer(const QCursor &cursor);

signals:
    // Every key press while the list has the focus, before the list handles it.
    void keyDown(int keyCode, int shift);
    // A left double-click anywhere on the entries' area.
    void dblClick();
    // A press of any button on an entry, after the press has made it the current entry.
    void itemClick(int position);
    // Presses, moves and releases on the entries' area, in viewport coordinates;
    // moves arrive also with no button held.
    void mouseDown(Qt::MouseButton button, QPoint position);
    void mouseMove(Qt::MouseButtons buttons, QPoint position);
    void mouseUp(Qt::MouseButton button, QPoint position);

    // --- Drops from other programs ---
    // A drag from outside moves over the list, proposing effect (1, copy); the
    // receiver clears *effect to refuse it.
    void OLEDragOver(const QList<QUrl> &urls, int *effect);
    // Something from outside was dropped on the list.
    void OLEDragDrop(const QList<QUrl> &urls);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool isOwnDrag(const QDropEvent *event) const;
    void offerDrag(QDragMoveEvent *event);
    // Shows the appended entries that are still gathered.
    void showAppended();
    QModelIndex entryIndex(int position) const;

    ListEntries *m_entries;
    QTimer m_showTimer;
    Pointer m_pointer = Pointer::Inherited;
};
