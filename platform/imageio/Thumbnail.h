#pragma once

#include "platform/imageio/Surface.h"

#include <QImage>
#include <QSize>

// A small copy of a surface for the screen, cheap enough to make after every step
// of a run: its cost follows the copy's size, not the surface's.
namespace Thumbnail {

// The largest size within bound with the picture's aspect, never larger than the
// picture itself and at least one pixel a side.
QSize FittedSize(QSize picture, QSize bound);

// The surface fitted into bound; each pixel is the mean of 2 x 2 samples spread
// over the area it stands for (one sample where that area is a single pixel).
QImage Make(const Surface &surface, QSize bound);

} // namespace Thumbnail
