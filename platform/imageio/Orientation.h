#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// How a stored picture is turned to stand upright: the orientation of EXIF and of
// TIFF's Orientation tag, 1 (as stored) to 8. Inline, so that decoders in the formats
// module use it too and per-pixel callers pay no call.
namespace Orientation {

// Orientations 5 to 8 swap the picture's width and height.
inline bool swapsAxes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The stored pixel shown at upright (x, y), for a picture stored w by h. Anything
// but 2 to 8 is taken as stored.
inline QPoint storedOf(int orientation, int w, int h, int x, int y)
{
    switch (orientation) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {y, h - 1 - x};
    case 7:
        return {w - 1 - y, h - 1 - x};
    case 8:
        return {w - 1 - y, x};
    default:
        return {x, y};
    }
}

// Where stored pixel (x, y) of a picture stored w by h lands upright: the same turn
// backwards, a quarter turn one way (6) undone by one the other way (8).
inline QPoint uprightOf(int orientation, int w, int h, int x, int y)
{
    const int back = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
    return swapsAxes(orientation) ? storedOf(back, h, w, x, y) : storedOf(back, w, h, x, y);
}

// The stored rectangle that holds the upright picture's top-left kept part. It grows
// from the stored corner that is the upright origin.
inline QRect storedRegion(int orientation, QSize stored, QSize kept)
{
    const bool swaps = swapsAxes(orientation);
    const int columns = swaps ? kept.height() : kept.width();
    const int rows = swaps ? kept.width() : kept.height();
    const QPoint corner = storedOf(orientation, stored.width(), stored.height(), 0, 0);
    return QRect(corner.x() == 0 ? 0 : stored.width() - columns,
                 corner.y() == 0 ? 0 : stored.height() - rows, columns, rows);
}

} // namespace Orientation
