#pragma once

#include <QFileDialog>
#include <QList>
#include <QStringList>

// One entry of a dialog filter: the text shown, and the patterns it lets through.
struct DialogFilterEntry {
    QString text;
    QStringList patterns;
};

// "Text|patterns|Text|patterns|" (patterns separated by ";") as entries, in order.
QList<DialogFilterEntry> ParseDialogFilter(const QString &filter);

// The dialog's single result text for the chosen files: the path itself for one; for
// several, the folder they all lie in ("/" for the root), then each path relative to
// it, each after a NUL. Joining the folder, "/" and a name gives the path back.
QString OpenFileResultText(const QStringList &paths);

// Qt's own file dialog for opening: several files may be chosen, by selection or by
// typing names (quoted, from any folder), and typed names of missing files are let
// through, as the run reports them later. Each filter shows its text exactly and
// matches its patterns in any letter case.
class OpenFilesDialog : public QFileDialog {
    Q_OBJECT
public:
    OpenFilesDialog(QWidget *parent, const QString &title);

    // Entries as ParseDialogFilter reads them; the first one is chosen.
    void setDialogFilter(const QString &filter);

    // The chosen files once the dialog was accepted, full paths in the dialog's order:
    // those selected, then typed names the selection cannot hold (missing files, and
    // files the filter hides).
    QStringList chosenFiles() const { return m_chosen; }

    void accept() override;

private:
    // The paths typed into the name field; none when the field only mirrors the
    // selection, whose full paths are in selected.
    QStringList typedPaths(const QStringList &selected) const;

    QStringList m_chosen;
};
