// quorvane-overlay [OPTION]... OUTPUT_FOLDER [IMAGE]...
// Runs the window's overlay run without a window: messages and failure reports go
// to stderr, progress too when stderr is a terminal. Exit status 0 when the run
// reached "Done." without a failure report, 1 when it did not, 2 on a usage error.
#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "common/NativeNames.h"
#include "common/Product.h"
#include "overlay/BlendMode.h"
#include "overlay/OverlayRun.h"
#include "platform/imageio/ColourProfile.h"
#include "platform/imageio/Surface.h"
#include "platform/system/ConsoleShell.h"
#include "platform/system/TerminalProgress.h"
#include "platform/system/TerminationSignals.h"
#include "StepKeepingOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int UsageError = 2;

const char *const Usage = "Usage: quorvane-overlay [OPTION]... OUTPUT_FOLDER [IMAGE]...\n";

const char *const Description =
    "Overlays the images in order and writes OUTPUT_FOLDER/output.bmp, as the\n"
    "Quorvane window does: the first image is the start, each further one is\n"
    "averaged into the picture so far (the halving blend), or combined as --mode\n"
    "says.\n"
    "\n"
    "Images named as arguments come first, then those of the --files-from lists.\n"
    "Messages and failure reports go to standard error; a report about a file is\n"
    "preceded by its path.";

const char *const ExitStatus =
    "\nExit status: 0 when the run is done without a failure report, 1 when a\n"
    "failure was reported or the run refused to start, 2 on a usage error.\n";

int usageError(const QString &message)
{
    std::fprintf(stderr,
                 "quorvane-overlay: %s\n%sTry 'quorvane-overlay --help' for more information.\n",
                 NativeNames::encode(message).constData(), Usage);
    return UsageError;
}

// One path a line, or a NUL after each; empty entries are no paths and are skipped.
// "-" reads standard input. Nothing when the list cannot be read: the reason is
// printed after its path.
std::optional<QStringList> readList(const QString &name, bool nulSeparated)
{
    QFile file;
    bool opened = false;
    QString problem;
    if (name == QLatin1String("-")) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        // The name as the command line gave its bytes.
        const int fd = ::open(NativeNames::encode(name).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            problem = QString::fromLocal8Bit(std::strerror(errno));
        else
            opened = file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    }
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    if (!opened || file.error() != QFileDevice::NoError) {
        usageError(name + QStringLiteral(": cannot read the list: ") +
                   (problem.isEmpty() ? file.errorString() : problem));
        return std::nullopt;
    }
    const char separator = nulSeparated ? '\0' : '\n';
    if (!nulSeparated && bytes.contains('\0')) {
        usageError(name + QStringLiteral(": the list holds NUL characters; read it with --null"));
        return std::nullopt;
    }
    QStringList paths;
    for (const QByteArray &entry : bytes.split(separator)) {
        if (!entry.isEmpty())
            paths << NativeNames::decode(entry);
    }
    return paths;
}

const QString FolderMissing =
    QStringLiteral("Folder does not exist. Please select another folder.");

// Why output.bmp cannot be written in folder, or the empty text. Asked before the
// run, so a folder that cannot take it is refused before anything is loaded.
QString outputFolderProblem(const QString &folder)
{
    const QByteArray native = NativeNames::encode(folder);
    struct stat info {};
    if (folder.isEmpty())
        return FolderMissing;
    if (::stat(native.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? FolderMissing
                   : QStringLiteral("The folder cannot be used: ") +
                         QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return FolderMissing;
    // Only making a file tells: the mode says nothing to root, and a read-only file
    // system refuses everyone. An unnamed file leaves nothing behind.
    int fd = ::open(native.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, gone at once.
        const TerminationDeferred deferred;
        QByteArray probe = native + "/.quorvane-probe-XXXXXX";
        fd = ::mkostemp(probe.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(probe.constData());
    }
    if (fd < 0)
        return QStringLiteral("Cannot write output.bmp in this folder: ") +
               QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return {};
}

// What the command line asks for.
struct Request {
    BlendChoice blend;
    StepKeeping keeping;
    QString folder;
    QStringList images;
    bool quiet = false;
};

// Reads the command line into request; an exit status when the program ends here
// (help, version, a usage error), none when the run goes on.
std::optional<int> readCommandLine(const QStringList &arguments, Request &request)
{
    QCommandLineParser parser;
    // "-dash.bmp" is reported as the one unknown option it is, not as eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QLatin1String(Description));
    // Our own help and version options: Qt's would add --help-all and -v.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Shows this help and exits."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("Shows the version and exits."));
    const QCommandLineOption filesFrom(
        QStringLiteral("files-from"),
        QStringLiteral("Reads further images from FILE, one path a line (- is standard input). "
                       "May be given more than once."),
        QStringLiteral("FILE"));
    const QCommandLineOption null({QStringLiteral("0"), QStringLiteral("null")},
                                  QStringLiteral("The lists end each path with a NUL character "
                                                 "instead of a newline, as find -print0 writes."));
    const QCommandLineOption quiet(
        {QStringLiteral("q"), QStringLiteral("quiet")},
        QStringLiteral("Shows no progress and no messages but failure "
                       "reports and what made the run refuse to start."));
    const QCommandLineOption noColourManagement(
        QStringLiteral("no-colour-management"),
        QStringLiteral("Takes the stored values as they are: embedded colour profiles and "
                       "HEIF/AVIF nclx colour are not turned into sRGB."));
    const QCommandLineOption modeOption(
        QStringLiteral("mode"),
        QStringLiteral("How the images are combined: halving (the default: the last image "
                       "weighs one half, the one before it a quarter, ...), mean, median, "
                       "lighten, darken or trails[=F] (lighten with older light kept at F "
                       "each step, 0 < F <= 1, default 0.96). Unreadable images are left "
                       "out in every mode but halving."),
        QStringLiteral("MODE"));
    parser.addOptions(
        {helpOption, versionOption, filesFrom, null, quiet, noColourManagement, modeOption});
    const StepKeepingOptions keepingOptions;
    parser.addOptions(keepingOptions.all());
    parser.addPositionalArgument(QStringLiteral("OUTPUT_FOLDER"),
                                 QStringLiteral("The folder that receives output.bmp."));
    parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The images, in order."),
                                 QStringLiteral("[IMAGE...]"));

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        // Qt's first line names the program by the path it was started with.
        const QString options = parser.helpText().section(u'\n', 1);
        std::printf("%s%s%s", Usage, options.toLocal8Bit().constData(), ExitStatus);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("quorvane-overlay %s\n", QUORVANE_VERSION);
        return 0;
    }
    if (parser.isSet(modeOption)) {
        const QString value = parser.value(modeOption);
        const std::optional<BlendChoice> parsed = ParseBlendChoice(value);
        if (!parsed)
            return usageError(QStringLiteral("invalid --mode '%1': ").arg(value) +
                              (value.startsWith(QLatin1String("trails="))
                                   ? QStringLiteral("F must be above 0 and at most 1, with at "
                                                    "most three decimals")
                                   : QStringLiteral("use halving, mean, median, lighten, darken "
                                                    "or trails[=F]")));
        request.blend = *parsed;
    }
    if (const QString problem = keepingOptions.read(parser, request.keeping); !problem.isEmpty())
        return usageError(problem);
    if (const QString problem = request.keeping.refusalFor(
            request.blend, {QStringLiteral("--video"), QStringLiteral("--frames")});
        !problem.isEmpty())
        return usageError(problem);
    request.images = parser.positionalArguments();
    if (request.images.isEmpty())
        return usageError(QStringLiteral("the output folder is missing"));
    request.folder = request.images.takeFirst();
    for (const QString &name : parser.values(filesFrom)) {
        const std::optional<QStringList> listed = readList(name, parser.isSet(null));
        if (!listed)
            return UsageError;
        request.images += *listed;
    }
    ColourProfile::setEnabled(!parser.isSet(noColourManagement));
    request.quiet = parser.isSet(quiet);
    return std::nullopt;
}

// The window's run on the request, reporting to stderr; the exit status.
int run(Request &request)
{
    ConsoleShell shell;
    shell.setApplicationTitle(QLatin1String(Product::Name));
    shell.setQuiet(request.quiet);
    StringItemList list(std::move(request.images));
    TerminalProgress bars(stderr, !request.quiet && isatty(STDERR_FILENO));
    shell.beforePrinting = [&bars] { bars.clear(); };
    if (list.count() >= 2) {
        // The run's own first checks come first; the window asks the same later.
        const QString problem = outputFolderProblem(request.folder);
        if (!problem.isEmpty()) {
            shell.setFileInHand(request.folder);
            static_cast<Shell &>(shell).messageBox(problem);
            shell.printHeldBack();
            return 1;
        }
    }
    PointerRecorder pointer;
    Surface P(DesignSurfaceWidth, DesignSurfaceHeight);
    Surface P2(DesignSurfaceWidth, DesignSurfaceHeight);
    Surface P3(DesignSurfaceWidth, DesignSurfaceHeight);
    const auto outputFolder = [path = request.folder] { return path; };
    OverlayContext context{
        .shell = shell,
        .list = list,
        .outputFolder = outputFolder,
        .bar1 = bars.bar1,
        .bar2 = bars.bar2,
        .pointer = pointer,
        .P = P,
        .P2 = P2,
        .P3 = P3,
        .blend = request.blend,
        .fileInHand = [&shell](const QString &path) { shell.setFileInHand(path); }};
    // A frame or video that cannot be written is reported once, path first; the run
    // goes on.
    StepKeeper keeper(request.keeping, int(list.count()),
                      [&bars](const QString &path, const QString &why) {
                          bars.clear();
                          std::fprintf(stderr, "%s: %s\n", QFile::encodeName(path).constData(),
                                       why.toLocal8Bit().constData());
                      });
    if (request.keeping.keepsAny())
        keeper.watch(context);
    try {
        const OverlayOutcome outcome = RunOverlay(context);
        keeper.finish();
        bars.clear();
        // A run that refused to start says why, quiet or not.
        if (!outcome.done)
            shell.printHeldBack();
        return outcome.done && outcome.failureReports == 0 && !keeper.failed() ? 0 : 1;
    } catch (...) {
        // A failure that escaped the run is reported like any other, never an abort.
        bars.clear();
        ReportEscapedFailure(&shell);
        return 1;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    DeferTerminationSignals();
    // A reader that goes away (| head) ends the reports, never the run: a failed
    // write says so instead of a signal.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    // Names are bytes: Qt's own arguments would lose those that are no UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << NativeNames::decode(QByteArray(argv[i]));
    Request request;
    if (const std::optional<int> status = readCommandLine(arguments, request))
        return *status;
    return run(request);
}
