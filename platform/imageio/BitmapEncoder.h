#pragma once

#include "platform/imageio/Surface.h"
#include "platform/system/FileReplacement.h"

#include <QByteArray>
#include <QString>

// The 24-bit Windows bitmap file of a surface. A surface already keeps its pixels
// in that file's row layout, so the file is a header followed by the pixel block.
namespace BitmapEncoder {

// The file and information headers for a surface of this size.
QByteArray Header(const Surface &surface);

// Writes the surface as a bitmap file at path, replacing the old file in one step.
// Raises 75 when it cannot be written.
void Save(const Surface &surface, const QString &path, Sync sync = Sync::ToDisk);

// The same, as the next replacement of the series' path.
void Save(const Surface &surface, ReplacementSeries &series, Sync sync = Sync::ToDisk);

} // namespace BitmapEncoder
