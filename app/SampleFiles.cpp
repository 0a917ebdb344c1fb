#include "app/SampleFiles.h"

#include "common/Failure.h"
#include "common/PathRoutines.h"
#include "imagelist/AddFolder.h"
#include "imagelist/ImageList.h"
#include "platform/ItemList.h"
#include "platform/SettingsStore.h"
#include "platform/Shell.h"

namespace SampleFiles {

namespace {

constexpr int MaxLength = 32767;

// Both directions walk the key cyclically and keep every code within 1 to 255.
QByteArray scramble(Shell &shell, const QByteArray &text, const QByteArray &key, int direction)
{
    if (text.size() > MaxLength)
        Raise(Err::Overflow);
    if (key.isEmpty())
        Raise(Err::InvalidArgument);
    QByteArray result;
    result.reserve(text.size());
    qsizetype k = 0;
    for (const char ch : text) {
        shell.yieldEvents();
        const int c = quint8(ch);
        const int e = quint8(key.at(k));
        k = (k + 1) % key.size();
        int v = c + direction * e;
        if (direction > 0 && v > 255)
            v -= 255;
        if (direction < 0 && v < 1)
            v += 255;
        result.append(char(v));
    }
    return result;
}

QString sampleFolder(Shell &shell)
{
    return shell.programFolder() + QStringLiteral("/Samples");
}

} // namespace

QString ScrambleText(Shell &shell, const QString &text, const QString &key)
{
    return QString::fromLatin1(scramble(shell, text.toUtf8(), key.toUtf8(), +1));
}

QString UnscrambleText(Shell &shell, const QString &text, const QString &key)
{
    return QString::fromUtf8(scramble(shell, text.toLatin1(), key.toUtf8(), -1));
}

void BuildSampleList(Shell &shell, SettingsStore &settings)
{
    const QString folder = sampleFolder(shell);
    const QStringList names = AddFolder::GetFilesInFolder(folder, QStringLiteral("*.*"));
    QStringList paths;
    for (qsizetype i = 1; i < names.size(); ++i)
        paths << folder + u'/' + names.at(i);
    settings.SaveSetting(QStringLiteral("Snapshot"),
                         ScrambleText(shell, paths.join(u'|'), ScrambleKey));
}

void LoadSampleFiles(Shell &shell, SettingsStore &settings, ItemList &list)
{
    const QString stored = settings.GetSetting(QStringLiteral("Snapshot"));
    const QString plain = UnscrambleText(shell, stored, ScrambleKey);
    const QStringList parts = plain.isEmpty() ? QStringList() : plain.split(u'|');
    for (const QString &part : parts) {
        if (Main::FileExists(part) && !ListContains(list, part))
            list.append(part);
    }
    const int answer = shell.messageBox(
        QStringLiteral("Would you like this software to open the folder where these sample files "
                       "are stored (so that you can view them before working with them)?"),
        Shell::YesNo);
    if (answer == Shell::Yes)
        shell.openFolder(sampleFolder(shell) + u'/');
}

} // namespace SampleFiles
