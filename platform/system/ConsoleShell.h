#pragma once

#include "common/Shell.h"

#include <QStringList>

#include <functional>

// The seam for the command-line companion: every box is printed on stderr and
// answered with its default (OK, or No); dialogs are cancelled.
class ConsoleShell : public Shell {
public:
    int messageBox(const QString &text, int style, const QString &title) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override;
    QString openFileDialog(const OpenFileSettings &settings) override;
    QString browseForFolder(const QString &title, const QString &startFolder) override;
    QString saveFileDialog(const QString &title, const QString &startPath,
                           const QString &filter) override;
    void openFolder(const QString &path) override;
    void openUrl(const QString &url) override;
    QString programFolder() override;
    QString desktopFolder() override;
    void randomize() override;
    double rnd() override;
    void yieldEvents() override;
    void endProgram() override;

    // The texts of every box shown, in order.
    const QStringList &messages() const { return m_messages; }
    int failureReports() const { return m_failureReports; }

    // The file the boxes printed from now on concern, named before each
    // ("PATH: Application Error: ..."); the empty text names none.
    void setFileInHand(const QString &path) { m_fileInHand = path; }
    // Quiet: boxes other than failure reports are held back instead of printed.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    // Prints the boxes held back so far, for a run that has to explain its end.
    void printHeldBack();
    // Runs before anything is printed, so a progress line can wipe itself first.
    std::function<void()> beforePrinting;

private:
    void print(const QString &line);

    QStringList m_messages;
    QStringList m_heldBack;
    QString m_fileInHand;
    bool m_quiet = false;
    bool m_readerGone = false; // a write met a closed pipe
    int m_failureReports = 0;
};
