#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

// TIFF files with libtiff: the first page, 8 or 16 bits, RGB, greyscale, palette,
// CMYK and YCbCr, in strips or tiles, turned upright by the Orientation tag. Part of the picture
// formats module (PictureFormatsModule.h).
namespace TiffDecoder {

// Decodes the first page into out, keeping only the request's clip of the upright
// picture; only the strips or tiles under that clip are read. Raises 481 for a
// damaged, cut-off or unsupported file, 7 when the request does not admit it.
void decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out);

} // namespace TiffDecoder
