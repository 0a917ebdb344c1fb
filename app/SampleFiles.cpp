/*
 * Keeps a list of the sample images in a setting and reads it back into an item list.
 * BuildSampleList joins the sample folder's paths with "|", scrambles the UTF-8 bytes with a
 * cyclic key and stores the result as Latin-1 text. LoadSampleFiles reverses those steps, splits
 * the text with SplitSampleList and appends each path that exists and is not yet listed. Every
 * scrambled code passes through shell.yieldEvents, so other events, including another load, can
 * run part way through.
 */
#include "app/SampleFiles.h"

#include "common/Failure.h"
#include "common/ItemList.h"
#include "common/PathRoutines.h"
#include "common/Shell.h"
#include "imagelist/AddFolder.h"
#include "imagelist/ImageList.h"
#include "platform/system/SettingsStore.h"

#include <algorithm>

namespace SampleFiles {

namespace {

// The longest text a 16-bit signed counter can walk.
constexpr qsizetype MaxLength = 32767;

QByteArray shiftCodes(Shell &shell, const QByteArray &text, const QByteArray &key, int direction)
{
    // The length is checked before any yield or output, so an over-long text raises with nothing
    // done.
    if (text.size() > MaxLength)
        Raise(Err::Overflow);
    QByteArray result;
    result.reserve(text.size());
    qsizetype k = 0;
    for (const char ch : text) {
        shell.yieldEvents();
        // The key is checked inside the loop, so an empty text returns empty even with an empty
        // key.
        if (key.isEmpty())
            Raise(Err::InvalidArgument);
        const int c = quint8(ch);
        const int e = quint8(key.at(k));
        // k restarts at 0 on every call, so each text is shifted from the key's first code.
        if (++k == key.size())
            k = 0;
        int v = c + direction * e;
        // Wrapping by 255, not 256, keeps results in 1 to 255: scrambling 250 with key code 10
        // gives 260 - 255 = 5, and unscrambling 5 gives -5 + 255 = 250.
        if (direction > 0 && v > 255)
            v -= 255;
        if (direction < 0 && v < 1)
            v += 255;
        result.append(char(v));
    }
    return result;
}

} // namespace

QStringList SplitSampleList(const QString &plain)
{
    if (plain.isEmpty())
        return {};
    // Every path is the sample folder's path, ending in "/Samples/", and a name without
    // "/"; so a "|" that starts a path again is a separator, and any other is part of
    // a name or of the program folder's path.
    const QString folderEnd = QStringLiteral("/Samples/");
    // Each "/Samples/" found is tried as the folder's end in turn. In "C:/Samples/A/Samples/x" the
    // first try leaves "A/Samples/x", which holds a "/", so the second try wins.
    for (qsizetype end = plain.indexOf(folderEnd); end >= 0;
         end = plain.indexOf(folderEnd, end + 1)) {
        const QString folder = plain.left(end + folderEnd.size());
        // For "D:/p|q/Samples/x|D:/p|q/Samples/y" the folder is "D:/p|q/Samples/" and the split
        // gives "x" and "y".
        const QStringList names = plain.mid(folder.size()).split(u'|' + folder);
        const bool bareNames = std::all_of(names.begin(), names.end(), [](const QString &name) {
            return !name.isEmpty() && !name.contains(u'/');
        });
        if (!bareNames)
            continue;
        QStringList paths;
        for (const QString &name : names)
            paths << folder + name;
        return paths;
    }
    // Not a list of one folder's files: every "|" separates.
    return plain.split(u'|');
}

QByteArray ScrambleCodes(Shell &shell, const QByteArray &text, const QByteArray &key)
{
    return shiftCodes(shell, text, key, +1);
}

QByteArray UnscrambleCodes(Shell &shell, const QByteArray &text, const QByteArray &key)
{
    return shiftCodes(shell, text, key, -1);
}

QString ScrambleText(Shell &shell, const QString &text, const QString &key)
{
    // fromLatin1 turns each byte into one character, and toLatin1 in UnscrambleText turns it back
    // into the same byte.
    return QString::fromLatin1(ScrambleCodes(shell, text.toUtf8(), key.toUtf8()));
}

QString UnscrambleText(Shell &shell, const QString &text, const QString &key)
{
    return QString::fromUtf8(UnscrambleCodes(shell, text.toLatin1(), key.toUtf8()));
}

QString SampleFolder(Shell &shell)
{
    return shell.programFolder() + QStringLiteral("/Samples");
}

void BuildSampleList(Shell &shell, SettingsStore &settings)
{
    const QString folder = SampleFolder(shell);
    const QStringList names = AddFolder::GetFilesInFolder(folder, QStringLiteral("*.*"));
    QString plain;
    // Starts at index 1, so the first name GetFilesInFolder returns is never stored. Every path is
    // followed by "|".
    for (qsizetype i = 1; i < names.size(); ++i)
        plain += folder + u'/' + names.at(i) + u'|';
    // Drops the last "|"; on an empty text chop does nothing.
    plain.chop(1);
    settings.SaveSetting(Setting::Snapshot, ScrambleText(shell, plain, ScrambleKey));
}

void LoadSampleFiles(Shell &shell, SettingsStore &settings, ItemList &list)
{
    const QString stored = settings.GetSetting(Setting::Snapshot);
    const QString plain = UnscrambleText(shell, stored, ScrambleKey);
    const QStringList parts = SplitSampleList(plain);
    for (const QString &part : parts) {
        // A nested load, run from a yield of the unscrambling, may have added it already.
        if (Main::FileExists(part) && !ListContains(list, part))
            list.append(part);
    }
    const int answer = shell.messageBox(
        QStringLiteral("Would you like this software to open the folder where these sample files "
                       "are stored (so that you can view them before working with them)?"),
        Shell::YesNo);
    if (answer == Shell::Yes)
        shell.openFolder(SampleFolder(shell) + u'/');
}

} // namespace SampleFiles
