#pragma once

#include <QByteArray>

// EXIF blocks spliced into pictures the tests make, for orientation and date taken.
namespace ExifFixtures {

// A little-endian TIFF block with an orientation and, when taken is not empty, a
// DateTimeOriginal ("YYYY:MM:DD HH:MM:SS") in an Exif sub-directory.
QByteArray Tiff(int orientation, const QByteArray &taken = {});

// The JPEG with an APP1 "Exif" segment holding tiff right after its SOI.
QByteArray IntoJpeg(const QByteArray &jpeg, const QByteArray &tiff);

// The PNG with an eXIf chunk holding tiff right after its IHDR.
QByteArray IntoPng(const QByteArray &png, const QByteArray &tiff);

// A grey TIFF picture of width x 1, uncompressed, whose first directory points to
// an Exif one with DateTimeOriginal taken.
QByteArray TiffPicture(int width, const QByteArray &taken);

// The header of a lossless WebP picture (its size, no pixel data) in the extended
// format, then an EXIF chunk holding tiff, with JPEG's "Exif" prefix if prefixed.
QByteArray WebpWithExif(int width, int height, const QByteArray &tiff, bool prefixed);

// One PNG chunk: length, type, data and the CRC over type and data.
QByteArray PngChunk(const char type[4], const QByteArray &data);

} // namespace ExifFixtures
