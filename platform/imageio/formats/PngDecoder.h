#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

class PictureFile;

// PNG decoding with libpng, row by row into a surface.
namespace PngDecoder {

// Decodes the PNG file into surface: every colour type and depth (16-bit samples
// rounded to 8 bits, a transparent colour matched on the full samples), alpha lying
// over white, turned upright by an eXIf orientation ahead of the image data and
// cut to the request's clip. Reading stops where the image data ends. Raises 481
// for a damaged or cut-off file, 7 when the request does not admit the decode.
void decode(PictureFile &file, const DecodeRequest &request, Surface &surface);

} // namespace PngDecoder
