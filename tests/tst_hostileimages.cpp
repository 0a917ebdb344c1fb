// Whatever lies in a user's folders goes through the real run: each bad file ends
// in at most one clear report, good odd files load, and the run always ends "Done.".
#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "overlay/OverlayRun.h"
#include "platform/imageio/MemoryLedger.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/Surface.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// A bitmap with a 40-byte header, its fields as given, so that any of them can lie.
QByteArray bitmap(int width, int height, int bits, const QList<QRgb> &palette,
                  const QByteArray &pixels, int compression = 0)
{
    // The braces fill PictureFixtures::Bitmap's members in declaration order, with a 40-byte
    // header; the empty braces leave one member at its default, so only the fields named here can
    // disagree with the pixels.
    return PictureFixtures::bitmapFile({40, width, height, bits, compression, {}, palette, pixels});
}

using PictureFixtures::bitmapRows;

// Encodes through Qt's jpeg writer into memory. If the writer cannot write, nothing reaches the
// buffer and the caller gets an empty array. Rows that cut this output then cut nothing.
QByteArray jpegBytes(const QImage &image, bool progressive, int quality = 90)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return buffer.data();
}

// Repeats the last scan of a progressive JPEG many times before its end marker.
QByteArray manyScans(const QByteArray &jpeg, int copies)
{
    // FF DA starts a scan and FF D9 ends the image. Inside a JPEG's coded data every FF byte is
    // followed by a stuffed 00, so the last occurrence of each is a real marker. The copied scan
    // runs from the last scan marker up to, but not including, the end marker.
    const qsizetype sos = jpeg.lastIndexOf(QByteArray::fromHex("FFDA"));
    const qsizetype eoi = jpeg.lastIndexOf(QByteArray::fromHex("FFD9"));
    const QByteArray scan = jpeg.mid(sos, eoi - sos);
    QByteArray out = jpeg.left(eoi);
    for (int i = 0; i < copies; ++i)
        out += scan;
    // Everything before the end marker, then the copies, then the end marker itself. With copies =
    // 3000 the file holds 3001 identical last scans.
    return out + jpeg.mid(eoi);
}

// Same in-memory pattern as jpegBytes, through QImage::save with Qt's png writer.
QByteArray pngBytes(const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return buffer.data();
}

// A PNG whose header claims a size its few bytes cannot hold.
QByteArray pngClaiming(int width, int height)
{
    // Starts from a real 1-by-1 PNG so the signature and chunk layout are valid. After the 8-byte
    // signature come IHDR's length and type, so the width sits at 16 and the height at 20, each
    // big-endian. For width 200000 (0x00030D40) the loop writes 00 03 0D 40 from i = 0 to 3.
    QByteArray png = pngBytes(solidImage(1, 1, Qt::red));
    // IHDR data starts at 16; the checksum is wrong afterwards, as an attacker's would be.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char((width >> (24 - 8 * i)) & 0xFF);
        png[20 + i] = char((height >> (24 - 8 * i)) & 0xFF);
    }
    return png;
}

// A solid CMYK JPEG (inks inverted, with or without Adobe's marker) with so many
// comments before its frame that a reader doing anything per comment crawls.
QByteArray cmykJpeg(int c, int m, int y, int k, bool adobe, int comments = 0)
{
    // 16 by 16 with four components and no subsampling, at quality 100, so the solid colour
    // survives encoding. Each ink is stored as 255 minus its amount: ink 255 becomes sample 0, and
    // ink 0 becomes sample 255.
    PictureFixtures::Jpeg j;
    j.width = j.height = 16;
    j.components = 4;
    j.adobe = adobe;
    j.hSampling = j.vSampling = 1;
    j.quality = 100;
    for (int i = 0; i < 16 * 16; ++i)
        for (int ink : {c, m, y, k})
            j.samples.append(char(255 - ink));
    const QByteArray jpeg = PictureFixtures::jpegFile(j);
    // FF FE is the comment marker. Its length 000C counts its own two bytes plus the 10 'x' bytes,
    // so each comment is 14 bytes; 80000 of them add 1,120,000 bytes. They go right after the
    // two-byte start-of-image marker, so they come before every other segment, the frame included.
    const QByteArray comment = QByteArray::fromHex("FFFE000C") + QByteArray(10, 'x');
    return jpeg.left(2) + comment.repeated(comments) + jpeg.mid(2);
}

// A GIF's logical screen size follows its 6-byte signature, as little-endian 16-bit width at 6 and
// height at 8. The 2-by-2 frame inside stays as encoded. Values above 65535 would lose their high
// bits in the char casts.
QByteArray gifClaimingScreen(int width, int height)
{
    QByteArray gif = gifBytes({solidImage(2, 2, Qt::blue)});
    gif[6] = char(width & 0xFF);
    gif[7] = char(width >> 8);
    gif[8] = char(height & 0xFF);
    gif[9] = char(height >> 8);
    return gif;
}

// Cuts a file to half its size the moment this process opens it, as an editor
// saving in place or a sync client would.
class Cutter {
public:
    // The canonical path resolves links and relative parts, so it can equal what readlink reports
    // for an open descriptor. The file must already exist, or canonicalFilePath gives an empty
    // path that never matches. m_thread is declared last, so every other member is built before
    // run() starts.
    explicit Cutter(const QString &path)
        : m_path(QFile::encodeName(QFileInfo(path).canonicalFilePath())),
          m_thread([this] { run(); })
    {
    }
    ~Cutter()
    {
        // The stop flag only matters if no cut happened yet; join must finish before the members
        // the thread reads are destroyed.
        m_stop = true;
        m_thread.join();
    }
    bool cut() const { return m_cut; }

private:
    // Polls without sleeping until stopped or until the first cut, so it spins one core for the
    // Cutter's whole life. Each /proc/self/fd entry is a link naming what one of this process's
    // descriptors has open.
    void run()
    {
        const QByteArray fds = "/proc/self/fd";
        while (!m_stop && !m_cut) {
            QDir dir(QString::fromLatin1(fds));
            for (const QString &fd : dir.entryList(QDir::Files | QDir::System)) {
                char target[4096];
                const QByteArray link = fds + '/' + QFile::encodeName(fd);
                // readlink writes no terminating zero, so the length builds the comparison. A
                // target longer than 4096 bytes is cut short and never matches.
                const ssize_t length = ::readlink(link.constData(), target, sizeof target);
                // The first matching descriptor ends the scan with or without a cut. If stat or
                // truncate fails, m_cut stays false and the outer loop tries again.
                if (length > 0 && QByteArray(target, length) == m_path) {
                    struct stat info;
                    if (::stat(m_path.constData(), &info) == 0 &&
                        ::truncate(m_path.constData(), info.st_size / 2) == 0)
                        m_cut = true;
                    break;
                }
            }
        }
    }

    // The canonical path as bytes, compared against readlink's output.
    QByteArray m_path;
    // Both flags are written by one thread and read by the other, hence atomic. m_cut, once set,
    // stops the polling, so the file is cut at most once per Cutter.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
};

} // namespace

// m_dir lives for the whole test object, so every data row writes into one folder. Rows sharing a
// name, such as the two trns16.png rows or good.bmp, overwrite the earlier file.
class TestHostileImages : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    // Runs once before the first test function, so the ceiling holds for every row of every test
    // below.
    void initTestCase()
    {
        // As if the machine had 1 GiB to give: bombs are refused the same way on
        // every machine, and none of them can exhaust this one.
        MemoryLedger::setCeilingForTesting(qint64(1) << 30);
    }

    void everyFileEndsInAtMostOneReport_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // Empty: the picture loads; otherwise the report's first line.
        QTest::addColumn<QString>("report");
        // For a picture that loads: its size and one pixel's colour value.
        QTest::addColumn<QSize>("size");
        // A negative x means no pixel is checked, only the size; colour is then ignored.
        QTest::addColumn<QPoint>("at");
        // A packed value from colourValue, split into three 8-bit channels at shifts 0, 8 and 16
        // by the check.
        QTest::addColumn<int>("colour");

        // A default QSize is invalid and a default QPoint is (0, 0). Rows that expect a report
        // pass these and a zero colour; the report branch never reads them.
        const QSize none;
        const QPoint origin;
        const QString invalid = QStringLiteral("Invalid picture");
        const QString outOfMemory = QStringLiteral("Out of memory");
        // One 48-by-32 pattern feeds the baseline, progressive and truncated jpeg rows alike, so
        // they differ only in encoding and cut.
        const QImage photo = patternImage(48, 32, 3);
        const QByteArray jpg = jpegBytes(photo, false);
        const QByteArray progressive = jpegBytes(photo, true);
        // Later rows read (0, 0) of this picture as red, (1, 0) as green and (0, 1) as blue.
        const QByteArray bmp24 = bitmap(
            2, 2, 24, {},
            bitmapRows({QByteArray::fromHex("0000FF00FF00"), QByteArray::fromHex("FF0000FFFFFF")}));
        const QByteArray gif = gifBytes({solidImage(6, 4, Qt::green)});

        QTest::newRow("empty file")
            << "empty.bmp" << QByteArray() << invalid << none << origin << 0;
        QTest::newRow("text named bmp")
            << "readme.bmp" << QByteArray("not a picture\n") << invalid << none << origin << 0;
        QTest::newRow("html named jpg") << "page.jpg" << QByteArray("<html><body>hi</body></html>")
                                        << invalid << none << origin << 0;
        QTest::newRow("zero bytes of noise")
            << "noise.gif" << QByteArray(4096, '\0') << invalid << none << origin << 0;
        QTest::newRow("truncated jpeg")
            << "cut.jpg" << jpg.left(jpg.size() * 2 / 3) << invalid << none << origin << 0;
        QTest::newRow("truncated progressive jpeg")
            << "cutp.jpg" << progressive.left(progressive.size() / 2) << invalid << none << origin
            << 0;
        QTest::newRow("truncated bitmap")
            << "cut.bmp" << bmp24.left(bmp24.size() - 5) << invalid << none << origin << 0;
        QTest::newRow("truncated gif")
            << "cut.gif" << gif.left(gif.size() - 20) << invalid << none << origin << 0;
        // Thirteen bytes are the 6-byte signature plus the 7-byte logical screen descriptor; no
        // palette or image data remains.
        QTest::newRow("gif header only")
            << "head.gif" << gif.left(13) << invalid << none << origin << 0;
        // Rows of 100000 pixels at 3 bytes need 300000 bytes each, against 64 bytes given. This
        // bomb, like the PNG one below, expects Invalid picture, while the jpeg and gif bombs
        // expect Out of memory.
        QTest::newRow("bitmap header bomb")
            << "bomb.bmp" << bitmap(100000, 100000, 24, {}, QByteArray(64, '\x11')) << invalid
            << none << origin << 0;
        QTest::newRow("png header bomb")
            << "bomb.png" << pngClaiming(200000, 200000) << invalid << none << origin << 0;
        // 65000 x 65000 is 4,225,000,000 pixels, above the 1 GiB ceiling set in initTestCase even
        // at one byte each.
        QTest::newRow("jpeg header bomb")
            << "bomb.jpg"
            << PictureFixtures::jpegClaiming(jpegBytes(solidImage(8, 8, Qt::red), false), 65000,
                                             65000)
            << outOfMemory << none << origin << 0;
        // 65535 x 65535 is 4,294,836,225 pixels, again past the ceiling, though the frame inside
        // is 2 by 2.
        QTest::newRow("gif screen bomb")
            << "bomb.gif" << gifClaimingScreen(65535, 65535) << outOfMemory << none << origin << 0;
        {
            // 41 bytes: a 1-by-1 frame far off a 10-by-10 screen claims no white.
            PictureFixtures::Gif stray;
            stray.screen = QSize(10, 10);
            stray.frame = QSize(1, 1);
            // Both offsets are far past the 10-by-10 screen, so the frame's one pixel, palette
            // index 1, falls wholly outside it.
            stray.left = stray.top = 65000;
            stray.palette = {qRgb(0, 0, 0), qRgb(9, 9, 9)};
            stray.indices = QByteArray(1, '\1');
            QTest::newRow("gif frame far off its screen")
                << "stray.gif" << PictureFixtures::gifFile(stray) << "" << QSize(10, 10)
                << QPoint(9, 9) << colourValue(255, 255, 255);
        }
        // These three files are fixed bytes kept as found; each must end in Invalid picture, not a
        // crash or a huge allocation.
        QTest::newRow("bitmap whose size overflows a sum")
            << "huge.bmp"
            << QByteArray::fromBase64(
                   "Qk36AAoAAAAAADYAACoyMjIyMjIyMjIyACgAAAABAAAAAAAACAEAGAAAAAAAxAAGAAAAXw==")
            << invalid << none << origin << 0;
        QTest::newRow("bitmap whose pixel count overflows a product")
            << "wide.bmp"
            << QByteArray::fromBase64(
                   "Qk36AAAA/zkA4DYAAAAoAAAAAFJJRkbUAIABABgAAAAAAF9QFzhJOFcABR8H1dkJCy0ANgAAAA==")
            << invalid << none << origin << 0;
        QTest::newRow("jpeg whose EXIF points past its end")
            << "exif.jpg"
            << QByteArray::fromBase64("/9j/4QAQRXhpZgAATU3///////8EnQAAAAAAAAAAAAAAAAB4adgAIg0A")
            << invalid << none << origin << 0;
        QTest::newRow("zero-size bitmap")
            << "zero.bmp" << bitmap(0, 0, 24, {}, QByteArray()) << invalid << none << origin << 0;
        // Compression 1 is 8-bit run-length coding. The row expects the picture to load at 2 by 2
        // with (0, 1) in the palette's second colour, not to be refused.
        QTest::newRow("run-length bitmap running past its rows")
            << "rle.bmp"
            << bitmap(2, 2, 8, {qRgb(1, 1, 1), qRgb(250, 0, 0)},
                      QByteArray::fromHex("FF01FF01FF01FF010001"), 1)
            << "" << QSize(2, 2) << QPoint(0, 1) << colourValue(250, 0, 0);
        // The palette has one entry; the row expects (0, 0) in that entry's colour and the picture
        // to load.
        QTest::newRow("palette index past the palette")
            << "badpal.bmp"
            << bitmap(2, 1, 8, {qRgb(0, 200, 0)}, bitmapRows({QByteArray::fromHex("00C8")})) << ""
            << QSize(2, 1) << QPoint(0, 0) << colourValue(0, 200, 0);
        // Fixed bytes; only the 5-by-3 size is checked.
        QTest::newRow("bitmap whose masks leave a channel out")
            << "nogreen.bmp"
            << QByteArray::fromBase64("Qk3GAAAAAAAAAIoAAAB8AAAABQAAAAMAAAABACAAAwAAADwAAAATCwAAEwsA"
                                      "AAAAAAAAAAAAAAD/AAD/"
                                      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAEVFRUVF"
                                      "RUVFRUVFRUVFRUVFRUVF"
                                      "RUVFRQBvb29vcnN0dXV3eXt4e36Be3+Dh3RzcnF3d3d3ent8fX1/"
                                      "gYOAb29vcnN0dXV3eXt4e36Be3+D"
                                      "h3RzcnF3d3d3ent8fX1/gYOAg4aJ/3d1c3x7enl/f39/goOEhYWHiYs=")
            << "" << QSize(5, 3) << QPoint(-1, -1) << 0;
        QTest::newRow("progressive jpeg whose scans stop early")
            << "scancut.jpg"
            << QByteArray::fromBase64("/9j/4QAiRXhpZgAASUkqAAgAAAABABIBAwABAAAAAwAAAAAAAAD/"
                                      "4AAQSkZJRgABAQAAAQABAAD/2wBDAAMC"
                                      "AgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQ"
                                      "ERMUFRUVDA8XGBYUGBIUFRT/"
                                      "2wBDAQMEBAUEBQkFBQEUDQsNFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQU"
                                      "FBQUFBQUFBQUFBQUFBQUFBQU"
                                      "FBQUFBT/wgARCAALABMDASIAAhEBAxEB/"
                                      "8QAGAAAAgMAAAAAAAAAAAAAAAAAAAYDBAj/xAAWAQEBAQAAAAAA"
                                      "AAAAAAAAAAADAQT/2gAMAwEAAhADEAAAAW7KlVhWRjKPl//"
                                      "EABwQAAICAgMAAAAAAAAAAAAAAAEDAgQABhES"
                                      "If/"
                                      "aAAgBAQABBQLdt0JNhgEAAAAAAAAyAQAAKAAAAAkAAAAHAAAAAQAIAAAAAAB"
                                      "UAAAAYQ8AAGEPAAA/AAAA"
                                      "PwAAAAURHwAFESYABREtAAURNADU6+"
                                      "oyfeaKvnbt7e3t7e0FETsABRFCAAURSQAFEVDt7e3t7e3t7e3t7e3t"
                                      "7e3t7e3t7QAFEVcABaQeHwAGHiYABxErSQATK1AAFStXAAU4HwAIOCYACzjt"
                                      "LQAOODQAETg77e3tABQ4QgAX"
                                      "OEntAA==")
            << invalid << none << origin << 0;
        // 3000 extra copies of the last scan; besides the report, the 20-second bound below must
        // hold.
        QTest::newRow("jpeg with thousands of scans")
            << "scans.jpg" << manyScans(progressive, 3000) << invalid << none << origin << 0;
        // Same palette and compression as the run-length rows above, but with too few codes; this
        // one must be refused.
        QTest::newRow("run-length bitmap cut off")
            << "rlecut.bmp"
            << bitmap(4, 2, 8, {qRgb(1, 1, 1), qRgb(250, 0, 0)}, QByteArray::fromHex("04010000"), 1)
            << invalid << none << origin << 0;
        // A 64-by-64 four-component jpeg with patterned samples, cut at half its size.
        PictureFixtures::Jpeg inks;
        inks.width = inks.height = 64;
        inks.components = 4;
        inks.samples = PictureFixtures::patternSamples(64, 64, 4, 1);
        const QByteArray cmykPhoto = PictureFixtures::jpegFile(inks);
        QTest::newRow("CMYK jpeg cut off") << "cmykcut.jpg" << cmykPhoto.left(cmykPhoto.size() / 2)
                                           << invalid << none << origin << 0;

        // What a file does not set is white, every time.
        QTest::newRow("run-length bitmap ending before its pixels")
            << "rleshort.bmp"
            << bitmap(4, 2, 8, {qRgb(1, 1, 1), qRgb(250, 0, 0)}, QByteArray::fromHex("02010001"), 1)
            << "" << QSize(4, 2) << QPoint(3, 0) << colourValue(255, 255, 255);
        // A delta code moves the position past pixels that are then never written; (2, 1) is one
        // of them.
        QTest::newRow("run-length bitmap skipping pixels")
            << "rledelta.bmp"
            << bitmap(4, 2, 8, {qRgb(1, 1, 1), qRgb(250, 0, 0)},
                      QByteArray::fromHex("0201"
                                          "00020101"
                                          "0101"
                                          "0001"),
                      1)
            << "" << QSize(4, 2) << QPoint(2, 1) << colourValue(255, 255, 255);

        // Odd but honest files load as every viewer shows them.
        QTest::newRow("24-bit bitmap")
            << "b24.bmp" << bmp24 << "" << QSize(2, 2) << QPoint(1, 0) << colourValue(0, 255, 0);
        // A negative height means rows are stored top row first, so the first stored row is row 0.
        QTest::newRow("top-down bitmap")
            << "td.bmp"
            << bitmap(2, -2, 24, {}, QByteArray::fromHex("0000FF00FF0000000000FFFFFFFF0000")) << ""
            << QSize(2, 2) << QPoint(0, 0) << colourValue(255, 0, 0);
        // Eight pixels fill the one byte of the row; (7, 0) is expected in palette entry 1.
        QTest::newRow("1-bit bitmap")
            << "b1.bmp"
            << bitmap(8, 1, 1, {qRgb(0, 0, 0), qRgb(255, 255, 0)},
                      bitmapRows({QByteArray::fromHex("0F")}))
            << "" << QSize(8, 1) << QPoint(7, 0) << colourValue(255, 255, 0);
        QTest::newRow("4-bit bitmap")
            << "b4.bmp"
            << bitmap(2, 1, 4, {qRgb(0, 0, 0), qRgb(10, 20, 30)},
                      bitmapRows({QByteArray::fromHex("01")}))
            << "" << QSize(2, 1) << QPoint(1, 0) << colourValue(10, 20, 30);
        QTest::newRow("8-bit bitmap")
            << "b8.bmp"
            << bitmap(3, 1, 8, {qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9)},
                      bitmapRows({QByteArray::fromHex("020100")}))
            << "" << QSize(3, 1) << QPoint(0, 0) << colourValue(7, 8, 9);
        QTest::newRow("16-bit bitmap")
            << "b16.bmp" << bitmap(1, 1, 16, {}, bitmapRows({QByteArray::fromHex("007C")})) << ""
            << QSize(1, 1) << QPoint(0, 0) << colourValue(255, 0, 0); // five bits, full range
        // The row expects the colour (16, 32, 48) at (0, 0).
        QTest::newRow("32-bit bitmap")
            << "b32.bmp" << bitmap(1, 1, 32, {}, bitmapRows({QByteArray::fromHex("30201000")}))
            << "" << QSize(1, 1) << QPoint(0, 0) << colourValue(16, 32, 48);
        // Only the first, red frame is expected; the blue second frame must not show.
        QTest::newRow("animated gif takes its first frame")
            << "anim.gif"
            << gifBytes({solidImage(4, 4, QColor(200, 0, 0)), solidImage(4, 4, QColor(0, 0, 200))})
            << "" << QSize(4, 4) << QPoint(3, 3) << colourValue(200, 0, 0);
        // Only the size is checked for these jpeg rows: lossy coding leaves no exact pixel to
        // compare.
        QTest::newRow("progressive jpeg")
            << "prog.jpg" << progressive << "" << QSize(48, 32) << QPoint(-1, -1) << 0;
        QTest::newRow("grayscale jpeg")
            << "gray.jpg" << jpegBytes(photo.convertToFormat(QImage::Format_Grayscale8), false)
            << "" << QSize(48, 32) << QPoint(-1, -1) << 0;
        QTest::newRow("paletted png")
            << "pal.png"
            << pngBytes(
                   solidImage(5, 5, QColor(9, 99, 199)).convertToFormat(QImage::Format_Indexed8))
            << "" << QSize(5, 5) << QPoint(4, 4) << colourValue(9, 99, 199);
        // 16 bits per channel must come down to 8 with 128 kept.
        QTest::newRow("16-bit png")
            << "deep.png"
            << pngBytes(
                   solidImage(3, 3, QColor(0, 128, 255)).convertToFormat(QImage::Format_RGBA64))
            << "" << QSize(3, 3) << QPoint(1, 1) << colourValue(0, 128, 255);
        // These names must reach the file whole: spaces, accents, a leading dash and a newline.
        QTest::newRow("name with spaces and accents")
            << "Été à la mer 01.jpg" << jpg << "" << QSize(48, 32) << QPoint(-1, -1) << 0;
        QTest::newRow("name starting with a dash")
            << "-x.bmp" << bmp24 << "" << QSize(2, 2) << QPoint(0, 0) << colourValue(255, 0, 0);
        QTest::newRow("name with a newline") << "two\nlines.bmp" << bmp24 << "" << QSize(2, 2)
                                             << QPoint(0, 0) << colourValue(255, 0, 0);
        // The content decides the format, not the name: it must load as bmp24 does, (0, 1) blue.
        QTest::newRow("bitmap under a jpg name") << "really-bmp.jpg" << bmp24 << "" << QSize(2, 2)
                                                 << QPoint(0, 1) << colourValue(0, 0, 255);
        PictureFixtures::Bitmap masked;
        masked.width = masked.height = 1;
        masked.bits = 32;
        masked.compression = 3;
        // Each mask is ten bits wide: red in bits 20 to 29, green in 10 to 19, blue in 0 to 9.
        masked.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
        masked.pixels = QByteArray::fromHex("FFFFFF3F"); // 1023, 1023, 1023: white
        QTest::newRow("bitmap with 10-bit masks")
            << "m10.bmp" << PictureFixtures::bitmapFile(masked) << "" << QSize(1, 1) << QPoint(0, 0)
            << colourValue(255, 255, 255);
        // A 124-byte header with an alpha mask. The row expects the colour unchanged even though
        // the pixel's alpha is zero.
        masked.headerSize = 124;
        masked.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        masked.pixels = QByteArray::fromHex("30201000");
        QTest::newRow("32-bit bitmap whose alpha is all zero")
            << "a0.bmp" << PictureFixtures::bitmapFile(masked) << "" << QSize(1, 1) << QPoint(0, 0)
            << colourValue(16, 32, 48);
        // With only three rows, the interlace pass that starts at row 4 holds no rows at all. The
        // row expects (1, 1) in the palette's second colour.
        PictureFixtures::Gif tiny;
        tiny.screen = tiny.frame = QSize(2, 3);
        tiny.interlaced = true;
        tiny.palette = {qRgb(200, 0, 0), qRgb(0, 0, 200), qRgb(0, 200, 0)};
        tiny.indices = QByteArray::fromHex("000001010202");
        QTest::newRow("interlaced gif 3 rows high")
            << "tiny.gif" << PictureFixtures::gifFile(tiny) << "" << QSize(2, 3) << QPoint(1, 1)
            << colourValue(0, 0, 200);
        // Each transparent-colour sample is 0, so the first, black pixel is transparent and is
        // expected as white. The second pixel has red at full 16-bit range.
        PictureFixtures::Png deep;
        deep.width = 2;
        deep.depth = 16;
        deep.transparent = QList<quint16>{0x0000, 0x0000, 0x0000};
        deep.rows = {QByteArray::fromHex("000000000000"
                                         "FFFF00000000")};
        QTest::newRow("16-bit png with a transparent colour")
            << "trns16.png" << PictureFixtures::pngFile(deep) << "" << QSize(2, 1) << QPoint(1, 0)
            << colourValue(255, 0, 0);
        QTest::newRow("16-bit png's transparent colour is white")
            << "trns16.png" << PictureFixtures::pngFile(deep) << "" << QSize(2, 1) << QPoint(0, 0)
            << colourValue(255, 255, 255);
        // Orientation 6 turns the picture 90 degrees clockwise, so the 3-by-1 row becomes a 1-by-3
        // column. Red ends at (0, 0), green at (0, 1) and blue at (0, 2).
        PictureFixtures::Png turned;
        turned.width = 3;
        turned.height = 1;
        turned.rows = {QByteArray::fromHex("FF0000"
                                           "00FF00"
                                           "0000FF")};
        turned.exif = PictureFixtures::exifOrientation(6).mid(6);
        QTest::newRow("png turned by its eXIf")
            << "exif.png" << PictureFixtures::pngFile(turned) << "" << QSize(1, 3) << QPoint(0, 2)
            << colourValue(0, 0, 255);
        const QByteArray upright = jpegBytes(photo, false);
        // Both rows expect the unturned 48-by-32 size, so an orientation entry of an unusual shape
        // is not applied.
        QTest::newRow("jpeg whose orientation entry is an offset")
            << "offset.jpg"
            << PictureFixtures::withExifSegment(upright, PictureFixtures::exifOrientation(6, 4, 1))
            << "" << QSize(48, 32) << QPoint(-1, -1) << 0;
        QTest::newRow("jpeg whose orientation entry is a list")
            << "list.jpg"
            << PictureFixtures::withExifSegment(upright, PictureFixtures::exifOrientation(6, 3, 2))
            << "" << QSize(48, 32) << QPoint(-1, -1) << 0;
        // chopped(2) removes just the two-byte end marker; every scan is still whole.
        QTest::newRow("jpeg lacking only its end marker")
            << "noend.jpg" << upright.chopped(2) << "" << QSize(48, 32) << QPoint(-1, -1) << 0;
        // With Adobe's marker, no cyan and full magenta and yellow give red. Without the marker,
        // full cyan and yellow give green. Both readings are expected to give the colour the inks
        // name.
        QTest::newRow("Adobe CMYK jpeg") << "adobe.jpg" << cmykJpeg(0, 255, 255, 0, true) << ""
                                         << QSize(16, 16) << QPoint(5, 5) << colourValue(255, 0, 0);
        QTest::newRow("CMYK jpeg without Adobe's marker")
            << "plain.jpg" << cmykJpeg(255, 0, 255, 0, false) << "" << QSize(16, 16) << QPoint(5, 5)
            << colourValue(0, 255, 0);
        // Full yellow alone gives (255, 255, 0), and the 80000 comments must not push the run past
        // the time bound.
        QTest::newRow("CMYK jpeg with a flood of comments")
            << "flood.jpg" << cmykJpeg(0, 0, 255, 0, true, 80000) << "" << QSize(16, 16)
            << QPoint(5, 5) << colourValue(255, 255, 0);
    }

    void everyFileEndsInAtMostOneReport()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, report);
        QFETCH(QSize, size);
        QFETCH(QPoint, at);
        QFETCH(int, colour);

        // Written into the shared m_dir, replacing any earlier row's file of the same name.
        const QString path = m_dir.filePath(name);
        writeFile(path, bytes);
        QTemporaryDir out;
        OverlayHarness h;
        // The odd file comes first, so a picture that loads becomes the output's size.
        h.list.append(path);
        // A 4-by-4 white bitmap, rewritten for every row, so the run always has a second picture
        // after the odd one.
        h.list.append(writeImage(m_dir.filePath("good.bmp"), solidImage(4, 4, Qt::white), "bmp"));
        h.folder = out.path();
        QElapsedTimer timer;
        timer.start();
        const OverlayOutcome outcome = h.run();
        // Taken right after the run, so the checks below are not timed.
        const qint64 elapsed = timer.elapsed();

        QVERIFY(outcome.done);
        const QStringList texts = h.shell.messageTexts();
        // Whatever the file, the run's last message is "Done."; texts is non-empty whenever this
        // passes.
        QCOMPARE(texts.last(), QStringLiteral("Done."));
        if (report.isEmpty()) {
            // One message means only "Done.": nothing was reported for the odd file.
            QCOMPARE(texts.size(), 1);
            const Surface written = readBitmap(out.filePath("output.bmp"));
            QCOMPARE(QSize(written.width(), written.height()), size);
            // White over it changes every channel c to (c + 255) / 2.
            if (at.x() >= 0) {
                const std::int32_t blended = written.pixel(at.x(), at.y());
                int expected = 0;
                // s takes 0, 8 and 16, blending three channels; the top byte of expected stays
                // zero, so the written pixel must have zero there too.
                for (int s = 0; s < 24; s += 8)
                    expected |= average((colour >> s) & 255, 255) << s;
                QCOMPARE(blended, expected);
            }
        } else {
            // The report and "Done.", nothing more.
            QCOMPARE(texts.size(), 2);
            QVERIFY2(texts.first().startsWith(report), qPrintable(texts.first()));
            // Each report also carries this fixed location text, compared character for character.
            QVERIFY(texts.first().contains(QStringLiteral("\r\nin Ferrowind2021/08/31.Form1."
                                                          "PushButton2_Click at line 76\r\r")));
        }
        // A generous bound for a slow machine; a hang or a minutes-long decode fails here.
        QVERIFY2(elapsed < 20000, qPrintable(QString::number(elapsed)));
    }

    // A file cut short while it is read is refused with one report, whether the
    // window's thread or a look-ahead worker reads it; cut after it was read, it
    // loads as it was. Never a crash.
    void fileCutShortWhileReadIsRefused_data()
    {
        // Chooses whether the file to be cut is the first picture or the second one.
        QTest::addColumn<bool>("later");
        QTest::newRow("first image, read by the run itself") << false;
        QTest::newRow("later image, read ahead by a worker") << true;
    }
    void fileCutShortWhileReadIsRefused()
    {
        QFETCH(bool, later);
        QTemporaryDir dir;
        PictureFixtures::Bitmap b;
        b.headerSize = 124;
        b.width = 2500;
        b.height = 2500;
        b.bits = 32;
        b.compression = 3;
        b.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        // 2500 x 2500 pixels of 4 bytes each is 25,000,000 bytes of pixel data; halving the file
        // leaves about 12.5 MB.
        b.pixels = QByteArray::fromHex("102030C0").repeated(qsizetype(2500) * 2500);
        const QByteArray bytes = PictureFixtures::bitmapFile(b);
        // As the first picture this white canvas sets a 2500-by-2500 output, the cut file's own
        // size. small.bmp is the second picture when the cut file comes first.
        const QString canvas =
            writeImage(dir.filePath("canvas.bmp"), solidImage(2500, 2500, Qt::white), "bmp");
        const QString small =
            writeImage(dir.filePath("small.bmp"), solidImage(2, 2, Qt::red), "bmp");
        const QString path = dir.filePath("cut.bmp");
        int refused = 0;
        // The cut races the read, so one attempt may cut only after the file was fully read, and
        // it then loads. Up to six attempts are made, stopping at the first refusal.
        for (int attempt = 0; attempt < 6 && refused == 0; ++attempt) {
            // Rewritten whole each time, since the last attempt left it halved.
            writeFile(path, bytes);
            OverlayHarness h;
            h.list.append(later ? canvas : path);
            h.list.append(later ? path : small);
            h.folder = dir.path();
            OverlayOutcome outcome;
            {
                // Scoped so its destructor stops and joins the thread before the messages are
                // checked.
                Cutter cutter(path);
                outcome = h.run();
            }
            QVERIFY(outcome.done);
            const QStringList texts = h.shell.messageTexts();
            QCOMPARE(texts.last(), QStringLiteral("Done."));
            // Either a report and "Done.", or "Done." alone when the cut came too late to matter.
            QVERIFY2(texts.size() <= 2, qPrintable(texts.join(u'|')));
            if (texts.size() == 2) {
                QVERIFY2(texts.first().startsWith(QStringLiteral("Invalid picture\r\nin Ferrowind"
                                                                 "2021/08/31.Form1.PushButton2_"
                                                                 "Click at line 76\r\r")),
                         qPrintable(texts.first()));
                ++refused;
            }
        }
        // At least one attempt must have hit a cut during the read.
        QVERIFY2(refused > 0, "the file was never cut while it was read");
    }

    // A name swapped for a pipe between any look at it and the open never blocks.
    void nameSwappedForAPipeNeverBlocks()
    {
        QTemporaryDir dir;
        const QString picture =
            writeImage(dir.filePath("picture.bmp"), solidImage(2, 2, Qt::red), "bmp");
        const QByteArray pipe = QFile::encodeName(dir.filePath("pipe"));
        const QByteArray name = QFile::encodeName(dir.filePath("swapped.bmp"));
        // The pipe stays in place as the target of the swapped name; no writer is attached, so
        // opening it for reading would wait.
        QVERIFY(mkfifo(pipe.constData(), 0600) == 0);
        const QByteArray pictureName = QFile::encodeName(picture);
        std::atomic<bool> stop{false};
        std::atomic<int> loads{0};
        std::atomic<bool> blocked{false};
        // Swaps the name between the picture and the pipe as fast as it can.
        std::thread swapper([&] {
            bool isPipe = false;
            while (!stop) {
                // isPipe tells what the name points to now; the other target is linked next,
                // starting with the pipe.
                const QByteArray from = isPipe ? pictureName : pipe;
                // A failed link leaves the old name: the rename then moves nothing new.
                const int linked = ::link(from.constData(), (name + ".new").constData());
                (void)linked;
                ::rename((name + ".new").constData(), name.constData());
                isPipe = !isPipe;
            }
        });
        // A load that does not return is set free by a writer, and counted.
        std::thread watchdog([&] {
            // Starts at -1 so the first check, after two seconds, cannot match a count.
            int seen = -1;
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                if (loads == seen && !stop) {
                    blocked = true;
                    // A non-blocking open for writing fails at once when no reader is waiting.
                    // When a load is stuck opening the pipe, this open completes the load's open,
                    // and the close then gives it end of file.
                    const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                        ::close(fd);
                }
                seen = loads;
            }
        });
        int pipes = 0;
        // Loads of the picture return normally and failures other than PathFileAccess are ignored;
        // only pipe refusals are counted.
        for (int i = 0; i < 30000; ++i) {
            try {
                Picture::Load(dir.filePath("swapped.bmp"));
            } catch (const Failure &failure) {
                pipes += failure.Number == Err::PathFileAccess ? 1 : 0;
            }
            ++loads;
        }
        // The watchdog may still sleep up to two seconds before it sees stop.
        stop = true;
        swapper.join();
        watchdog.join();
        QVERIFY2(!blocked, "a load blocked on the pipe");
        // At least one load must have met the pipe, or the race was never exercised.
        QVERIFY(pipes > 0);
    }

    void nonRegularFilesAreRefusedWithoutHanging_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("report");
        QTest::newRow("named pipe") << "fifo"
                                    << "Path/File access error";
        QTest::newRow("folder named like an image") << "folder"
                                                    << "Path/File access error";
        QTest::newRow("device") << "device"
                                << "Path/File access error";
        QTest::newRow("dangling link") << "dangling"
                                       << "File not found";
    }
    void nonRegularFilesAreRefusedWithoutHanging()
    {
        QFETCH(QString, kind);
        QFETCH(QString, report);
        QTemporaryDir dir;
        QString path = dir.filePath("odd.jpg");
        if (kind == "fifo")
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (kind == "folder")
            QVERIFY(QDir(dir.path()).mkdir("odd.jpg"));
        else if (kind == "device")
            path = QStringLiteral("/dev/zero");
        else
            QVERIFY(QFile::link(dir.filePath("nowhere.jpg"), path));
        OverlayHarness h;
        h.list.append(path);
        h.list.append(writeImage(dir.filePath("good.bmp"), solidImage(2, 2, Qt::red), "bmp"));
        h.folder = dir.path();
        // Its outcome is not checked here; the messages alone are.
        h.run();
        const QStringList texts = h.shell.messageTexts();
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts.first().startsWith(report + QStringLiteral("\r\n")),
                 qPrintable(texts.first()));
        QCOMPARE(texts.last(), QStringLiteral("Done."));
    }
};

QTEST_GUILESS_MAIN(TestHostileImages)
#include "tst_hostileimages.moc"
