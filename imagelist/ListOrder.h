#pragma once

#include <QCollator>
#include <QDateTime>
#include <QString>

#include <functional>

class ItemList;
class PointerHost;

// Commands that put the whole list in another order. Like the other list commands
// they do nothing while the window is busy (pointer mode 11). The selected entry
// stays selected at its new place and is scrolled into view; with none selected,
// none is selected afterwards. Entries that compare equal keep their order.
namespace ListOrder {

// Last entry first.
void ReverseOrder(ItemList &list, const PointerHost &pointer);

// By file name in the locale's collation with numbers by their value (2 before 10,
// capitals and small letters alike, "Ü" beside "U"); equal names are ordered by
// their whole paths the same way.
void SortByName(ItemList &list, const PointerHost &pointer);

// Oldest first by dateOf(path); entries without a date come last.
void SortByDate(ItemList &list, const PointerHost &pointer,
                const std::function<QDateTime(const QString &)> &dateOf);

// The collation of names: the user's locale (Unicode's default order under the C
// locale), runs of digits by their value, without regard to case.
QCollator NameCollator();
// Natural order of two texts by that collation. Returns <0, 0 or >0; 0 only for
// texts that differ at most in case or in leading zeros.
int NaturalCompare(const QString &a, const QString &b);

} // namespace ListOrder
