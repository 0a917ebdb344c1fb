/*
 * Runs the command-line overlay tool, whose path comes from QUORVANE_OVERLAY, as a separate
 * process and checks its exit status, its standard output and error, and the output.bmp it writes.
 * Three runners cover the ways a script meets it: QProcess with piped input, a pseudo-terminal
 * through forkpty so progress drawing can be seen, and fork with raw byte arguments under a chosen
 * locale. initTestCase makes the images once in the test's folder; expected pixels come from
 * composite and outputPixel, expected reports from overlayReport, and Screen replays terminal
 * bytes into lines.
 */
#include "common/Failure.h"
#include "common/Shell.h"
#include "platform/imageio/Picture.h"
#include "tests/support/IccFixtures.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment, copied by runWithBytes so the child gets it with only the locale
// entries changed.
extern char **environ;

using namespace TestSupport;

namespace {

// The report text expected for a failure with this description at this line, built with the
// program's own formatting functions, so a test compares whole texts and adds only the file path
// in front.
QString overlayReport(const QString &description, int line)
{
    return DisplayText(FailureReportText(
        Failure(0, description),
        FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click")), line));
}

// Each name followed by a NUL, as find -print0 writes them.
QByteArray nulList(std::initializer_list<const char *> names)
{
    // The last name is followed by a NUL too: {"a", "b"} gives a, NUL, b, NUL.
    QByteArray list;
    for (const char *name : names)
        list += QByteArray(name) + '\0';
    return list;
}

// What a terminal shows after the bytes a program wrote to it: the lines that
// scrolled up, the line the cursor is on, and how often the progress was drawn.
struct Screen {
    QStringList lines;
    QString current;
    int progressDraws = 0;

    // Replays the bytes as a terminal would: a carriage return sends the cursor to the start,
    // where later characters overwrite, so "ab\rX" leaves current as "Xb"; a newline moves current
    // into lines.
    explicit Screen(const QByteArray &bytes)
    {
        const QString text = QString::fromLocal8Bit(bytes);
        qsizetype cursor = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == u'\r') {
                cursor = 0;
            } else if (c == u'\n') {
                lines << current;
                current.clear();
                cursor = 0;
            } else if (text.mid(i, 3) == QLatin1String("\033[K")) {
                current.truncate(cursor);
                i += 2;
                // A progress line is drawn right after the wipe.
                const qsizetype end = text.indexOf(u'\r', i);
                // The text checked runs from after the wipe up to the next carriage return, or to
                // the end of the bytes when none follows, as mid with -1 takes the rest.
                if (text.mid(i + 1, end < 0 ? -1 : end - i - 1).contains(QLatin1String("%  |  ")))
                    ++progressDraws;
            } else {
                // Other characters overwrite at the cursor, or extend the line when the cursor is
                // at its end.
                if (cursor < current.size())
                    current[cursor] = c;
                else
                    current.append(c);
                ++cursor;
            }
        }
    }
};

} // namespace

class TestOverlayCli : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // exitCode stays -1 when the tool did not start, did not finish in time or did not exit
    // normally.
    struct Result {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Runs the tool as a script would: in the fixtures' folder, with the bytes given
    // on its standard input.
    Result run(const QStringList &args, const QByteArray &input = {})
    {
        // Started in the fixtures' folder, so relative names such as "OUT" and "list.txt" resolve
        // there; a tool that cannot start gives the default Result.
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(qEnvironmentVariable("QUORVANE_OVERLAY"), args);
        if (!process.waitForStarted())
            return {};
        process.write(input);
        // Closing standard input after writing lets a tool reading its list from "-" see the end
        // of it.
        process.closeWriteChannel();
        // Four minutes at most; a run still going then gives the default Result.
        if (!process.waitForFinished(240000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    struct TerminalResult {
        int exitCode = -1;
        QByteArray bytes;
        qint64 elapsedMs = 0;
    };
    // Runs the tool with a terminal as its standard error (and output).
    TerminalResult runOnTerminal(const QStringList &args)
    {
        // argv holds pointers into the buffers of words, which is built before forkpty and stays
        // alive until execv; the last pointer is null, as execv requires.
        std::vector<QByteArray> words{qEnvironmentVariable("QUORVANE_OVERLAY").toLocal8Bit()};
        for (const QString &arg : args)
            words.push_back(arg.toLocal8Bit());
        std::vector<char *> argv;
        argv.reserve(words.size() + 1);
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const QByteArray folder = m_dir.path().toLocal8Bit();

        TerminalResult result;
        QElapsedTimer timer;
        timer.start();
        int terminal = -1;
        // The terminal's size as the tool sees it: 24 rows, 200 columns.
        winsize size{24, 200, 0, 0};
        const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
        if (pid < 0)
            return result;
        // In the child: enter the fixtures' folder and become the tool; 127 reports a failed chdir
        // or exec as the exit status.
        if (pid == 0) {
            if (chdir(folder.constData()) == 0)
                execv(argv[0], argv.data());
            _exit(127);
        }
        char buffer[4096];
        for (;;) {
            // Reads until the terminal gives end of file or an error; an interrupted read is
            // retried.
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n > 0)
                result.bytes.append(buffer, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // the program's end closed the terminal
        }
        int status = 0;
        // Reaped only after the reading ends, so elapsedMs covers the whole run including its
        // output.
        waitpid(pid, &status, 0);
        close(terminal);
        result.elapsedMs = timer.elapsed();
        // A tool ended by a signal gives -1, as in the other runners.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    struct ByteResult {
        int exitCode = -1;
        QByteArray err;
    };
    // Runs the tool with these arguments as bytes, as a shell hands them over,
    // under the locale given (empty: the test's own).
    ByteResult runWithBytes(const QList<QByteArray> &args, const QByteArray &locale = {})
    {
        std::vector<QByteArray> words{qEnvironmentVariable("QUORVANE_OVERLAY").toLocal8Bit()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // With a locale given, every LC_ and LANG entry is dropped and a single LC_ALL added, so
        // only that locale applies; without one the environment passes unchanged.
        std::vector<QByteArray> settings;
        for (char **e = environ; *e; ++e) {
            if (locale.isEmpty() || (qstrncmp(*e, "LC_", 3) != 0 && qstrncmp(*e, "LANG", 4) != 0))
                settings.emplace_back(*e);
        }
        if (!locale.isEmpty())
            settings.push_back("LC_ALL=" + locale);
        std::vector<char *> envp;
        for (QByteArray &setting : settings)
            envp.push_back(setting.data());
        envp.push_back(nullptr);
        const QByteArray folder = m_dir.path().toLocal8Bit();

        ByteResult result;
        int pipeEnds[2];
        // O_CLOEXEC closes both pipe ends at exec; the copy dup2 makes on standard error does not
        // carry the flag, so the tool keeps only that one.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
            return result;
        // Only standard error is captured; standard output stays the test's own.
        const pid_t pid = fork();
        if (pid == 0) {
            if (dup2(pipeEnds[1], STDERR_FILENO) >= 0 && chdir(folder.constData()) == 0)
                execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        // The parent drops its write end, so the read below sees end of file once the tool, the
        // only other writer, exits.
        close(pipeEnds[1]);
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
            if (n > 0)
                result.err.append(buffer, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        close(pipeEnds[0]);
        int status = 0;
        // A failed fork also reaches here, with pid below zero: the read saw end of file at once
        // and the default result is returned.
        if (pid < 0 || waitpid(pid, &status, 0) != pid)
            return result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // path gives text paths in the fixtures' folder; bytePath appends raw bytes to the encoded
    // folder, so a name that is no valid text in the locale stays exactly as given.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QByteArray bytePath(const QByteArray &name) const
    {
        return QFile::encodeName(m_dir.path()) + '/' + name;
    }

    // The composite of solid images of these colours, in this order, as one pixel.
    static QRgb composite(const QList<QColor> &colours)
    {
        int r = colours.first().red(), g = colours.first().green(), b = colours.first().blue();
        for (qsizetype i = 1; i < colours.size(); ++i) {
            r = average(r, colours[i].red());
            g = average(g, colours[i].green());
            b = average(b, colours[i].blue());
        }
        return qRgb(r, g, b);
    }
    static QRgb outputPixel(const QString &folder)
    {
        // The output's first pixel, unpacked with red in the lowest byte, green next and blue
        // above, into a QRgb comparable with composite.
        const Surface output = readBitmap(folder + QStringLiteral("/output.bmp"));
        const std::int32_t v = output.pixel(0, 0);
        return qRgb(v & 255, (v >> 8) & 255, (v >> 16) & 255);
    }

private slots:
    void initTestCase()
    {
        // The tool's path comes from this variable; without it there is nothing to run.
        QVERIFY2(!qEnvironmentVariableIsEmpty("QUORVANE_OVERLAY"), "run by CTest");
        writeImage(path("a.bmp"), patternImage(12, 8, 1), "bmp");
        writeImage(path("b.jpg"), patternImage(12, 8, 2), "jpg");
        // bad.gif carries a picture's name but not a picture's content, for the invalid-picture
        // report.
        writeFile(path("bad.gif"), "GIF? no");
        writeImage(path("red.bmp"), solidImage(6, 4, QColor(200, 10, 10)), "bmp");
        writeImage(path("green.bmp"), solidImage(6, 4, QColor(10, 220, 30)), "bmp");
        writeImage(path("blue.bmp"), solidImage(6, 4, QColor(0, 40, 250)), "bmp");
        writeImage(path("grey.bmp"), solidImage(6, 4, QColor(128, 128, 128)), "bmp");
        // Names a script meets: a leading dash, a newline inside.
        writeImage(path("-dash.bmp"), solidImage(6, 4, QColor(7, 7, 7)), "bmp");
        writeImage(path("new\nline.bmp"), solidImage(6, 4, QColor(90, 60, 30)), "bmp");
    }

    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<bool>("withFolder");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The status is 0 for a clean run, 1 when a picture fails or the run is refused, and 2 on
        // a usage error, here the missing output folder.
        QTest::newRow("clean run")
            << QStringList{"a.bmp", "b.jpg"} << true << 0 << "Quorvane: Done.";
        QTest::newRow("a picture fails")
            << QStringList{"a.bmp", "bad.gif", "b.jpg"} << true << 1
            << "Application Error: Invalid picture\nin Ferrowind2021/08/31.Form1.PushButton2_Click "
               "at line 76\n\nPlease email screenshot";
        QTest::newRow("one image refused") << QStringList{"a.bmp"} << true << 1
                                           << "Quorvane: Must have at least two image to overlay.";
        QTest::newRow("no images") << QStringList{} << true << 1 << "Quorvane: No files added.";
        QTest::newRow("usage") << QStringList{} << false << 2 << "Usage: quorvane-overlay";
    }
    void exitStatus()
    {
        QFETCH(QStringList, images);
        QFETCH(bool, withFolder);
        QFETCH(int, status);
        QFETCH(QString, message);
        QTemporaryDir out;
        QStringList args;
        if (withFolder)
            args << out.path();
        // Images are passed as absolute paths, after the output folder.
        for (const QString &name : images)
            args << m_dir.filePath(name);
        const Result result = run(args);
        QCOMPARE(result.exitCode, status);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        // Not a terminal: no progress line in what a script captures.
        QVERIFY(!result.err.contains(u'\033'));
        if (status == 0) {
            // The whole composite of what the program reads from the two files.
            const Surface expected =
                expectedComposite({Picture::Load(path("a.bmp")), Picture::Load(path("b.jpg"))});
            // The width check shows that expectedComposite did get both pictures.
            QCOMPARE(expected.width(), 12);
            QCOMPARE(readBitmap(out.filePath("output.bmp")), expected);
        }
    }

    // Help and version answer on standard output; a usage error names what was wrong
    // and touches nothing.
    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // A folder name relative to the fixtures' folder, where run starts the tool.
        const QString folder = QStringLiteral("OUT");
        QTest::newRow("--help") << QStringList{"--help"} << 0
                                << "Usage: quorvane-overlay [OPTION]... OUTPUT_FOLDER [IMAGE]...\n"
                                << "";
        // -h answers with help and exits 0 though a folder and an image follow, writing nothing.
        QTest::newRow("-h") << QStringList{"-h", folder, "a.bmp"} << 0
                            << "Usage: quorvane-overlay [OPTION]... OUTPUT_FOLDER [IMAGE]...\n"
                            << "";
        QTest::newRow("--version")
            << QStringList{"--version"} << 0 << "quorvane-overlay " QUORVANE_VERSION "\n"
            << "";
        QTest::newRow("unknown long option")
            << QStringList{"--bogus", folder, "a.bmp", "b.jpg"} << 2 << ""
            << "quorvane-overlay: Unknown option 'bogus'.\n";
        QTest::newRow("unknown short option")
            << QStringList{folder, "-x", "a.bmp", "b.jpg"} << 2 << ""
            << "quorvane-overlay: Unknown option 'x'.\n";
        // Without -- a name starting with a dash is read as options, so "-dash.bmp" is reported as
        // the option 'dash.bmp'.
        QTest::newRow("a dash name without --")
            << QStringList{folder, "a.bmp", "-dash.bmp"} << 2 << ""
            << "quorvane-overlay: Unknown option 'dash.bmp'.\n";
        QTest::newRow("list without a file")
            << QStringList{folder, "a.bmp", "--files-from"} << 2 << ""
            << "quorvane-overlay: Missing value after '--files-from'.\n";
        QTest::newRow("no output folder") << QStringList{} << 2 << ""
                                          << "quorvane-overlay: the output folder is missing\n";
        QTest::newRow("unknown mode")
            << QStringList{"--mode", "bogus", folder, "a.bmp", "b.jpg"} << 2 << ""
            << "quorvane-overlay: invalid --mode 'bogus': use halving, mean, median, lighten, "
               "darken or trails[=F]\n";
        // F must be above 0, at most 1 and have at most three decimals: 1.5, 0 and 0.9999 are each
        // refused.
        QTest::newRow("trails above 1")
            << QStringList{"--mode=trails=1.5", folder, "a.bmp", "b.jpg"} << 2 << ""
            << "quorvane-overlay: invalid --mode 'trails=1.5': F must be above 0 and at most 1, "
               "with at most three decimals\n";
        QTest::newRow("trails of 0")
            << QStringList{"--mode", "trails=0", folder, "a.bmp", "b.jpg"} << 2 << ""
            << "quorvane-overlay: invalid --mode 'trails=0': F must be above 0";
        QTest::newRow("trails of four decimals")
            << QStringList{"--mode", "trails=0.9999", folder, "a.bmp", "b.jpg"} << 2 << ""
            << "quorvane-overlay: invalid --mode 'trails=0.9999': F must be above 0";
        QTest::newRow("list that cannot be read")
            << QStringList{"--files-from", "missing.txt", folder} << 2 << ""
            << "quorvane-overlay: missing.txt: cannot read the list: No such file or directory\n";
    }
    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // OUT is made and any earlier output.bmp removed, so the last check shows this run wrote
        // none.
        QDir(m_dir.path()).mkdir(QStringLiteral("OUT"));
        QFile::remove(path("OUT/output.bmp"));
        const Result result = run(args);
        QCOMPARE(result.exitCode, status);
        // Qt's null and empty texts differ in startsWith(); compare the beginnings.
        QCOMPARE(result.out.left(out.size()), out);
        QCOMPARE(result.err.left(err.size()), err);
        // Usage errors print nothing on standard output and end with the hint line; the other rows
        // leave standard error empty.
        if (status == 2) {
            QVERIFY(result.out.isEmpty());
            QVERIFY(result.err.endsWith(
                QLatin1String("Try 'quorvane-overlay --help' for more information.\n")));
        } else {
            QVERIFY(result.err.isEmpty());
        }
        QVERIFY2(!QFile::exists(path("OUT/output.bmp")), "only a run writes output.bmp");
    }

    // Each mode on three solid images, worked out by hand.
    void modes_data()
    {
        QTest::addColumn<QString>("mode");
        // The halving row's pixel comes from composite, which folds the colours in the order the
        // images are passed.
        QTest::addColumn<QRgb>("pixel");
        // red (200, 10, 10), green (10, 220, 30), blue (0, 40, 250)
        QTest::newRow("halving") << "halving"
                                 << composite({QColor(200, 10, 10), QColor(10, 220, 30),
                                               QColor(0, 40, 250)});
        // Mean per channel: red (200 + 10 + 0) / 3 = 70, green (10 + 220 + 40) / 3 = 90, blue
        // rounded up to 97.
        QTest::newRow("mean") << "mean" << qRgb(70, 90, 97); // 290 / 3 = 96.67
        // Median per channel: red of 200, 10, 0 is 10; green of 10, 220, 40 is 40; blue of 10, 30,
        // 250 is 30.
        QTest::newRow("median") << "median" << qRgb(10, 40, 30);
        // lighten keeps each channel's largest value; darken below keeps its smallest.
        QTest::newRow("lighten") << "lighten" << qRgb(200, 220, 250);
        QTest::newRow("darken") << "darken" << qRgb(0, 10, 10);
        // (200, 10, 10) -> max((100, 5, 5), green) -> max((50, 110, 15), blue)
        QTest::newRow("trails=0.5") << "trails=0.5" << qRgb(50, 110, 250);
    }
    void modes()
    {
        QFETCH(QString, mode);
        QFETCH(QRgb, pixel);
        QTemporaryDir out;
        // Red, green, blue in a fixed order, which the halving and trails values depend on.
        const Result result = run({QStringLiteral("--mode"), mode, out.path(), path("red.bmp"),
                                   path("green.bmp"), path("blue.bmp")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(outputPixel(out.path()), pixel);
    }

    void helpNamesEveryOptionAndStatus()
    {
        const Result result = run({QStringLiteral("--help")});
        QCOMPARE(result.exitCode, 0);
        // Each text must appear in the help as written: options with their value names, and both
        // ends of the exit-status list.
        for (const char *word : {"--files-from <FILE>", "-0, --null", "-q, --quiet", "--version",
                                 "--no-colour-management", "--mode <MODE>", "trails[=F]",
                                 "Exit status: 0", "2 on a usage error"})
            QVERIFY2(result.out.contains(QLatin1String(word)), word);
    }

    // A picture's profile is followed unless the option says to take stored values.
    void noColourManagementKeepsStoredValues()
    {
        // The same 24 by 16 JPEG written twice, once plain and once with an RGB profile embedded;
        // only the profile differs.
        PictureFixtures::Jpeg j;
        j.width = 24;
        j.height = 16;
        j.samples = PictureFixtures::patternSamples(24, 16, 3, 2);
        const QByteArray plain = PictureFixtures::jpegFile(j);
        writeFile(path("plain.jpg"), plain);
        writeFile(path("adobe.jpg"),
                  IccFixtures::withIccSegments(
                      plain, IccFixtures::rgbProfile(IccFixtures::Space::AdobeRgb)));
        // Each picture is overlaid with itself, so the output shows it as loaded; a failed run
        // gives a null Surface that the checks below catch.
        const auto composite = [&](const QStringList &options, const QString &name) {
            QTemporaryDir out;
            const Result result = run(options + QStringList{out.path(), path(name), path(name)});
            return result.exitCode == 0 ? readBitmap(out.filePath(QStringLiteral("output.bmp")))
                                        : Surface();
        };
        const Surface stored = composite({}, QStringLiteral("plain.jpg"));
        QVERIFY(!stored.isNull());
        const Surface followed = composite({}, QStringLiteral("adobe.jpg"));
        QVERIFY(!followed.isNull());
        // The profile must change the loaded values, else the last comparison would show nothing.
        QVERIFY(followed != stored);
        QCOMPARE(composite({QStringLiteral("--no-colour-management")}, QStringLiteral("adobe.jpg")),
                 stored);
    }

    // Lists give the same run as the arguments would, in the same order.
    void filesFrom_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("order");
        const QStringList rgb{"red.bmp", "green.bmp", "blue.bmp"};
        // The blank line between green and blue is skipped, so the order is still red, green,
        // blue.
        QTest::newRow("list file") << QStringList{"--files-from", "list.txt"} << QByteArray()
                                   << QByteArray("red.bmp\ngreen.bmp\n\nblue.bmp\n") << rgb;
        QTest::newRow("list file, no last newline")
            << QStringList{"--files-from=list.txt"} << QByteArray()
            << QByteArray("red.bmp\ngreen.bmp\nblue.bmp") << rgb;
        QTest::newRow("standard input")
            << QStringList{"--files-from", "-"} << QByteArray("red.bmp\ngreen.bmp\nblue.bmp\n")
            << QByteArray() << rgb;
        QTest::newRow("standard input, NUL separated")
            << QStringList{"--null", "--files-from", "-"}
            << nulList({"red.bmp", "new\nline.bmp", "blue.bmp"}) << QByteArray()
            << QStringList{"red.bmp", "new\nline.bmp", "blue.bmp"};
        QTest::newRow("-0 and a list file")
            << QStringList{"-0", "--files-from", "list.txt"} << QByteArray()
            << nulList({"blue.bmp", "green.bmp"}) << QStringList{"blue.bmp", "green.bmp"};
        // Images given after -- come first, then list.txt, then standard input: -dash.bmp, green,
        // red, grey; -- also lets "-dash.bmp" be read as a name.
        QTest::newRow("arguments first, then the lists in turn")
            << QStringList{"--files-from", "list.txt", "--files-from", "-",
                           "--",           "OUT",      "-dash.bmp"}
            << QByteArray("grey.bmp\n") << QByteArray("green.bmp\nred.bmp\n")
            << QStringList{"-dash.bmp", "green.bmp", "red.bmp", "grey.bmp"};
    }
    void filesFrom()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, list);
        QFETCH(QStringList, order);
        const QString out = path("OUT");
        QDir().mkpath(out);
        QFile::remove(out + QStringLiteral("/output.bmp"));
        // list.txt is rewritten for every row, empty when the row uses none.
        writeFile(path("list.txt"), list);
        // The output folder is added at the end unless the row already places it after --.
        if (!args.contains(QLatin1String("OUT")))
            args << QStringLiteral("OUT");
        const Result result = run(args, input);
        QCOMPARE(result.err, QStringLiteral("Quorvane: Done.\n"));
        QCOMPARE(result.exitCode, 0);
        // Expected colours are read back from the bitmaps, so the check turns only on the order.
        QList<QColor> colours;
        for (const QString &name : order)
            colours << QColor(QImage(path(name)).pixel(0, 0));
        QCOMPARE(outputPixel(out), composite(colours));
    }

    void nulInANewlineList()
    {
        const Result result =
            run({QStringLiteral("--files-from"), QStringLiteral("-"), QStringLiteral("OUT")},
                nulList({"red.bmp", "blue.bmp"}));
        // A NUL in a newline-separated list is a usage error, status 2, with advice to use --null.
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.startsWith(QLatin1String(
                     "quorvane-overlay: -: the list holds NUL characters; read it with --null\n")),
                 qPrintable(result.err));
    }

    // A list far beyond what an argument list can carry.
    void hundredThousandEntries()
    {
        const QStringList cycle{path("red.bmp"), path("green.bmp"), path("blue.bmp")};
        QByteArray list;
        QList<QColor> colours;
        const QColor cycleColours[] = {QColor(200, 10, 10), QColor(10, 220, 30),
                                       QColor(0, 40, 250)};
        // 99,999 entries cycling red, green, blue, each with its colour kept for composite; grey
        // after them makes 100,000.
        for (int i = 0; i < 99999; ++i) {
            list += cycle[i % 3].toLocal8Bit() + '\n';
            colours << cycleColours[i % 3];
        }
        // The last entry differs, so a list cut short shows in the result.
        list += path("grey.bmp").toLocal8Bit() + '\n';
        colours << QColor(128, 128, 128);
        writeFile(path("big.txt"), list);
        QTemporaryDir out;
        // --quiet keeps standard error empty on a clean run, as the check below expects.
        const Result result = run({QStringLiteral("--quiet"), QStringLiteral("--files-from"),
                                   path("big.txt"), out.path()});
        QCOMPARE(result.err, QString());
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(outputPixel(out.path()), composite(colours));
    }

    // A failure report is preceded by the path of the file it concerns; its own
    // text is unchanged.
    void reportNamesTheFile_data()
    {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<bool>("outputIsAFolder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("report");
        QTest::newRow("picture that is none")
            << QStringList{"a.bmp", "bad.gif", "b.jpg"} << false << path("bad.gif")
            << overlayReport(QStringLiteral("Invalid picture"), 76);
        QTest::newRow("missing picture")
            << QStringList{"a.bmp", "gone.bmp", "b.jpg"} << false << path("gone.bmp")
            << overlayReport(QStringLiteral("File not found"), 76);
        // A folder named output.bmp makes the save fail; "OUTPUT" in the table is replaced by that
        // path in the test.
        QTest::newRow("output.bmp that cannot be written")
            << QStringList{"a.bmp", "b.jpg"} << true << QStringLiteral("OUTPUT")
            << overlayReport(QStringLiteral("Path/File access error"), 773);
    }
    void reportNamesTheFile()
    {
        QFETCH(QStringList, images);
        QFETCH(bool, outputIsAFolder);
        QFETCH(QString, file);
        QFETCH(QString, report);
        QTemporaryDir out;
        if (outputIsAFolder)
            QDir(out.path()).mkdir(QStringLiteral("output.bmp"));
        if (file == QLatin1String("OUTPUT"))
            file = out.filePath(QStringLiteral("output.bmp"));
        QStringList args{out.path()};
        for (const QString &name : images)
            args << path(name);
        const Result result = run(args);
        QCOMPARE(result.exitCode, 1);
        // The whole standard error: path, ": Application Error: ", the unchanged report, then the
        // Done line, which comes even after a failure.
        QCOMPARE(result.err, file + QStringLiteral(": Application Error: ") + report + u'\n' +
                                 QStringLiteral("Quorvane: Done.\n"));
    }

    // Names are bytes: one that is no UTF-8 names its file on the command line, in
    // a list and as the output folder, whatever the locale, and a report prints it
    // as it was given.
    void namesAreBytes_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<bool>("listed");
        QTest::newRow("arguments") << QByteArray() << false;
        QTest::newRow("arguments, C locale") << QByteArray("C") << false;
        QTest::newRow("arguments, UTF-8 locale") << QByteArray("C.UTF-8") << false;
        QTest::newRow("--files-from, C locale") << QByteArray("C") << true;
        QTest::newRow("--files-from, UTF-8 locale") << QByteArray("C.UTF-8") << true;
    }
    void namesAreBytes()
    {
        QFETCH(QByteArray, locale);
        QFETCH(bool, listed);
        // Bytes that are not valid UTF-8, used in an existing picture's name, in the output
        // folder's name and in a missing file's name.
        const QByteArray latin1 = bytePath("caf\xe9.bmp");
        const QByteArray folder = bytePath("out\xff\xfe");
        const QByteArray gone = bytePath("gon\xe9.bmp");
        QFile red(path("red.bmp"));
        QVERIFY(red.open(QIODevice::ReadOnly));
        const QByteArray picture = red.readAll();
        // Made through POSIX calls with the byte name and filled with red.bmp's bytes, so it is a
        // real red picture.
        const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, picture.constData(), size_t(picture.size())), ssize_t(picture.size()));
        ::close(fd);
        // EEXIST is accepted, as an earlier row may have made the folder; its old output.bmp is
        // then removed.
        QVERIFY(::mkdir(folder.constData(), 0755) == 0 || errno == EEXIST);
        ::unlink((folder + "/output.bmp").constData());

        // The last one is missing: its blend takes the green one again.
        const QList<QByteArray> images{latin1, QFile::encodeName(path("green.bmp")), gone};
        QList<QByteArray> args{folder};
        if (listed) {
            // In the list the same byte names are written one per line.
            writeFile(path("bytes.txt"), images.join('\n') + '\n');
            args << "--files-from"
                 << "bytes.txt";
        } else {
            args += images;
        }
        const ByteResult result = runWithBytes(args, locale);
        QCOMPARE(result.exitCode, 1);
        // Qt may warn first about a locale that is not UTF-8.
        const QByteArray report = gone + ": Application Error: " +
                                  overlayReport(QStringLiteral("File not found"), 76).toUtf8() +
                                  "\nQuorvane: Done.\n";
        QVERIFY2(result.err.endsWith(report), result.err.constData());
        // The first file loads, so its name must not appear in any report.
        QVERIFY2(!result.err.contains(latin1), result.err.constData());
        // Qt's own files cannot name it: read under a plain name.
        QVERIFY2(::rename((folder + "/output.bmp").constData(),
                          QFile::encodeName(path("bytes-output.bmp")).constData()) == 0,
                 "output.bmp is in the folder named by bytes");
        const Surface output = readBitmap(path("bytes-output.bmp"));
        const std::int32_t v = output.pixel(0, 0);
        // Red, then green, then green again for the missing third picture.
        QCOMPARE(qRgb(v & 255, (v >> 8) & 255, (v >> 16) & 255),
                 composite({QColor(200, 10, 10), QColor(10, 220, 30), QColor(10, 220, 30)}));
    }

    // An output folder that cannot take output.bmp is refused before anything is
    // loaded, and the refusal names it first, as a report names its file.
    void outputFolderRefused_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("missing folder")
            << bytePath("nowhere")
            << QByteArray("Folder does not exist. Please select another folder.");
        QTest::newRow("a file, not a folder")
            << QFile::encodeName(path("a.bmp"))
            << QByteArray("Folder does not exist. Please select another folder.");
        // Longer than the system takes a path: no folder can be looked at by it.
        QByteArray deep = QFile::encodeName(m_dir.path());
        // Components of 200 "d" bytes, 201 with the slash, are added until the path passes 4200
        // bytes, beyond 4096.
        while (deep.size() <= 4200)
            deep += '/' + QByteArray(200, 'd');
        QTest::newRow("path over 4096 bytes")
            << deep << QByteArray("The folder cannot be used: File name too long");
        // Even root can make no file there.
        QTest::newRow("a folder that takes no file")
            << QByteArray("/sys") << QByteArray("Cannot write output.bmp in this folder: ");
    }
    void outputFolderRefused()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, message);
        // Only the deep row needs its folders made beforehand.
        if (folder.size() > 4096) {
            // Made a step at a time from inside, as no single path can reach it.
            const int start = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(start >= 0);
            QVERIFY(::chdir(QFile::encodeName(m_dir.path()).constData()) == 0);
            const QByteArray step(200, 'd');
            bool made = true;
            // Starts counting at the base path's length and adds 201 per component, as deep was
            // built, so exactly its components are made.
            for (qsizetype at = QFile::encodeName(m_dir.path()).size(); made && at < folder.size();
                 at += 201)
                made = (::mkdir(step.constData(), 0755) == 0 || errno == EEXIST) &&
                       ::chdir(step.constData()) == 0;
            QVERIFY(::fchdir(start) == 0);
            ::close(start);
            QVERIFY(made);
        }
        // What the run would load: a list whose second entry is no file at all, so
        // a load shows in a report.
        const ByteResult result = runWithBytes(
            {folder, QFile::encodeName(path("red.bmp")), QFile::encodeName(path("gone.bmp"))});
        QCOMPARE(result.exitCode, 1);
        // The message starts with the folder's bytes, and a single line means nothing was loaded:
        // gone.bmp would add a report of its own.
        QVERIFY2(result.err.startsWith(folder + ": Quorvane: " + message), result.err.constData());
        QCOMPARE(result.err.count('\n'), 1);
        QVERIFY(!result.err.contains("gone.bmp"));
    }

    // A reader that goes away (the pipeline's head) ends the reports, not the run:
    // the run finishes with its usual status and output and leaves nothing behind.
    void readerGoneMidRun()
    {
        writeImage(path("p1.bmp"), patternImage(400, 300, 11), "bmp");
        writeImage(path("p2.bmp"), patternImage(400, 300, 12), "bmp");
        // A report at once, so the reader takes its byte and goes; then saves, so a
        // file is kept between them, and reports while it is kept.
        QStringList images{path("gone.bmp")};
        for (int i = 0; i < 6; ++i)
            images << path(i % 2 ? "p1.bmp" : "p2.bmp");
        // The list runs gone, then p2 and p1 alternating six times, then gone, p1, gone.
        images << path("gone.bmp") << path("p1.bmp") << path("gone.bmp");
        QTemporaryDir quiet, piped;
        // The same list run alone with -q gives the reference output; its status 1 comes from the
        // missing entries.
        const Result alone = run(QStringList{QStringLiteral("-q"), quiet.path()} + images);
        QCOMPARE(alone.exitCode, 1);

        QProcess shell;
        shell.setWorkingDirectory(m_dir.path());
        // bash runs the tool with the output folder and images as its arguments, "bash" being $0,
        // standard error joined to output and piped into head -c1, then prints the tool's own
        // status from PIPESTATUS.
        shell.start(QStringLiteral("bash"),
                    QStringList{QStringLiteral("-c"),
                                QStringLiteral("\"$QUORVANE_OVERLAY\" \"$@\" 2>&1 | head -c1; "
                                               "echo \" ${PIPESTATUS[0]}\""),
                                QStringLiteral("bash"), piped.path()} +
                        images);
        // The first report begins with gone.bmp's absolute path, so head passes on "/".
        QVERIFY(shell.waitForFinished(120000));
        // The one byte head passed on, then the program's own exit status.
        QCOMPARE(QString::fromLocal8Bit(shell.readAllStandardOutput()), QStringLiteral("/ 1\n"));
        QCOMPARE(
            QDir(piped.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("output.bmp")});
        QCOMPARE(readBitmap(piped.filePath(QStringLiteral("output.bmp"))),
                 readBitmap(quiet.filePath(QStringLiteral("output.bmp"))));
    }

    // Qt Gui and its libraries are loaded only for a picture that only Qt's readers
    // know, through the formats module; the dynamic loader's own log names what it loads.
    void qtGuiOnlyForPicturesQtReads_data()
    {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<bool>("qtGui");
        QTest::newRow("bitmaps") << QStringList{"red.bmp", "green.bmp"} << false;
        QTest::newRow("JPEG and PNG") << QStringList{"b.jpg", "c.png"} << false;
        QTest::newRow("portable pixmap") << QStringList{"a.bmp", "e.ppm"} << true;
    }
    void qtGuiOnlyForPicturesQtReads()
    {
        QFETCH(QStringList, images);
        QFETCH(bool, qtGui);
        writeImage(path("c.png"), patternImage(12, 8, 3), "png");
        writeImage(path("e.ppm"), patternImage(12, 8, 5), "ppm");
        QTemporaryDir out;
        QStringList args{out.path()};
        QList<Surface> pictures;
        for (const QString &name : images) {
            args << path(name);
            pictures << Picture::Load(path(name));
        }
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LD_DEBUG=files makes the dynamic loader log each library it opens to standard error,
        // among the tool's own messages.
        environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        process.setProcessEnvironment(environment);
        process.start(qEnvironmentVariable("QUORVANE_OVERLAY"), args);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QString log = QString::fromLocal8Bit(process.readAllStandardError());
        // libQt6Core must show, which proves the log was written at all.
        QVERIFY2(log.contains(QLatin1String("file=libQt6Core.so")), "the loader's log is there");
        QCOMPARE(log.contains(QLatin1String("file=libQt6Gui.so")), qtGui);
        QCOMPARE(log.contains(QLatin1String("quorvane-pictureformats")), qtGui);
        // The tool's Done line is found inside the loader's log text.
        QVERIFY(log.contains(QLatin1String("\nQuorvane: Done.\n")));
        QCOMPARE(Picture::Load(out.filePath(QStringLiteral("output.bmp"))),
                 expectedComposite(pictures));
    }

    // On a terminal the progress is one line, drawn at most about ten times a second
    // and wiped before any message, so every message stands on a line of its own.
    void terminalProgress_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("progress") << false;
        QTest::newRow("quiet") << true;
    }
    void terminalProgress()
    {
        QFETCH(bool, quiet);
        QStringList args;
        if (quiet)
            args << QStringLiteral("-q");
        QTemporaryDir out;
        args << out.path();
        // Enough columns that each blend moves its bar through every percent.
        writeImage(path("wide1.bmp"), patternImage(400, 60, 3), "bmp");
        writeImage(path("wide2.bmp"), patternImage(400, 60, 4), "bmp");
        for (int i = 0; i < 12; ++i)
            args << path(i % 2 ? "wide1.bmp" : "wide2.bmp");
        // bad.gif goes in before the last five images, so progress is drawn both before and after
        // its report.
        args.insert(args.size() - 5, path("bad.gif"));
        const TerminalResult result = runOnTerminal(args);
        QCOMPARE(result.exitCode, 1);
        const Screen screen(result.bytes);

        // Each line of the report is expected as a line of its own, followed by Done unless quiet.
        QStringList expected = (path("bad.gif") + QStringLiteral(": Application Error: ") +
                                overlayReport(QStringLiteral("Invalid picture"), 76))
                                   .split(u'\n');
        if (!quiet)
            expected << QStringLiteral("Quorvane: Done.");
        QCOMPARE(screen.lines, expected);
        QCOMPARE(screen.current, QString()); // the progress line is gone at the end
        if (quiet) {
            QCOMPARE(screen.progressDraws, 0);
        } else {
            QVERIFY(screen.progressDraws >= 1);
            // Ten draws a second plus two: 1250 ms allows 14.
            const qint64 allowed = result.elapsedMs / 100 + 2;
            QVERIFY2(screen.progressDraws <= allowed, qPrintable(QStringLiteral("%1 draws in %2 ms")
                                                                     .arg(screen.progressDraws)
                                                                     .arg(result.elapsedMs)));
        }
    }

    // Quiet holds back everything but failures; a run that refuses to start still
    // says why.
    void quiet_data()
    {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        // A clean quiet run prints nothing at all, not even the Done line.
        QTest::newRow("clean run") << QStringList{"a.bmp", "b.jpg"} << 0 << QString();
        QTest::newRow("refused") << QStringList{"a.bmp"} << 1
                                 << "Quorvane: Must have at least two image to overlay.\n";
        QTest::newRow("failure") << QStringList{"a.bmp", "bad.gif"} << 1
                                 << path("bad.gif") + ": Application Error: " +
                                        overlayReport(QStringLiteral("Invalid picture"), 76) + "\n";
    }
    void quiet()
    {
        QFETCH(QStringList, images);
        QFETCH(int, status);
        QFETCH(QString, err);
        QTemporaryDir out;
        QStringList args{QStringLiteral("--quiet"), out.path()};
        for (const QString &name : images)
            args << path(name);
        const Result result = run(args);
        QCOMPARE(result.exitCode, status);
        QCOMPARE(result.err, err);
        QCOMPARE(result.out, QString());
    }
};

// Uses a QCoreApplication, since the test shows no windows.
QTEST_GUILESS_MAIN(TestOverlayCli)
#include "tst_overlaycli.moc"
