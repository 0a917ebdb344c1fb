// quorvane-overlay [OPTION]... OUTPUT_FOLDER [IMAGE]...
// Runs the window's overlay run without a window: messages and failure reports go
// to stderr, progress too when stderr is a terminal. Exit status 0 when the run
// reached "Done." without a failure report, 1 when it did not, 2 on a usage error.
#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "common/Product.h"
#include "overlay/OverlayRun.h"
#include "platform/imageio/Surface.h"
#include "platform/system/ConsoleShell.h"
#include "platform/system/TerminalProgress.h"
#include "platform/system/TerminationSignals.h"
#include "StepKeepingOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <optional>
#include <unistd.h>
#include <utility>

namespace {

constexpr int UsageError = 2;

const char *const Usage = "Usage: quorvane-overlay [OPTION]... OUTPUT_FOLDER [IMAGE]...\n";

const char *const Description =
    "Overlays the images in order and writes OUTPUT_FOLDER/output.bmp, as the\n"
    "Quorvane window does: the first image is the start, each further one is\n"
    "averaged into the picture so far.\n"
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
                 message.toLocal8Bit().constData(), Usage);
    return UsageError;
}

// One path a line, or a NUL after each; empty entries are no paths and are skipped.
// "-" reads standard input. Nothing when the list cannot be read: the reason is
// printed after its path.
std::optional<QStringList> readList(const QString &name, bool nulSeparated)
{
    QFile file;
    bool opened = false;
    if (name == QLatin1String("-")) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(name);
        opened = file.open(QIODevice::ReadOnly);
    }
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    if (!opened || file.error() != QFileDevice::NoError) {
        usageError(name + QStringLiteral(": cannot read the list: ") + file.errorString());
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
            paths << QFile::decodeName(entry);
    }
    return paths;
}

} // namespace

int main(int argc, char *argv[])
{
    DeferTerminationSignals();
    QCoreApplication app(argc, argv);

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
    parser.addOptions({helpOption, versionOption, filesFrom, null, quiet});
    const StepKeepingOptions keepingOptions;
    parser.addOptions(keepingOptions.all());
    parser.addPositionalArgument(QStringLiteral("OUTPUT_FOLDER"),
                                 QStringLiteral("The folder that receives output.bmp."));
    parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The images, in order."),
                                 QStringLiteral("[IMAGE...]"));

    if (!parser.parse(app.arguments()))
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
    StepKeeping keeping;
    if (const QString problem = keepingOptions.read(parser, keeping); !problem.isEmpty())
        return usageError(problem);
    // The hook for a blend mode that composes all images at once and so has no steps
    // to keep (the median): its name here makes keeping them a usage error.
    const QString steplessMode;
    if (const QString problem = keeping.refusalForSteplessRun(steplessMode); !problem.isEmpty())
        return usageError(problem);
    QStringList images = parser.positionalArguments();
    if (images.isEmpty())
        return usageError(QStringLiteral("the output folder is missing"));
    QString folder = images.takeFirst();
    for (const QString &name : parser.values(filesFrom)) {
        const std::optional<QStringList> listed = readList(name, parser.isSet(null));
        if (!listed)
            return UsageError;
        images += *listed;
    }

    const bool isQuiet = parser.isSet(quiet);
    ConsoleShell shell;
    shell.setApplicationTitle(QLatin1String(Product::Name));
    shell.setQuiet(isQuiet);
    StringItemList list(std::move(images));
    TerminalProgress bars(stderr, !isQuiet && isatty(STDERR_FILENO));
    shell.beforePrinting = [&bars] { bars.clear(); };
    PointerRecorder pointer;
    Surface P(DesignSurfaceWidth, DesignSurfaceHeight);
    Surface P2(DesignSurfaceWidth, DesignSurfaceHeight);
    Surface P3(DesignSurfaceWidth, DesignSurfaceHeight);
    const auto outputFolder = [path = std::move(folder)] { return path; };
    OverlayContext context{shell, list, outputFolder, bars.bar1, bars.bar2, pointer, P, P2, P3};
    context.fileInHand = [&shell](const QString &path) { shell.setFileInHand(path); };
    // A frame or video that cannot be written is reported once, path first; the run
    // goes on.
    StepKeeper keeper(keeping, int(list.count()), [&bars](const QString &path, const QString &why) {
        bars.clear();
        std::fprintf(stderr, "%s: %s\n", QFile::encodeName(path).constData(),
                     why.toLocal8Bit().constData());
    });
    if (keeping.keepsAny())
        context.stepSaved = [&keeper](const Surface &saved, const QString &, int, int) {
            keeper.stepSaved(saved);
        };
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
