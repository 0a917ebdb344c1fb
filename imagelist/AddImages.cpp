#include "imagelist/AddImages.h"

#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "common/PathRoutines.h"
#include "common/Shell.h"
#include "imagelist/AddFolder.h"
#include "platform/system/FileSystem.h"
#include "platform/system/SettingsStore.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace AddImages {

namespace {

// Lists one collection entry's files that match pattern and appends them. Each
// statement runs through the caller's runner, so the caller decides what a
// failure does. It yields once a folder and once a file, so a tree of a
// hundred thousand files, or one huge folder, keeps the window live while it fills.
void ListFolderFiles(Shell &shell, ItemList &list, FileSystem &fs, const QString &entry,
                     const QString &pattern, ReportAndGoOn &run)
{
    shell.yieldEvents();
    QString f;
    QStringList names;
    QList<bool> plainFiles;
    run(111, [&] { f = entry.left(entry.size() - 1); });
    run(112, [&] { names = AddFolder::GetFilesInFolder(f, pattern, plainFiles); });
    for (qsizetype i = 1; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (name.startsWith(u'~'))
            continue;
        QString p;
        run(1132, [&] { p = f + u'/' + name; });
        // Present and not hidden + archive, asked in one look at the file.
        run(1133, [&] {
            if (fs.isListable(p, plainFiles.value(i)))
                list.append(Main::CollapseBackslashes(p));
        });
        shell.yieldEvents();
    }
}

} // namespace

QString DialogTitle()
{
    return QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
}

QString DialogFilter()
{
    return QStringLiteral(
        "Images (*.bmp;*.dib;*.gif;*.jpg;*.jpeg)|*.bmp;*.dib;*.gif;*.jpg;*.jpeg|");
}

QString TooManyFilesText()
{
    return QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the "
                          "\"Add All\" button.");
}

QString ExtensionPrompt()
{
    return QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                          "files, doc for all doc files, etc.)");
}

void AddImageFiles(Shell &shell, OpenFileSettings &dialog, ItemList &list)
{
    const QString location =
        FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton1_Click"));
    // Too many files for the dialog's buffer is said in a box of its own and
    // ends the command.
    ReportAndGoOn run(shell, location, [&](const Failure &failure, int) {
        if (failure.Number != Err::DialogBufferFull)
            return Verdict::Report;
        shell.messageBox(TooManyFilesText());
        return Verdict::Stop;
    });

    run(1, [&] { dialog.fileName.clear(); });
    run(2, [&] { dialog.flags = DialogFlags; });
    run(3, [&] { dialog.title = DialogTitle(); });
    run(4, [&] { dialog.filter = DialogFilter(); });
    run(5, [&] { dialog.fileName = shell.openFileDialog(dialog); });
    if (run.stopped() || dialog.fileName.isEmpty())
        return;
    QStringList parts;
    run(7, [&] { parts = dialog.fileName.split(QChar(0)); });
    if (parts.size() == 1) {
        run(8, [&] { list.append(parts.at(0)); });
        return;
    }
    for (qsizetype i = 1; i < parts.size(); ++i)
        run(9, [&] { list.append(Main::CollapseBackslashes(parts.at(0) + u'/' + parts.at(i))); });
}

void AddAllImagesInFolder(Shell &shell, SettingsStore &settings, ItemList &list,
                          PointerHost &pointer)
{
    AddAllImagesInFolder(shell, settings, list, pointer, FileSystem::standard());
}

void AddAllImagesInFolder(Shell &shell, SettingsStore &settings, ItemList &list,
                          PointerHost &pointer, FileSystem &fileSystem)
{
    ReportAndGoOn run(shell,
                      FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton3_Click")));
    QString ext;
    run(1, [&] {
        ext = shell.inputBox(ExtensionPrompt(), QString(), settings.GetSetting(Setting::Extension));
    });
    run(2, [&] {
        if (!ext.isEmpty())
            settings.SaveSetting(Setting::Extension, ext);
    });
    if (ext.isEmpty())
        return;
    QString lastFolder;
    run(4, [&] { lastFolder = settings.GetSetting(Setting::LastFolder); });
    QString folder;
    run(5, [&] {
        folder =
            AddFolder::BrowseForFolder(shell, QStringLiteral("Please select folder:"), lastFolder);
    });
    if (folder.isEmpty())
        return;
    run(7, [&] { settings.SaveSetting(Setting::LastFolder, folder); });
    run(8, [&] { pointer.setMousePointer(PointerHost::Hourglass); });
    QStringList collection;
    run(9, [&] { collection.append(folder + u'/'); });
    run(10, [&] { AddFolder::GetSubDirectories2016(shell, collection, true, fileSystem); });
    const QString pattern = QStringLiteral("*.") + ext;
    for (const QString &entry : std::as_const(collection))
        ListFolderFiles(shell, list, fileSystem, entry, pattern, run);
    run(12, [&] { pointer.setMousePointer(PointerHost::Default); });
}

QStringList DroppedPaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile() || !HasTextName(url))
            continue;
        QString path = url.toLocalFile();
        // A folder may come as "file:///a/b/"; it is the folder "/a/b".
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        paths << path;
    }
    return paths;
}

bool HasTextName(const QUrl &url)
{
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    QStringDecoder utf8(QStringDecoder::Utf8);
    utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    // Bytes that were not UTF-8 may also have been replaced before the drop reached us;
    // then nothing is found under the replacement character.
    const QString path = url.toLocalFile();
    if (!path.contains(QChar::ReplacementCharacter))
        return true;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void DragOver(const QList<QUrl> &urls, int &effect)
{
    const bool files =
        std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
    if (!files)
        effect = 0;
}

void DropPaths(Shell &shell, ItemList &list, const QStringList &paths)
{
    DropPaths(shell, list, paths, FileSystem::standard());
}

void DropPaths(Shell &shell, ItemList &list, const QStringList &paths, FileSystem &fileSystem)
{
    // The drop handler has no handler of its own: a failure leaves it at once.
    ReportAndGoOn unguarded(shell, QString(), ReportAndGoOn::Unguarded);
    for (const QString &path : paths) {
        const bool found = !fileSystem.findName(path).isEmpty();
        const bool directory = (fileSystem.attributes(path) & FileSystem::Directory) != 0;
        if (found && directory) {
            QStringList collection{path + u'/'};
            AddFolder::GetSubDirectories2016(shell, collection, true, fileSystem);
            for (const QString &entry : std::as_const(collection))
                ListFolderFiles(shell, list, fileSystem, entry, QStringLiteral("*.*"), unguarded);
        } else {
            list.append(path);
        }
    }
}

} // namespace AddImages
