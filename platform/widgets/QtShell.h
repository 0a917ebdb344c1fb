#pragma once

#include "common/Shell.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <random>

// The seam on a real desktop: Qt's boxes and dialogs, the desktop services and
// the event loop.
class QtShell : public Shell {
public:
    QtShell();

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

    // How long a yield may return at once after the last real one.
    static constexpr int YieldIntervalMs = 4;

    // The window that owns the modal boxes; none while it does not exist.
    QWidget *owner() const { return m_owner; }
    void setOwner(QWidget *owner) { m_owner = owner; }

private:
    QPointer<QWidget> m_owner;
    QElapsedTimer m_sinceYield;
    std::mt19937 m_random;
};

// "All readable pictures|*.avif;*.bmp;...|": the dialog's entry for every type the
// picture loader reads.
QString ReadablePicturesFilter();
