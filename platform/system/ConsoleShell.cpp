/*
 * ConsoleShell answers the program's boxes and dialogs on the command line. Each message box is
 * recorded, then printed on stderr after its title and the file in hand, or held back while quiet
 * unless it is an "Application Error". Dialogs return empty text, and endProgram leaves without
 * running destructors.
 */
#include "platform/system/ConsoleShell.h"

#include "common/NativeNames.h"
#include "platform/system/DesktopFolder.h"
#include "platform/system/TerminationSignals.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

int ConsoleShell::messageBox(const QString &text, int style, const QString &title)
{
    // Recorded before any printing choice, so messages() also lists held-back boxes and those
    // whose reader has gone.
    m_messages << text;
    const QString shownTitle = title.isEmpty() ? applicationTitle() : title;
    QString line = shownTitle + QStringLiteral(": ") + DisplayText(text);
    if (!m_fileInHand.isEmpty())
        line = m_fileInHand + QStringLiteral(": ") + line;
    // Failure reports are counted and printed even when quiet.
    if (shownTitle == QLatin1String("Application Error")) {
        ++m_failureReports;
        print(line);
    } else if (m_quiet) {
        m_heldBack << line;
    } else {
        print(line);
    }
    // Only the low three bits of style choose the kind: a YesNo box answers No, any other Ok.
    return (style & 7) == YesNo ? No : Ok;
}

void ConsoleShell::printHeldBack()
{
    // The list is emptied first, so a second call prints nothing twice.
    for (const QString &line : std::exchange(m_heldBack, {}))
        print(line);
}

void ConsoleShell::print(const QString &line)
{
    if (m_readerGone)
        return;
    if (beforePrinting)
        beforePrinting();
    // Cleared so that an EPIPE seen below comes from this write.
    errno = 0;
    const bool failed = std::fprintf(stderr, "%s\n", NativeNames::encode(line).constData()) < 0;
    // Whoever read the reports has gone (SIGPIPE is ignored): the run goes on unheard.
    if ((std::fflush(stderr) != 0 || failed) && errno == EPIPE)
        m_readerGone = true;
}

QString ConsoleShell::inputBox(const QString &, const QString &, const QString &)
{
    return {};
}

QString ConsoleShell::openFileDialog(const OpenFileSettings &)
{
    return {};
}

QString ConsoleShell::browseForFolder(const QString &, const QString &)
{
    return {};
}

QString ConsoleShell::saveFileDialog(const QString &, const QString &, const QString &)
{
    return {};
}

void ConsoleShell::openFolder(const QString &) {}

void ConsoleShell::openUrl(const QString &) {}

QString ConsoleShell::programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString ConsoleShell::desktopFolder()
{
    return DesktopOrHomeFolder();
}

void ConsoleShell::randomize() {}

double ConsoleShell::rnd()
{
    return 0.0;
}

void ConsoleShell::yieldEvents() {}

void ConsoleShell::endProgram()
{
    // A run's spare output file goes first: nothing here runs destructors.
    RemoveTerminationLitter();
    // _Exit flushes no stdio buffers, so every stream is flushed here.
    std::fflush(nullptr);
    std::_Exit(0);
}
