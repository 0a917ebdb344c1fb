#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

#include <QStringList>

// The formats decoded with their own libraries (HEIF and AVIF, WebP, TIFF, JPEG XL),
// each recognised by its content.
namespace FormatDecoders {

// Decodes the bytes into out when one of these formats recognises them and returns
// true; false, with out untouched, for anything else. Raises as the format's
// decoder does.
bool decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out);

// Name patterns ("*.heic") of every picture type the loader reads, lower case,
// sorted, for the open-file dialog.
QStringList readablePatterns();

} // namespace FormatDecoders
