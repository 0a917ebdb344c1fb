#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

#include <QSize>
#include <QtGlobal>

// What the picture formats module (HEIF and AVIF, WebP, TIFF, JPEG XL with their
// libraries, and Qt's readers for whatever else) gives the program that loads it:
// one table of functions. The module is loaded only when such a picture is first
// met, so that a run of bitmaps, GIFs, JPEGs and PNGs never maps those libraries,
// nor Qt Gui. It runs inside the program and uses the program's
// own failure, surface and memory accounting, so both sides must come from the
// same build: the table carries what that build's types look like.
namespace PictureFormatsModule {

// Changed whenever the table or a type it passes changes its meaning.
inline constexpr quint32 Interface = 2;

// The module's file, in a folder of the program's folder: a shared object right in
// PREFIX/lib/quorvane would be taken by Debian's packaging for a public library.
inline constexpr char Folder[] = "formats";
inline constexpr char FileName[] = "quorvane-pictureformats.so";
// Its one exported function, returning the table.
inline constexpr char EntryPoint[] = "quorvane_picture_formats";

struct Format {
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
    quint32 surfaceBytes;
    quint32 requestBytes;
    Format heif;
    Format webp;
    Format tiff;
    Format jpegXl;
    // Qt's readers, for what none of the program's decoders recognises; no header.
    Format qtReaders;
};

// What a table from this build looks like; a module whose table differs is not used.
inline bool Matches(const Table &table)
{
    return table.interface == Interface && table.tableBytes == sizeof(Table) &&
           table.surfaceBytes == sizeof(Surface) && table.requestBytes == sizeof(DecodeRequest);
}

using EntryFunction = const Table *(*)();

} // namespace PictureFormatsModule
