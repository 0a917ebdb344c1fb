#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

// JPEG XL files with libjxl: the first frame, turned upright by its orientation. Part of the
// picture formats module (PictureFormatsModule.h).
namespace JpegXlDecoder {

// The upright size from the basic information at the start of the codestream.
// Raises 481 when it does not read.
QSize headerSize(const uchar *data, qsizetype size);

// Decodes the first frame into out, keeping only the request's clip. Raises 481
// for a damaged or cut-off file, 7 when the request does not admit it.
void decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out);

} // namespace JpegXlDecoder
