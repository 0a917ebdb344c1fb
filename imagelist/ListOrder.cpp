#include "imagelist/ListOrder.h"

#include "common/Indicators.h"
#include "common/ItemList.h"
#include "common/PathRoutines.h"

#include <QCollator>
#include <QLocale>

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

} // namespace

QCollator NameCollator()
{
    // The C locale knows no collation at all: Unicode's default order stands in.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

int NaturalCompare(const QString &a, const QString &b)
{
    static const QCollator collator = NameCollator();
    return collator.compare(a, b);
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
    // Keys made once an entry: comparing keys is much cheaper than collating texts.
    const QCollator collator = NameCollator();
    std::vector<QCollatorSortKey> names, paths;
    names.reserve(size_t(texts.size()));
    paths.reserve(size_t(texts.size()));
    for (const QString &text : texts) {
        names.push_back(collator.sortKey(Main::GetFileName(text)));
        paths.push_back(collator.sortKey(text));
    }
    std::vector<int> order = identity(texts.size());
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        if (const int byName = names[size_t(x)].compare(names[size_t(y)]))
            return byName < 0;
        return paths[size_t(x)].compare(paths[size_t(y)]) < 0;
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
