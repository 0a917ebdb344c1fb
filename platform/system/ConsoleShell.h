#pragma once

#include "common/Shell.h"

#include <QStringList>

// The seam for the command-line companion: every box is printed on stderr and
// answered with its default (OK, or No); dialogs are cancelled.
class ConsoleShell : public Shell {
public:
    int messageBox(const QString &text, int style, const QString &title) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override;
    QString openFileDialog(const OpenFileSettings &settings) override;
    QString browseForFolder(const QString &title, const QString &startFolder) override;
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

private:
    QStringList m_messages;
    int m_failureReports = 0;
};
