#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

class PictureFile;

// Windows and OS/2 bitmaps (BMP, DIB), decoded by us: every depth from 1 to 32 bits,
// colour masks of any width scaled to the full 0-255 range, run-length coding
// (pixels it never sets are white) and alpha masks (alpha that is zero throughout
// is not meant and is ignored, as browsers do).
namespace BitmapDecoder {

// Decodes the bitmap file into surface, reading only the rows the request's clip
// needs where the coding allows it. Raises 481 for a damaged, cut-off or unknown
// kind of bitmap, 7 when the request does not admit the decode.
void decode(PictureFile &file, const DecodeRequest &request, Surface &surface);

} // namespace BitmapDecoder
