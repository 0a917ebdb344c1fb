#include "app/EntryTableModel.h"

#include "common/PathRoutines.h"
#include "platform/imageio/PictureHeaderCache.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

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

    for (int row = 0; row < list->rowCount(); ++row)
        m_paths << sourceText(row);
    recount();
    m_baseRow = baseRow();
    m_canvas = firstCanvas();
    m_headers.request(m_paths);
    m_warning = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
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

quint64 sizeKey(QSize size)
{
    return quint64(quint32(size.width())) << 32 | quint32(size.height());
}

QSize keySize(quint64 key)
{
    return {int(qint32(quint32(key >> 32))), int(qint32(quint32(key)))};
}

} // namespace

EntryTableModel::Kind EntryTableModel::kindOf(const QString &path) const
{
    const PictureHeader::Info *info = m_headers.known(path);
    if (!info)
        return {};
    if (info->kind != PictureHeader::Kind::Picture)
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
    auto found = m_byPath.find(path);
    const bool added = found == m_byPath.end();
    if (added)
        found = m_byPath.insert(path, {0, kindOf(path)});
    const bool unknown = added && found->kind.what == Kind::Pending;
    count(found->kind, rows);
    found->rows += rows;
    if (found->rows == 0)
        m_byPath.erase(found);
    return unknown;
}

void EntryTableModel::recount()
{
    m_byPath.clear();
    m_pendingRows = m_unreadableRows = 0;
    m_pictureRows.clear();
    for (const QString &path : std::as_const(m_paths))
        countRow(path, 1);
}

void EntryTableModel::headersUpdated(const QStringList &paths)
{
    for (const QString &path : paths) {
        const auto found = m_byPath.find(path);
        if (found == m_byPath.end())
            continue;
        const Kind now = kindOf(path);
        if (now == found->kind)
            continue;
        count(found->kind, -found->rows);
        count(now, found->rows);
        found->kind = now;
    }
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
    for (int i = 0; i < added.size(); ++i) {
        m_paths.insert(first + i, added.at(i));
        countRow(added.at(i), 1);
    }
    endInsertRows();
    m_headers.request(added);
    refreshAll();
}

void EntryTableModel::removed(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    beginRemoveRows({}, first, last);
    for (int row = first; row <= last; ++row)
        countRow(m_paths.at(row), -1);
    m_paths.remove(first, last - first + 1);
    endRemoveRows();
    refreshAll();
}

void EntryTableModel::changed(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (topLeft.parent().isValid())
        return;
    QStringList unknown, replaced;
    int first = -1, last = -1;
    for (int row = topLeft.row(); row <= bottomRight.row() && row < m_paths.size(); ++row) {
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
    if (first < 0)
        return;
    m_headers.request(unknown);
    // Shares stay; only a new first entry changes how the others fit the canvas (in
    // the modes that leave unreadable entries out, any entry up to the base, and
    // the mean's share follows the count of readable ones).
    if (first == 0 || (!halving() && (first <= m_baseRow || m_blend.mode == BlendMode::Mean))) {
        refreshAll();
    } else {
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
        summaryLater();
    }
}

void EntryTableModel::resync()
{
    beginResetModel();
    m_paths.clear();
    for (int row = 0; row < m_list->rowCount(); ++row)
        m_paths << sourceText(row);
    recount();
    m_baseRow = baseRow();
    m_canvas = firstCanvas();
    endResetModel();
    m_headers.request(m_paths);
    summaryLater();
}

void EntryTableModel::recheck()
{
    m_headers.request(m_paths);
}

void EntryTableModel::setBlend(const BlendChoice &blend)
{
    if (blend == m_blend)
        return;
    m_blend = blend;
    refreshAll();
}

void EntryTableModel::refreshAll()
{
    m_baseRow = baseRow();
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

int EntryTableModel::baseRow() const
{
    if (halving())
        return 0;
    for (int row = 0; row < m_paths.size(); ++row) {
        const PictureHeader::Info *info = header(row);
        if (!info || info->kind == PictureHeader::Kind::Picture)
            return row;
    }
    return -1;
}

QSize EntryTableModel::firstCanvas() const
{
    if (m_paths.isEmpty())
        return {};
    // With no readable entry at all nothing is made.
    if (m_baseRow < 0)
        return {};
    const PictureHeader::Info *first = header(m_baseRow);
    if (!first)
        return {};
    if (first->kind == PictureHeader::Kind::Picture)
        return first->size;
    return m_fallbackCanvas;
}

Fate EntryTableModel::fate(int row) const
{
    // In the other modes the base is the first readable entry; every other one is
    // measured against it.
    const int k = halving() ? row + 1 : row == m_baseRow ? 1 : 2;
    return EntryCheck::FateOf(k, header(row), canvas());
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
    tally.add(Fate::Pending, m_pendingRows);
    tally.add(Fate::Unreadable, m_unreadableRows);
    for (auto bySize = m_pictureRows.cbegin(); bySize != m_pictureRows.cend(); ++bySize)
        tally.add(fateAsLater({Kind::Picture, keySize(bySize.key())}), bySize.value());
    tally.belowOneGreyLevel = halving() ? EntryCheck::CountBelowOneGreyLevel(n) : 0;
    if (m_baseRow < 0)
        return tally;
    // The base entry sets the canvas instead.
    const Kind first = m_byPath.value(m_paths.at(m_baseRow)).kind;
    tally.add(fateAsLater(first), -1);
    PictureHeader::Info firstInfo;
    firstInfo.kind = first.what == Kind::Picture ? PictureHeader::Kind::Picture
                                                 : PictureHeader::Kind::Unreadable;
    firstInfo.size = first.size;
    tally.add(EntryCheck::FateOf(1, first.what == Kind::Pending ? nullptr : &firstInfo, m_canvas),
              1);
    return tally;
}

QString EntryTableModel::summary() const
{
    const EntryCheck::Tally counted = tally();
    if (halving())
        return EntryCheck::SummaryText(counted);
    return EntryCheck::ModeSummaryText(m_blend, counted);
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
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Position:
            return k;
        case File:
            return Main::GetFileName(m_paths.at(row));
        case Share:
            if (!halving())
                return modeShare(row, role);
            return EntryCheck::ShareText(k, n);
        case Size:
            if (const PictureHeader::Info *info = header(row))
                return EntryCheck::SizeText(info->size);
            return {};
        case Status:
            return EntryCheck::FateText(fate(row), k, m_blend.mode);
        default:
            return {};
        }
    case Qt::ToolTipRole:
        if (column == File)
            return m_paths.at(row);
        if (column == Status)
            return EntryCheck::FateText(fate(row), k, m_blend.mode);
        if ((column == Share || column == Bar) && !halving())
            return modeShare(row, role);
        if (column == Share || column == Bar) {
            const QString exact =
                QStringLiteral("1/2^") + QString::number(EntryCheck::ShareExponent(k, n));
            return EntryCheck::BelowOneGreyLevel(k, n)
                       ? exact + QStringLiteral(": contributes less than one grey level")
                       : exact;
        }
        return {};
    case Qt::DecorationRole:
        if (column == Share && halving() && EntryCheck::BelowOneGreyLevel(k, n))
            return m_warning;
        return {};
    case Qt::TextAlignmentRole:
        if (column == Position || column == Share || column == Size)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        if (EntryCheck::CannotBeRead(fate(row)))
            return m_dimmed;
        return {};
    case ShareRole:
        if (!halving())
            return modeShare(row, role);
        return EntryCheck::Share(k, n);
    case BelowGreyRole:
        return halving() && EntryCheck::BelowOneGreyLevel(k, n);
    default:
        return {};
    }
}

QVariant EntryTableModel::modeShare(int row, int role) const
{
    // The mean weighs every readable entry 1/m; the other modes pick per pixel.
    const bool mean = m_blend.mode == BlendMode::Mean;
    const bool leftOut = EntryCheck::CannotBeRead(fate(row));
    const int readable = int(m_paths.size()) - m_unreadableRows;
    const double share = mean && !leftOut && readable > 0 ? 1.0 / readable : 0.0;
    switch (role) {
    case Qt::DisplayRole:
        if (mean && !leftOut && readable > 0)
            return EntryCheck::PercentText(share);
        return QStringLiteral("—");
    case Qt::ToolTipRole:
        if (leftOut)
            return QStringLiteral("Cannot be read: left out of the result");
        if (mean)
            return QStringLiteral("1/%1: every readable image weighs the same").arg(readable);
        return EntryCheck::PerPixelText(m_blend.mode);
    case ShareRole:
        return share;
    default:
        return {};
    }
}

QVariant EntryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Position:
        return QStringLiteral("#");
    case File:
        return QStringLiteral("File");
    case Share:
        return QStringLiteral("Share");
    case Bar:
        return QString();
    case Size:
        return QStringLiteral("Size");
    case Status:
        return QStringLiteral("What happens");
    default:
        return {};
    }
}
