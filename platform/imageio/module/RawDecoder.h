#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

// DNG and the camera raw files LibRaw reads, developed with fixed settings, the same
// as LibRaw's own dcraw_emu given "-w -W -c 0 -q 3 -g 2.4 12.92 -o 1": the camera's
// white balance (DNG: AsShotNeutral), the camera's or the DNG's colour matrix to
// sRGB, AHD demosaicing, no automatic brightening and the file's own white level
// (so every frame of a series keeps its exposure), the sRGB curve, 8 bits, turned
// by the orientation the file stores. Part of the picture formats module
// (PictureFormatsModule.h).
namespace RawDecoder {

// The upright size a decode gives, from the file's header.
QSize headerSize(const uchar *data, qsizetype size);

// Develops the picture into out, keeping only the request's clip. A DNG's Bayer
// mosaic is developed only under the clip and a margin (LibRaw's crop box), the
// pixels kept exactly the whole picture's; other files are developed whole and
// cut. Raises 481 for a damaged, cut-off or unsupported file, 7 when the request
// does not admit LibRaw's working memory.
void decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out);

// Bytes LibRaw holds at its peak, a developed pixel, measured as peak resident
// memory on a 24 MP DNG (13.4 to 13.6): the raw mosaic, held whole even when
// cropped, four 16-bit channels a pixel while it develops, and the 8-bit picture it
// hands out.
inline constexpr qint64 WorkingBytesPerPixel = 14;
inline constexpr qint64 MosaicBytesPerPixel = 2;

} // namespace RawDecoder
