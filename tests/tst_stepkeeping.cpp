// What quorvane-overlay keeps of a run's steps: the frames, exact, and the video,
// checked with FFmpeg's own tools; bad choices refused before anything is written;
// a video that cannot be written reported once while the run goes on.
#include "overlay/StepKeeping.h"
#include "platform/imageio/Picture.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>

using namespace TestSupport;

namespace {

// A picture without fine detail, so that any good scaler gives nearly the same
// pixels: the video is compared with a scaling of our own.
QImage smoothImage(int width, int height, int seed)
{
    // Each channel is a straight ramp in x, y or x + y plus an offset from the seed, so
    // neighbouring pixels differ by only a few levels. With seeds 0 to 5 the channels top out
    // below 250, 240 and 200, so qRgb never has to clamp.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb(x * 200 / width + seed * 10, y * 200 / height + seed * 8,
                                (x + y) * 100 / (width + height) + seed * 20));
    return image;
}

QImage toImage(const Surface &surface)
{
    // Reads each Surface pixel as three bytes and swaps the first and third into RGB888 order, so
    // surface byte 0 lands in the blue slot. Only width × 3 bytes of each row are written, which
    // leaves the row padding alone.
    QImage image(surface.width(), surface.height(), QImage::Format_RGB888);
    for (int y = 0; y < surface.height(); ++y) {
        const std::uint8_t *row = surface.scanLine(y);
        uchar *out = image.scanLine(y);
        for (int x = 0; x < surface.width(); ++x) {
            out[x * 3] = row[x * 3 + 2];
            out[x * 3 + 1] = row[x * 3 + 1];
            out[x * 3 + 2] = row[x * 3];
        }
    }
    return image;
}

double psnr(const QImage &a, const QImage &b)
{
    // Sums squared byte differences over width × 3 bytes a row, so both images must be RGB888 and
    // the same size. The uchar values are promoted to int, so a negative difference still squares
    // correctly.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y);
        const uchar *q = b.constScanLine(y);
        for (int i = 0; i < a.width() * 3; ++i)
            sum += (p[i] - q[i]) * (p[i] - q[i]);
    }
    // An mse near 10.3, which is about 3.2 levels of error per byte, gives 10 × log10(65025 /
    // 10.3) ≈ 38 dB, the bar the tests use. Identical images give 99 rather than dividing by zero.
    const double mse = sum / (double(a.width()) * a.height() * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// An exitCode of -1 means the run timed out or ended abnormally. err holds everything the program
// wrote to stderr.
struct Ran {
    int exitCode = -1;
    QString err;
};

// Runs the program named by QUORVANE_OVERLAY and waits up to 240 s. A timeout returns the default
// Ran, with code -1 and empty err. A crash also reports -1 but keeps stderr, so a failing
// comparison still shows what was printed.
Ran runOverlay(const QStringList &args)
{
    QProcess process;
    process.start(qEnvironmentVariable("QUORVANE_OVERLAY"), args);
    if (!process.waitForFinished(240000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Returns stdout only and ignores the exit code. If the 120 s wait runs out, whatever output
// exists is still read, so a hung tool shows up as a failed comparison rather than an error.
QByteArray tool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(120000);
    return process.readAllStandardOutput();
}

// Both tools are looked up on PATH. The video checks need ffprobe for counts and rates and ffmpeg
// for decoding.
bool haveTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

} // namespace

// Runs the built program as a child process on pictures made once in initTestCase, then checks
// what it leaves behind. The input pictures live in m_dir for the whole case, and each test writes
// into its own temporary folder.
class TestStepKeeping : public QObject {
    Q_OBJECT
private:
    // Holds every input picture. It lives as long as the test object, so every test can read them.
    QTemporaryDir m_dir;
    QStringList m_images;    // six pictures of mixed sizes, the first 64 × 48
    // Expectations are built from these decoded Surfaces rather than from the QImages written, so
    // a lossy write could not make the program and the test disagree.
    QList<Surface> m_loaded; // as the program reads them
    // For the videos: six of one size. The white beside a smaller picture meets it at
    // a sharp edge, which no 4:2:0 video keeps at 38 dB however good the encoder.
    QStringList m_sameSize;
    // Holds the 160 × 120 set decoded the same way; the video tests take their expected composites
    // from it.
    QList<Surface> m_sameSizeLoaded;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The composite output.bmp holds after step k (images 1 to k + 1).
    Surface composite(int step) const { return expectedComposite(m_loaded.mid(0, step + 1)); }
    // Step k covers images 0 to k, so step 5 takes all six pictures; video() clamps its step to 5
    // for the hold frames.
    Surface sameSizeComposite(int step) const
    {
        return expectedComposite(m_sameSizeLoaded.mid(0, step + 1));
    }

private slots:
    // Fails at once unless QUORVANE_OVERLAY is set. Each seed from 0 to 5 gives one picture of the
    // listed size and one of 160 × 120, each with its own colours. Two of the listed sizes are 64
    // × 48, so the set also has a picture that exactly covers an earlier one.
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QUORVANE_OVERLAY"), "run by CTest");
        const QSize sizes[] = {{64, 48}, {80, 30}, {40, 60}, {64, 48}, {20, 20}, {100, 100}};
        int seed = 0;
        for (const QSize size : sizes) {
            const QString name = path(QStringLiteral("s%1.png").arg(seed));
            writeImage(name, smoothImage(size.width(), size.height(), seed), "png");
            m_images << name;
            m_loaded << Picture::Load(name);
            const QString same = path(QStringLiteral("same%1.png").arg(seed));
            writeImage(same, smoothImage(160, 120, seed), "png");
            m_sameSize << same;
            m_sameSizeLoaded << Picture::Load(same);
            ++seed;
        }
    }

    // Every frame is output.bmp of its step, pixel for pixel; the last one is the
    // output.bmp the run leaves.
    void framesAreTheSteps()
    {
        // Six pictures give five steps, since the first picture alone is not a step. The frames
        // must therefore be numbered 00001 to 00005, and stderr must be nothing but the Done line.
        QTemporaryDir out;
        QVERIFY(QDir(out.path()).mkdir(QStringLiteral("frames")));
        const Ran ran = runOverlay(
            QStringList{QStringLiteral("--frames"), out.filePath("frames"), out.path()} + m_images);
        QCOMPARE(ran.err, QStringLiteral("Quorvane: Done.\n"));
        QCOMPARE(ran.exitCode, 0);
        // Names are zero-padded, so sorting by name gives them in step order.
        const QStringList frames = QDir(out.filePath("frames")).entryList(QDir::Files, QDir::Name);
        QCOMPARE(frames, (QStringList{"frame-00001.png", "frame-00002.png", "frame-00003.png",
                                      "frame-00004.png", "frame-00005.png"}));
        for (int step = 1; step <= 5; ++step) {
            const QImage frame(out.filePath("frames/" + frames[step - 1]));
            // The format is checked first, so a frame saved with alpha or a palette fails even
            // when its pixels match.
            QCOMPARE(frame.format(), QImage::Format_RGB32);
            QCOMPARE(Surface::fromImage(frame), composite(step));
        }
        QCOMPARE(readBitmap(out.filePath("output.bmp")), composite(5));
    }

    // n steps give n frames and the hold, at the size and rate asked, each frame
    // within 38 dB of the step's composite scaled to that size.
    void video_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("holdFrames");
        // The defaults here are 160 × 120 at 24 fps with 48 hold frames, which is 2 s at 24 fps.
        QTest::newRow("MP4, defaults") << "v.mp4" << QStringList{} << QSize(160, 120) << 24 << 48;
        // fit:81x100 scales 160 × 120 to 81 × 60.75, and the even size within the box is 80 × 60.
        // A hold of 0.5 s at 10 fps is 5 frames.
        QTest::newRow("MP4, fitted, rate and hold")
            << "v.mp4" << QStringList{"--video-size", "fit:81x100", "--fps", "10", "--hold", "0.5"}
            << QSize(80, 60) << 10 << 5;
        // An exact size ignores the aspect ratio, and the expected frames are stretched the same
        // way. A hold of 0 leaves only the five step frames.
        QTest::newRow("MP4, exact size, small preset")
            << "v.mp4"
            << QStringList{"--video-size", "96x96", "--video-preset", "small", "--hold", "0"}
            << QSize(96, 96) << 24 << 0;
        QTest::newRow("WebM") << "v.webm" << QStringList{"--fps", "5", "--hold", "1"}
                              << QSize(160, 120) << 5 << 5;
        // fit:40x40 on a 4:3 canvas gives 40 × 30 with no rounding.
        QTest::newRow("WebM, fitted")
            << "v.webm" << QStringList{"--video-size", "fit:40x40"} << QSize(40, 30) << 24 << 48;
    }
    void video()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, options);
        QFETCH(QSize, size);
        QFETCH(int, fps);
        QFETCH(int, holdFrames);
        if (!haveTools())
            QSKIP("ffprobe and ffmpeg are not installed (scripts/install-deps.sh --test)");
        QTemporaryDir out;
        const QString video = out.filePath(name);
        const Ran ran = runOverlay(
            options + QStringList{QStringLiteral("--video"), video, out.path()} + m_sameSize);
        // Any stderr beyond the Done line fails the test, including warnings.
        QCOMPARE(ran.err, QStringLiteral("Quorvane: Done.\n"));
        QCOMPARE(ran.exitCode, 0);
        // -count_frames makes ffprobe decode the stream, so nb_read_frames is the number of frames
        // actually decoded, not a header figure. The rate must come out as a whole N/1.
        const QString probe = QString::fromLatin1(tool(
            QStringLiteral("ffprobe"),
            {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=width,height,r_frame_rate,nb_read_frames", "-of", "default=nw=1", video}));
        QCOMPARE(probe,
                 QStringLiteral("width=%1\nheight=%2\nr_frame_rate=%3/1\nnb_read_frames=%4\n")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(fps)
                     .arg(5 + holdFrames));
        // Decodes every frame to packed rgb24 on stdout. The byte count must then be exactly
        // frames × width × height × 3, so a missing or extra frame fails here before any pixels
        // are compared.
        const QByteArray raw =
            tool(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 3;
        QCOMPARE(raw.size(), frameBytes * (5 + holdFrames));
        for (int f = 0; f < 5 + holdFrames; ++f) {
            // Wraps frame f of the raw buffer with a stride of width × 3, which is how rawvideo
            // packs rgb24 rows.
            const QImage decoded(reinterpret_cast<const uchar *>(raw.constData()) + f * frameBytes,
                                 size.width(), size.height(), size.width() * 3,
                                 QImage::Format_RGB888);
            // Frame f shows step f + 1, so frame 0 is pictures 0 and 1. Hold frames (f ≥ 5) repeat
            // step 5. The composite is scaled smoothly to the video size and may stretch, which
            // matches the exact-size row.
            const QImage expected =
                toImage(sameSizeComposite(std::min(f + 1, 5)))
                    .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const double db = psnr(decoded, expected);
            QVERIFY2(db >= 38, qPrintable(QStringLiteral("frame %1: %2 dB").arg(f).arg(db)));
        }
    }

    // An animated WebP: one frame a step, the last shown for the hold as well; each
    // frame decodes (by the program's own reader) to the step within 38 dB.
    void animatedWebp()
    {
        // The WebP check does not need ffmpeg, only webpmux to read the container.
        if (QStandardPaths::findExecutable(QStringLiteral("webpmux")).isEmpty())
            QSKIP("webpmux is not installed (scripts/install-deps.sh --test)");
        QTemporaryDir out;
        const QString video = out.filePath("v.webp");
        const Ran ran = runOverlay(
            QStringList{"--fps", "10", "--hold", "1.5", "--video", video, out.path()} + m_sameSize);
        QCOMPARE(ran.err, QStringLiteral("Quorvane: Done.\n"));
        QCOMPARE(ran.exitCode, 0);
        const QString info = QString::fromLatin1(tool(QStringLiteral("webpmux"), {"-info", video}));
        QVERIFY2(info.contains(QLatin1String("Canvas size: 160 x 120")), qPrintable(info));
        QVERIFY2(info.contains(QLatin1String("Number of frames: 5")), qPrintable(info));
        // Keeps only the lines whose first field is a positive number followed by a colon and that
        // have more than seven fields. The seventh field of each such line is taken as the
        // duration; header lines fail the number test.
        QStringList durations;
        for (const QString &line : info.split(u'\n')) {
            const QStringList fields = line.simplified().split(u' ');
            if (fields.size() > 7 && fields[0].endsWith(u':') && fields[0].chopped(1).toInt() > 0)
                durations << fields[6];
        }
        QCOMPARE(durations, (QStringList{"100", "100", "100", "100", "1600"}));
        for (int step = 1; step <= 5; ++step) {
            // Each frame is extracted to its own file (webpmux counts from 1) and decoded by
            // Picture::Load. It is compared at the full 160 × 120 with no scaling.
            const QString frame = out.filePath(QStringLiteral("f%1.webp").arg(step));
            tool(QStringLiteral("webpmux"),
                 {"-get", "frame", QString::number(step), video, "-o", frame});
            const QImage decoded = toImage(Picture::Load(frame));
            const double db = psnr(decoded, toImage(sameSizeComposite(step)));
            QVERIFY2(db >= 38, qPrintable(QStringLiteral("frame %1: %2 dB").arg(step).arg(db)));
        }
    }

    void fittedSizes_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QSize>("size");
        // In both default rows the height lands on 2160: 4000 × 3000 becomes 2880 × 2160, and the
        // portrait becomes 1620 × 2160.
        QTest::newRow("12 MP into the default box") << QSize(4000, 3000) << "" << QSize(2880, 2160);
        QTest::newRow("portrait") << QSize(3000, 4000) << "" << QSize(1620, 2160);
        // Pictures smaller than the box are not scaled. Odd sides are rounded up to even, so 641 ×
        // 479 becomes 642 × 480, one pixel larger each way.
        QTest::newRow("small pictures keep their size, made even")
            << QSize(641, 479) << "" << QSize(642, 480);
        // 4000 × 10 fitted to 100 wide gives a height of 0.25, which is raised to the smallest
        // even side, 2.
        QTest::newRow("a sliver keeps two pixels")
            << QSize(4000, 10) << "fit:100x100" << QSize(100, 2);
        // 1001 × 1000 into 99 × 99 gives about 99 × 98.9. Rounding 99 up to an even 100 would
        // leave the box, so both sides come to 98.
        QTest::newRow("rounding up stays in the box")
            << QSize(1001, 1000) << "fit:99x99" << QSize(98, 98);
        // An exact size is returned as given, whatever the canvas.
        QTest::newRow("exact") << QSize(4000, 3000) << "1280x720" << QSize(1280, 720);
    }
    void fittedSizes()
    {
        QFETCH(QSize, canvas);
        QFETCH(QString, option);
        QFETCH(QSize, size);
        StepKeeping keeping;
        // The option text travels in the fourth field with the others left empty, and an empty
        // option means the default box. An empty returned string means parsing succeeded.
        QCOMPARE(StepKeeping::parse({{}, {}, {}, option, {}, {}}, keeping), QString());
        QCOMPARE(keeping.videoSizeFor(canvas), size);
    }

    // A choice that cannot work is a usage error naming the value; nothing is written.
    void badChoices_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        // In every row OUT stands for the run's temporary folder. Messages are matched as
        // prefixes, so some rows give only the start of the text.
        QTest::newRow("unknown extension")
            << QStringList{"--video", "OUT/v.avi"}
            << "the video 'OUT/v.avi' has an unknown type: name it .mp4, .webm or .webp";
        QTest::newRow("no extension")
            << QStringList{"--video", "OUT/video"} << "the video 'OUT/video' has an unknown type";
        QTest::newRow("video folder missing")
            << QStringList{"--video", "OUT/no/v.mp4"}
            << "the folder of the video 'OUT/no/v.mp4' does not exist";
        QTest::newRow("fps 0") << QStringList{"--video", "OUT/v.mp4", "--fps", "0"}
                               << "the frame rate '0' is not a whole number from 1 to 240";
        QTest::newRow("fps not a number")
            << QStringList{"--video", "OUT/v.mp4", "--fps", "2x"} << "the frame rate '2x' is not";
        QTest::newRow("size 0") << QStringList{"--video", "OUT/v.mp4", "--video-size", "0x480"}
                                << "the video size '0x480' is not from 2 to 8192 pixels a side";
        QTest::newRow("fit size 0")
            << QStringList{"--video", "OUT/v.mp4", "--video-size", "fit:640x0"}
            << "the video size 'fit:640x0' is not from 2";
        QTest::newRow("odd side")
            << QStringList{"--video", "OUT/v.mp4", "--video-size", "641x480"}
            << "the video size '641x480' has an odd side: video frames need even sides";
        QTest::newRow("size not a size")
            << QStringList{"--video", "OUT/v.mp4", "--video-size", "hd"}
            << "the video size 'hd' is not WIDTHxHEIGHT";
        QTest::newRow("negative hold") << QStringList{"--video", "OUT/v.mp4", "--hold", "-1"}
                                       << "the hold '-1' is not a number of seconds";
        QTest::newRow("unknown preset")
            << QStringList{"--video", "OUT/v.mp4", "--video-preset", "slow"}
            << "the video preset 'slow' is not one of fastest, fast, small";
        QTest::newRow("missing frames folder") << QStringList{"--frames", "OUT/frames"}
                                               << "the frames folder 'OUT/frames' does not exist";
    }
    // Expects exit code 2 for a refused choice, and a message prefixed with the program name.
    void badChoices()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        QTemporaryDir out;
        // Substitutes the folder in every argument and in the message, so the paths match what the
        // program prints.
        options.replaceInStrings(QStringLiteral("OUT"), out.path());
        message.replace(QStringLiteral("OUT"), out.path());
        // The pictures are still passed, so the refusal can only come from the option under test.
        const Ran ran = runOverlay(options + QStringList{out.path()} + m_images);
        QCOMPARE(ran.exitCode, 2);
        QVERIFY2(ran.err.startsWith(QStringLiteral("quorvane-overlay: ") + message),
                 qPrintable(ran.err));
        // Hidden entries are listed too, so a leftover temporary or partial file also fails the
        // test.
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // A target that takes nothing (a full disk) is named once with the reason; the
    // run goes on to a right output.bmp, and no broken video stays behind.
    void unwritableTargets_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("target");
        QTest::newRow("MP4 on a full disk") << "--video"
                                            << "v.mp4";
        QTest::newRow("WebM on a full disk") << "--video"
                                             << "v.webm";
        QTest::newRow("WebP on a full disk") << "--video"
                                             << "v.webp";
        QTest::newRow("frames on a full disk") << "--frames"
                                               << "frames/frame-00002.png";
    }
    // Expects exit code 1, not the usage code 2: the run finished, but a target failed.
    void unwritableTargets()
    {
        QFETCH(QString, option);
        QFETCH(QString, target);
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full to stand for a full disk");
        QTemporaryDir out;
        // The frames folder is made in every row, so the --frames row fails on the file rather
        // than the folder.
        QVERIFY(QDir(out.path()).mkdir(QStringLiteral("frames")));
        const QString full = out.filePath(target);
        // Writes to /dev/full fail with ENOSPC, so the link at the target path acts as a disk with
        // no room. In the frames row the link sits at the second frame, so frame 1 is written and
        // frame 2 fails.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), full));
        // --video gets the link itself; --frames gets the folder that holds the link.
        const QString value = option == QLatin1String("--video") ? full : out.filePath("frames");
        const Ran ran = runOverlay(QStringList{option, value, out.path()} + m_images);
        QCOMPARE(ran.exitCode, 1);
        // Exactly two lines are allowed: one naming the failed path with its reason, then Done.
        // Any repeat of the error for a later frame would add a line.
        const QStringList lines = ran.err.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(full + QStringLiteral(": ")), qPrintable(ran.err));
        QVERIFY2(lines[0].contains(QLatin1String("No space left on device")), qPrintable(ran.err));
        QCOMPARE(lines[1], QStringLiteral("Quorvane: Done."));
        QCOMPARE(readBitmap(out.filePath("output.bmp")), composite(5));
        if (option == QLatin1String("--frames")) {
            // Frames stop at the first that fails; those before it are whole.
            QCOMPARE(QDir(out.filePath("frames")).entryList(QDir::Files, QDir::Name),
                     QStringList{"frame-00001.png"});
            QCOMPARE(Surface::fromImage(QImage(out.filePath("frames/frame-00001.png"))),
                     composite(1));
        } else {
            // isSymLink is false once the link is gone, which shows the program removed the target
            // it could not finish.
            QVERIFY2(!QFileInfo(full).isSymLink(), "the failed video is removed");
        }
    }

    // A run ended by a signal leaves a video that plays to the frames it had, or none.
    void signalledRunLeavesAPlayableVideo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("MP4") << "v.mp4";
        QTest::newRow("WebM") << "v.webm";
    }
    void signalledRunLeavesAPlayableVideo()
    {
        QFETCH(QString, name);
        if (!haveTools())
            QSKIP("ffprobe and ffmpeg are not installed (scripts/install-deps.sh --test)");
        QTemporaryDir out;
        // 4000 pictures alternating s0 and s1 make a run long enough to be caught in the middle.
        QStringList args{"--video", out.filePath(name), out.path()};
        for (int i = 0; i < 4000; ++i)
            args << m_images[i % 2];
        int played = 0;
        // Four rounds wait 0, 50, 100 and 150 ms after the first frame before signalling. The old
        // video is deleted first, so the size poll sees only this round's file.
        for (int round = 0; round < 4; ++round) {
            QFile::remove(out.filePath(name));
            QProcess process;
            process.setStandardErrorFile(QProcess::nullDevice());
            process.start(qEnvironmentVariable("QUORVANE_OVERLAY"), args);
            QVERIFY(process.waitForStarted());
            const pid_t pid = pid_t(process.processId());
            QVERIFY(pid > 0);
            // Once the file holds its first frame (however busy the machine), and a
            // little later in each round, so that the signal lands between frames and
            // during them. Still running: the signal goes to this program, never to
            // a group.
            QDeadlineTimer firstFrame(30000);
            // Polls every 20 ms until the video has bytes, 30 s pass, or the process ends.
            while (QFileInfo(out.filePath(name)).size() == 0 && !firstFrame.hasExpired() &&
                   !process.waitForFinished(20)) {
            }
            // A round where the program has already ended, or ends during the extra wait, is
            // skipped without counting.
            if (process.state() != QProcess::Running || process.waitForFinished(50 * round))
                continue;
            // The signal is sent to this one pid only, never to a process group.
            QVERIFY(::kill(pid, SIGTERM) == 0);
            QVERIFY(process.waitForFinished(30000));
            // Only a run reported as a crash exit, which QProcess reports when a signal ended it,
            // and that left a file is checked. Runs that exited normally or left no file are the
            // accepted "none" case.
            if (process.exitStatus() != QProcess::CrashExit ||
                !QFileInfo::exists(out.filePath(name)))
                continue;
            // Decoding to the null muxer must exit 0 with nothing on stderr, so any damage ffmpeg
            // notices fails the test.
            QProcess decode;
            decode.start(QStringLiteral("ffmpeg"),
                         {"-v", "error", "-i", out.filePath(name), "-f", "null", "-"});
            QVERIFY(decode.waitForFinished(60000));
            const QString complaint = QString::fromLocal8Bit(decode.readAllStandardError());
            QVERIFY2(decode.exitCode() == 0 && complaint.isEmpty(), qPrintable(complaint));
            const QString frames =
                QString::fromLatin1(
                    tool(QStringLiteral("ffprobe"),
                         {"-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames",
                          "-of", "csv=p=0", out.filePath(name)}))
                    .trimmed();
            // Only rounds whose video holds at least one decoded frame count as evidence.
            if (frames.toInt() > 0)
                ++played;
        }
        // Without at least one such round the checks above never ran, so the test fails rather
        // than passing empty.
        QVERIFY2(played > 0, "no signal landed after a frame; the test proved nothing");
    }
};

QTEST_GUILESS_MAIN(TestStepKeeping)
#include "tst_stepkeeping.moc"
