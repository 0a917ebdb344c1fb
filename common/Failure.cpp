/*
 * Maps failure numbers to their standard texts, raises failures as exceptions, and builds and
 * shows the report box. ReportAndGoOn's runner catches what a statement throws and turns it into a
 * Failure through CaptureCurrentFailure. handle then asks the policy for a verdict, and report
 * shows the box through the shell. ReportEscapedFailure is the last stop for anything that got
 * past every handler. CaptureCurrentFailure rethrows the exception in flight, so it and
 * ReportEscapedFailure must be called while one is being handled.
 */
#include "common/Failure.h"

#include "common/Product.h"
#include "common/Shell.h"

#include <cstdio>
#include <new>

QString StandardDescription(int number)
{
    // A number with no case here, such as 51, gets the generic application-defined text.
    switch (number) {
    case Err::InvalidArgument:
        return QStringLiteral("Invalid procedure call or argument");
    case Err::Overflow:
        return QStringLiteral("Overflow");
    case Err::DivisionByZero:
        return QStringLiteral("Division by zero");
    case Err::OutOfMemory:
        return QStringLiteral("Out of memory");
    case Err::ObjectNotSet:
        return QStringLiteral("Object variable or With block variable not set");
    case Err::IndexOutOfBounds:
        return QStringLiteral("Index out of bounds");
    case Err::FileNotFound:
        return QStringLiteral("File not found");
    case Err::PermissionDenied:
        return QStringLiteral("Permission denied");
    case Err::PathFileAccess:
        return QStringLiteral("Path/File access error");
    case Err::PathNotFound:
        return QStringLiteral("Path not found");
    case Err::InvalidPicture:
        return QStringLiteral("Invalid picture");
    case Err::DialogBufferFull:
        return QStringLiteral("The file name buffer is too small for the selected file names");
    default:
        return QStringLiteral("Application-defined or object-defined error");
    }
}

void Raise(int number, const QString &description)
{
    // An empty description means the standard text, so Raise(53) carries "File not found".
    throw Failure(number, description.isEmpty() ? StandardDescription(number) : description);
}

QString FormLocation(const QString &module, const QString &procedure)
{
    return QStringLiteral("in Ferrowind2021/08/31.") + module + u'.' + procedure + u' ';
}

QString AddFolderLocation(const QString &procedure)
{
    return QStringLiteral("in PenwickTitle2021/08/31.AddFolder.") + procedure + u' ';
}

QString FailureReportText(const Failure &failure, const QString &location, int line)
{
    return failure.Description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(line) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") +
           QLatin1String(Product::SupportAddress);
}

void ShowFailureReport(Shell &shell, const Failure &failure, const QString &location, int line)
{
    shell.messageBox(FailureReportText(failure, location, line), Shell::Exclamation,
                     QStringLiteral("Application Error"));
}

Failure CaptureCurrentFailure()
{
    try {
        // Rethrows the active exception so its type can be matched below; with no exception in
        // flight this calls std::terminate.
        throw;
    } catch (const Failure &failure) {
        return failure;
    } catch (const std::bad_alloc &) {
        // Memory exhaustion maps to 7; other standard exceptions and unknown throws become 51,
        // keeping what() where there is one.
        return Failure(Err::OutOfMemory, StandardDescription(Err::OutOfMemory));
    } catch (const std::exception &e) {
        return Failure(51, QStringLiteral("Internal error: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return Failure(51, QStringLiteral("Internal error"));
    }
}

Verdict ReportAndGoOn::handle(const Failure &failure, int line)
{
    // With no policy every failure is reported. GoOn needs nothing here, and Raise is left to the
    // caller, which rethrows.
    const Verdict verdict = m_policy ? m_policy(failure, line) : Verdict::Report;
    if (verdict == Verdict::Report)
        report(failure, line);
    else if (verdict == Verdict::Stop)
        m_stopped = true;
    return verdict;
}

void ReportAndGoOn::report(const Failure &failure, int line)
{
    // The count rises before the box is shown, so it includes a report whose box then fails.
    ++m_reports;
    ShowFailureReport(m_shell, failure, m_location, line);
}

void ReportEscapedFailure(Shell *shell) noexcept
{
    // Capturing and showing may both allocate or throw; the function is noexcept, so anything
    // escaping would terminate the program.
    try {
        const Failure failure = CaptureCurrentFailure();
        if (shell) {
            shell->messageBox(failure.Description, Shell::Exclamation,
                              QStringLiteral("Application Error"));
        } else {
            std::fprintf(stderr, "Application Error: %s\n",
                         failure.Description.toLocal8Bit().constData());
        }
    } catch (...) {
        // Nothing that allocates is left to try.
        std::fputs("Application Error: a failure could not be reported\n", stderr);
    }
}
