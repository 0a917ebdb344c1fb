#pragma once

#include "common/Failure.h"
#include "platform/system/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <algorithm>

// Folder trees for the scan tests, built in a temporary folder from relative paths,
// and a file system that can be told to refuse a folder or to report other bits.
namespace FolderFixture {

// "A/B/" makes folders, "A/x.jpg" a file (with its folders), "A/l -> target" a
// symbolic link to target (relative to the link's folder).
inline void build(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const qsizetype arrow = entry.indexOf(QStringLiteral(" -> "));
        if (arrow >= 0) {
            const QString link = root + u'/' + entry.left(arrow);
            QDir().mkpath(link.left(link.lastIndexOf(u'/')));
            QFile::link(entry.mid(arrow + 4), link);
        } else if (entry.endsWith(u'/')) {
            QDir().mkpath(root + u'/' + entry);
        } else {
            const QString file = root + u'/' + entry;
            QDir().mkpath(file.left(file.lastIndexOf(u'/')));
            QFile f(file);
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
        }
    }
}

// The names of a folder's files, in the order the file system lists them.
inline QStringList fileListing(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    return names;
}

// Full paths of the files kept among the tree's files: folders (relative, "" for root)
// in the given order, each folder's names as the file system lists them.
inline QStringList filesIn(const QString &root, const QStringList &folders, const QStringList &keep)
{
    QStringList paths;
    for (const QString &folder : folders) {
        const QString f = folder.isEmpty() ? root : root + u'/' + folder;
        for (const QString &name : fileListing(f)) {
            const QString rel = folder.isEmpty() ? name : folder + u'/' + name;
            if (keep.contains(rel))
                paths << f + u'/' + name;
        }
    }
    return paths;
}

} // namespace FolderFixture

// The real file system, except where a test says otherwise. Paths in the tables are
// relative to root, without a trailing "/"; "" is root itself.
class ScriptedFileSystem : public FileSystem {
public:
    explicit ScriptedFileSystem(QString rootPath) : root(std::move(rootPath)) {}

    QString root;
    QHash<QString, int> attributeValues;
    QHash<QString, int> attributeFailures;
    QHash<QString, int> listFailures;
    QStringList rootFolders;
    // Sub-folders are listed in the order their relative paths appear here; others after.
    QStringList listingOrder;

    QString relative(const QString &path) const
    {
        QString p = path;
        while (p.size() > 1 && p.endsWith(u'/'))
            p.chop(1);
        if (p == root)
            return QString();
        if (p.startsWith(root + u'/'))
            return p.mid(root.size() + 1);
        return p;
    }

    int attributes(const QString &path) override
    {
        const QString rel = relative(path);
        if (attributeFailures.contains(rel))
            Raise(attributeFailures.value(rel));
        if (attributeValues.contains(rel))
            return attributeValues.value(rel);
        return FileSystem::attributes(path);
    }
    bool isRootFolder(const QString &folder) override
    {
        return rootFolders.contains(relative(folder)) || FileSystem::isRootFolder(folder);
    }
    QStringList subFolderNames(const QString &folder) override
    {
        const QString rel = relative(folder);
        if (listFailures.contains(rel))
            Raise(listFailures.value(rel));
        QStringList names = FileSystem::subFolderNames(folder);
        const QString prefix = rel.isEmpty() ? QString() : rel + u'/';
        QStringList order;
        for (QString item : listingOrder) {
            item = item.left(item.indexOf(QStringLiteral(" -> ")));
            if (item.endsWith(u'/'))
                item.chop(1);
            order << item;
        }
        auto rank = [&](const QString &name) {
            const qsizetype at = order.indexOf(prefix + name);
            return at < 0 ? order.size() : at;
        };
        std::stable_sort(names.begin(), names.end(),
                         [&](const QString &a, const QString &b) { return rank(a) < rank(b); });
        return names;
    }
};
