#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

class Shell;

// The runtime's failure numbers that this program raises or meets.
namespace Err {
inline constexpr int InvalidArgument = 5;
inline constexpr int Overflow = 6;
inline constexpr int DivisionByZero = 11;
inline constexpr int OutOfMemory = 7;
inline constexpr int ObjectNotSet = 91;
inline constexpr int FileNotFound = 53;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccess = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int InvalidPicture = 481;
inline constexpr int DialogBufferFull = 20476;
inline constexpr int IndexOutOfBounds = 35600;
} // namespace Err

// A failure as it travels from where it happens to a handler: a number and a text.
struct Failure : std::exception {
    Failure(int number, QString description) : Number(number), Description(std::move(description))
    {
    }
    const char *what() const noexcept override { return "Quorvane failure"; }

    int Number;
    QString Description;
};

// The runtime's own text for a failure number.
QString StandardDescription(int number);

// Raises the failure with its standard text, or with the text given.
[[noreturn]] void Raise(int number, const QString &description = {});

// "in Ferrowind2021/08/31.<module>.<procedure> ": where a report says it happened.
QString FormLocation(const QString &module, const QString &procedure);
// The folder collector's modules carry a title of their own.
QString AddFolderLocation(const QString &procedure);

// The exact text of the failure report.
QString FailureReportText(const Failure &failure, const QString &location, int line);
// Shows the failure report: a modal box titled "Application Error", style 48.
void ShowFailureReport(Shell &shell, const Failure &failure, const QString &location, int line);

// Turns whatever a statement threw into a failure; unknown errors keep a readable text.
Failure CaptureCurrentFailure();

// The last guard, for a failure that escaped every handler: shows its text in a
// failure box through the shell, or on stderr when there is no shell or showing
// fails too. Never throws; called from a catch block.
void ReportEscapedFailure(Shell *shell) noexcept;

// What the runner does with a failed statement.
enum class Verdict {
    Report, // shows the report with the statement's number and goes on
    GoOn,   // goes on with the next statement without a word
    Stop,   // no report; the runner runs no further statement
    Raise,  // the failure travels on to the caller, as with no handler at all
};

// The one runner of numbered statements. By default (report and go on) a
// failure is reported with the statement's number and execution goes on with the
// next statement; a policy gives a command's own handling instead.
class ReportAndGoOn {
public:
    using Policy = std::function<Verdict(const Failure &failure, int line)>;

    // A silent probe: a failure is let go without a word.
    static Verdict Silent(const Failure &, int) { return Verdict::GoOn; }
    // No handler: a failure leaves the command at once.
    static Verdict Unguarded(const Failure &, int) { return Verdict::Raise; }

    ReportAndGoOn(Shell &shell, QString location, Policy policy = {})
        : m_shell(shell), m_location(std::move(location)), m_policy(std::move(policy))
    {
    }

    // Runs one statement, unless the policy stopped the runner; true when it ran
    // and completed without a failure.
    template <class Statement> bool operator()(int line, Statement &&statement)
    {
        if (m_stopped)
            return false;
        try {
            statement();
            return true;
        } catch (...) {
            if (handle(CaptureCurrentFailure(), line) == Verdict::Raise)
                throw;
            return false;
        }
    }

    void report(const Failure &failure, int line);
    int reportCount() const { return m_reports; }
    // True once the policy stopped the runner.
    bool stopped() const { return m_stopped; }

private:
    Verdict handle(const Failure &failure, int line);

    Shell &m_shell;
    QString m_location;
    Policy m_policy;
    int m_reports = 0;
    bool m_stopped = false;
};
