#include "platform/system/ConsoleShell.h"

#include "platform/system/DesktopFolder.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int ConsoleShell::messageBox(const QString &text, int style, const QString &title)
{
    m_messages << text;
    const QString shownTitle = title.isEmpty() ? applicationTitle() : title;
    if (shownTitle == QLatin1String("Application Error"))
        ++m_failureReports;
    const QByteArray line = (shownTitle + QStringLiteral(": ") + DisplayText(text)).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    return (style & 7) == YesNo ? No : Ok;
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
    std::fflush(nullptr);
    std::_Exit(0);
}
