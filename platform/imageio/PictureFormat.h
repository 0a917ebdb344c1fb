#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <span>

class PictureFile;

// One picture format the loader knows by its first bytes. Every format is one row of
// the table in PictureFormat.cpp, and everything that needs to know the formats walks
// it: the load, the header probe, the open-file dialog's patterns, the formats
// module's entries, the fuzzer and the format tests. A new format is its decoder file
// pair (in formats/ or module/) and one row.
struct PictureFormat {
    // Where the pixels are decoded.
    enum class Home {
        BuiltIn, // by decode, a decoder of formats/ linked into every program
        Module,  // by the formats module's entry of this name (PictureFormatsModule.h)
    };
    // How the header probe (PictureHeader) reads the size a load gives.
    enum class Header {
        Decoder,         // the built-in decoder reads and judges it, stopping before the pixels
        ModuleFromFile,  // the module's headerSize, given the whole file
        ModuleFromHead,  // the module's headerSize, given the first bytes alone
        ProgramReadsTiff // the program reads the first directory itself
    };
    // Where the EXIF date taken is kept, if the format carries one.
    enum class Date { None, JpegApp1, PngExifChunk, WebpExifChunk, TiffDirectory };

    // The format's name: PictureHeader::Info::format, and its module entry's name.
    const char *name;
    // What reports call it ("WebP"; "HEIF, AVIF" for a row of several).
    const char *title;
    // What the open-file dialog offers for it, lower case, separated by spaces.
    const char *suffixes;
    // True when the first bytes (at least 64 of the file, where it has them) are
    // this format's. The one place where magic bytes are compared. The module's
    // formats are told apart again from the whole file (a DNG's first directory
    // may lie past the first bytes, which then show a TIFF).
    bool (*recognises)(const uchar *data, qsizetype size);
    Home home;
    // Built in: decodes the open file into surface, keeping only the request's clip.
    // Null for the module's formats, which decode the file's bytes in memory.
    void (*decode)(PictureFile &file, const DecodeRequest &request, Surface &surface);
    // Decoded row by row as the file is read, every byte of the picture's data read
    // whatever the clip keeps; otherwise the whole file is read into memory first
    // and only what the clip needs is decoded.
    bool streamsRows;
    Header header;
    Date date;
};

namespace PictureFormats {

// Every format, in the order they are tried; no two recognise the same bytes.
std::span<const PictureFormat> all();

// The format the first bytes are, or null.
const PictureFormat *recognise(const uchar *data, qsizetype size);
const PictureFormat *recognise(QByteArrayView head);

// The format of this name, or null.
const PictureFormat *named(QByteArrayView name);

} // namespace PictureFormats
