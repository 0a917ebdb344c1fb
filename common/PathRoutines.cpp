/*
 * Holds stateless path helpers: the desktop lookup, existence tests, deletion and separator
 * collapsing. GetDesktopPath depends on GetSpecialFolderPath's NUL-terminated, blank-padded form.
 * DeleteFileIfPresent falls back on ForceDeleteFile under a silent runner, so no failure leaves
 * it.
 */
#include "common/PathRoutines.h"

#include "common/Failure.h"
#include "common/NativeNames.h"
#include "common/Shell.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace Main {

namespace {
constexpr int SpecialFolderBufferLength = 512;
}

QString GetSpecialFolderPath(Shell &shell, int folderId)
{
    // Only the desktop id resolves; any other id gives the empty text.
    if (folderId != DesktopFolderId)
        return {};
    const QString folder = shell.desktopFolder();
    if (folder.isEmpty())
        return {};
    // Blanks pad the buffer to 512 characters after the NUL; a longer folder is neither padded nor
    // cut.
    QString buffer = folder + QChar(0);
    if (buffer.size() < SpecialFolderBufferLength)
        buffer += QString(SpecialFolderBufferLength - buffer.size(), u' ');
    return buffer;
}

QString GetDesktopPath(Shell &shell)
{
    const QString s = GetSpecialFolderPath(shell, DesktopFolderId);
    // With no NUL, p is 0 and 5 is raised. Example: "/home/a" plus NUL and padding gives p = 8, so
    // the result is "/home/a/".
    const qsizetype p = s.lastIndexOf(QChar(0)) + 1;
    if (p == 0)
        Raise(Err::InvalidArgument);
    return s.left(p - 1) + u'/';
}

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString GetFileName(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool FolderExists(const QString &path)
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as one; the path is encoded so escaped
    // bytes reach the system as bytes.
    return !path.isEmpty() && stat(NativeNames::encode(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

void DeleteFileIfPresent(Shell &shell, const QString &path)
{
    shell.yieldEvents();
    const QFileInfo info(path);
    // A real folder is left alone, but a link to a folder is removed as a link.
    if (info.isDir() && !info.isSymLink())
        return;
    if (QFile::remove(path))
        return;
    // The Silent policy answers GoOn, so a failure of the forced delete is neither reported nor
    // thrown.
    ReportAndGoOn(shell, QString(), ReportAndGoOn::Silent)(0, [&] { ForceDeleteFile(path); });
}

void ForceDeleteFile(const QString &path)
{
    const QFileInfo info(path);
    // A dangling link does not exist but is a link, so it still gets removed.
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        Raise(Err::FileNotFound);
    if (info.isDir() && !info.isSymLink())
        Raise(Err::PathFileAccess);
    // A file's own mode never stands in the way of removing it here (its folder's does),
    // so the mode is left alone: a removal that fails changes nothing.
    if (!QFile::remove(path))
        Raise(Err::PermissionDenied);
}

QString CollapseBackslashes(const QString &path)
{
    // Most paths hold no doubled separator: they come back as they are, uncopied.
    if (!path.contains(QLatin1String("//")))
        return path;
    // Relative paths are replaced in one non-overlapping pass: "a///b" becomes "a//b".
    if (!path.startsWith(u'/')) {
        QString collapsed = path;
        collapsed.replace(QStringLiteral("//"), QStringLiteral("/"));
        return collapsed;
    }
    // The whole leading run is stripped and one separator is put back: "///x//y" becomes "/x/y".
    qsizetype k = 0;
    while (k < path.size() && path.at(k) == u'/')
        ++k;
    QString rest = path.mid(k);
    rest.replace(QStringLiteral("//"), QStringLiteral("/"));
    return u'/' + rest;
}

} // namespace Main
