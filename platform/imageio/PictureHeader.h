#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>

// What a picture file's header says, read without decoding its pixels: whether it
// is a picture at all and the size a load of it gives (turned upright by its EXIF
// orientation, as the load turns it). Each format's header is read as its row of the
// format table (PictureFormat.h) says; anything else as Qt's readers see it.
namespace PictureHeader {

enum class Kind {
    Picture,    // the header reads; size is what a load gives
    NotPicture, // a readable file in no picture format the loader knows
    Unreadable, // missing, not a regular file, not permitted, damaged, or a load of it
                // would not fit in the memory the machine has left now (error 7)
};

struct Info {
    Kind kind = Kind::Unreadable;
    QSize size;        // a picture's size, upright; invalid otherwise
    QByteArray format; // "bmp", "gif", "jpeg", "png", ... for a picture
    int error = 0;     // for an unreadable file: the failure code a load of it raises
    QDateTime taken;   // EXIF DateTimeOriginal; invalid when the picture has none
    friend bool operator==(const Info &, const Info &) = default;
};

// Reads the header of the file at path. Never raises; reads a few kilobytes at most
// (the markers or chunks before the pixel data).
Info Read(const QString &path);

// When the picture at path was taken: its EXIF date, else the file's modification
// time; invalid for a file that cannot be found.
QDateTime DateTaken(const QString &path);

} // namespace PictureHeader
