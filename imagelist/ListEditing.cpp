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
    ReportAndGoOn step(shell,
                       FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton5_Click")));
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
        if (i < 2) {
            stop = true;
            list.setFocus();
        }
    });
    if (stop)
        return;
    step(5, [&] {
        const QString text = selectedText(list);
        list.insert(i - 1, text);
    });
    step(6, [&] { list.remove(i + 1); });
    step(7, [&] { list.select(i - 1); });
    step(8, [&] { list.ensureVisible(i - 1); });
    step(9, [&] { list.setFocus(); });
}

void MoveDown(ItemList &list, const PointerHost &pointer, Shell &shell)
{
    ReportAndGoOn step(shell,
                       FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton6_Click")));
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
        if (!(i < list.count())) {
            stop = true;
            list.setFocus();
        }
    });
    if (stop)
        return;
    step(5, [&] {
        const QString text = selectedText(list);
        list.insert(i + 2, text);
    });
    step(6, [&] { list.remove(i); });
    step(7, [&] { list.select(i + 1); });
    step(8, [&] { list.ensureVisible(i + 1); });
    step(9, [&] { list.setFocus(); });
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
