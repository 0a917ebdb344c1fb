#include "platform/system/FileSystem.h"

#include "common/Failure.h"

#include <QFile>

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
    if (bareName(p).startsWith(u'.'))
        bits |= Hidden;
    if (access(native.constData(), W_OK) != 0)
        bits |= ReadOnly;
    return bits;
}

bool FileSystem::isRootFolder(const QString &folder)
{
    return withoutTrailingSeparator(folder) == QLatin1String("/");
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
    return QString::number(quint64(st.st_dev)) + u':' + QString::number(quint64(st.st_ino));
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
    case DT_LNK:
        return Kind::Link;
    case DT_UNKNOWN:
        return Kind::Unknown;
    default:
        return Kind::Other;
    }
}

FileSystem &FileSystem::standard()
{
    static FileSystem fileSystem;
    return fileSystem;
}
