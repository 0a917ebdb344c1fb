#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

// Whatever else Qt's readers know (icons, cursors, the portable formats and any
// installed plug-in), from the file's bytes. Part of the picture formats module
// (PictureFormatsModule.h): Qt Gui, which holds the readers, is mapped only when
// such a picture is met.
namespace QtReaderDecoder {

// Decodes the bytes upright into out, keeping only the request's clip. Raises 481
// for what no reader takes (and for the formats our own decoders own), 7 when the
// request does not admit it.
void decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out);

} // namespace QtReaderDecoder
