#pragma once

#include "app/EntryCheck.h"
#include "app/EntryDecodeCheck.h"
#include "overlay/BlendMode.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QHash>
#include <QIcon>
#include <QSize>
#include <QStringList>
#include <QTimer>

class PictureHeaderCache;

// The inspector's table: one row for each list entry, in list order, with its share
// of the result, its size and what the run will do with it. It follows the list's
// own model signal by signal, so a change of one entry costs one row; headers come
// from the cache and arrive later when they are not known yet. The summary is kept
// as counts that each change adjusts, so it costs the same for ten entries or a
// hundred thousand.
class EntryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Position, File, Share, Bar, Size, Status, ColumnCount };
    // The share as a number (Bar), whether it is below one grey level, whether the
    // run works on the entry now, and the report of its failure in the last run
    // (any column).
    enum Role { ShareRole = Qt::UserRole, BelowGreyRole, InHandRole, FailureRole };

    // list: the list control's model, whose top-level rows are the entries.
    EntryTableModel(QAbstractItemModel *list, PictureHeaderCache &headers,
                    QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The canvas when the first entry does not load: the base surface keeps its size.
    void setFallbackCanvas(QSize size);
    // The size every later entry is measured against.
    QSize canvas() const;

    EntryCheck::Fate fate(int row) const;
    QString summary() const;
    // How many rows, from the top, weigh less than one grey level: a line below them
    // says so once instead of on every row.
    int rowsBelowOneGreyLevel() const;
    // True when some entry's name comes before the one above it in natural order.
    bool outOfNameOrder() const { return m_outOfOrder > 0; }
    EntryCheck::Tally tally() const;

    // The blend the next run makes: shares, fates and the summary follow it.
    void setBlend(const BlendChoice &blend);
    BlendChoice blend() const { return m_blend; }

    // Reads every entry's header again (files may have changed on disk), and
    // decodes them again when the decode check is on.
    void recheck();
    // The decode check: every picture decoded whole in the background, cheap ones
    // first, so a file whose data is cut off says so before a run. Any change of the
    // list cancels what is waiting and queues again.
    void setDecodeCheck(bool on);
    // True while decodes wait or are under way.
    bool checking() const;

    // The run's marks: the entry it works on (0 for none), and the files whose load
    // or blend failed in the last run with the report shown, kept until the next.
    void setImageInHand(int image);
    void clearFailures();
    void entryFailed(const QString &path, const QString &report);

signals:
    // The summary line may read differently now.
    void summaryChanged();

private:
    // What an entry's header says, before it is measured against the canvas.
    struct Kind {
        enum { Pending, CannotBeRead, Picture } what = Pending;
        QSize size; // a picture's
        friend bool operator==(const Kind &, const Kind &) = default;
    };
    // The entries that name one path, and what they were counted as.
    struct Counted {
        int rows = 0;
        Kind kind;
    };

    Kind kindOf(const QString &path) const;
    void count(const Kind &kind, int rows);
    // True when the path was not listed before and its header is not known yet.
    bool countRow(const QString &path, int rows);
    void recount();
    void headersUpdated(const QStringList &paths);
    // The entries of these paths are counted again by what is known of them now.
    void recountPaths(const QStringList &paths);
    void inserted(const QModelIndex &parent, int first, int last);
    void removed(const QModelIndex &parent, int first, int last);
    void changed(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void resync();
    // Shares depend on the count and fates on the first entry: every row may read
    // differently after a change anywhere.
    void refreshAll();
    void summaryLater();
    // Cancels the decodes still waiting and queues the list's pictures again.
    void decodeLater();
    void queueDecodes();
    bool damaged(const QString &path) const;
    QString sourceText(int row) const;
    QString columnToolTip(int row, int column) const;
    // 1 when the names of rows row and row + 1 are out of natural order, else 0.
    int outOfOrderAt(int row) const;
    int outOfOrderIn(int firstRow, int lastRow) const;
    const PictureHeader::Info *header(int row) const;
    QSize firstCanvas() const;
    // The row whose image sets the canvas: the first in the halving blend, the first
    // that is not known to be unreadable in the others (-1: none).
    int baseRow() const;
    bool halving() const { return m_blend.mode == BlendMode::Halving; }
    QVariant modeShare(int row, int role) const;

    QAbstractItemModel *m_list;
    PictureHeaderCache &m_headers;
    QStringList m_paths;
    QSize m_fallbackCanvas;
    QSize m_canvas; // worked out again at every change that can move it
    QIcon m_inHandIcon;
    QIcon m_failedIcon;
    int m_inHand = 0;
    int m_outOfOrder = 0;               // neighbouring rows whose names are out of natural order
    QHash<QString, QString> m_failures; // by path
    int m_baseRow = 0;                  // worked out again with the canvas
    BlendChoice m_blend;
    QBrush m_dimmed;
    QTimer m_summaryTimer;
    EntryDecodeCheck m_decode;
    bool m_decodeOn = false;
    QTimer m_decodeTimer;

    // Every entry counted as if it were not the first; the first is set right when
    // the tally is asked for.
    QHash<QString, Counted> m_byPath;
    int m_pendingRows = 0;
    int m_unreadableRows = 0;
    QHash<quint64, int> m_pictureRows; // by size
};
