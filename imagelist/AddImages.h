#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The three ways image files enter the list: the open-file dialog, every file of
// one extension in a folder tree, and files or folders dropped on the list.
class FileSystem;
class ItemList;
class PointerHost;
class SettingsStore;
class Shell;
struct OpenFileSettings;

namespace AddImages {

// What "Add Images File(s)" sets on the dialog before each showing.
inline constexpr int DialogFlags = 2621953;
QString DialogTitle();
QString DialogFilter();
QString TooManyFilesText();
QString ExtensionPrompt();

// "Add Images File(s)": shows the dialog and appends the chosen files.
void AddImageFiles(Shell &shell, OpenFileSettings &dialog, ItemList &list);

// "Add All Images File(s) In Folder": asks for an extension and a folder, then
// appends every matching file of the folder's tree, under the hourglass.
void AddAllImagesInFolder(Shell &shell, SettingsStore &settings, ItemList &list,
                          PointerHost &pointer);
void AddAllImagesInFolder(Shell &shell, SettingsStore &settings, ItemList &list,
                          PointerHost &pointer, FileSystem &fileSystem);

// The local files a drag carries, in the order it lists them, without a trailing
// "/". A name the program cannot hold as text is left out, so the rest still goes on.
QStringList DroppedPaths(const QList<QUrl> &urls);
// False for a local file whose name is not UTF-8: no text names it.
bool HasTextName(const QUrl &url);
// Drag over the list: a drag without files sets the effect to none (0).
void DragOver(const QList<QUrl> &urls, int &effect);
// Drop on the list: files are appended unchanged, folders scanned for every file.
// Raises when a dropped path cannot be read; what was appended before stays.
void DropPaths(Shell &shell, ItemList &list, const QStringList &paths);
void DropPaths(Shell &shell, ItemList &list, const QStringList &paths, FileSystem &fileSystem);

} // namespace AddImages
