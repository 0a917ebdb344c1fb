/*
 * Reads when a picture was taken from a TIFF structure. Tiff bounds-checks offsets and reads 16-
 * and 32-bit values in the byte order named by the first two bytes. Read walks the first IFD,
 * whose offset sits at byte 4, for the Exif pointer, then walks that IFD for an ASCII
 * DateTimeOriginal entry, which parseDate turns into a QDateTime.
 */
#include "platform/imageio/Exif.h"

#include <algorithm>

namespace Exif {

namespace {

constexpr unsigned ExifPointerTag = 0x8769;
constexpr unsigned DateTimeOriginalTag = 0x9003;
constexpr unsigned AsciiType = 2;
// Caps the entry count read from the file, so that a corrupt count of up to 65535 costs at most
// 1024 visits.
constexpr int MaxEntries = 1024;

class Tiff {
public:
    Tiff(const uchar *data, qsizetype size) : m_data(data), m_size(quint64(size)) {}

    bool valid() const
    {
        return m_size >= 8 &&
               ((m_data[0] == 'I' && m_data[1] == 'I') || (m_data[0] == 'M' && m_data[1] == 'M'));
    }
    // Subtracts only after checking at <= size, so that a huge offset taken from the file cannot
    // wrap the sum at + bytes.
    bool fits(quint64 at, quint64 bytes) const { return at <= m_size && bytes <= m_size - at; }
    // u16 and u32 check nothing themselves; every caller here has already checked fits or valid
    // for those bytes.
    unsigned u16(quint64 at) const
    {
        const uchar *p = m_data + at;
        return little() ? unsigned(p[0] | p[1] << 8) : unsigned(p[0] << 8 | p[1]);
    }
    quint32 u32(quint64 at) const
    {
        const uchar *p = m_data + at;
        return little()
                   ? quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24
                   : quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    }
    const uchar *at(quint64 offset) const { return m_data + offset; }

    // Calls visit(tag, type, count, entryOffset) for each entry of the IFD at offset.
    template <class Visit> void entries(quint64 ifd, Visit visit) const
    {
        if (!fits(ifd, 2))
            return;
        const int count = int(std::min<unsigned>(u16(ifd), MaxEntries));
        for (int i = 0; i < count; ++i) {
            // Each entry is 12 bytes after the 2-byte count: tag, type, count, then a value or
            // offset at entry + 8; for example, entry 3 of an IFD at 100 starts at 100 + 2 + 36 =
            // 138.
            const quint64 entry = ifd + 2 + quint64(i) * 12;
            if (!fits(entry, 12))
                return;
            visit(u16(entry), u16(entry + 2), u32(entry + 4), entry);
        }
    }

private:
    bool little() const { return m_data[0] == 'I'; }
    const uchar *m_data;
    quint64 m_size;
};

// "YYYY:MM:DD HH:MM:SS"; cameras without a clock write blanks or zeros.
QDateTime parseDate(const Tiff &tiff, quint32 count, quint64 entry)
{
    if (count < 19)
        return {};
    // Values of four bytes or fewer sit in the entry itself; longer ones lie at the offset stored
    // there.
    const quint64 offset = count <= 4 ? entry + 8 : tiff.u32(entry + 8);
    if (!tiff.fits(offset, 19))
        return {};
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(tiff.at(offset)), 19);
    // Blank or zeroed dates do not match this format, so they give an invalid QDateTime, which is
    // what Facts treats as absent.
    return QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

} // namespace

Facts Read(const uchar *data, qsizetype size)
{
    Facts facts;
    const Tiff tiff(data, size);
    if (!tiff.valid())
        return facts;
    quint64 exifIfd = 0;
    tiff.entries(tiff.u32(4), [&](unsigned tag, unsigned, quint32, quint64 entry) {
        if (tag == ExifPointerTag)
            exifIfd = tiff.u32(entry + 8);
    });
    // Zero means no Exif pointer was found, and facts stays at its defaults.
    if (exifIfd != 0) {
        tiff.entries(exifIfd, [&](unsigned tag, unsigned type, quint32 count, quint64 entry) {
            if (tag == DateTimeOriginalTag && type == AsciiType)
                facts.taken = parseDate(tiff, count, entry);
        });
    }
    return facts;
}

} // namespace Exif
