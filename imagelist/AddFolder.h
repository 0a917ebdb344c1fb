#pragma once

#include <QString>
#include <QStringList>

// The folder routines: the folder browser, the breadth-first sub-folder collector,
// listing one folder's files by wildcard and testing for a file.
class FileSystem;
class Shell;

namespace AddFolder {

// Paths and names of this many characters or more are not looked into or collected.
inline constexpr int MaxPath = 260;

// The start folder of the current folder browser, followed by one NUL.
QString StartFolder();

// Shows the folder browser, preselecting start; the chosen folder ("/" for the
// root, others without a trailing "/"), or the empty text on cancel or when the
// path does not fit the browser's 260-character buffer.
QString BrowseForFolder(Shell &shell, const QString &title, const QString &start);

// Appends the accessible sub-folders of the collection's entries (each ending in
// "/") to it, level by level. Entries that cannot be listed are removed; other
// failures before the first listing and in the closing pass are reported.
void GetSubDirectories2016(Shell &shell, QStringList &collection, bool recurse);
void GetSubDirectories2016(Shell &shell, QStringList &collection, bool recurse,
                           FileSystem &fileSystem);

// True when name holds a character outside the accepted Windows-1252 ranges
// (32..126 except "?", and 160..255).
bool HasBadChars(const QString &name);

// True when path names an existing file that is not a folder; never fails.
bool FileIsPresent(const QString &path);

// True when name matches a wildcard pattern the way the desktop's directory search
// matches it: case-insensitive, "*" any run, "?" one character, and "*.*" (or any
// pattern ending in ".*" or ".") also matching names without a dot.
bool WildcardMatch(const QString &pattern, const QString &name);

// The bare names of the files (hidden ones included, folders never) in folder that
// match pattern, in the file system's listing order. Index 0 is unused, so names
// sit at positions 1 to n; with none found the list is the single empty position 0.
QStringList GetFilesInFolder(const QString &folder, const QString &pattern);
// The same, telling for each position whether the listing read a plain file there.
QStringList GetFilesInFolder(const QString &folder, const QString &pattern,
                             QList<bool> &plainFiles);

} // namespace AddFolder
