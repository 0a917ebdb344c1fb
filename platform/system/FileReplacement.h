#pragma once

#include <QByteArrayView>
#include <QString>

#include <initializer_list>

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
    int m_fd = -1;
};
