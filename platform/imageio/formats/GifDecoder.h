#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

class PictureFile;

// GIF decoding with giflib: the first frame on its logical screen.
namespace GifDecoder {

// Decodes the first frame of the GIF file into surface, at the size of the logical
// screen (grown to hold the frame, as viewers do); pixels outside the frame and
// transparent ones are white. Interlaced rows are put where they belong, however
// few rows the frame has. Reading stops after the first frame. Raises 481 for a
// damaged or cut-off file (also one without a colour table or a frame), 7 when
// the request does not admit the decode.
void decode(PictureFile &file, const DecodeRequest &request, Surface &surface);

} // namespace GifDecoder
