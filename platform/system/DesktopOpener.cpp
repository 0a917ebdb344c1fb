/*
 * Runs xdg-open on a path without waiting and turns how it ended into a sentence for the user.
 * Open routes both outcomes through one lambda: a failed start reports -1, a crash reports
 * ActionFailed, a normal exit reports its own code; FailureMessage returns empty for 0 and
 * MissingFile, so those reach no caller.
 */
#include "platform/system/DesktopOpener.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace DesktopOpener {

namespace {

// A function-local static, so tests can replace the program before Open is called; every later
// launch uses it.
QString &program()
{
    static QString name = QStringLiteral("xdg-open");
    return name;
}

// xdg-open's own exit statuses.
constexpr int MissingFile = 2;
constexpr int NoTool = 3;
constexpr int ActionFailed = 4;

} // namespace

void SetProgramForTesting(const QString &program_)
{
    program() = program_;
}

QString FailureMessage(const QString &path, Target target, int status)
{
    if (status == 0 || status == MissingFile)
        return {};
    const QString what = target == Target::File
                             ? QStringLiteral("open \"%1\"").arg(QFileInfo(path).fileName())
                             : QStringLiteral("show the folder \"%1\"").arg(path);
    QString why;
    if (status < 0)
        why = QStringLiteral("xdg-open, which opens files on this desktop, is not installed "
                             "(Debian package xdg-utils).");
    else if (status == NoTool || status == ActionFailed)
        why = target == Target::File
                  ? QStringLiteral("no program to view it is set up on this desktop.")
                  : QStringLiteral("no file manager is set up on this desktop.");
    else
        why = QStringLiteral("xdg-open ended with status %1.").arg(status);
    return QStringLiteral("The desktop could not %1: %2").arg(what, why);
}

void Open(const QString &path, Target target, std::function<void(const QString &message)> failed)
{
    // Parented to the application so it outlives this call; the reporting handler schedules its
    // deletion.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(program());
    process->setArguments({path});
    // The viewer's own output is none of the program's business.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const auto tell = [path, target, failed](int status) {
        const QString message = FailureMessage(path, target, status);
        if (!message.isEmpty() && failed)
            failed(message);
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, tell](QProcess::ProcessError error) {
                         // Other errors are left to the finished handler, so the caller is told at
                         // most once.
                         if (error != QProcess::FailedToStart)
                             return;
                         tell(-1);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, tell](int status, QProcess::ExitStatus how) {
                         // A crash has no usable exit code; reporting ActionFailed gives the "no
                         // program is set up" sentence instead.
                         tell(how == QProcess::NormalExit ? status : ActionFailed);
                         process->deleteLater();
                     });
    process->start();
}

} // namespace DesktopOpener
