#include "app/EntryTableModel.h"

#include "common/PathRoutines.h"
#include "platform/imageio/PictureHeaderCache.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>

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
    connect(&headers, &PictureHeaderCache::updated, this, &EntryTableModel::refreshAll);

    // A command that changes many entries gives one summary, not one per entry.
    m_summaryTimer.setSingleShot(true);
    m_summaryTimer.setInterval(0);
    connect(&m_summaryTimer, &QTimer::timeout, this, &EntryTableModel::summaryChanged);

    for (int row = 0; row < list->rowCount(); ++row)
        m_paths << sourceText(row);
    m_headers.request(m_paths);
}

QString EntryTableModel::sourceText(int row) const
{
    return m_list->index(row, 0).data(Qt::DisplayRole).toString();
}

const PictureHeader::Info *EntryTableModel::header(int row) const
{
    return m_headers.known(m_paths.at(row));
}

void EntryTableModel::inserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    beginInsertRows({}, first, last);
    QStringList added;
    for (int row = first; row <= last; ++row)
        added << sourceText(row);
    for (int i = 0; i < added.size(); ++i)
        m_paths.insert(first + i, added.at(i));
    endInsertRows();
    m_headers.request(added);
    refreshAll();
}

void EntryTableModel::removed(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    beginRemoveRows({}, first, last);
    m_paths.remove(first, last - first + 1);
    endRemoveRows();
    refreshAll();
}

void EntryTableModel::changed(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (topLeft.parent().isValid())
        return;
    QStringList changedPaths;
    for (int row = topLeft.row(); row <= bottomRight.row() && row < m_paths.size(); ++row) {
        const QString text = sourceText(row);
        if (text != m_paths.at(row)) {
            m_paths[row] = text;
            changedPaths << text;
        }
    }
    if (changedPaths.isEmpty())
        return;
    m_headers.request(changedPaths);
    refreshAll();
}

void EntryTableModel::resync()
{
    beginResetModel();
    m_paths.clear();
    for (int row = 0; row < m_list->rowCount(); ++row)
        m_paths << sourceText(row);
    endResetModel();
    m_headers.request(m_paths);
    m_summaryTimer.start();
}

void EntryTableModel::recheck()
{
    m_headers.request(m_paths);
}

void EntryTableModel::refreshAll()
{
    if (!m_paths.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_paths.size()) - 1, ColumnCount - 1));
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
    if (m_paths.isEmpty())
        return {};
    const PictureHeader::Info *first = header(0);
    if (!first)
        return {};
    if (first->kind == PictureHeader::Kind::Picture)
        return first->size;
    return m_fallbackCanvas;
}

Fate EntryTableModel::fate(int row) const
{
    return EntryCheck::FateOf(row + 1, header(row), canvas());
}

EntryCheck::Tally EntryTableModel::tally() const
{
    EntryCheck::Tally tally;
    const int n = int(m_paths.size());
    const QSize size = canvas();
    for (int row = 0; row < n; ++row)
        tally.add(EntryCheck::FateOf(row + 1, header(row), size),
                  EntryCheck::BelowOneGreyLevel(row + 1, n));
    return tally;
}

QString EntryTableModel::summary() const
{
    return EntryCheck::SummaryText(tally());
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
    if (!index.isValid() || index.row() >= m_paths.size())
        return {};
    const int k = index.row() + 1;
    const int n = int(m_paths.size());
    const bool belowGrey = EntryCheck::BelowOneGreyLevel(k, n);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Position:
            return k;
        case File:
            return Main::GetFileName(m_paths.at(index.row()));
        case Share:
            return EntryCheck::ShareText(k, n);
        case Size:
            if (const PictureHeader::Info *info = header(index.row()))
                return EntryCheck::SizeText(info->size);
            return {};
        case Status:
            return EntryCheck::FateText(fate(index.row()), k);
        default:
            return {};
        }
    case Qt::ToolTipRole:
        if (index.column() == File)
            return m_paths.at(index.row());
        if (index.column() == Status)
            return EntryCheck::FateText(fate(index.row()), k);
        if (index.column() == Share || index.column() == Bar) {
            const QString exact =
                QStringLiteral("1/2^") + QString::number(EntryCheck::ShareExponent(k, n));
            return belowGrey ? exact + QStringLiteral(": contributes less than one grey level")
                             : exact;
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() == Share && belowGrey)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Position || index.column() == Share || index.column() == Size)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        if (EntryCheck::CannotBeRead(fate(index.row())))
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case ShareRole:
        return EntryCheck::Share(k, n);
    case BelowGreyRole:
        return belowGrey;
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
