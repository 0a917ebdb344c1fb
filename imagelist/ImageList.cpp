/*
 * Checks whether any entry's text matches by scanning positions one through count.
 */
#include "imagelist/ImageList.h"

#include "common/ItemList.h"

bool ListContains(const ItemList &list, const QString &text)
{
    bool found = false;
    const int n = list.count();
    // Positions are 1-based, so an empty list skips the loop and returns false.
    for (int i = 1; i <= n; ++i) {
        if (list.text(i) == text)
            found = true;
    }
    return found;
}
