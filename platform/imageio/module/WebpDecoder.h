#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

// WebP files with libwebp: a still picture, or the first frame of an animation.
// Part of the picture formats module (PictureFormatsModule.h).
namespace WebpDecoder {

// The canvas of a still or animated picture, from its first chunk. Raises 481 when
// it does not read.
QSize headerSize(const uchar *data, qsizetype size);

// Decodes the picture (the first frame of an animation, on its canvas) into out,
// keeping only the request's clip, which the library crops while it decodes.
// Raises 481 for a damaged or cut-off file, 7 when the request does not admit it.
void decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out);

} // namespace WebpDecoder
