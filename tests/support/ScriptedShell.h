#pragma once

#include "common/Shell.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>

// The seam for tests: every call is recorded with its exact texts, and answers
// come from queues the test fills beforehand. Unscripted boxes answer OK (or No),
// unscripted dialogs are cancelled.
class ScriptedShell : public Shell {
public:
    struct Call {
        QString kind; // "messageBox", "inputBox", "openFileDialog", "browseForFolder",
                      // "saveFileDialog", "openFolder", "openUrl", "openFile", "endProgram"
        QString text;
        int style = 0;
        QString title; // as shown: an empty title becomes the application title
        QString preset;
        OpenFileSettings fileSettings;
    };

    int messageBox(const QString &text, int style, const QString &title) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override;
    QString openFileDialog(const OpenFileSettings &settings) override;
    QString browseForFolder(const QString &title, const QString &startFolder) override;
    QString saveFileDialog(const QString &title, const QString &startPath,
                           const QString &filter) override;
    void openFolder(const QString &path) override;
    void openUrl(const QString &url) override;
    void openFile(const QString &path) override;
    QString programFolder() override;
    QString desktopFolder() override;
    void randomize() override;
    double rnd() override;
    void yieldEvents() override;
    void endProgram() override;

    // Queued answers, taken in order.
    QList<int> messageAnswers;
    QStringList inputAnswers;
    QStringList fileDialogAnswers; // an answer "!20476" raises the dialog's buffer failure
    QStringList folderAnswers;
    QStringList saveFileAnswers;
    QList<double> randomNumbers;

    QString programFolderPath;
    QString desktopFolderPath; // empty: the desktop cannot be resolved
    bool processEventsOnYield = false;
    int yieldCount = 0;
    int endProgramCount = 0;
    // Runs inside a yield, before it returns; lets a test act in the middle of a command.
    std::function<void(int yieldNumber)> onYield;

    QList<Call> calls;

    // The message boxes alone, in order.
    QList<Call> messageBoxes() const;
    QStringList messageTexts() const;
    // The calls of one kind, in order.
    QList<Call> callsOf(const QString &kind) const;
};
