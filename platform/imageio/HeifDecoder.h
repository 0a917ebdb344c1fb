#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

// HEIF files (HEIC from phone cameras, AVIF) with libheif: the primary image, its
// grid tiles assembled and its rotation and mirroring applied.
namespace HeifDecoder {

// True when the file type box names a HEIF or AVIF brand.
bool recognises(const uchar *data, qsizetype size);

// Decodes the primary image upright into out, keeping only the request's clip.
// Raises 481 for a damaged or cut-off file, 7 when the request does not admit it.
void decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out);

} // namespace HeifDecoder
