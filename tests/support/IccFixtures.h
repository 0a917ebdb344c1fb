#pragma once

#include "platform/imageio/Surface.h"

#include <QByteArray>
#include <QImage>

// ICC profiles made with lcms2 here, never taken from elsewhere, and lcms2's own
// conversion of pixels to sRGB, the reference the decoders are held to.
namespace IccFixtures {

// The RGB spaces pictures come in: primaries and white as CIE xy, and a transfer.
enum class Space { AdobeRgb, DisplayP3, ProPhoto, Srgb, Bt2020 };

// The transfer a profile is given: the space's own, or the one of a coded colour
// (nclx): BT.709's camera curve undone, or HDR light as PQ or HLG carries it, tone
// mapped as the decoders' documented rule (ColourProfile::hdrToneMapped).
enum class Transfer { Own, Bt709, Pq, Hlg };

// A matrix/TRC RGB profile of the space.
QByteArray rgbProfile(Space space, Transfer transfer = Transfer::Own);
// The same space written as lcms2 tables (A2B0 and B2A0) instead of a matrix: the
// path that is not the matrix/TRC one.
QByteArray rgbTableProfile(Space space);
// A grey profile of gamma 1.8; a Lab profile; an RGB profile relabelled CMYK.
QByteArray greyProfile();
QByteArray labProfile();
QByteArray cmykLabelledProfile();

// The pixels of `in` (taken to be in the profile's space) converted to sRGB by
// lcms2, relative colorimetric; grey pictures' profiles read the blue channel.
Surface toSrgb(const Surface &in, const QByteArray &profile);

// The same for samples of `bits` bits (9 to 16), widened by shifting as heif-convert
// writes them into 16-bit PNG: converted at their full depth.
Surface toSrgb(const QImage &shifted, int bits, const QByteArray &profile);

// The profile as JPEG APP2 segments right after SOI, in chunks of at most chunkBytes.
QByteArray withIccSegments(const QByteArray &jpeg, const QByteArray &profile,
                           int chunkBytes = 65519);

} // namespace IccFixtures
