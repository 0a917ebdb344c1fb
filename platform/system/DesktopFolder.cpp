/*
 * Picks the writable desktop folder when it exists as a folder, otherwise the home folder.
 */
#include "platform/system/DesktopFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString DesktopOrHomeFolder()
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}
