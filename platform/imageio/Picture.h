#pragma once

#include "platform/imageio/Surface.h"

#include <QByteArray>
#include <QString>

// Picture files in.
namespace Picture {

// Largest decoded picture accepted, in bytes at four bytes a pixel.
inline constexpr qint64 DecodeBudgetBytes = qint64(1) << 30;

// Decodes the picture file at path; the format comes from the content, not the
// name. The first frame of an animation is taken, EXIF orientation is applied and
// transparent pixels lie over white. Raises 53 for a missing file, 75 for something
// that is not a regular file, 70 for one that may not be read, 481 for anything that
// is not a whole picture or is larger than the budget.
Surface Load(const QString &path);
// The same, into a surface whose pixel block is reused when it can be. After a
// failure the target's pixels and size are undefined.
void LoadInto(const QString &path, Surface &target);

} // namespace Picture
