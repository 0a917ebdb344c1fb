#pragma once

#include <QtGlobal>

// Qt's readers show a cut-off bitmap or GIF as a picture with a blank part; these
// checks find such files from their own structure, so they are refused instead.
namespace FormatChecks {

// True for an uncompressed bitmap whose pixel block runs past the end of the file.
bool isTruncatedBitmap(const uchar *data, qsizetype size);

// True for a GIF whose first image ends before its data is complete.
bool isTruncatedGif(const uchar *data, qsizetype size);

} // namespace FormatChecks
