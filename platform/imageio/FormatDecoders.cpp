#include "platform/imageio/FormatDecoders.h"

#include "common/Failure.h"
#include "platform/imageio/PictureFormatsModule.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace FormatDecoders {

namespace {

using PictureFormatsModule::Table;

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

struct Module {
    std::mutex mutex;
    std::atomic<const Table *> table = nullptr;
    bool tried = false;
    QString problem;       // why the last try failed
    QString testingFolder; // empty: the module's folder beside the program
};

Module &module()
{
    static Module m;
    return m;
}

// Opens the module once; its code stays mapped until the program ends.
const Table *open(const QString &folder, QString &problem)
{
    if (folder.isEmpty()) {
        problem = QStringLiteral("the program's folder is unknown");
        return nullptr;
    }
    const QString path = folder + u'/' + QLatin1String(PictureFormatsModule::FileName);
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = dlerror();
        problem = reason ? QString::fromLocal8Bit(reason) : path;
        return nullptr;
    }
    const auto entry = reinterpret_cast<PictureFormatsModule::EntryFunction>(
        dlsym(handle, PictureFormatsModule::EntryPoint));
    const Table *table = entry ? entry() : nullptr;
    if (!table || !PictureFormatsModule::Matches(*table)) {
        problem = path + QStringLiteral(": not the module of this program");
        dlclose(handle);
        return nullptr;
    }
    return table;
}

// What a module that cannot be loaded leaves unread, as its report names it.
constexpr char OwnLibraries[] = "HEIF, AVIF, WebP, TIFF and JPEG XL pictures";
constexpr char QtReaders[] = "the other picture formats";

// The module's table, loaded by the first caller; the look-ahead threads may ask at
// once. A module that cannot be loaded is not tried again: every such picture is
// refused as unreadable, saying why: readers names what could not be read.
const Table &formats(const char *readers)
{
    Module &m = module();
    if (const Table *table = m.table.load(std::memory_order_acquire))
        return *table;
    const std::lock_guard lock(m.mutex);
    if (!m.tried) {
        m.tried = true;
        const QString program = programFolder();
        const QString folder = !m.testingFolder.isEmpty() ? m.testingFolder
                               : program.isEmpty()
                                   ? QString()
                                   : program + u'/' + QLatin1String(PictureFormatsModule::Folder);
        m.table.store(open(folder, m.problem), std::memory_order_release);
    }
    if (const Table *table = m.table.load(std::memory_order_relaxed))
        return *table;
    Raise(Err::InvalidPicture, StandardDescription(Err::InvalidPicture) +
                                   QStringLiteral(" (the reader of ") + QLatin1String(readers) +
                                   QStringLiteral(" cannot be loaded: ") + m.problem + u')');
}

const PictureFormatsModule::Format &formatIn(const Table &table, Format format)
{
    switch (format) {
    case Format::Heif:
        return table.heif;
    case Format::Webp:
        return table.webp;
    case Format::Tiff:
        return table.tiff;
    case Format::JpegXl:
    case Format::None:
        break;
    }
    return table.jpegXl;
}

} // namespace

QString programFolder()
{
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return {};
    const QString program = QFile::decodeName(QByteArray(path.data(), qsizetype(length)));
    return program.left(program.lastIndexOf(u'/'));
}

Format recognise(const uchar *data, qsizetype size)
{
    if (isHeif(data, size))
        return Format::Heif;
    if (isWebp(data, size))
        return Format::Webp;
    if (isTiff(data, size))
        return Format::Tiff;
    if (isJpegXl(data, size))
        return Format::JpegXl;
    return Format::None;
}

bool decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out)
{
    const Format format = recognise(data, size);
    if (format == Format::None)
        return false;
    formatIn(formats(OwnLibraries), format).decode(data, size, request, out);
    return true;
}

void decodeWithQtReaders(const uchar *data, qsizetype size, const DecodeRequest &request,
                         Surface &out)
{
    formats(QtReaders).qtReaders.decode(data, size, request, out);
}

QSize headerSize(Format format, const uchar *data, qsizetype size)
{
    if (format == Format::None)
        Raise(Err::InvalidPicture);
    const auto read = formatIn(formats(OwnLibraries), format).headerSize;
    if (!read)
        Raise(Err::InvalidPicture);
    return read(data, size);
}

void useModuleFolderForTesting(const QString &folder)
{
    Module &m = module();
    const std::lock_guard lock(m.mutex);
    m.testingFolder = folder;
    m.tried = false;
    m.problem.clear();
    m.table.store(nullptr, std::memory_order_release);
}

} // namespace FormatDecoders
