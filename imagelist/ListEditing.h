#pragma once

#include <QPoint>

#include <functional>

class ItemList;
class PointerHost;
class Shell;

// The in-place editing commands of the image list. Each works on the list's
// selected entry alone; the five commands do nothing while the window is busy
// (pointer mode 11), the drag does not look at it.
namespace ListEditing {

// Delete key and double-click: removes the selected entry and selects nothing
// else. With no selected entry nothing happens.
void RemoveSelected(ItemList &list, const PointerHost &pointer);

// "Clear List": removes every entry.
void ClearList(ItemList &list, const PointerHost &pointer, Shell &shell);

// "Move Up" and "Move Down": the selected entry changes places with its neighbour,
// stays selected and is scrolled into view, and the list gets the focus. Each
// numbered statement reports its failure and the command goes on with the next.
void MoveUp(ItemList &list, const PointerHost &pointer, Shell &shell);
void MoveDown(ItemList &list, const PointerHost &pointer, Shell &shell);

// While the drag crosses the screen above this row the list scrolls up, below
// the other one down; both are absolute screen rows in pixels.
inline constexpr int DragScrollUpAbove = 305;
inline constexpr int DragScrollDownBelow = 364;

// One move of a drag over the list: the dragged text (at source) and the text of
// the hit entry change places, the hit entry is selected and the list may scroll.
// Positions are 0 for none. Returns the new drag source: hit after an exchange,
// otherwise source unchanged. The pointer's screen position is asked only when
// the texts were exchanged.
int DragOver(ItemList &list, int source, int hit, const std::function<QPoint()> &cursorPosition);

} // namespace ListEditing
