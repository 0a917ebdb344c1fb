/*
 * Keeps a window-less list in a QStringList, mapping 1-based positions to 0-based indices. The
 * selection is kept as a 1-based position, or 0 for none.
 */
#include "common/ItemList.h"

#include "common/Failure.h"

ItemList::~ItemList() = default;

QStringList ItemList::texts() const
{
    QStringList all;
    const int n = count();
    all.reserve(n);
    for (int i = 1; i <= n; ++i)
        all << text(i);
    return all;
}

void ItemList::setTexts(int position, const QStringList &texts)
{
    // Each entry goes through setText and its bounds check, so a list running past the end raises
    // after the earlier entries have changed.
    for (qsizetype i = 0; i < texts.size(); ++i)
        setText(position + int(i), texts.at(i));
}

void ItemList::checkPosition(int position, int last)
{
    // insert passes count + 1 as last so adding at the end is allowed; on an empty list every
    // other checked call raises 35600.
    if (position < 1 || position > last)
        Raise(Err::IndexOutOfBounds);
}

QString StringItemList::text(int position) const
{
    checkPosition(position, count());
    return m_items.at(position - 1);
}

void StringItemList::setText(int position, const QString &text)
{
    checkPosition(position, count());
    m_items[position - 1] = text;
}

void StringItemList::insert(int position, const QString &text)
{
    checkPosition(position, count() + 1);
    m_items.insert(position - 1, text);
    // The selection follows its entry: inserting at 2 while 3 is selected moves it to 4.
    if (m_selected >= position)
        ++m_selected;
}

void StringItemList::append(const QString &text)
{
    m_items.append(text);
}

void StringItemList::remove(int position)
{
    checkPosition(position, count());
    m_items.removeAt(position - 1);
    // Removing the selected entry clears the selection; removing one above it shifts it up by one.
    if (m_selected == position)
        m_selected = 0;
    else if (m_selected > position)
        --m_selected;
}

void StringItemList::clear()
{
    m_items.clear();
    m_selected = 0;
}

void StringItemList::select(int position)
{
    checkPosition(position, count());
    m_selected = position;
}

void StringItemList::ensureVisible(int position)
{
    checkPosition(position, count());
    lastVisible = position;
}
