// Drops the folders named on the command line on a list, as the window's drop
// does, and prints what the list receives and every box shown. The privilege test
// runs it as an unprivileged user, where denied folders really are denied.
#include "common/ItemList.h"
#include "imagelist/AddImages.h"
#include "tests/support/ScriptedShell.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ScriptedShell shell;
    StringItemList list;
    AddImages::DropPaths(shell, list, app.arguments().mid(1));
    for (const QString &entry : list.texts())
        std::printf("ENTRY %s\n", entry.toLocal8Bit().constData());
    for (const QString &text : shell.messageTexts())
        std::printf("MESSAGE %s\n", text.toLocal8Bit().constData());
    return 0;
}
