/*
 * Implements the program's Shell on a Qt desktop: modal boxes and file dialogs parented to the
 * owner window, desktop opening of files, folders and links, a seeded random source, throttled
 * event processing and immediate exit. Cancelling the input, open, folder or save dialog yields an
 * empty string. The open and save dialogs take "text|patterns|" filter strings, and the save one
 * translates them into Qt name filters.
 */
#include "platform/widgets/QtShell.h"

#include "common/Failure.h"
#include "platform/imageio/FormatDecoders.h"
#include "platform/system/DesktopFolder.h"
#include "platform/system/DesktopOpener.h"
#include "platform/system/TerminationSignals.h"
#include "platform/widgets/OpenFilesDialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

// Joins every readable pattern with ';' into one entry and ends it with '|' so that further
// entries can follow.
QString ReadablePicturesFilter()
{
    return QStringLiteral("All readable pictures|") +
           FormatDecoders::readablePatterns().join(u';') + u'|';
}

QtShell::QtShell()
{
    m_sinceYield.start();
}

int QtShell::messageBox(const QString &text, int style, const QString &title)
{
    QMessageBox box(owner());
    box.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    box.setText(DisplayText(text));
    // The warning icon needs every Exclamation bit set in style, and the low three bits choose the
    // buttons; anything but YesNo gets a single OK button and returns Ok.
    box.setIcon((style & Exclamation) == Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon);
    if ((style & 7) == YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? Yes : No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Ok;
}

QString QtShell::inputBox(const QString &prompt, const QString &title, const QString &preset)
{
    QInputDialog dialog(owner());
    dialog.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    dialog.setLabelText(DisplayText(prompt));
    dialog.setTextValue(preset);
    // A rejected or closed dialog returns an empty string, the same as accepting an empty entry.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

QString QtShell::openFileDialog(const OpenFileSettings &settings)
{
    OpenFilesDialog dialog(owner(), settings.title);
    // The window's filter stays first and chosen; every readable type comes second.
    dialog.setDialogFilter(settings.filter + ReadablePicturesFilter());
    if (!settings.fileName.isEmpty())
        dialog.selectFile(settings.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // The chosen files become one text; a text longer than settings.maxFileNameLength raises
    // DialogBufferFull instead of being returned cut short.
    QString result = OpenFileResultText(dialog.chosenFiles());
    if (result.size() > settings.maxFileNameLength)
        Raise(Err::DialogBufferFull);
    return result;
}

QString QtShell::browseForFolder(const QString &title, const QString &startFolder)
{
    QString start = startFolder;
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    const QString chosen = QFileDialog::getExistingDirectory(owner(), title, start);
    if (chosen.isEmpty())
        return {};
    QString folder = QDir::cleanPath(chosen);
    return folder;
}

QString QtShell::saveFileDialog(const QString &title, const QString &startPath,
                                const QString &filter)
{
    QFileDialog dialog(owner(), title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QList<DialogFilterEntry> entries = ParseDialogFilter(filter);
    QStringList qtFilters;
    for (const DialogFilterEntry &entry : entries)
        qtFilters << entry.text + QStringLiteral(" (") + entry.patterns.join(u' ') + u')';
    dialog.setNameFilters(qtFilters);
    // A name typed without an extension takes the chosen type's.
    const auto suffixOf = [&entries](qsizetype index) {
        // Takes what follows the last dot of the entry's first pattern, so "*.jpeg" gives "jpeg";
        // an index outside the entries, or an entry with no patterns, gives no suffix.
        return index >= 0 && index < entries.size() && !entries[index].patterns.isEmpty()
                   ? entries[index].patterns.first().section(u'.', -1)
                   : QString();
    };
    dialog.setDefaultSuffix(suffixOf(0));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &chosen) {
        // filterSelected passes the shown filter text, so its position in qtFilters is the entry's
        // index; text that is not found gives -1 and no default suffix.
        dialog.setDefaultSuffix(suffixOf(qtFilters.indexOf(chosen)));
    });
    const QFileInfo start(startPath.isEmpty() ? QDir::homePath() : startPath);
    // A folder opens as it is; any other path opens its containing folder with the file name typed
    // in, whether or not the file exists.
    if (start.isDir()) {
        dialog.setDirectory(start.absoluteFilePath());
    } else {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QDir::cleanPath(dialog.selectedFiles().first());
}

void QtShell::openFolder(const QString &path)
{
    DesktopOpener::Open(path, DesktopOpener::Target::Folder,
                        [this](const QString &message) { messageBox(message, Exclamation, {}); });
}

void QtShell::openUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

void QtShell::openFile(const QString &path)
{
    DesktopOpener::Open(path, DesktopOpener::Target::File,
                        [this](const QString &message) { messageBox(message, Exclamation, {}); });
}

QString QtShell::programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString QtShell::desktopFolder()
{
    return DesktopOrHomeFolder();
}

void QtShell::randomize()
{
    // Seeds with whole seconds since midnight, e.g. 13:00:05.700 gives 46805, so two calls within
    // one second replay the same sequence; before any call the generator keeps std::mt19937's
    // default seed.
    m_random.seed(static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
}

double QtShell::rnd()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
}

void QtShell::yieldEvents()
{
    // Long loops yield very often; letting a yield return at once shortly after
    // the last one keeps the window live without spending the run in the event loop.
    if (m_sinceYield.elapsed() < YieldIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_sinceYield.restart();
}

void QtShell::endProgram()
{
    // Every setting was written when it changed, and output files are replaced
    // atomically, so ending here loses nothing. A run's spare output file goes first.
    RemoveTerminationLitter();
    // std::_Exit runs no destructors or atexit handlers and need not flush C streams, so every
    // stream is flushed just before it.
    std::fflush(nullptr);
    std::_Exit(0);
}
