// Feeds arbitrary text through our own parsers: the path routines, the open-file
// dialog's result text, the stored sample list and the scrambling pair.
#include "app/SampleFiles.h"
#include "common/Failure.h"
#include "common/ItemList.h"
#include "common/PathRoutines.h"
#include "imagelist/AddFolder.h"
#include "imagelist/AddImages.h"
#include "tests/support/ScriptedShell.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString collapsed = Main::CollapseBackslashes(text);
    if (collapsed.size() > text.size())
        std::abort();
    Main::GetFileName(text);
    AddFolder::WildcardMatch(text.left(64), text.mid(64));

    ScriptedShell shell;
    try {
        // The dialog hands back one path, or a folder and names separated by NULs.
        shell.fileDialogAnswers << text;
        OpenFileSettings dialog;
        StringItemList list;
        AddImages::AddImageFiles(shell, dialog, list);
        if (!text.isEmpty() && text.size() <= dialog.maxFileNameLength && list.count() == 0)
            std::abort();
    } catch (const Failure &) {
    }
    try {
        const QString key = QStringLiteral("marigold");
        const QString scrambled = SampleFiles::ScrambleText(shell, text, key);
        if (SampleFiles::UnscrambleText(shell, scrambled, key) != text && !text.contains(QChar(0)))
            std::abort(); // every text without NUL must come back unchanged
        const QString stored =
            QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
        const QStringList parts = SampleFiles::UnscrambleText(shell, stored, key).split(u'|');
        if (parts.isEmpty())
            std::abort();
    } catch (const Failure &) {
    }
    return 0;
}
