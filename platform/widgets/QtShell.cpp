#include "platform/widgets/QtShell.h"

#include "common/Failure.h"
#include "platform/system/DesktopFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

QStringList QtNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            continue;
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        // Linux names are case-sensitive; offer the upper-case spellings too.
        const QStringList lower = patterns;
        for (const QString &pattern : lower) {
            if (pattern.toUpper() != pattern)
                patterns << pattern.toUpper();
        }
        QString shownText = parts[i];
        const qsizetype bracket = shownText.indexOf(u'(');
        if (bracket >= 0)
            shownText = shownText.left(bracket).trimmed();
        filters << shownText + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

QtShell::QtShell()
{
    m_sinceYield.start();
}

int QtShell::messageBox(const QString &text, int style, const QString &title)
{
    QMessageBox box(owner());
    box.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    box.setText(DisplayText(text));
    box.setIcon((style & Exclamation) == Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon);
    if ((style & 7) == YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? Yes : No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Ok;
}

QString QtShell::inputBox(const QString &prompt, const QString &title, const QString &preset)
{
    QInputDialog dialog(owner());
    dialog.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    dialog.setLabelText(DisplayText(prompt));
    dialog.setTextValue(preset);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

QString QtShell::openFileDialog(const OpenFileSettings &settings)
{
    QFileDialog dialog(owner(), settings.title);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(QtNameFilters(settings.filter));
    if (!settings.fileName.isEmpty())
        dialog.selectFile(settings.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return {};
    QString result;
    if (files.size() == 1) {
        result = QDir::toNativeSeparators(files.first());
    } else {
        result = QFileInfo(files.first()).absolutePath();
        for (const QString &file : files)
            result += QChar(0) + QFileInfo(file).fileName();
    }
    if (result.size() > settings.maxFileNameLength)
        Raise(Err::DialogBufferFull);
    return result;
}

QString QtShell::browseForFolder(const QString &title, const QString &startFolder)
{
    QString start = startFolder;
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    const QString chosen = QFileDialog::getExistingDirectory(owner(), title, start);
    if (chosen.isEmpty())
        return {};
    QString folder = QDir::cleanPath(chosen);
    return folder;
}

void QtShell::openFolder(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtShell::openUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

QString QtShell::programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString QtShell::desktopFolder()
{
    return DesktopOrHomeFolder();
}

void QtShell::randomize()
{
    m_random.seed(static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
}

double QtShell::rnd()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
}

void QtShell::yieldEvents()
{
    // Long loops yield very often; letting a yield return at once shortly after
    // the last one keeps the window live without spending the run in the event loop.
    if (m_sinceYield.elapsed() < YieldIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_sinceYield.restart();
}

void QtShell::endProgram()
{
    // Every setting was written when it changed, and output files are replaced
    // atomically, so ending here loses nothing.
    std::fflush(nullptr);
    std::_Exit(0);
}
