#include "platform/system/ConsoleShell.h"

#include "platform/system/DesktopFolder.h"
#include "platform/system/TerminationSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <utility>

int ConsoleShell::messageBox(const QString &text, int style, const QString &title)
{
    m_messages << text;
    const QString shownTitle = title.isEmpty() ? applicationTitle() : title;
    const QString line = shownTitle + QStringLiteral(": ") + DisplayText(text);
    if (shownTitle == QLatin1String("Application Error")) {
        ++m_failureReports;
        print(m_fileInHand.isEmpty() ? line : m_fileInHand + QStringLiteral(": ") + line);
    } else if (m_quiet) {
        m_heldBack << line;
    } else {
        print(line);
    }
    return (style & 7) == YesNo ? No : Ok;
}

void ConsoleShell::printHeldBack()
{
    for (const QString &line : std::exchange(m_heldBack, {}))
        print(line);
}

void ConsoleShell::print(const QString &line)
{
    if (beforePrinting)
        beforePrinting();
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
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
    std::fflush(nullptr);
    std::_Exit(0);
}
