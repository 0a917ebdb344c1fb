#pragma once

#include <QByteArray>
#include <QString>

// File names are bytes on Linux, and not every sequence of bytes is UTF-8. The
// command line and its lists keep each byte that is no UTF-8 as a lone surrogate
// (U+DC80 to U+DCFF), and every call that hands a path to the system turns it back
// into that byte, so such a name reaches the file it names. A text holding no lone
// surrogate becomes its UTF-8 bytes, as QFile::encodeName makes it.
namespace NativeNames {

// The bytes the system is given for this path.
QByteArray encode(const QString &path);

// The path for these bytes: UTF-8 where they are, one escape for each other byte.
QString decode(const QByteArray &bytes);

} // namespace NativeNames
