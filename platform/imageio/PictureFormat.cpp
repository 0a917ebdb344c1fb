#include "platform/imageio/PictureFormat.h"

#include "platform/imageio/formats/BitmapDecoder.h"
#include "platform/imageio/formats/GifDecoder.h"
#include "platform/imageio/formats/JpegDecoder.h"
#include "platform/imageio/formats/PngDecoder.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

bool startsWith(const uchar *data, qsizetype size, const char *magic, qsizetype length)
{
    return size >= length && std::memcmp(data, magic, size_t(length)) == 0;
}

bool isBitmap(const uchar *data, qsizetype size)
{
    return startsWith(data, size, "BM", 2);
}

// Only the two versions giflib reads; anything else starting "GIF8" is left to
// Qt's readers, which want the same two.
bool isGif(const uchar *data, qsizetype size)
{
    return startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6);
}

bool isJpeg(const uchar *data, qsizetype size)
{
    return startsWith(data, size, "\xFF\xD8\xFF", 3);
}

bool isPng(const uchar *data, qsizetype size)
{
    return startsWith(data, size, "\x89PNG\r\n\x1A\n", 8);
}

bool isHeifBrand(const uchar *brand)
{
    static const char *const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                         "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
    for (const char *b : brands) {
        if (std::memcmp(brand, b, 4) == 0)
            return true;
    }
    return false;
}

// The file type box names a HEIF or AVIF brand, as major or compatible brand.
bool isHeif(const uchar *data, qsizetype size)
{
    if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0)
        return false;
    const qsizetype boxSize = std::min<qsizetype>(qFromBigEndian<quint32>(data), size);
    if (isHeifBrand(data + 8))
        return true;
    for (qsizetype at = 16; at + 4 <= boxSize; at += 4) {
        if (isHeifBrand(data + at))
            return true;
    }
    return false;
}

bool isWebp(const uchar *data, qsizetype size)
{
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

// Classic or big TIFF, either byte order.
bool isTiff(const uchar *data, qsizetype size)
{
    if (size < 8)
        return false;
    const bool little = data[0] == 'I' && data[1] == 'I';
    const bool big = data[0] == 'M' && data[1] == 'M';
    if (!little && !big)
        return false;
    const int version = little ? data[2] | data[3] << 8 : data[2] << 8 | data[3];
    return version == 42 || version == 43;
}

// A bare codestream, or the container's signature box.
bool isJpegXl(const uchar *data, qsizetype size)
{
    static const uchar container[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (size >= 2 && data[0] == 0xFF && data[1] == 0x0A)
        return true;
    return size >= qsizetype(sizeof container) &&
           std::memcmp(data, container, sizeof container) == 0;
}

using Home = PictureFormat::Home;
using Header = PictureFormat::Header;
using Date = PictureFormat::Date;

const PictureFormat Formats[] = {
    {"jpeg", "JPEG", "jpg jpeg jpe jfif", isJpeg, Home::BuiltIn, JpegDecoder::decode, true,
     Header::Decoder, Date::JpegApp1},
    {"png", "PNG", "png", isPng, Home::BuiltIn, PngDecoder::decode, true, Header::Decoder,
     Date::PngExifChunk},
    {"gif", "GIF", "gif", isGif, Home::BuiltIn, GifDecoder::decode, true, Header::Decoder,
     Date::None},
    {"bmp", "BMP", "bmp dib", isBitmap, Home::BuiltIn, BitmapDecoder::decode, true, Header::Decoder,
     Date::None},
    {"heif", "HEIF, AVIF", "heic heif hif avif", isHeif, Home::Module, nullptr, false,
     Header::ModuleFromFile, Date::None},
    {"webp", "WebP", "webp", isWebp, Home::Module, nullptr, false, Header::ModuleFromHead,
     Date::WebpExifChunk},
    {"tiff", "TIFF", "tif tiff", isTiff, Home::Module, nullptr, false, Header::ProgramReadsTiff,
     Date::TiffDirectory},
    {"jxl", "JPEG XL", "jxl", isJpegXl, Home::Module, nullptr, false, Header::ModuleFromFile,
     Date::None},
};

} // namespace

namespace PictureFormats {

std::span<const PictureFormat> all()
{
    return Formats;
}

const PictureFormat *recognise(const uchar *data, qsizetype size)
{
    for (const PictureFormat &format : Formats) {
        if (format.recognises(data, size))
            return &format;
    }
    return nullptr;
}

const PictureFormat *recognise(QByteArrayView head)
{
    return recognise(reinterpret_cast<const uchar *>(head.data()), head.size());
}

const PictureFormat *named(QByteArrayView name)
{
    for (const PictureFormat &format : Formats) {
        if (name == QByteArrayView(format.name))
            return &format;
    }
    return nullptr;
}

} // namespace PictureFormats
