#include "imagelist/ListOrder.h"

#include "common/Indicators.h"
#include "common/ItemList.h"
#include "common/PathRoutines.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace ListOrder {

namespace {

// Puts the entries in the order given by their old positions (0-based), rewriting
// the stretch from the first to the last text that changes as one change, and keeps
// the selection on the entry it was on.
void Reorder(ItemList &list, const QStringList &texts, const std::vector<int> &order)
{
    const int selected = list.selectedPosition();
    int selectedAt = 0;
    QStringList ordered;
    ordered.reserve(texts.size());
    int first = 0, last = 0; // positions of the first and last texts that change
    for (int p = 1; p <= int(order.size()); ++p) {
        const int from = order[size_t(p - 1)];
        ordered << texts.at(from);
        if (from != p - 1 && texts.at(from) != texts.at(p - 1)) {
            first = first == 0 ? p : first;
            last = p;
        }
        if (from == selected - 1)
            selectedAt = p;
    }
    if (first == 1 && last == int(ordered.size()))
        list.setTexts(1, ordered);
    else if (first != 0)
        list.setTexts(first, ordered.mid(first - 1, last - first + 1));
    if (selectedAt != 0) {
        list.select(selectedAt);
        list.ensureVisible(selectedAt);
    }
}

std::vector<int> identity(qsizetype n)
{
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    return order;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

int NaturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            // Compared as numbers of any length: without leading zeros, the longer
            // run is larger, and runs of one length compare digit by digit.
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a[si] == u'0')
                ++si;
            while (sj + 1 < ej && b[sj] == u'0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            for (; si < ei; ++si, ++sj) {
                if (a[si] != b[sj])
                    return a[si] < b[sj] ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

void ReverseOrder(ItemList &list, const PointerHost &pointer)
{
    if (pointer.isBusy())
        return;
    const QStringList texts = list.texts();
    std::vector<int> order = identity(texts.size());
    std::reverse(order.begin(), order.end());
    Reorder(list, texts, order);
}

void SortByName(ItemList &list, const PointerHost &pointer)
{
    if (pointer.isBusy())
        return;
    const QStringList texts = list.texts();
    QStringList names;
    names.reserve(texts.size());
    for (const QString &text : texts)
        names << Main::GetFileName(text);
    std::vector<int> order = identity(texts.size());
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        if (const int byName = NaturalCompare(names.at(x), names.at(y)))
            return byName < 0;
        return NaturalCompare(texts.at(x), texts.at(y)) < 0;
    });
    Reorder(list, texts, order);
}

void SortByDate(ItemList &list, const PointerHost &pointer,
                const std::function<QDateTime(const QString &)> &dateOf)
{
    if (pointer.isBusy())
        return;
    const QStringList texts = list.texts();
    std::vector<qint64> when(size_t(texts.size()));
    std::vector<bool> dated(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QDateTime date = dateOf(texts.at(i));
        dated[size_t(i)] = date.isValid();
        when[size_t(i)] = date.isValid() ? date.toMSecsSinceEpoch() : 0;
    }
    std::vector<int> order = identity(texts.size());
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        if (dated[size_t(x)] != dated[size_t(y)])
            return bool(dated[size_t(x)]);
        return when[size_t(x)] < when[size_t(y)];
    });
    Reorder(list, texts, order);
}

} // namespace ListOrder
