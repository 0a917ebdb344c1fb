#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

#include <QSize>

#include <cstdint>

// Where a decoder's rows go: each row of the picture as stored is placed straight
// into the surface, turned upright by its EXIF orientation and cut to the request's
// clip, so that a turned picture is never held twice and a clipped one costs only
// what it keeps.
class RowSink {
public:
    // A picture of this size as stored, with this EXIF orientation (1 to 8).
    RowSink(QSize stored, int orientation, const DecodeRequest &request);

    // The upright picture's size, and the part of it that is kept.
    QSize upright() const { return m_upright; }
    QSize kept() const { return m_kept; }
    // Bytes the kept surface holds.
    qint64 keptBytes() const;

    // The stored rows and columns that reach the kept part: [first, end).
    int firstRow() const { return m_rows.first; }
    int endRow() const { return m_rows.second; }
    int firstColumn() const { return m_columns.first; }
    int endColumn() const { return m_columns.second; }
    bool needsRow(int row) const { return row >= m_rows.first && row < m_rows.second; }

    // Sizes the surface to the kept part; its pixels are then undefined. To be
    // called once the decode has been admitted: it tells the request's sized.
    void start(Surface &surface, bool white = false);

    // Stored row `row` as BGR bytes, row[0] being stored column firstColumnOfRow;
    // the row covers at least the kept columns. Rows not needed are ignored.
    void put(int row, const std::uint8_t *bgr, int firstColumnOfRow = 0);

    // Where stored row `row` lies in the surface when it can be written there as
    // it is (upright, whole width kept); null otherwise.
    std::uint8_t *direct(int row);

private:
    QSize m_stored;
    int m_orientation;
    QSize m_upright;
    QSize m_kept;
    std::pair<int, int> m_rows;
    std::pair<int, int> m_columns;
    Surface *m_surface = nullptr;
    const DecodeRequest &m_request;
};
