#pragma once

#include <QString>

class Shell;

// Stateless file and path routines shared by every command. Paths use "/" as their
// only separator and are joined by plain concatenation; comparisons are exact.
namespace Main {

// Special folder number of the user's desktop.
inline constexpr int DesktopFolderId = 0;

// The folder's path, one NUL and blanks up to 512 characters; empty when unresolved.
QString GetSpecialFolderPath(Shell &shell, int folderId);
// The desktop folder followed by "/". Raises 5 when the desktop cannot be resolved.
QString GetDesktopPath(Shell &shell);
// True when something exists at path; never fails.
bool FileExists(const QString &path);
// The part after the last "/".
QString GetFileName(const QString &path);
// True when path names an existing folder; never fails.
bool FolderExists(const QString &path);
// Deletes the file if it can, forcing a read-only one; never reports, never fails.
void DeleteFileIfPresent(Shell &shell, const QString &path);
// Deletes the file, read-only or not, and never changes its mode. Raises 53 when it
// is missing, 75 for a folder, 70 when it cannot be removed.
void ForceDeleteFile(const QString &path);
// Collapses doubled separators in one left-to-right pass; a leading run becomes one.
QString CollapseBackslashes(const QString &path);

} // namespace Main
