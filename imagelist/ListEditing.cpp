#include "imagelist/ListEditing.h"

#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "common/Shell.h"

namespace ListEditing {

namespace {

// Reading the selected entry when there is none fails as an unset object does.
int selectedIndex(const ItemList &list)
{
    const int position = list.selectedPosition();
    if (position == 0)
        Raise(Err::ObjectNotSet);
    return position;
}

QString selectedText(const ItemList &list)
{
    return list.text(selectedIndex(list));
}

// Moves the selected entry one place up (-1) or down (+1): a copy is inserted
// beyond the neighbour, the entry itself removed and the copy selected. Each
// command reports under its own procedure with the same statement numbers.
void MoveSelected(ItemList &list, const PointerHost &pointer, Shell &shell,
                  const QString &procedure, int direction)
{
    ReportAndGoOn step(shell, FormLocation(QStringLiteral("Form1"), procedure));
    const bool up = direction < 0;
    bool stop = false;
    step(1, [&] { stop = pointer.isBusy(); });
    if (stop)
        return;
    step(2, [&] { stop = !(list.count() > 0); });
    if (stop)
        return;
    int i = 0;
    step(3, [&] { i = selectedIndex(list); });
    step(4, [&] {
        // Already first (up) or last (down): only the focus moves.
        if (up ? i < 2 : !(i < list.count())) {
            stop = true;
            list.setFocus();
        }
    });
    if (stop)
        return;
    // Up inserts before the neighbour and removes the entry, now one further
    // down; down inserts after the neighbour and removes the entry where it is.
    step(5, [&] {
        const QString text = selectedText(list);
        list.insert(up ? i - 1 : i + 2, text);
    });
    step(6, [&] { list.remove(up ? i + 1 : i); });
    step(7, [&] { list.select(i + direction); });
    step(8, [&] { list.ensureVisible(i + direction); });
    step(9, [&] { list.setFocus(); });
}

} // namespace

void RemoveSelected(ItemList &list, const PointerHost &pointer)
{
    if (pointer.isBusy())
        return;
    if (list.count() == 0)
        return;
    if (const int position = list.selectedPosition())
        list.remove(position);
}

void ClearList(ItemList &list, const PointerHost &pointer, Shell &shell)
{
    ReportAndGoOn step(shell,
                       FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton10_Click")));
    bool stop = false;
    step(1, [&] { stop = pointer.isBusy(); });
    if (stop)
        return;
    step(2, [&] { list.clear(); });
}

void MoveUp(ItemList &list, const PointerHost &pointer, Shell &shell)
{
    MoveSelected(list, pointer, shell, QStringLiteral("PushButton5_Click"), -1);
}

void MoveDown(ItemList &list, const PointerHost &pointer, Shell &shell)
{
    MoveSelected(list, pointer, shell, QStringLiteral("PushButton6_Click"), +1);
}

int DragOver(ItemList &list, int source, int hit, const std::function<QPoint()> &cursorPosition)
{
    if (hit == 0 || source == 0)
        return source;
    if (list.text(hit) == list.text(source))
        return source;

    const QString dragged = list.text(source);
    list.setText(source, list.text(hit));
    list.setText(hit, dragged);
    list.select(hit);

    const int y = cursorPosition().y();
    if (y < DragScrollUpAbove) {
        if (hit > 1)
            list.ensureVisible(hit - 1);
    } else if (y > DragScrollDownBelow) {
        if (list.count() >= hit + 1)
            list.ensureVisible(hit + 1);
    }
    return hit;
}

} // namespace ListEditing
