#pragma once

#include <QDateTime>
#include <QtGlobal>

// What an EXIF block (a TIFF structure, as JPEG's APP1 and PNG's eXIf chunk carry
// it) says about how a picture is shown and when it was taken.
namespace Exif {

struct Facts {
    int orientation = 1; // 1 to 8; 5 to 8 turn the picture by a quarter
    QDateTime taken;     // DateTimeOriginal as local time; invalid when absent
};

// Reads the facts from a TIFF structure; anything missing or out of bounds is left
// at its default, never read past size.
Facts Read(const uchar *tiff, qsizetype size);

// True for the orientations that swap width and height.
inline bool SwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

} // namespace Exif
