#include "platform/system/FileReplacement.h"

#include "common/Failure.h"
#include "common/NativeNames.h"
#include "platform/system/TerminationSignals.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <utility>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

using Kept = ReplacementSeries::Kept;

bool writeAllAt(int fd, const char *data, std::size_t bytes, off_t at)
{
    while (bytes > 0) {
        const ssize_t written = ::pwrite(fd, data, bytes, at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        bytes -= std::size_t(written);
        at += off_t(written);
    }
    return true;
}

// Writes the parts from the start of the file; size tells how far they reach.
bool writeParts(int fd, std::initializer_list<QByteArrayView> parts, Sync sync, off_t &size)
{
    // A file synced at the end is handed to the disk piece by piece while the rest
    // is still being written, so that the sync waits only for the last pieces.
    constexpr std::size_t Piece = std::size_t(4) << 20;
    off_t written = 0;
    for (const QByteArrayView part : parts) {
        const char *data = part.data();
        std::size_t left = std::size_t(part.size());
        while (left > 0) {
            const std::size_t bytes = sync == Sync::ToDisk ? std::min(left, Piece) : left;
            if (!writeAllAt(fd, data, bytes, written))
                return false;
            if (sync == Sync::ToDisk && bytes == Piece)
                ::sync_file_range(fd, written, off_t(bytes), SYNC_FILE_RANGE_WRITE);
            data += bytes;
            left -= bytes;
            written += off_t(bytes);
        }
    }
    size = written;
    return true;
}

// The new file's permissions and, when asked, its bytes on disk.
bool finish(int fd, const struct stat *old, Sync sync)
{
    if (old && ::fchmod(fd, old->st_mode & 07777) != 0)
        return false;
    return sync != Sync::ToDisk || ::fdatasync(fd) == 0 || errno == EINVAL;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether descriptor fd is the file named name in folder.
bool names(int folder, const QByteArray &name, int fd)
{
    struct stat named, opened;
    return ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &opened) == 0 && sameFile(named, opened);
}

enum class Replaced { Done, Failed, Unsupported };

// A name beside name for a file on its way in or out; tried again while taken.
QByteArray temporaryName(const QByteArray &name)
{
    return name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

// The series keeps file as its spare under name in folder; the caller has had a
// termination signal remove that name.
void keepSpare(Kept &kept, OutputDescriptor file, Descriptor folder, const QByteArray &name)
{
    kept.spare = std::move(file);
    kept.folder = std::move(folder);
    kept.spareName = name;
}

// The spare's file, taken out of the series (none when there is no spare); its name
// is left as it is and no longer removed by a termination signal. Dropped, the file
// closes elsewhere: the series lets go of its spare.
OutputDescriptor takeSpare(Kept &kept)
{
    if (!kept.spare.isOpen())
        return {};
    {
        const TerminationDeferred deferred;
        UnregisterTerminationLitter(kept.folder.get());
    }
    kept.folder.reset();
    kept.spareName.clear();
    return std::move(kept.spare);
}

// The series lets go of its spare, removing the spare's name first if it is still
// the spare's.
void removeSpare(Kept &kept)
{
    if (!kept.spare.isOpen())
        return;
    const TerminationDeferred deferred;
    if (names(kept.folder.get(), kept.spareName, kept.spare.get()))
        ::unlinkat(kept.folder.get(), kept.spareName.constData(), 0);
    takeSpare(kept);
}

// The path to replace: its folder, its name there and what is there now.
struct Target {
    Descriptor folder;
    QByteArray name;
    struct stat folderInfo {};
    struct stat old {};
    bool replacing = false;
};

bool openTarget(const QString &path, Target &target)
{
    const QFileInfo info(path);
    target.name = NativeNames::encode(info.fileName());
    target.folder.reset(::open(NativeNames::encode(info.absolutePath()).constData(),
                               O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!target.folder.isOpen() || target.name.isEmpty() ||
        ::fstat(target.folder.get(), &target.folderInfo) != 0)
        return false;
    target.replacing = ::fstatat(target.folder.get(), target.name.constData(), &target.old,
                                 AT_SYMLINK_NOFOLLOW) == 0;
    return true;
}

// After the exchange that put the file written at the path: the file it displaced
// is at the temporary name. When that is the series' own last output and has no
// other name, the series keeps it there as its spare; anything else is removed, its
// pages given back elsewhere. When Done, a series takes written as its last output.
// Failed when a folder took the old file's place meanwhile: the exchange is then
// undone and the new file removed. Runs while termination is deferred.
Replaced settleExchange(Target &target, const QByteArray &temporary, OutputDescriptor &written,
                        Kept *kept)
{
    const int folder = target.folder.get();
    struct stat displaced;
    const bool seen =
        ::fstatat(folder, temporary.constData(), &displaced, AT_SYMLINK_NOFOLLOW) == 0;
    if (seen && S_ISDIR(displaced.st_mode)) {
        ::renameat2(folder, temporary.constData(), folder, target.name.constData(),
                    RENAME_EXCHANGE);
        ::unlinkat(folder, temporary.constData(), 0);
        return Replaced::Failed;
    }
    struct stat latest;
    if (kept && kept->leases && seen && kept->latest.isOpen() && !kept->spare.isOpen() &&
        ::fstat(kept->latest.get(), &latest) == 0 && sameFile(displaced, latest) &&
        displaced.st_nlink == 1 && RegisterTerminationLitter(folder, temporary.constData())) {
        keepSpare(*kept, std::exchange(kept->latest, std::move(written)), std::move(target.folder),
                  temporary);
        return Replaced::Done;
    }
    const OutputDescriptor replaced(
        ::openat(folder, temporary.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    ::unlinkat(folder, temporary.constData(), 0);
    if (kept)
        kept->latest = std::move(written);
    return Replaced::Done;
}

// Writes an unnamed file in the target's folder, gives it a temporary name and
// exchanges it with the old file in one step, then removes the old one (or keeps
// it as the series' spare). Unlike a rename over the old file, the exchange does not
// make the file system write the new file out at once. Unsupported: nothing was
// changed and the caller may replace the file another way.
Replaced writeFresh(Target &target, std::initializer_list<QByteArrayView> parts, Sync sync,
                    Kept *kept)
{
    const int folder = target.folder.get();
    const QByteArray &name = target.name;
    // Until it has the old file's permissions, the new file is the owner's alone.
    Descriptor file(
        ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, target.replacing ? 0600 : 0666));
    if (!file.isOpen())
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Replaced::Unsupported
                                                                         : Replaced::Failed;
    off_t size = 0;
    if (!writeParts(file.get(), parts, sync, size) ||
        !finish(file.get(), target.replacing ? &target.old : nullptr, sync))
        return Replaced::Failed;

    // From here on the file has names; a signal waits until the step is finished or
    // undone, so no temporary name is left behind.
    const TerminationDeferred deferred;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.get());
    const auto linkAs = [&](const QByteArray &as) {
        return ::linkat(AT_FDCWD, self.constData(), folder, as.constData(), AT_SYMLINK_FOLLOW) == 0;
    };
    // The series' last output, if it is still there, is what the new file displaces.
    const auto replacedByRename = [&] {
        if (kept)
            kept->latest.reset(file.release());
        return Replaced::Done;
    };
    if (!target.replacing) {
        if (linkAs(name))
            return replacedByRename();
        if (errno != EEXIST)
            return errno == ENOENT ? Replaced::Unsupported : Replaced::Failed;
    }
    QByteArray temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = temporaryName(name);
        if (linkAs(temporary))
            break;
        if (errno != EEXIST || attempt == 20)
            return errno == ENOENT ? Replaced::Unsupported : Replaced::Failed;
    }
    if (::renameat2(folder, temporary.constData(), folder, name.constData(), RENAME_EXCHANGE) ==
        0) {
        // Named at the path, the file closes here at no cost unless a series takes it.
        OutputDescriptor written(file.release());
        const Replaced settled = settleExchange(target, temporary, written, kept);
        file.reset(written.release());
        return settled;
    }
    // File systems without the exchange, or the old file gone meanwhile.
    if (::renameat(folder, temporary.constData(), folder, name.constData()) == 0)
        return replacedByRename();
    ::unlinkat(folder, temporary.constData(), 0);
    return Replaced::Failed;
}

// Claims a file for overwriting: the kernel grants the lease only while no one else
// has the file open or mapped, and anyone who opens it meanwhile waits until it is
// let go. The lease's break is told by SIGURG, which does nothing unless handled,
// instead of SIGIO, which would end the program; the kernel forgets that choice
// whenever a lease is let go, so it is made each time.
bool claim(int fd)
{
    return ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
}

void letGo(int fd)
{
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
}

// Whether the spare may take the new bytes: it is still in the target's folder under
// its name, has no other name, and no one has it open. Where the file system grants
// no leases at all, the series stops keeping spares. The path itself may be empty
// only while the spare is the old file the series set aside.
bool spareFree(const Target &target, Kept &kept)
{
    struct stat folder, spare;
    if ((!target.replacing && kept.latest.isOpen()) || ::fstat(kept.folder.get(), &folder) != 0 ||
        !sameFile(folder, target.folderInfo) || ::fstat(kept.spare.get(), &spare) != 0 ||
        spare.st_nlink != 1 || !names(kept.folder.get(), kept.spareName, kept.spare.get()))
        return false;
    if (claim(kept.spare.get()))
        return true;
    if (errno != EAGAIN && errno != EBUSY)
        kept.leases = false;
    return false;
}

// Overwrites the claimed spare and exchanges it with the old file; the file it
// displaces becomes the next spare. Nothing when the spare could not be used after
// all: the caller then writes a fresh file.
std::optional<Replaced> overwriteSpare(Target &target, std::initializer_list<QByteArrayView> parts,
                                       Sync sync, Kept &kept)
{
    const int file = kept.spare.get();
    off_t size = 0;
    struct stat now;
    // Into an empty path the file goes with the permissions it was given when set aside.
    const bool written = writeParts(file, parts, sync, size) && ::fstat(file, &now) == 0 &&
                         (now.st_size == size || ::ftruncate(file, size) == 0) &&
                         finish(file, target.replacing ? &target.old : nullptr, sync);
    if (!written) {
        letGo(file);
        removeSpare(kept);
        return Replaced::Failed;
    }

    const TerminationDeferred deferred;
    const QByteArray temporary = kept.spareName;
    if (!names(kept.folder.get(), temporary, file)) {
        // Something else took the spare's name meanwhile: it stays, and this
        // replacement is made with a fresh file.
        letGo(file);
        takeSpare(kept);
        return std::nullopt;
    }
    const int folder = target.folder.get();
    const QByteArray &name = target.name;
    if (::renameat2(kept.folder.get(), temporary.constData(), folder, name.constData(),
                    RENAME_EXCHANGE) == 0) {
        letGo(file);
        OutputDescriptor overwritten = takeSpare(kept);
        return settleExchange(target, temporary, overwritten, &kept);
    }
    // The old file gone meanwhile.
    if (::renameat(kept.folder.get(), temporary.constData(), folder, name.constData()) == 0) {
        letGo(file);
        kept.latest = takeSpare(kept);
        return Replaced::Done;
    }
    letGo(file);
    removeSpare(kept);
    return Replaced::Failed;
}

// What a file new in the target's folder would be: its permissions after the umask
// or the folder's default ACL, its owner and group, and whether it carries extended
// attributes. Learned from an unnamed file made and dropped at once.
std::optional<struct stat> newFileInFolder(const Target &target, bool &attributes)
{
    const Descriptor probe(
        ::openat(target.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    struct stat info;
    if (!probe.isOpen() || ::fstat(probe.get(), &info) != 0)
        return std::nullopt;
    attributes = ::flistxattr(probe.get(), nullptr, 0) != 0;
    return info;
}

bool setAside(const QString &path, Kept &kept)
{
    if (kept.spare.isOpen() || kept.latest.isOpen() || !kept.leases)
        return false;
    Target target;
    if (!openTarget(path, target) || !target.replacing || !S_ISREG(target.old.st_mode) ||
        target.old.st_nlink != 1)
        return false;
    bool newHasAttributes = true;
    const std::optional<struct stat> fresh = newFileInFolder(target, newHasAttributes);
    if (!fresh || newHasAttributes || fresh->st_uid != target.old.st_uid ||
        fresh->st_gid != target.old.st_gid)
        return false;
    const int folder = target.folder.get();
    // Without waiting: a name swapped for a pipe meanwhile cannot block.
    Descriptor file(
        ::openat(folder, target.name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    if (!file.isOpen() || ::fstat(file.get(), &opened) != 0 || !sameFile(opened, target.old) ||
        ::flistxattr(file.get(), nullptr, 0) != 0)
        return false;

    const TerminationDeferred deferred;
    QByteArray temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = temporaryName(target.name);
        if (!RegisterTerminationLitter(folder, temporary.constData()))
            return false; // another series keeps a spare
        if (::renameat2(folder, target.name.constData(), folder, temporary.constData(),
                        RENAME_NOREPLACE) == 0)
            break;
        UnregisterTerminationLitter(folder);
        if (errno != EEXIST || attempt == 20)
            return false;
    }
    // Another file that took the path between the look and the rename is removed, as
    // the removal would have removed it; so is one whose permissions cannot be set.
    if (!names(folder, temporary, file.get()) ||
        ::fchmod(file.get(), fresh->st_mode & 07777) != 0) {
        const OutputDescriptor other(
            ::openat(folder, temporary.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        ::unlinkat(folder, temporary.constData(), 0);
        UnregisterTerminationLitter(folder);
        CloseElsewhere(file.release());
        return true;
    }
    keepSpare(kept, OutputDescriptor(file.release()), std::move(target.folder), temporary);
    return true;
}

Replaced replaceByExchange(const QString &path, std::initializer_list<QByteArrayView> parts,
                           Sync sync, Kept *kept)
{
    Target target;
    if (!openTarget(path, target)) {
        if (kept)
            removeSpare(*kept);
        return Replaced::Failed;
    }
    // A folder, link or device in the way is left to the plain rename, which refuses
    // or replaces it as it always has.
    if (target.replacing && !S_ISREG(target.old.st_mode)) {
        if (kept) {
            removeSpare(*kept);
            kept->latest.reset();
        }
        return Replaced::Unsupported;
    }
    if (kept && kept->spare.isOpen()) {
        if (spareFree(target, *kept)) {
            if (const std::optional<Replaced> done = overwriteSpare(target, parts, sync, *kept))
                return *done;
        } else {
            removeSpare(*kept);
        }
    }
    return writeFresh(target, parts, sync, kept);
}

#endif

} // namespace

HeldFile::HeldFile(const QString &path)
{
#if defined(Q_OS_LINUX)
    m_file.reset(::open(NativeNames::encode(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
#else
    Q_UNUSED(path);
#endif
}

HeldFile::~HeldFile() = default;

namespace {

// By exchange where the system offers it, else through Qt.
void replaceAnyWay(const QString &path, std::initializer_list<QByteArrayView> parts, Sync sync,
                   ReplacementSeries::Kept *kept)
{
#if defined(Q_OS_LINUX)
    switch (replaceByExchange(path, parts, sync, kept)) {
    case Replaced::Done:
        return;
    case Replaced::Failed:
        Raise(Err::PathFileAccess);
    case Replaced::Unsupported:
        break;
    }
#else
    Q_UNUSED(sync);
    Q_UNUSED(kept);
#endif
    replaceThroughQt(path, parts);
}

} // namespace

void ReplaceFile(const QString &path, std::initializer_list<QByteArrayView> parts, Sync sync)
{
    replaceAnyWay(path, parts, sync, nullptr);
}

void ReplacementSeries::replace(std::initializer_list<QByteArrayView> parts, Sync sync)
{
    replaceAnyWay(m_path, parts, sync, &m_kept);
}

bool ReplacementSeries::setAsideOld()
{
#if defined(Q_OS_LINUX)
    return setAside(m_path, m_kept);
#else
    return false;
#endif
}

ReplacementSeries::~ReplacementSeries()
{
#if defined(Q_OS_LINUX)
    removeSpare(m_kept);
    // The last output is still named as a rule, and then closed at no cost.
    struct stat latest;
    if (m_kept.latest.isOpen() && ::fstat(m_kept.latest.get(), &latest) == 0 && latest.st_nlink > 0)
        CloseHere(m_kept.latest.release());
#endif
}
