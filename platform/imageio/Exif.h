#pragma once

#include <QDateTime>
#include <QtGlobal>

// What an EXIF block (a TIFF structure, as JPEG's APP1 and PNG's eXIf chunk carry
// it) says about when a picture was taken. How it is turned is the decoders' own
// reading (ExifOrientation), which the header probe gets from them.
namespace Exif {

struct Facts {
    QDateTime taken; // DateTimeOriginal as local time; invalid when absent
};

// Reads the facts from a TIFF structure; anything missing or out of bounds is left
// at its default, never read past size.
Facts Read(const uchar *tiff, qsizetype size);

} // namespace Exif
