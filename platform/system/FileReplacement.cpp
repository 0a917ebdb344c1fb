#include "platform/system/FileReplacement.h"

#include "common/Failure.h"
#include "platform/system/TerminationSignals.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Writes through QSaveFile: a temporary file synced to disk and renamed over the
// old one. Used where the quicker way below is not available.
void replaceThroughQt(const QString &path, std::initializer_list<QByteArrayView> parts)
{
    // The temporary file has a name from the start: no signal may end the program
    // before it is renamed or removed.
    const TerminationDeferred deferred;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        Raise(Err::PathFileAccess);
    bool ok = true;
    for (const QByteArrayView part : parts) {
        const char *data = part.data();
        qint64 left = part.size();
        while (ok && left > 0) {
            const qint64 written = file.write(data, left);
            ok = written > 0;
            data += written;
            left -= written;
        }
    }
    if (!ok) {
        file.cancelWriting();
        Raise(Err::PathFileAccess);
    }
    if (!file.commit())
        Raise(Err::PathFileAccess);
}

#if defined(Q_OS_LINUX)

// Owns a descriptor.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int d) : fd(d) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeAll(int fd, const char *data, std::size_t bytes)
{
    while (bytes > 0) {
        const ssize_t written = ::write(fd, data, bytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        bytes -= std::size_t(written);
    }
    return true;
}

enum class Replaced { Done, Failed, Unsupported };

// Closes the last reference to a removed file on a thread of its own: giving back
// the pages of a large file takes milliseconds the caller need not wait for. The
// file has no name any more, so nothing of it can be seen meanwhile.
void releaseElsewhere(int fd)
{
    if (fd < 0)
        return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error &) {
        ::close(fd); // no thread to be had
    }
}

// Writes an unnamed file in the target's folder, gives it a temporary name and
// exchanges it with the old file in one step, then removes the old one. Unlike a
// rename over the old file, the exchange does not make the file system write the
// new file out at once. Unsupported: nothing was changed and the caller may
// replace the file another way.
Replaced replaceByExchange(const QString &path, std::initializer_list<QByteArrayView> parts,
                           Sync sync)
{
    const QFileInfo target(path);
    const QByteArray folderName = QFile::encodeName(target.absolutePath());
    const QByteArray name = QFile::encodeName(target.fileName());
    const Descriptor folder(::open(folderName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0 || name.isEmpty())
        return Replaced::Failed;
    struct stat old;
    const bool replacing = ::fstatat(folder.fd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // A folder, link or device in the way is left to the plain rename, which refuses
    // or replaces it as it always has.
    if (replacing && !S_ISREG(old.st_mode))
        return Replaced::Unsupported;

    // Until it has the old file's permissions, the new file is the owner's alone.
    const Descriptor file(
        ::openat(folder.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, replacing ? 0600 : 0666));
    if (file.fd < 0)
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Replaced::Unsupported
                                                                         : Replaced::Failed;
    // A file synced at the end is handed to the disk piece by piece while the rest
    // is still being written, so that the sync waits only for the last pieces.
    constexpr std::size_t Piece = std::size_t(4) << 20;
    off_t written = 0;
    for (const QByteArrayView part : parts) {
        const char *data = part.data();
        std::size_t left = std::size_t(part.size());
        while (left > 0) {
            const std::size_t bytes = sync == Sync::ToDisk ? std::min(left, Piece) : left;
            if (!writeAll(file.fd, data, bytes))
                return Replaced::Failed;
            if (sync == Sync::ToDisk && bytes == Piece)
                ::sync_file_range(file.fd, written, off_t(bytes), SYNC_FILE_RANGE_WRITE);
            data += bytes;
            left -= bytes;
            written += off_t(bytes);
        }
    }
    if (replacing && ::fchmod(file.fd, old.st_mode & 07777) != 0)
        return Replaced::Failed;
    if (sync == Sync::ToDisk && ::fdatasync(file.fd) != 0 && errno != EINVAL)
        return Replaced::Failed;

    // From here on the file has names; a signal waits until the step is finished or
    // undone, so no temporary name is left behind.
    const TerminationDeferred deferred;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.fd);
    const auto linkAs = [&](const QByteArray &as) {
        return ::linkat(AT_FDCWD, self.constData(), folder.fd, as.constData(), AT_SYMLINK_FOLLOW) ==
               0;
    };
    if (!replacing) {
        if (linkAs(name))
            return Replaced::Done;
        if (errno != EEXIST)
            return errno == ENOENT ? Replaced::Unsupported : Replaced::Failed;
    }
    QByteArray temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (linkAs(temporary))
            break;
        if (errno != EEXIST || attempt == 20)
            return errno == ENOENT ? Replaced::Unsupported : Replaced::Failed;
    }
    if (::renameat2(folder.fd, temporary.constData(), folder.fd, name.constData(),
                    RENAME_EXCHANGE) == 0) {
        const int replaced =
            ::openat(folder.fd, temporary.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (::unlinkat(folder.fd, temporary.constData(), 0) == 0 || errno != EISDIR) {
            releaseElsewhere(replaced);
            return Replaced::Done;
        }
        if (replaced >= 0)
            ::close(replaced);
        // A folder took the old file's place meanwhile; put it back as it was.
        ::renameat2(folder.fd, temporary.constData(), folder.fd, name.constData(), RENAME_EXCHANGE);
        ::unlinkat(folder.fd, temporary.constData(), 0);
        return Replaced::Failed;
    }
    // File systems without the exchange, or the old file gone meanwhile.
    if (::renameat(folder.fd, temporary.constData(), folder.fd, name.constData()) == 0)
        return Replaced::Done;
    ::unlinkat(folder.fd, temporary.constData(), 0);
    return Replaced::Failed;
}

#endif

} // namespace

HeldFile::HeldFile(const QString &path)
{
#if defined(Q_OS_LINUX)
    m_fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#else
    Q_UNUSED(path);
#endif
}

HeldFile::~HeldFile()
{
#if defined(Q_OS_LINUX)
    releaseElsewhere(m_fd);
#endif
}

void ReplaceFile(const QString &path, std::initializer_list<QByteArrayView> parts, Sync sync)
{
#if defined(Q_OS_LINUX)
    switch (replaceByExchange(path, parts, sync)) {
    case Replaced::Done:
        return;
    case Replaced::Failed:
        Raise(Err::PathFileAccess);
    case Replaced::Unsupported:
        break;
    }
#else
    Q_UNUSED(sync);
#endif
    replaceThroughQt(path, parts);
}
