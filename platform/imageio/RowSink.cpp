/*
 * Places a decoder's stored rows into a surface, turned upright and clipped. The constructor works
 * out the upright size, swapping axes for the orientations that transpose, then the kept size from
 * the request, then the stored rows and columns that map into the kept part. start reports the
 * kept size and sizes the surface. put then copies each needed stored row into place, and direct
 * lets an unturned, full-width decode write rows in place.
 */
#include "platform/imageio/RowSink.h"

#include "platform/imageio/Orientation.h"

#include <algorithm>
#include <cstring>

RowSink::RowSink(QSize stored, int orientation, const DecodeRequest &request)
    : m_stored(stored), m_orientation(orientation >= 1 && orientation <= 8 ? orientation : 1),
      m_request(request)
{
    m_upright = Orientation::swapsAxes(m_orientation) ? stored.transposed() : stored;
    m_kept = request.kept(m_upright);
    // With nothing kept, both ranges are [0, 0), so needsRow is false for every row and put does
    // nothing.
    if (m_kept.isEmpty()) {
        m_rows = m_columns = {0, 0};
        return;
    }
    const QRect region = Orientation::storedRegion(m_orientation, stored, m_kept);
    m_columns = {region.left(), region.right() + 1};
    m_rows = {region.top(), region.bottom() + 1};
}

qint64 RowSink::keptBytes() const
{
    return Surface::strideFor(m_kept.width()) * qint64(m_kept.height());
}

void RowSink::start(Surface &surface, bool white)
{
    if (m_request.sized)
        m_request.sized(m_kept);
    m_surface = &surface;
    surface.resizeForOverwrite(m_kept.width(), m_kept.height());
    if (white)
        std::memset(surface.bits(), 0xFF, size_t(surface.byteCount()));
}

std::uint8_t *RowSink::direct(int row)
{
    // A row can be written in place only with no turn and no columns cut; rows outside the kept
    // range also give null.
    if (m_orientation != 1 || m_kept.width() != m_stored.width() || !needsRow(row))
        return nullptr;
    return m_surface->scanLine(row);
}

void RowSink::put(int row, const std::uint8_t *bgr, int firstColumnOfRow)
{
    if (!needsRow(row))
        return;
    const int w = m_stored.width(), h = m_stored.height();
    const int x0 = m_columns.first;
    const int count = m_columns.second - x0;
    // bgr begins at firstColumnOfRow, so this skips to the first kept column: with x0 = 5 and
    // firstColumnOfRow = 2 it skips 9 bytes.
    const std::uint8_t *from = bgr + qsizetype(x0 - firstColumnOfRow) * 3;
    Surface &s = *m_surface;
    std::uint8_t *to = nullptr;
    qsizetype step = 3;
    switch (m_orientation) {
    case 1:
        std::memcpy(s.scanLine(row) + qsizetype(x0) * 3, from, size_t(count) * 3);
        return;
    case 2:
        to = s.scanLine(row) + qsizetype(w - 1 - x0) * 3;
        step = -3;
        break;
    case 3:
        to = s.scanLine(h - 1 - row) + qsizetype(w - 1 - x0) * 3;
        step = -3;
        break;
    case 4:
        std::memcpy(s.scanLine(h - 1 - row) + qsizetype(x0) * 3, from, size_t(count) * 3);
        return;
    case 5:
        to = s.scanLine(x0) + qsizetype(row) * 3;
        // scanLine counts from the top over a bottom-up block, so a step of minus one stride moves
        // down one surface row, and a stored row becomes a column.
        step = -s.stride();
        break;
    case 6:
        to = s.scanLine(x0) + qsizetype(h - 1 - row) * 3;
        step = -s.stride();
        break;
    case 7:
        to = s.scanLine(w - 1 - x0) + qsizetype(h - 1 - row) * 3;
        step = s.stride();
        break;
    case 8:
        to = s.scanLine(w - 1 - x0) + qsizetype(row) * 3;
        step = s.stride();
        break;
    }
    for (int i = 0; i < count; ++i, to += step, from += 3) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
    }
}
