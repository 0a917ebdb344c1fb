#pragma once

#include "platform/imageio/Surface.h"

#include <QByteArray>

// JPEG decoding straight into a surface's bitmap layout, with libjpeg-turbo.
namespace JpegDecoder {

// True when the bytes start like a JPEG stream.
bool looksLikeJpeg(const char *data, qsizetype size);

// The EXIF orientation (1 to 8) stored in a JPEG stream, 1 when there is none.
int exifOrientation(const unsigned char *data, qsizetype size);

enum class Result { Decoded, Unsupported };

// Decodes a JPEG stream into surface, turned upright by its EXIF orientation.
// Unsupported: a colour model this path does not handle (the caller falls back).
// Raises 481 for a damaged or truncated stream, or a picture over the budget; after
// a failure the surface's pixels are undefined (its size may have changed too).
Result decode(const unsigned char *data, qsizetype size, qint64 budgetBytes, Surface &surface);

} // namespace JpegDecoder
