#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/PictureFormat.h"
#include "platform/imageio/Surface.h"

#include <QSize>
#include <QString>
#include <QStringList>

// The formats of the table (PictureFormat.h) decoded in the picture formats module
// (PictureFormatsModule.h), and Qt's readers for the rest. The module is loaded from
// the program's folder the first time one of these formats is met: a run of other
// pictures never maps their libraries.
namespace FormatDecoders {

// Which of the module's formats the first bytes start like; null for anything else.
// Byte checks only: nothing is loaded.
const PictureFormat *recognise(const uchar *data, qsizetype size);

// Decodes the bytes into out when one of the module's formats recognises them and
// returns true; false, with out untouched, for anything else. Raises as the format's
// decoder does, and 481 when the module cannot be loaded.
bool decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out);

// Decodes the bytes with Qt's readers (icons, cursors, the portable formats and any
// installed plug-in), in the module too, so that only such a picture maps Qt Gui.
// Raises 481 for what no reader takes, or when the module cannot be loaded.
void decodeWithQtReaders(const uchar *data, qsizetype size, const DecodeRequest &request,
                         Surface &out);

// The upright size a decode of these bytes gives, read by the module's format from
// the header. Raises 481 when it does not read, when the format is not the module's
// or reads no header there, or when the module cannot be loaded.
QSize headerSize(const PictureFormat &format, const uchar *data, qsizetype size);

// Name patterns ("*.heic") of every picture type the loader reads, lower case,
// sorted, for the open-file dialog: the format table's suffixes and those of Qt
// Gui's readers (ReadablePatterns.cpp).
QStringList readablePatterns();

// The folder of the running program, whatever the current folder or the name it was
// started by; the modules lie in folders of it.
QString programFolder();

// For tests only: the next picture of these formats loads the module from folder
// instead of the one beside the program; an empty folder restores that one. A module
// already loaded stays mapped, but is not used until it is found there again.
void useModuleFolderForTesting(const QString &folder);

} // namespace FormatDecoders
