#include "platform/system/FileSystem.h"

#include "common/Failure.h"
#include "common/PathRoutines.h"

#include <QFile>
#include <QSet>

#include <algorithm>

#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "/a/b/" names the folder "/a/b"; "/" stays the root. Stripping matters for links:
// with a trailing "/" the system would look through the link.
QString withoutTrailingSeparator(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

QString identity(dev_t device, ino_t inode)
{
    return QString::number(quint64(device)) + u':' + QString::number(quint64(inode));
}

QString bareName(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

FileSystem::~FileSystem() = default;

int FileSystem::attributes(const QString &path)
{
    const QString p = withoutTrailingSeparator(path);
    const QByteArray native = QFile::encodeName(p);
    struct stat own {};
    if (p.isEmpty() || lstat(native.constData(), &own) != 0)
        Raise(Err::FileNotFound);
    struct stat target = own;
    const bool link = S_ISLNK(own.st_mode);
    if (link && stat(native.constData(), &target) != 0)
        target = own; // a dangling link is only a link
    int bits = 0;
    if (link)
        bits |= ReparsePoint;
    if (S_ISDIR(target.st_mode))
        bits |= Directory;
    else if (S_ISREG(target.st_mode))
        bits |= Archive;
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash + 1 < p.size() && p.at(slash + 1) == u'.')
        bits |= Hidden;
    if (access(native.constData(), W_OK) != 0)
        bits |= ReadOnly;
    return bits;
}

bool FileSystem::isRootFolder(const QString &folder)
{
    // "/", "//", ...: nothing but separators.
    return !folder.isEmpty() &&
           std::all_of(folder.begin(), folder.end(), [](QChar c) { return c == u'/'; });
}

bool FileSystem::folderExists(const QString &folder)
{
    return Main::FolderExists(folder);
}

bool FileSystem::mayLookInto(const QString &folder)
{
    if (isRootFolder(folder))
        return true;
    const int value = attributes(folder);
    return value != (Directory | System | Hidden) &&
           value != (Directory | System | Hidden | ReparsePoint);
}

bool FileSystem::isListable(const QString &path, bool)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return attributes(path) != (Hidden | Archive);
}

namespace {

// The sub-folders among a listing's entries; a link or an entry of unknown kind is
// looked at through the listed folder.
QStringList subFolders(FileSystem::Listing &listing)
{
    if (listing.error() != 0) {
        switch (listing.error()) {
        case EACCES:
        case EPERM:
            Raise(Err::PermissionDenied);
        case ENOENT:
        case ENOTDIR:
            Raise(Err::PathNotFound);
        default:
            Raise(Err::PathFileAccess);
        }
    }
    QStringList names;
    while (listing.next()) {
        const char *n = listing.name();
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        const FileSystem::Listing::Kind kind = listing.kind();
        bool isFolder = kind == FileSystem::Listing::Kind::Folder;
        if (kind == FileSystem::Listing::Kind::Link || kind == FileSystem::Listing::Kind::Unknown) {
            struct stat st {};
            isFolder = fstatat(listing.descriptor(), n, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder)
            names << QFile::decodeName(n);
    }
    return names;
}

} // namespace

QStringList FileSystem::subFolderNames(const QString &folder)
{
    Listing listing(withoutTrailingSeparator(folder));
    return subFolders(listing);
}

QString FileSystem::findName(const QString &path)
{
    if (path.isEmpty() || path.endsWith(u'/'))
        return {};
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return bareName(path);
}

QString FileSystem::folderIdentity(const QString &folder)
{
    struct stat st {};
    if (stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    return identity(st.st_dev, st.st_ino);
}

FileSystem::Listing::Listing(const QString &folder)
    : m_fd(open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (m_fd < 0)
        m_error = errno;
}

FileSystem::Listing::Listing(int folderDescriptor) : m_fd(folderDescriptor)
{
    if (m_fd < 0)
        m_error = EBADF;
}

FileSystem::Listing::~Listing()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool FileSystem::Listing::next()
{
    m_name = nullptr;
    if (m_fd < 0)
        return false;
    if (m_at >= m_filled) {
        const ssize_t got = getdents64(m_fd, m_block, BlockSize);
        if (got <= 0)
            return false;
        m_filled = int(got);
        m_at = 0;
    }
    const auto *entry = reinterpret_cast<const dirent64 *>(m_block + m_at);
    m_at += entry->d_reclen;
    m_name = entry->d_name;
    switch (entry->d_type) {
    case DT_DIR:
        m_kind = Kind::Folder;
        break;
    case DT_REG:
        m_kind = Kind::File;
        break;
    case DT_LNK:
        m_kind = Kind::Link;
        break;
    case DT_UNKNOWN:
        m_kind = Kind::Unknown;
        break;
    default:
        m_kind = Kind::Other;
    }
    return true;
}

FileSystem::Scan::~Scan() = default;

bool FileSystem::Scan::folderExists(const QString &folder, Meeting)
{
    return m_fileSystem.folderExists(folder);
}

bool FileSystem::Scan::mayLookInto(const QString &folder)
{
    return m_fileSystem.mayLookInto(folder);
}

QString FileSystem::Scan::folderIdentity(const QString &folder)
{
    return m_fileSystem.folderIdentity(folder);
}

QStringList FileSystem::Scan::subFolderNames(const QString &folder)
{
    return m_fileSystem.subFolderNames(folder);
}

std::unique_ptr<FileSystem::Scan> FileSystem::startScan()
{
    return std::make_unique<Scan>(*this);
}

namespace {

// The real file system answers a scan's questions about a folder from the one look
// the scan took when it met the folder: it never sets the system bit, so no folder
// is 22 or 1046 and a folder that exists may be looked into. The first pass opens
// the folder it meets and lists what it opened. A closing pass that may recall takes
// the scan's earlier look at a folder it has seen present; the outermost closing
// pass, which follows, still looks at every folder anew.
class LocalScan final : public FileSystem::Scan {
public:
    using Scan::Scan;
    ~LocalScan() override { closeMet(); }
    LocalScan(const LocalScan &) = delete;
    LocalScan &operator=(const LocalScan &) = delete;

    bool folderExists(const QString &folder, Meeting meeting) override
    {
        closeMet();
        if (meeting == Meeting::InnerClosingPass && m_present.contains(folder)) {
            m_met = folder;
            return true;
        }
        if (folder.isEmpty())
            return false;
        const QByteArray native = QFile::encodeName(folder);
        struct stat st {};
        if (meeting == Meeting::FirstPass) {
            m_fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (m_fd >= 0 && fstat(m_fd, &st) != 0)
                closeMet();
        }
        // A folder that may not be opened may still be there.
        if (m_fd < 0 && stat(native.constData(), &st) != 0) {
            m_present.remove(folder);
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            m_present.remove(folder);
            return false;
        }
        m_met = folder;
        m_looked = true;
        m_metDevice = st.st_dev;
        m_metInode = st.st_ino;
        m_present.insert(folder);
        return true;
    }
    bool mayLookInto(const QString &folder) override
    {
        if (m_fileSystem.isRootFolder(folder) || folder == m_met)
            return true;
        const QString p = withoutTrailingSeparator(folder);
        struct stat st {};
        if (p.isEmpty() || lstat(QFile::encodeName(p).constData(), &st) != 0)
            Raise(Err::FileNotFound);
        return true;
    }
    QString folderIdentity(const QString &folder) override
    {
        if (m_looked && folder == m_met)
            return identity(m_metDevice, m_metInode);
        return m_fileSystem.folderIdentity(folder);
    }
    QStringList subFolderNames(const QString &folder) override
    {
        if (m_fd < 0 || folder != m_met)
            return m_fileSystem.subFolderNames(folder);
        FileSystem::Listing listing(m_fd);
        m_fd = -1;
        return subFolders(listing);
    }

private:
    void closeMet()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        m_met.clear();
        m_looked = false;
    }

    // The folders this scan has seen present, sharing the texts the scan holds.
    QSet<QString> m_present;
    QString m_met;
    bool m_looked = false;
    int m_fd = -1;
    dev_t m_metDevice = 0;
    ino_t m_metInode = 0;
};

// A plain file whose name does not start with "." is present and not hidden, which
// the entry just read tells: only such a name, a link or another kind needs a look.
class LocalFileSystem final : public FileSystem {
public:
    std::unique_ptr<Scan> startScan() override { return std::make_unique<LocalScan>(*this); }

    bool isListable(const QString &path, bool plainFile) override
    {
        if (path.isEmpty())
            return false;
        const qsizetype slash = path.lastIndexOf(u'/');
        const bool hidden = slash + 1 < path.size() && path.at(slash + 1) == u'.';
        if (plainFile && !hidden)
            return true;
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (lstat(native.constData(), &st) != 0)
            return false;
        if (S_ISLNK(st.st_mode))
            return FileSystem::isListable(path);
        if (S_ISDIR(st.st_mode))
            return false;
        if (!hidden || !S_ISREG(st.st_mode))
            return true;
        return access(native.constData(), W_OK) != 0; // read-only makes it 35
    }
};

} // namespace

FileSystem &FileSystem::standard()
{
    static LocalFileSystem fileSystem;
    return fileSystem;
}
