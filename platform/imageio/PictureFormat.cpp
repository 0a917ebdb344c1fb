#include "platform/imageio/PictureFormat.h"

#include "platform/imageio/formats/BitmapDecoder.h"
#include "platform/imageio/formats/GifDecoder.h"
#include "platform/imageio/formats/JpegDecoder.h"
#include "platform/imageio/formats/PngDecoder.h"

#include <QByteArray>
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

// Classic or big TIFF, either byte order, whatever it holds.
bool isTiffStructure(const uchar *data, qsizetype size)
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

// What a classic TIFF's first directory says of a raw sensor picture, as far as the
// bytes given hold the directory: a directory beyond them tells nothing.
struct FirstDirectory {
    bool dngVersion = false; // the tag every DNG carries
    bool subDirectories = false;
    bool mosaic = false; // photometric CFA or linear raw
    QByteArray make;
};

FirstDirectory firstDirectory(const uchar *data, qsizetype size)
{
    FirstDirectory found;
    const bool little = data[0] == 'I';
    const auto u16 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint16>(data + at) : qFromBigEndian<quint16>(data + at);
    };
    const auto u32 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint32>(data + at) : qFromBigEndian<quint32>(data + at);
    };
    const quint32 ifd = u32(4);
    if (ifd < 8 || qint64(ifd) + 2 > size)
        return found;
    const int count = u16(ifd);
    for (int i = 0; i < count; ++i) {
        const qint64 entry = qint64(ifd) + 2 + 12 * qint64(i);
        if (entry + 12 > size)
            break;
        const unsigned tag = u16(entry), type = u16(entry + 2);
        const quint32 values = u32(entry + 4);
        if (tag == 0xC612) {
            found.dngVersion = true;
        } else if (tag == 0x014A) {
            found.subDirectories = true;
        } else if (tag == 0x0106 && type == 3) {
            const unsigned photometric = u16(entry + 8);
            found.mosaic = photometric == 32803 || photometric == 34892;
        } else if (tag == 0x010F && type == 2 && values > 0 && values < 64) {
            const qint64 at = values <= 4 ? entry + 8 : qint64(u32(entry + 8));
            if (at + values <= size)
                found.make = QByteArray(reinterpret_cast<const char *>(data + at), values);
        }
    }
    return found;
}

// The makers whose raw files are TIFF structures without a signature of their own.
bool isRawMaker(const QByteArray &make)
{
    static const char *const makers[] = {"NIKON",         "SONY",  "PENTAX",     "RICOH",
                                         "SAMSUNG",       "Canon", "Hasselblad", "SEIKO EPSON",
                                         "EASTMAN KODAK", "Kodak", "Leaf",       "Mamiya"};
    for (const char *maker : makers) {
        if (make.startsWith(maker))
            return true;
    }
    return false;
}

// A DNG (a TIFF whose first directory has DNGVersion), or a camera's raw file:
// Canon's CR2, or a raw maker's TIFF with a sensor mosaic or sub-pictures; or one
// of the signatures of its own (CR3, CRW, RAF, ORF, RW2, MRW, X3F). A plain TIFF,
// even a camera maker's, stays a TIFF.
bool isRaw(const uchar *data, qsizetype size)
{
    if (startsWith(data, size, "FUJIFILMCCD-RAW", 15) || startsWith(data, size, "IIRO", 4) ||
        startsWith(data, size, "IIRS", 4) || startsWith(data, size, "MMOR", 4) ||
        startsWith(data, size, "IIU\0", 4) || startsWith(data, size, "\0MRM", 4) ||
        startsWith(data, size, "FOVb", 4))
        return true;
    if (size >= 14 && std::memcmp(data, "II\x1A\0\0\0HEAPCCDR", 14) == 0)
        return true;
    if (size >= 12 && std::memcmp(data + 4, "ftypcrx ", 8) == 0)
        return true;
    if (!startsWith(data, size, "II*\0", 4) && !startsWith(data, size, "MM\0*", 4))
        return false;
    if (size < 11)
        return false;
    if (data[8] == 'C' && data[9] == 'R' && data[10] == 2)
        return true;
    const FirstDirectory ifd = firstDirectory(data, size);
    return ifd.dngVersion || (isRawMaker(ifd.make) && (ifd.subDirectories || ifd.mosaic));
}

bool isTiff(const uchar *data, qsizetype size)
{
    return isTiffStructure(data, size) && !isRaw(data, size);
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
    // A DNG's first directory may lie past the first bytes, which then show a TIFF:
    // the load and the header probe recognise the module's formats from the whole file.
    {"raw", "RAW, DNG",
     "dng cr2 cr3 crw nef nrw arw srf sr2 raf orf rw2 rwl pef srw 3fr erf kdc dcr mos mef mrw "
     "x3f",
     isRaw, Home::Module, nullptr, false, Header::ModuleFromFile, Date::TiffDirectory},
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
