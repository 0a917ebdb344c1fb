/*
 * Checks every grid item of a HEIF file against its tiles by reading the box tree itself, before
 * libheif decodes anything. check finds the first top-level meta box and reads the item types from
 * iinf. When no item is a grid it returns at that point. Otherwise it gathers dimg references from
 * iref, ispe extents from iprp and the first payload bytes of each grid through iloc (from the
 * file or idat) into one Items record, and then checkGrid tests each grid against that record.
 * Every read goes through a Reader bounded by its enclosing box, so an out-of-range field raises
 * InvalidPicture.
 */
#include "platform/imageio/module/HeifGrids.h"

#include "common/Failure.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSize>

#include <algorithm>
#include <climits>
#include <utility>

namespace HeifGrids {

namespace {

using ItemId = quint32;

// Reads big-endian numbers from [at, end) of the file; a read past the end raises
// 481, so no box can make it look outside its parent.
struct Reader {
    const uchar *data;
    qsizetype at;
    qsizetype end;

    quint64 number(int bytes)
    {
        // A width outside 0..8 is refused along with a read past the end. A zero-byte read returns
        // 0 without moving, so iloc fields of width 0 are skipped by the same call.
        if (bytes < 0 || bytes > 8 || end - at < bytes)
            Raise(Err::InvalidPicture);
        quint64 value = 0;
        // Big-endian: each new byte shifts the earlier ones up, so the bytes 01 02 give 0x0102.
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | data[at++];
        return value;
    }
    quint32 u8() { return quint32(number(1)); }
    quint32 u16() { return quint32(number(2)); }
    quint32 u32() { return quint32(number(4)); }
    quint32 fourCc() { return u32(); }
};

// Packs four characters in the order Reader::fourCc reads a box type, so a read type compares
// directly with fourCc("meta").
constexpr quint32 fourCc(const char (&text)[5])
{
    return quint32(uchar(text[0])) << 24 | quint32(uchar(text[1])) << 16 |
           quint32(uchar(text[2])) << 8 | quint32(uchar(text[3]));
}

// body is just past the size, type and any 64-bit size; end is one past the box's last byte.
struct Box {
    quint32 type = 0;
    qsizetype body = 0; // where the payload starts
    qsizetype end = 0;
};

// The boxes of [at, end), in order.
QList<Box> boxes(const uchar *data, qsizetype at, qsizetype end)
{
    QList<Box> found;
    while (at < end) {
        Reader r{data, at, end};
        quint64 size = r.u32();
        const quint32 type = r.fourCc();
        // A size of 1 means a 64-bit size follows the type; a size of 0 means the box runs to the
        // end of its parent.
        if (size == 1)
            size = r.number(8);
        else if (size == 0)
            size = quint64(end - at);
        // The size must cover at least the header just read (8 bytes or more) and stay inside the
        // parent, so each pass advances and the loop ends.
        if (size < quint64(r.at - at) || size > quint64(end - at))
            Raise(Err::InvalidPicture);
        found.append({type, r.at, at + qsizetype(size)});
        at += qsizetype(size);
    }
    return found;
}

// A full box's version; the reader stands after its flags.
quint32 version(Reader &r, quint32 *flags = nullptr)
{
    // The full-box word holds the version in its top byte and 24 bits of flags below it.
    const quint32 word = r.u32();
    if (flags)
        *flags = word & 0xFFFFFF;
    return word >> 24;
}

// rows and columns are stored minus one in the payload, so each is 1..256 here.
struct Grid {
    quint32 rows = 0;
    quint32 columns = 0;
    QSize size;
};

// The items of the meta box that a grid check needs.
struct Items {
    QHash<ItemId, quint32> types;
    QHash<ItemId, QList<ItemId>> tiles; // dimg references, in the order named
    QHash<ItemId, QSize> extents;       // ispe
    QHash<ItemId, QByteArray> gridData; // the payload of each grid item
};

void readItemInfo(const uchar *data, const Box &iinf, Items &items)
{
    Reader r{data, iinf.body, iinf.end};
    r.number(version(r) == 0 ? 2 : 4); // the count; the boxes themselves tell
    for (const Box &infe : boxes(data, r.at, iinf.end)) {
        if (infe.type != fourCc("infe"))
            continue;
        Reader e{data, infe.body, infe.end};
        const quint32 v = version(e);
        if (v < 2)
            continue; // no item type: no picture
        // A version 2 infe has a 16-bit item id and later versions a 32-bit one; the item type
        // comes after the protection index.
        const ItemId id = v == 2 ? e.u16() : e.u32();
        e.u16(); // protection
        // A later infe with the same id replaces the earlier type.
        items.types.insert(id, e.fourCc());
    }
}

void readReferences(const uchar *data, const Box &iref, Items &items)
{
    Reader r{data, iref.body, iref.end};
    // Item ids in every reference box of this iref are 16-bit for version 0 and 32-bit otherwise.
    const int idBytes = version(r) == 0 ? 2 : 4;
    for (const Box &reference : boxes(data, r.at, iref.end)) {
        if (reference.type != fourCc("dimg"))
            continue;
        Reader e{data, reference.body, reference.end};
        const auto from = ItemId(e.number(idBytes));
        const quint32 count = e.u16();
        // Two dimg boxes from one item add to the same list, in the order they come.
        QList<ItemId> &to = items.tiles[from];
        for (quint32 i = 0; i < count; ++i)
            to.append(ItemId(e.number(idBytes)));
    }
}

void readProperties(const uchar *data, const Box &iprp, Items &items)
{
    QList<QSize> properties; // ispe's size, or none, for each property in order
    QList<Box> associations;
    for (const Box &b : boxes(data, iprp.body, iprp.end)) {
        if (b.type == fourCc("ipco")) {
            for (const Box &property : boxes(data, b.body, b.end)) {
                QSize size;
                if (property.type == fourCc("ispe")) {
                    Reader p{data, property.body, property.end};
                    version(p);
                    const quint32 width = p.u32();
                    const quint32 height = p.u32();
                    // A side beyond INT_MAX leaves the size invalid, as for any other property, so
                    // it is never associated with an item.
                    if (width <= quint32(INT_MAX) && height <= quint32(INT_MAX))
                        size = QSize(int(width), int(height));
                }
                // Every property is appended, ispe or not, so the position in the list matches
                // ipma's 1-based index.
                properties.append(size);
            }
        } else if (b.type == fourCc("ipma")) {
            associations.append(b);
        }
    }
    // Associations are read after all ipco boxes, so an ipma placed before ipco still resolves.
    for (const Box &ipma : associations) {
        Reader r{data, ipma.body, ipma.end};
        quint32 flags = 0;
        const quint32 v = version(r, &flags);
        const quint32 entries = r.u32();
        for (quint32 i = 0; i < entries; ++i) {
            const ItemId id = v < 1 ? r.u16() : r.u32();
            const quint32 count = r.u8();
            for (quint32 k = 0; k < count; ++k) {
                // Flag bit 0 selects 15-bit indices in two bytes, otherwise 7-bit indices in one;
                // the top bit is masked off. Index 0 names no property.
                const quint32 index = (flags & 1) ? r.u16() & 0x7FFF : r.u8() & 0x7F;
                if (index >= 1 && index <= quint32(properties.size()) &&
                    properties[qsizetype(index) - 1].isValid())
                    items.extents.insert(id, properties[qsizetype(index) - 1]);
            }
        }
    }
}

// The first bytes of each grid item, from the file or the meta box's idat.
void readGridData(const uchar *data, qsizetype size, const Box &iloc, const Box *idat, Items &items)
{
    constexpr qsizetype Wanted = 12; // the grid's description is at most this long
    Reader r{data, iloc.body, iloc.end};
    const quint32 v = version(r);
    // Only iloc versions 0 to 2 are parsed; any other version raises.
    if (v > 2)
        Raise(Err::InvalidPicture);
    const quint32 sizes = r.u8();
    const quint32 more = r.u8();
    // Field widths come in nibbles: offset and length in the first byte, base offset and (versions
    // 1 and 2) extent index in the second.
    const int offsetBytes = int(sizes >> 4), lengthBytes = int(sizes & 15);
    const int baseBytes = int(more >> 4), indexBytes = v >= 1 ? int(more & 15) : 0;
    const quint32 count = v < 2 ? r.u16() : r.u32();
    for (quint32 i = 0; i < count; ++i) {
        const ItemId id = v < 2 ? r.u16() : r.u32();
        const quint32 construction = v >= 1 ? r.u16() & 15 : 0;
        r.u16(); // data reference: this file
        const quint64 base = r.number(baseBytes);
        const quint32 extents = r.u16();
        QByteArray bytes;
        // Construction method 0 uses file offsets and 1 uses offsets into idat; any other method
        // leaves the item unreadable.
        bool readable = construction <= 1;
        for (quint32 e = 0; e < extents; ++e) {
            r.number(indexBytes);
            const quint64 offset = r.number(offsetBytes);
            const quint64 length = r.number(lengthBytes);
            // Extents of non-grid items, and those after 12 bytes are gathered, are still read so
            // the reader reaches the next item.
            if (items.types.value(id) != fourCc("grid") || bytes.size() >= Wanted)
                continue;
            qsizetype from = 0, to = size;
            // Offsets count from the file's start unless construction 1 rebases them onto idat's
            // payload.
            if (construction == 1) {
                if (!idat) {
                    readable = false;
                    continue;
                }
                from = idat->body;
                to = idat->end;
            }
            const quint64 start = base + offset;
            // An extent that starts past its source's end makes the item unreadable. The grid then
            // has no data, and checkGrid raises.
            if (start > quint64(to - from)) {
                readable = false;
                continue;
            }
            const qsizetype at = from + qsizetype(start);
            const qsizetype available = to - at;
            // Takes the least of what is still wanted, what the source holds from there, and the
            // extent's length (0 meaning to the end). For example, a 20-byte extent 4 bytes before
            // the end gives min(12, 4, 12) = 4.
            const qsizetype taken = std::min(
                {Wanted - bytes.size(), available,
                 length == 0 ? available : qsizetype(std::min<quint64>(length, quint64(Wanted)))});
            bytes.append(reinterpret_cast<const char *>(data + at), taken);
        }
        // A grid whose bytes cannot all be located is left out of gridData.
        if (items.types.value(id) == fourCc("grid") && readable)
            items.gridData.insert(id, bytes);
    }
}

Grid gridOf(const QByteArray &payload)
{
    // The layout is version, flags, rows minus one, columns minus one, then width and height in 16
    // bits, or 32 bits when flag bit 0 is set. A payload shorter than 8 or 12 bytes raises through
    // Reader.
    Reader r{reinterpret_cast<const uchar *>(payload.constData()), 0, payload.size()};
    r.u8(); // version
    const quint32 flags = r.u8();
    Grid grid;
    grid.rows = r.u8() + 1;
    grid.columns = r.u8() + 1;
    const int sideBytes = (flags & 1) ? 4 : 2;
    const quint64 width = r.number(sideBytes), height = r.number(sideBytes);
    if (width == 0 || height == 0 || width > quint64(INT_MAX) || height > quint64(INT_MAX))
        Raise(Err::InvalidPicture);
    grid.size = QSize(int(width), int(height));
    return grid;
}

// Whole tiles cover `side` with none left over outside it.
bool fits(quint32 tiles, int tile, int side)
{
    // qint64 holds 256 tiles times a side of up to INT_MAX. For example, 3 tiles of 512 on 1200
    // cover 1536, and 1024 is less than 1200, so they fit; on 1000 the third tile lies wholly
    // outside.
    const qint64 covered = qint64(tiles) * tile;
    return covered >= side && covered - tile < side;
}

void checkGrid(ItemId id, const Items &items)
{
    const auto data = items.gridData.constFind(id);
    // A grid with no readable payload raises.
    if (data == items.gridData.constEnd())
        Raise(Err::InvalidPicture);
    const Grid grid = gridOf(*data);
    // The decode is admitted for the grid's own extents: libheif makes the picture
    // the grid's description gives, which must not be larger.
    const QSize extents = items.extents.value(id, grid.size);
    if (grid.size.width() > extents.width() || grid.size.height() > extents.height())
        Raise(Err::InvalidPicture);
    const QList<ItemId> tiles = items.tiles.value(id);
    // For example, 2 rows by 3 columns need exactly 6 dimg references; a grid with no iref entry
    // has none and raises.
    if (qint64(tiles.size()) != qint64(grid.rows) * grid.columns)
        Raise(Err::InvalidPicture);
    // Each tile is coded once: naming one again is how a small file would claim a
    // picture of any size and the time to decode it.
    if (QSet<ItemId>(tiles.cbegin(), tiles.cend()).size() != tiles.size())
        Raise(Err::InvalidPicture);
    QSize tile;
    // Every tile needs a non-empty ispe extent equal to the first tile's. The invalid initial
    // QSize lets the first tile set it.
    for (const ItemId t : tiles) {
        const QSize size = items.extents.value(t);
        if (size.isEmpty() || (tile.isValid() && size != tile))
            Raise(Err::InvalidPicture);
        tile = size;
    }
    if (!fits(grid.columns, tile.width(), grid.size.width()) ||
        !fits(grid.rows, tile.height(), grid.size.height()))
        Raise(Err::InvalidPicture);
}

} // namespace

void check(const uchar *data, qsizetype size)
{
    // Only the first top-level meta box is read.
    const QList<Box> top = boxes(data, 0, size);
    const auto meta = std::find_if(top.cbegin(), top.cend(),
                                   [](const Box &b) { return b.type == fourCc("meta"); });
    if (meta == top.cend())
        Raise(Err::InvalidPicture);
    Reader r{data, meta->body, meta->end};
    // meta is a full box: its version word comes before its children.
    version(r);
    const QList<Box> children = boxes(data, r.at, meta->end);
    // Returns the first child of the given type; the pointer stays valid while children lives.
    const auto child = [&](quint32 type) -> const Box * {
        for (const Box &b : children)
            if (b.type == type)
                return &b;
        return nullptr;
    };
    Items items;
    if (const Box *iinf = child(fourCc("iinf")))
        readItemInfo(data, *iinf, items);
    // A file with no grid item, or with no iinf at all, returns after iinf, so no other box is
    // parsed.
    bool grids = false;
    for (const quint32 type : std::as_const(items.types))
        grids = grids || type == fourCc("grid");
    if (!grids)
        return;
    const Box *iloc = child(fourCc("iloc"));
    // Without iloc no grid's payload can be found.
    if (!iloc)
        Raise(Err::InvalidPicture);
    if (const Box *iref = child(fourCc("iref")))
        readReferences(data, *iref, items);
    if (const Box *iprp = child(fourCc("iprp")))
        readProperties(data, *iprp, items);
    // idat may be absent; grids that need it are then unreadable and raise in checkGrid.
    readGridData(data, size, *iloc, child(fourCc("idat")), items);
    // Every grid item is checked, not only the primary image.
    for (auto it = items.types.cbegin(); it != items.types.cend(); ++it) {
        if (it.value() == fourCc("grid"))
            checkGrid(it.key(), items);
    }
}

} // namespace HeifGrids
