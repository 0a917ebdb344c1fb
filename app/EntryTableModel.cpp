/*
 * Presents each row of a one-column list model as a table row with position, file name, share,
 * size and what happens, while keeping counts that let the summary be made without visiting every
 * row. Each list change updates m_paths, the per-path kinds in m_byPath, the totals by kind and
 * picture size, and the number of neighbour pairs out of natural name order, all incrementally.
 * Headers arrive from PictureHeaderCache and decode answers from EntryDecodeCheck; both move the
 * affected paths between kinds. Zero-interval single-shot timers gather many changes into one
 * summary signal and one rebuild of the decode queue.
 */
#include "app/EntryTableModel.h"

#include "common/PathRoutines.h"
#include "common/Shell.h"
#include "imagelist/ListOrder.h"
#include "platform/imageio/PictureHeaderCache.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <vector>

#include <utility>

using EntryCheck::Fate;

EntryTableModel::EntryTableModel(QAbstractItemModel *list, PictureHeaderCache &headers,
                                 QObject *parent)
    : QAbstractTableModel(parent), m_list(list), m_headers(headers)
{
    connect(list, &QAbstractItemModel::rowsInserted, this, &EntryTableModel::inserted);
    connect(list, &QAbstractItemModel::rowsRemoved, this, &EntryTableModel::removed);
    connect(list, &QAbstractItemModel::dataChanged, this, &EntryTableModel::changed);
    connect(list, &QAbstractItemModel::modelReset, this, &EntryTableModel::resync);
    connect(list, &QAbstractItemModel::layoutChanged, this, &EntryTableModel::resync);
    connect(list, &QAbstractItemModel::rowsMoved, this, &EntryTableModel::resync);
    connect(&headers, &PictureHeaderCache::updated, this, &EntryTableModel::headersUpdated);

    // A command that changes many entries gives one summary, not one per entry.
    m_summaryTimer.setSingleShot(true);
    m_summaryTimer.setInterval(0);
    connect(&m_summaryTimer, &QTimer::timeout, this, &EntryTableModel::summaryChanged);
    m_decodeTimer.setSingleShot(true);
    m_decodeTimer.setInterval(0);
    connect(&m_decodeTimer, &QTimer::timeout, this, &EntryTableModel::queueDecodes);
    // A damaged file counts as one that cannot be read, as a new header would.
    connect(&m_decode, &EntryDecodeCheck::checked, this, &EntryTableModel::recountPaths);

    // The rows are built before counting and before the canvas is taken, since both read m_paths;
    // headers already cached are counted at once, the rest are requested.
    for (int row = 0; row < list->rowCount(); ++row)
        m_paths << sourceText(row);
    recount();
    m_canvas = firstCanvas();
    m_headers.request(m_paths);
    m_inHandIcon = QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
    m_failedIcon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    m_dimmed = QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
}

QString EntryTableModel::sourceText(int row) const
{
    return m_list->index(row, 0).data(Qt::DisplayRole).toString();
}

const PictureHeader::Info *EntryTableModel::header(int row) const
{
    return m_headers.known(m_paths.at(row));
}

namespace {

// Packs width into the high and height into the low 32 bits so a size can key a hash; keySize
// undoes it through qint32, so an invalid -1 × -1 comes back as -1 × -1.
quint64 sizeKey(QSize size)
{
    return quint64(quint32(size.width())) << 32 | quint32(size.height());
}

QSize keySize(quint64 key)
{
    return {int(qint32(quint32(key >> 32))), int(qint32(quint32(key)))};
}

} // namespace

// An unknown header gives a default Kind; a header that is not a picture, or a picture whose
// decode failed, counts as cannot be read, and only real pictures carry their size.
EntryTableModel::Kind EntryTableModel::kindOf(const QString &path) const
{
    const PictureHeader::Info *info = m_headers.known(path);
    if (!info)
        return {};
    if (info->kind != PictureHeader::Kind::Picture || damaged(path))
        return {Kind::CannotBeRead, {}};
    return {Kind::Picture, info->size};
}

void EntryTableModel::count(const Kind &kind, int rows)
{
    switch (kind.what) {
    case Kind::Pending:
        m_pendingRows += rows;
        break;
    case Kind::CannotBeRead:
        m_unreadableRows += rows;
        break;
    // Pictures are bucketed by size because their fate depends only on size and canvas; a bucket
    // that reaches zero is removed so tally() walks only sizes in use.
    case Kind::Picture: {
        int &bySize = m_pictureRows[sizeKey(kind.size)];
        bySize += rows;
        if (bySize == 0)
            m_pictureRows.remove(sizeKey(kind.size));
        break;
    }
    }
}

bool EntryTableModel::countRow(const QString &path, int rows)
{
    // m_byPath holds each distinct path once with its row count, so a path listed twice costs one
    // kind lookup and its rows move between buckets together.
    auto found = m_byPath.find(path);
    const bool added = found == m_byPath.end();
    if (added)
        found = m_byPath.insert(path, {0, kindOf(path)});
    // True only for a path new to the list and still without a header, which callers then request.
    const bool unknown = added && found->kind.what == Kind::Pending;
    count(found->kind, rows);
    found->rows += rows;
    if (found->rows == 0)
        m_byPath.erase(found);
    return unknown;
}

int EntryTableModel::outOfOrderAt(int row) const
{
    // Pair (row, row + 1) counts 1 when the first file name sorts after the second in natural
    // order; a pair that runs off either end counts 0.
    if (row < 0 || row + 1 >= m_paths.size())
        return 0;
    return ListOrder::NaturalCompare(Main::GetFileName(m_paths.at(row)),
                                     Main::GetFileName(m_paths.at(row + 1))) > 0
               ? 1
               : 0;
}

int EntryTableModel::outOfOrderIn(int firstRow, int lastRow) const
{
    int count = 0;
    for (int row = std::max(0, firstRow); row <= lastRow; ++row)
        count += outOfOrderAt(row);
    return count;
}

void EntryTableModel::recount()
{
    // Every pair from (0, 1) up to (n - 2, n - 1).
    m_outOfOrder = outOfOrderIn(0, int(m_paths.size()) - 2);
    m_byPath.clear();
    m_pendingRows = m_unreadableRows = 0;
    m_pictureRows.clear();
    for (const QString &path : std::as_const(m_paths))
        countRow(path, 1);
}

void EntryTableModel::headersUpdated(const QStringList &paths)
{
    recountPaths(paths);
    // New headers may name pictures to decode.
    decodeLater();
}

void EntryTableModel::recountPaths(const QStringList &paths)
{
    for (const QString &path : paths) {
        const auto found = m_byPath.find(path);
        if (found == m_byPath.end())
            continue;
        const Kind now = kindOf(path);
        if (now == found->kind)
            continue;
        // Moves every row of the path from its old bucket to its new one; the path's row count
        // stays as it is.
        count(found->kind, -found->rows);
        count(now, found->rows);
        found->kind = now;
    }
    // Refreshes every row, since a header for the first entry can change the canvas and so every
    // fate.
    refreshAll();
}

void EntryTableModel::inserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    beginInsertRows({}, first, last);
    QStringList added;
    for (int row = first; row <= last; ++row)
        added << sourceText(row);
    // The pair across the insertion point is about to be split: with rows 3 to 4 inserted, the old
    // pair (2, 3) goes, and afterwards pairs (2, 3), (3, 4) and (4, 5) of the new list come in.
    m_outOfOrder -= outOfOrderAt(first - 1);
    for (int i = 0; i < added.size(); ++i) {
        m_paths.insert(first + i, added.at(i));
        countRow(added.at(i), 1);
    }
    m_outOfOrder += outOfOrderIn(first - 1, last);
    endInsertRows();
    m_headers.request(added);
    // Every share depends on n, so all rows change, not only the new ones.
    refreshAll();
    decodeLater();
}

void EntryTableModel::removed(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    beginRemoveRows({}, first, last);
    // Removing rows 3 to 4 drops pairs (2, 3), (3, 4) and (4, 5); afterwards the rows that were 2
    // and 5 meet as the new pair (2, 3).
    m_outOfOrder -= outOfOrderIn(first - 1, last);
    for (int row = first; row <= last; ++row)
        countRow(m_paths.at(row), -1);
    m_paths.remove(first, last - first + 1);
    m_outOfOrder += outOfOrderAt(first - 1);
    endRemoveRows();
    refreshAll();
    decodeLater();
}

void EntryTableModel::changed(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (topLeft.parent().isValid())
        return;
    QStringList unknown, replaced;
    int first = -1, last = -1;
    // Rows the list reports past the end of m_paths are ignored.
    const int lastRow = std::min(bottomRight.row(), int(m_paths.size()) - 1);
    const int orderBefore = outOfOrderIn(topLeft.row() - 1, lastRow);
    for (int row = topLeft.row(); row <= lastRow; ++row) {
        QString text = sourceText(row);
        if (text != m_paths.at(row)) {
            // Counted in before the replaced ones are counted out, so a path that
            // only moved within the list keeps its count and is not read again.
            if (countRow(text, 1))
                unknown << text;
            replaced << std::exchange(m_paths[row], std::move(text));
            first = first < 0 ? row : first;
            last = row;
        }
    }
    for (const QString &path : std::as_const(replaced))
        countRow(path, -1);
    // No row changed its text, so counts, headers and views stay as they are.
    if (first < 0)
        return;
    m_outOfOrder += outOfOrderIn(topLeft.row() - 1, lastRow) - orderBefore;
    m_headers.request(unknown);
    decodeLater();
    // Shares stay; only a new first entry changes how the others fit the canvas.
    if (first == 0) {
        refreshAll();
    } else {
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
        summaryLater();
    }
}

void EntryTableModel::resync()
{
    // Reset, layout and move signals are all answered by rebuilding everything, since rows may
    // have been reordered without per-row notices.
    beginResetModel();
    m_paths.clear();
    for (int row = 0; row < m_list->rowCount(); ++row)
        m_paths << sourceText(row);
    recount();
    m_canvas = firstCanvas();
    endResetModel();
    m_headers.request(m_paths);
    summaryLater();
    decodeLater();
}

void EntryTableModel::recheck()
{
    // Drops the decode answers and asks for every header again, then queues decoding afresh.
    m_decode.forget();
    m_headers.request(m_paths);
    decodeLater();
}

bool EntryTableModel::damaged(const QString &path) const
{
    return m_decode.damaged(path);
}

bool EntryTableModel::checking() const
{
    return m_decodeTimer.isActive() || m_decode.busy();
}

void EntryTableModel::setDecodeCheck(bool on)
{
    m_decodeOn = on;
    if (on) {
        decodeLater();
    } else {
        m_decodeTimer.stop();
        // An empty list replaces the queue, so waiting decodes are dropped; a decode under way
        // still finishes and its answer is kept.
        m_decode.check({});
    }
}

void EntryTableModel::decodeLater()
{
    if (!m_decodeOn)
        return;
    // The stale queue is emptied at once; the ordered one is built when the timer fires, after the
    // event loop has taken in the rest of the change.
    m_decode.check({});
    if (!m_decodeTimer.isActive())
        m_decodeTimer.start();
}

void EntryTableModel::queueDecodes()
{
    // Pictures our own streaming decoders read first, each kind smallest first: most
    // of a list is checked in the time one large HEIC would take.
    struct Waiting {
        int cost;
        qint64 pixels;
        QString path;
    };
    std::vector<Waiting> waiting;
    QSet<QString> seen;
    for (const QString &path : std::as_const(m_paths)) {
        const PictureHeader::Info *info = m_headers.known(path);
        // Only known, readable pictures not yet answered, each path once even when it is listed
        // twice.
        if (!info || info->kind != PictureHeader::Kind::Picture || m_decode.decoded(path) ||
            seen.contains(path))
            continue;
        seen.insert(path);
        const QByteArray &format = info->format;
        const bool cheap =
            format == "bmp" || format == "gif" || format == "png" || format == "jpeg";
        waiting.push_back({cheap ? 0 : 1, qint64(info->size.width()) * info->size.height(), path});
    }
    // Stable, so among equal cost and pixel count the list order holds; a large PNG still goes
    // before a small image of any format not named above.
    std::stable_sort(waiting.begin(), waiting.end(), [](const Waiting &a, const Waiting &b) {
        return a.cost != b.cost ? a.cost < b.cost : a.pixels < b.pixels;
    });
    QStringList paths;
    for (const Waiting &entry : waiting)
        paths << entry.path;
    m_decode.check(paths);
}

void EntryTableModel::setImageInHand(int image)
{
    if (image == m_inHand)
        return;
    const int before = m_inHand;
    m_inHand = image;
    // m_inHand counts from 1 like k, so the rows are image - 1; 0 or any value past the list
    // repaints nothing.
    for (const int row : {before - 1, image - 1}) {
        if (row >= 0 && row < m_paths.size())
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

void EntryTableModel::clearFailures()
{
    if (m_failures.isEmpty())
        return;
    m_failures.clear();
    refreshAll();
}

void EntryTableModel::entryFailed(const QString &path, const QString &report)
{
    // The first report of a file tells why it failed; later ones follow from it.
    if (m_failures.contains(path))
        return;
    m_failures.insert(path, report);
    // The path may be listed on several rows; each of them is repainted.
    for (int row = 0; row < m_paths.size(); ++row) {
        if (m_paths.at(row) == path)
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

void EntryTableModel::refreshAll()
{
    // The canvas is recomputed first, since the repainted fates and the summary both read it.
    m_canvas = firstCanvas();
    if (!m_paths.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_paths.size()) - 1, ColumnCount - 1));
    summaryLater();
}

void EntryTableModel::summaryLater()
{
    // Restarting a running timer would cost more than the change itself.
    if (!m_summaryTimer.isActive())
        m_summaryTimer.start();
}

void EntryTableModel::setFallbackCanvas(QSize size)
{
    if (size == m_fallbackCanvas)
        return;
    m_fallbackCanvas = size;
    refreshAll();
}

QSize EntryTableModel::canvas() const
{
    return m_canvas;
}

QSize EntryTableModel::firstCanvas() const
{
    // An empty list or an unknown first header gives an invalid canvas, which leaves later fates
    // pending; a first entry that cannot be read or is damaged falls back to m_fallbackCanvas.
    if (m_paths.isEmpty())
        return {};
    const PictureHeader::Info *first = header(0);
    if (!first)
        return {};
    if (first->kind == PictureHeader::Kind::Picture && !damaged(m_paths.first()))
        return first->size;
    return m_fallbackCanvas;
}

Fate EntryTableModel::fate(int row) const
{
    const PictureHeader::Info *info = header(row);
    // Damage is known only to the decode check, so it is tested before FateOf, which sees the
    // header alone.
    if (info && info->kind == PictureHeader::Kind::Picture && damaged(m_paths.at(row)))
        return Fate::Damaged;
    return EntryCheck::FateOf(row + 1, info, canvas());
}

EntryCheck::Tally EntryTableModel::tally() const
{
    EntryCheck::Tally tally;
    const int n = int(m_paths.size());
    if (n == 0)
        return tally;
    // Every entry as a later one: its fate depends only on its kind and the canvas.
    const auto fateAsLater = [this](const Kind &kind) {
        switch (kind.what) {
        case Kind::Pending:
            return Fate::Pending;
        case Kind::CannotBeRead:
            return Fate::Unreadable;
        case Kind::Picture:
            break;
        }
        PictureHeader::Info info;
        info.kind = PictureHeader::Kind::Picture;
        info.size = kind.size;
        return EntryCheck::FateOf(2, &info, m_canvas);
    };
    // Worked from the buckets: every row is first counted as a later entry, then the first row's
    // later fate is taken out and its fate as entry 1 put in. With three 640 × 480 entries that is
    // 3 same size, minus one same size, plus one canvas.
    tally.add(Fate::Pending, m_pendingRows);
    tally.add(Fate::Unreadable, m_unreadableRows);
    for (auto bySize = m_pictureRows.cbegin(); bySize != m_pictureRows.cend(); ++bySize)
        tally.add(fateAsLater({Kind::Picture, keySize(bySize.key())}), bySize.value());
    // The first entry sets the canvas instead.
    const Kind first = m_byPath.value(m_paths.first()).kind;
    tally.add(fateAsLater(first), -1);
    PictureHeader::Info firstInfo;
    // An entry that cannot be read is rebuilt as unreadable, and a pending one passes no header,
    // so FateOf gives Pending for it.
    firstInfo.kind = first.what == Kind::Picture ? PictureHeader::Kind::Picture
                                                 : PictureHeader::Kind::Unreadable;
    firstInfo.size = first.size;
    tally.add(EntryCheck::FateOf(1, first.what == Kind::Pending ? nullptr : &firstInfo, m_canvas),
              1);
    // The grey-level count depends only on n, so it replaces whatever the per-fate adds left
    // there.
    tally.belowOneGreyLevel = EntryCheck::CountBelowOneGreyLevel(n);
    return tally;
}

QString EntryTableModel::summary() const
{
    return EntryCheck::SummaryText(tally(), outOfNameOrder());
}

int EntryTableModel::rowsBelowOneGreyLevel() const
{
    return EntryCheck::CountBelowOneGreyLevel(int(m_paths.size()));
}

int EntryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_paths.size());
}

int EntryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EntryTableModel::data(const QModelIndex &index, int role) const
{
    // A view asks for many roles of every cell it paints; each answers only what it needs.
    if (!index.isValid() || index.row() >= m_paths.size())
        return {};
    const int row = index.row();
    const int k = row + 1;
    const int n = int(m_paths.size());
    const int column = index.column();
    // Looks nothing up while no run has failed.
    const auto failure = [&]() -> QString {
        return m_failures.isEmpty() ? QString() : m_failures.value(m_paths.at(row));
    };
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Position:
            return k;
        case File:
            return Main::GetFileName(m_paths.at(row));
        case Share:
            return EntryCheck::ShareText(k, n);
        case Size:
            if (const PictureHeader::Info *info = header(row))
                return EntryCheck::SizeText(info->size);
            return {};
        case Status:
            // The fate stays visible; the note about the last run is appended to it.
            if (!failure().isEmpty())
                return EntryCheck::FateText(fate(row), k) +
                       QStringLiteral(" · failed in the last run");
            return EntryCheck::FateText(fate(row), k);
        default:
            return {};
        }
    case Qt::ToolTipRole: {
        QString tip = columnToolTip(row, column);
        if (const QString report = failure(); !report.isEmpty())
            tip += (tip.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                   QStringLiteral("The last run reported:\n") + DisplayText(report);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::DecorationRole:
        if (column == Position) {
            if (k == m_inHand)
                return m_inHandIcon;
            if (!failure().isEmpty())
                return m_failedIcon;
        }
        return {};
    case Qt::FontRole:
        if (k == m_inHand) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case InHandRole:
        return k == m_inHand;
    case FailureRole:
        return failure();
    case Qt::TextAlignmentRole:
        if (column == Position || column == Share || column == Size)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        // Dims the whole row when it cannot be read, but only the share and bar cells when the
        // weight is below one grey level.
        if (EntryCheck::CannotBeRead(fate(row)) ||
            ((column == Share || column == Bar) && EntryCheck::BelowOneGreyLevel(k, n)))
            return m_dimmed;
        return {};
    case ShareRole:
        return EntryCheck::Share(k, n);
    case BelowGreyRole:
        return EntryCheck::BelowOneGreyLevel(k, n);
    default:
        return {};
    }
}

QString EntryTableModel::columnToolTip(int row, int column) const
{
    const int k = row + 1;
    const int n = int(m_paths.size());
    switch (column) {
    case File:
        return m_paths.at(row);
    case Status:
        return EntryCheck::FateText(fate(row), k);
    case Share:
    case Bar: {
        const QString exact = EntryCheck::ShareFraction(k, n);
        return EntryCheck::BelowOneGreyLevel(k, n)
                   ? exact + QStringLiteral(": changes no grey level of the result")
                   : exact;
    }
    default:
        return {};
    }
}

QVariant EntryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The bar column is the only section with a tooltip, so it is answered before the display-role
    // filter.
    if (role == Qt::ToolTipRole && section == Bar)
        return QStringLiteral("A full bar is one half, the most any image weighs");
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Position:
        return QStringLiteral("#");
    case File:
        return QStringLiteral("File");
    case Share:
        return QStringLiteral("Share");
    case Bar:
        return QStringLiteral("Weight");
    case Size:
        return QStringLiteral("Size");
    case Status:
        return QStringLiteral("What happens");
    default:
        return {};
    }
}
