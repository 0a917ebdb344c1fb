#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

class PictureFile;

// JPEG decoding straight into a surface's bitmap layout, with libjpeg-turbo.
namespace JpegDecoder {

// Decodes the JPEG file into surface, turned upright by its EXIF orientation and
// cut to the request's clip. Greyscale, YCbCr, RGB, CMYK and YCCK pictures are
// decoded (Adobe's inverted CMYK too). The file is read as far as the picture
// goes; one whose data is cut off is refused, one that lacks only its end marker
// is not. Raises 481 for a damaged or cut-off stream, 7 when the request does not
// admit the decode; after a failure the surface's pixels and size are undefined.
void decode(PictureFile &file, const DecodeRequest &request, Surface &surface);

} // namespace JpegDecoder
