#pragma once

#include <QString>

class ItemList;

// True when at least one entry's text equals text exactly (case-sensitive, no
// normalisation). Every entry is compared; there is no early exit.
bool ListContains(const ItemList &list, const QString &text);
