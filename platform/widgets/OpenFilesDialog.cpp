#include "platform/widgets/OpenFilesDialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>

QList<DialogFilterEntry> ParseDialogFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QList<DialogFilterEntry> entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            continue;
        entries.append({parts[i], parts[i + 1].split(u';', Qt::SkipEmptyParts)});
    }
    return entries;
}

QString OpenFileResultText(const QStringList &paths)
{
    if (paths.size() <= 1)
        return paths.value(0);
    // Typed names may come from several folders: go up to the one that holds them all.
    QString folder = paths.first().left(paths.first().lastIndexOf(u'/'));
    for (const QString &path : paths) {
        while (!folder.isEmpty() && !path.startsWith(folder + u'/'))
            folder.truncate(folder.lastIndexOf(u'/'));
    }
    QString result = folder.isEmpty() ? QStringLiteral("/") : folder;
    for (const QString &path : paths)
        result += QChar(0) + path.mid(folder.size() + 1);
    return result;
}

OpenFilesDialog::OpenFilesDialog(QWidget *parent, const QString &title) : QFileDialog(parent, title)
{
    // A desktop's own dialog cannot be told to let missing names through.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    // "Existing files" refuses a typed missing name, so the mode is "any file", with
    // the views' selection widened to several files.
    setFileMode(QFileDialog::AnyFile);
    for (QAbstractItemView *view : findChildren<QAbstractItemView *>()) {
        if (view->objectName() == QLatin1String("listView") ||
            view->objectName() == QLatin1String("treeView"))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    setFilter(filter() & ~QDir::CaseSensitive);
}

void OpenFilesDialog::setDialogFilter(const QString &filter)
{
    const QList<DialogFilterEntry> entries = ParseDialogFilter(filter);
    QStringList qtFilters;
    for (const DialogFilterEntry &entry : entries) {
        // Qt reads blank-separated patterns in brackets at the end of a filter's text.
        QString name = entry.text;
        const qsizetype bracket = name.indexOf(u'(');
        if (bracket > 0)
            name = name.left(bracket).trimmed();
        qtFilters << name + QStringLiteral(" (") + entry.patterns.join(u' ') + u')';
    }
    setNameFilters(qtFilters);
    // Qt filters by its own list; the box shows each entry's text as it was given.
    if (auto *box = findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < box->count() && i < entries.size(); ++i)
            box->setItemText(i, entries[i].text);
    }
    if (!qtFilters.isEmpty())
        selectNameFilter(qtFilters.first());
}

QStringList OpenFilesDialog::typedPaths(const QStringList &selected) const
{
    const auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit || edit->text().isEmpty())
        return {};
    const QString text = edit->text();
    // A selection in the list writes its bare names into the field, quoted when several.
    QStringList mirrored;
    for (const QString &path : selected)
        mirrored << QFileInfo(path).fileName();
    if (mirrored.size() > 1) {
        for (QString &name : mirrored)
            name = u'"' + name + u'"';
    }
    if (text == mirrored.join(u' '))
        return {};
    // Read as Qt reads the field: "a" "b" for several names, else one name.
    QStringList names;
    if (text.contains(u'"')) {
        const QStringList parts = text.split(u'"');
        for (qsizetype i = 1; i < parts.size(); i += 2) {
            if (!parts[i].isEmpty())
                names << parts[i];
        }
    } else {
        names << text;
    }
    QString folder = directory().absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QStringList paths;
    for (QString name : std::as_const(names)) {
        if (!QFileInfo::exists(folder + name) &&
            (name == u'~' || name.startsWith(QLatin1String("~/"))))
            name = QDir::homePath() + name.mid(1);
        paths << (QDir::isAbsolutePath(name) ? name : folder + name);
    }
    return paths;
}

void OpenFilesDialog::accept()
{
    QStringList files = selectedFiles();
    // A selection hides the typed names it cannot hold from Qt's own answer.
    for (const QString &path : typedPaths(files)) {
        if (!files.contains(path))
            files << path;
    }
    if (files.size() > 1) {
        // A folder among several names is opened, not chosen, as Qt does with one.
        for (const QString &file : std::as_const(files)) {
            if (QFileInfo(file).isDir()) {
                setDirectory(QDir::cleanPath(file));
                if (auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    edit->clear();
                return;
            }
        }
    }
    m_chosen = files;
    // One folder is opened; any other name, present or not, is taken.
    QFileDialog::accept();
}
