#include "imagelist/AddFolder.h"

#include "platform/Shell.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <dirent.h>

namespace AddFolder {

namespace {
QString g_startFolder;
}

QString StartFolder()
{
    return g_startFolder;
}

QString BrowseForFolder(Shell &shell, const QString &title, const QString &start)
{
    g_startFolder = start + QChar(0);
    QString folder = shell.browseForFolder(title, start);
    const qsizetype nul = folder.indexOf(QChar(0));
    if (nul >= 0)
        folder.truncate(nul);
    return folder;
}

bool FileIsPresent(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool WildcardMatch(const QString &pattern, const QString &name)
{
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
        return true;
    if (pattern.endsWith(QLatin1String(".*")) && !name.contains(u'.') &&
        WildcardMatch(pattern.chopped(2), name))
        return true;
    QString expression;
    for (const QChar c : pattern) {
        if (c == u'*')
            expression += QStringLiteral(".*");
        else if (c == u'?')
            expression += u'.';
        else
            expression += QRegularExpression::escape(QString(c));
    }
    const QRegularExpression re(QRegularExpression::anchoredPattern(expression),
                                QRegularExpression::CaseInsensitiveOption |
                                    QRegularExpression::DotMatchesEverythingOption);
    return re.match(name).hasMatch();
}

QStringList GetFilesInFolder(const QString &folder, const QString &pattern)
{
    QString dirPath = folder;
    if (!dirPath.endsWith(u'/'))
        dirPath += u'/';
    QStringList names;
    names.reserve(101);
    names << QString(); // position 0 is unused
    // readdir gives the file system's own order, as the directory search does.
    DIR *dir = opendir(QFile::encodeName(dirPath).constData());
    if (dir) {
        while (const dirent *entry = readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            if (!WildcardMatch(pattern, name))
                continue;
            if (FileIsPresent(dirPath + name))
                names << name;
        }
        closedir(dir);
    }
    return names;
}

} // namespace AddFolder
