#pragma once

#include <QString>
#include <QStringList>

// The folder routines: listing one folder's files by wildcard and testing for a file.
class Shell;

namespace AddFolder {

// The start folder of the current folder browser, followed by one NUL.
QString StartFolder();

// Shows the folder browser, preselecting start; the chosen folder ("/" for the
// root, others without a trailing "/"), or the empty text on cancel.
QString BrowseForFolder(Shell &shell, const QString &title, const QString &start);

// True when path names an existing file that is not a folder; never fails.
bool FileIsPresent(const QString &path);

// True when name matches a wildcard pattern the way the desktop's directory search
// matches it: case-insensitive, "*" any run, "?" one character, and "*.*" (or any
// pattern ending in ".*") also matching names without a dot.
bool WildcardMatch(const QString &pattern, const QString &name);

// The bare names of the files (hidden ones included, folders never) in folder that
// match pattern, in the file system's listing order. Index 0 is unused, so names
// sit at positions 1 to n; with none found the list is the single empty position 0.
QStringList GetFilesInFolder(const QString &folder, const QString &pattern);

} // namespace AddFolder
