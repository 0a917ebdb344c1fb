#pragma once

#include <QtGlobal>

// The EXIF orientation tag, as JPEG (APP1) and PNG (eXIf) files carry it.
namespace ExifOrientation {

// The orientation (1 to 8) in a TIFF-structured EXIF block (starting with "II" or
// "MM"; a leading "Exif\0\0" is skipped), 1 when it has none or the entry is not
// one plain short value, so that a damaged block never turns a picture.
int fromTiff(const uchar *data, qsizetype size);

} // namespace ExifOrientation
