#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

// HEIF files (HEIC from phone cameras, AVIF) with libheif: the primary image, its
// grid tiles assembled (grids judged first, HeifGrids.h), its rotation and mirroring
// applied, its colour (ICC profile or nclx) turned into sRGB. Part of the picture
// formats module (PictureFormatsModule.h).
namespace HeifDecoder {

// The primary image's upright size, from its boxes alone. Raises 481 when they do
// not read.
QSize headerSize(const uchar *data, qsizetype size);

// Decodes the primary image upright into out, keeping only the request's clip.
// Raises 481 for a damaged or cut-off file, 7 when the request does not admit it.
void decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out);

} // namespace HeifDecoder
