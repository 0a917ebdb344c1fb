#pragma once

#include "platform/system/Descriptor.h"

#include <QByteArrayView>
#include <QString>

#include <initializer_list>
#include <utility>

// Whether a replacement waits until the file is on disk. A file that the next
// replacement overwrites within moments may be left to the system to write out.
enum class Sync { ToDisk, Later };

// Replaces the file at path with the given bytes, written one part after another,
// in one step: at every moment the path names either the old file or the whole new
// one, never a half-written file. A replaced file's permissions are kept, a link is
// written through. Raises 75 when the file cannot be written; the old file is then
// left as it was and no temporary file stays behind.
void ReplaceFile(const QString &path, std::initializer_list<QByteArrayView> parts,
                 Sync sync = Sync::ToDisk);

// Replaces one path again and again, as an overlay run does after every step. Each
// replacement is as ReplaceFile's, but the file the series' previous output displaces
// is kept under a temporary name beside the path and overwritten by the next
// replacement, instead of being removed and a new one written: the system then
// neither gives back nor allocates the file's pages every time. A displaced file is
// overwritten only while no one has it open; otherwise, and for files the series did
// not write, each replacement is a fresh one. The kept file goes when the series does,
// or when a termination signal ends the program; only one series at a time keeps one.
class ReplacementSeries {
public:
    explicit ReplacementSeries(QString path) : m_path(std::move(path)) {}
    ~ReplacementSeries();
    ReplacementSeries(const ReplacementSeries &) = delete;
    ReplacementSeries &operator=(const ReplacementSeries &) = delete;

    const QString &path() const { return m_path; }

    // Replaces the file at path() by the parts as ReplaceFile does, with its failures.
    void replace(std::initializer_list<QByteArrayView> parts, Sync sync = Sync::ToDisk);

    // Takes the file at path() away, as a removal does, where the series can use it:
    // a regular file of this user with no other name and nothing a new file would
    // not have (owner, group, extended attributes) goes to a temporary name as the
    // series' spare, with a new file's permissions, and the first replacement
    // overwrites it instead of the system freeing its storage now and allocating
    // new storage moments later. False, with nothing changed, for anything else or
    // when no spare can be kept; the caller then removes the file itself.
    bool setAsideOld();

    // What the series holds between replacements.
    struct Kept {
        OutputDescriptor
            latest;             // written by the series and put at the path by its last replacement
        OutputDescriptor spare; // written by the series, displaced since, named spareName
        Descriptor folder;      // the folder that holds the spare
        QByteArray spareName;
        bool leases = true; // false once the file system refused a lease outright
    };

private:
    QString m_path;
    Kept m_kept;
};

// Holds on to the file at path, if there is one, while it lives: a removal meanwhile
// then only takes the name, and the file's pages are given back on a thread of its
// own when this goes, not by the removal itself.
class HeldFile {
public:
    explicit HeldFile(const QString &path);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

private:
    OutputDescriptor m_file;
};
