#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

#include <QSize>
#include <QtGlobal>

// What the picture formats module (HEIF and AVIF, WebP, TIFF, JPEG XL with their
// libraries, and Qt's readers for whatever else) gives the program that loads it:
// a table saying which build it comes from, and one entry of functions a format. The module is
// loaded only when such a picture is first met, so that a run of bitmaps, GIFs, JPEGs and PNGs
// never maps those libraries, nor Qt Gui. It runs inside the program and uses the program's own
// failure, surface and memory accounting, so both sides must come from the same build: the table
// carries what that build's types look like.
namespace PictureFormatsModule {

// Changed whenever the table or a type it passes changes its meaning.
inline constexpr quint32 Interface = 3;

// The module's file, in a folder of the program's folder: a shared object right in
// PREFIX/lib/quorvane would be taken by Debian's packaging for a public library.
inline constexpr char Folder[] = "formats";
inline constexpr char FileName[] = "quorvane-pictureformats.so";
// Its exported function returning the table that says which build it comes from.
inline constexpr char EntryPoint[] = "quorvane_picture_formats";
// Each format's exported function returning its entry: this prefix and the format's
// name in the program's format table (PictureFormat.h), so the table names them.
inline constexpr char FormatEntryPrefix[] = "quorvane_picture_format_";
// The entry of Qt's readers, for what no row of the table recognises; no header.
inline constexpr char QtReadersName[] = "qtreaders";

struct Entry {
    // Decodes the bytes into out, keeping only the request's clip. Raises 481 for a
    // damaged or cut-off file, 7 when the request does not admit it.
    void (*decode)(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out);
    // The upright size a decode gives, from the header alone; raises 481 when the
    // header does not read. Null where the program reads the header itself.
    QSize (*headerSize)(const uchar *data, qsizetype size);
};

struct Table {
    quint32 interface;
    quint32 tableBytes;
    quint32 entryBytes;
    quint32 surfaceBytes;
    quint32 requestBytes;
};

// What a table from this build looks like; a module whose table differs is not used.
inline bool Matches(const Table &table)
{
    return table.interface == Interface && table.tableBytes == sizeof(Table) &&
           table.entryBytes == sizeof(Entry) && table.surfaceBytes == sizeof(Surface) &&
           table.requestBytes == sizeof(DecodeRequest);
}

using EntryFunction = const Table *(*)();
using FormatEntryFunction = const Entry *(*)();

} // namespace PictureFormatsModule

// Exports a module decoder as the entry of the format table's row called name.
#define QUORVANE_PICTURE_FORMAT_ENTRY(name, decodeFunction, headerSizeFunction)                    \
    extern "C" __attribute__((visibility("default")))                                              \
    const PictureFormatsModule::Entry *quorvane_picture_format_##name()                            \
    {                                                                                              \
        static const PictureFormatsModule::Entry entry{decodeFunction, headerSizeFunction};        \
        return &entry;                                                                             \
    }
