#include "platform/system/FileSystem.h"

#include "common/Failure.h"
#include "common/PathRoutines.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <dirent.h>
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

QStringList FileSystem::subFolderNames(const QString &folder)
{
    QString dirPath = withoutTrailingSeparator(folder);
    Listing listing(dirPath);
    if (!dirPath.endsWith(u'/'))
        dirPath += u'/';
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
        bool isFolder = listing.kind() == Listing::Kind::Folder;
        if (listing.kind() == Listing::Kind::Link || listing.kind() == Listing::Kind::Unknown) {
            struct stat st {};
            const QByteArray full = QFile::encodeName(dirPath) + n;
            isFolder = stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder)
            names << QFile::decodeName(n);
    }
    return names;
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
    : m_dir(opendir(QFile::encodeName(folder).constData()))
{
    if (!m_dir)
        m_error = errno;
}

FileSystem::Listing::~Listing()
{
    if (m_dir)
        closedir(m_dir);
}

bool FileSystem::Listing::next()
{
    // Each listing has a stream of its own, never shared between threads.
    m_entry = m_dir ? readdir(m_dir) : nullptr;
    return m_entry != nullptr;
}

FileSystem::Listing::Kind FileSystem::Listing::kind() const
{
    switch (m_entry->d_type) {
    case DT_DIR:
        return Kind::Folder;
    case DT_REG:
        return Kind::File;
    case DT_LNK:
        return Kind::Link;
    case DT_UNKNOWN:
        return Kind::Unknown;
    default:
        return Kind::Other;
    }
}

namespace {

// The real file system answers a scan's questions from one look at the entry: it
// never sets the system bit, so no folder is 22 or 1046 and a folder that exists may
// be looked into; only a name starting with "." can be hidden, so only such a plain
// file needs the write test. The look a scan takes when it meets a folder also
// answers the questions it then asks of that folder, until it meets another.
class LocalFileSystem final : public FileSystem {
public:
    bool folderExists(const QString &folder) override
    {
        m_met.clear();
        struct stat st {};
        if (folder.isEmpty() || stat(QFile::encodeName(folder).constData(), &st) != 0)
            return false;
        m_met = folder;
        m_metDevice = st.st_dev;
        m_metInode = st.st_ino;
        return S_ISDIR(st.st_mode);
    }
    bool mayLookInto(const QString &folder) override
    {
        if (isRootFolder(folder) || folder == m_met)
            return true;
        const QString p = withoutTrailingSeparator(folder);
        struct stat st {};
        if (p.isEmpty() || lstat(QFile::encodeName(p).constData(), &st) != 0)
            Raise(Err::FileNotFound);
        return true;
    }
    QString folderIdentity(const QString &folder) override
    {
        if (folder == m_met)
            return identity(m_metDevice, m_metInode);
        return FileSystem::folderIdentity(folder);
    }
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

private:
    QString m_met;
    dev_t m_metDevice = 0;
    ino_t m_metInode = 0;
};

} // namespace

FileSystem &FileSystem::standard()
{
    static LocalFileSystem fileSystem;
    return fileSystem;
}
