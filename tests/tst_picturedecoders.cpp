// Every format decodes to the pixels it defines: the same as the reference decoders
// where they are right, the format's own definition where they are not, and a
// clipped or turned decode gives exactly the pixels of a whole one.
#include "common/Failure.h"
#include "platform/imageio/ColourProfile.h"
#include "platform/imageio/Orientation.h"
#include "platform/imageio/Picture.h"
#include "tests/support/IccFixtures.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace PictureFixtures;
using namespace TestSupport;

namespace {

// Palette entries distinct enough to tell apart.
QList<QRgb> palette(int count)
{
    // Each channel steps by its own amount per entry, modulo 256: entry 0 is (13, 40, 200) and
    // entry 1 is (80, 191, 229).
    QList<QRgb> colours;
    for (int i = 0; i < count; ++i)
        colours << qRgb((i * 67 + 13) & 255, (i * 151 + 40) & 255, (i * 29 + 200) & 255);
    return colours;
}

// Packs indices of bits bits each from the high end of each byte, the way 1-, 4- and 8-bit bitmaps
// store them. The index is (3x + 5y + seed) modulo 2^bits; with 4 bits, x = 0 goes to the high
// nibble of byte 0 and x = 1 to its low nibble.
QByteArray indexRows(int width, int height, int bits, int seed)
{
    QList<QByteArray> rows;
    for (int y = 0; y < height; ++y) {
        // Row bytes round up: 13 pixels of 4 bits take 52 bits, so 7 bytes.
        QByteArray row((width * bits + 7) / 8, '\0');
        for (int x = 0; x < width; ++x) {
            const int index = (x * 3 + y * 5 + seed) % (1 << bits);
            const int bit = x * bits;
            // The shift 8 - bits - bit % 8 puts the index in its slot; for bits = 1 and x = 9, bit
            // is 9 and the index lands at shift 6 of byte 1.
            row[bit / 8] = char(row[bit / 8] | (index << (8 - bits - bit % 8)));
        }
        rows << row;
    }
    return bitmapRows(rows);
}

// Cuts patternSamples into rows of width × bytesPerPixel bytes, top row first, for bitmapRows.
QByteArray rgbRows(int width, int height, int bytesPerPixel, int seed)
{
    const QByteArray samples = patternSamples(width, height, bytesPerPixel, seed);
    QList<QByteArray> rows;
    for (int y = 0; y < height; ++y)
        rows << samples.mid(qsizetype(y) * width * bytesPerPixel, qsizetype(width) * bytesPerPixel);
    return bitmapRows(rows);
}

// The same cut as rgbRows, kept as a list because Png takes its rows one by one.
QList<QByteArray> pngRows(int width, int height, int samplesPerPixel, int seed)
{
    const QByteArray samples = patternSamples(width, height, samplesPerPixel, seed);
    QList<QByteArray> rows;
    for (int y = 0; y < height; ++y)
        rows << samples.mid(qsizetype(y) * width * samplesPerPixel,
                            qsizetype(width) * samplesPerPixel);
    return rows;
}

// One index byte per pixel, row by row, (x + 7y) modulo colours, so neighbouring rows differ.
QByteArray gifIndices(int width, int height, int colours)
{
    QByteArray indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.append(char((x + y * 7) % colours));
    return indices;
}

// Sampling defaults to 2 by 2, the rows named 4:2:0; samples always use seed 3, so pictures of one
// size and component count hold the same samples.
Jpeg jpegOf(int width, int height, int components, int h = 2, int v = 2, bool progressive = false)
{
    Jpeg j;
    j.width = width;
    j.height = height;
    j.components = components;
    j.hSampling = h;
    j.vSampling = v;
    j.progressive = progressive;
    j.samples = patternSamples(width, height, components, 3);
    return j;
}

// The top-left part of whole that a clip keeps. A clip past the picture's edge keeps only what the
// picture has, so 60 x 5 of a 50 x 40 picture is 50 x 5. Rows are copied at three bytes a pixel.
Surface cut(const Surface &whole, QSize clip)
{
    Surface part(std::min(whole.width(), clip.width()), std::min(whole.height(), clip.height()));
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(part.scanLine(y), whole.scanLine(y), size_t(part.width()) * 3);
    return part;
}

// Turns a load into "loaded" or "number description", so a QCOMPARE shows the failure text; the
// default clip, an empty QSize, is what the whole-picture loads here pass.
QString loadOutcome(const QString &path, Surface &out, QSize clip = QSize())
{
    try {
        DecodeRequest request;
        request.clip = clip;
        Picture::LoadInto(path, out, request);
        return QStringLiteral("loaded");
    } catch (const Failure &failure) {
        return QString::number(failure.Number) + u' ' + failure.Description;
    }
}

// A PNG of 16-bit samples, big-endian.
QByteArray samples16(std::initializer_list<quint16> values)
{
    // Two bytes a value, high byte first: 0x1234 becomes 12 34.
    QByteArray out;
    for (quint16 v : values) {
        out.append(char(v >> 8));
        out.append(char(v & 0xFF));
    }
    return out;
}

// The upright picture of a stored one under an EXIF orientation.
Surface turned(const Surface &in, int orientation)
{
    const int w = in.width(), h = in.height();
    const bool swaps = orientation >= 5;
    Surface out(swaps ? h : w, swaps ? w : h);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            // The stored position of each upright pixel for orientations 1 to 8; entry 0 is
            // unused, and from 5 on width and height swap. With orientation 6 on a 5 x 3 picture,
            // out is 3 x 5 and out(2, 0) comes from in(0, 3 - 1 - 2) = in(0, 0), where the
            // orientation rows put the stored top left.
            const QPoint from[9] = {{},
                                    {x, y},
                                    {w - 1 - x, y},
                                    {w - 1 - x, h - 1 - y},
                                    {x, h - 1 - y},
                                    {y, x},
                                    {y, h - 1 - x},
                                    {w - 1 - y, h - 1 - x},
                                    {w - 1 - y, x}};
            out.setPixel(x, y, in.pixel(from[orientation].x(), from[orientation].y()));
        }
    }
    return out;
}

} // namespace

// Each slot decodes files built byte by byte by PictureFixtures and compares the result with a
// reference: Pillow's decode, a whole decode, a second file, or a list of pixels.
class TestPictureDecoders : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Writes bytes under name in the shared directory and returns the path; a later write of the
    // same name replaces the file.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QString path = m_dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

private slots:
    // The one turn table serves both ways: RowSink asks which stored pixel shows
    // upright, the TIFF decoder where a stored pixel lands.
    void orientationTurnsBackWhatItTurns_data()
    {
        // Positions are for a 5 x 3 stored picture; orientations from 5 on give a 3 x 5 upright
        // one.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QPoint>("storedTopLeftLandsAt"); // on a 5 x 3 picture
        QTest::newRow("1 as stored") << 1 << QPoint(0, 0);
        QTest::newRow("2 mirrored") << 2 << QPoint(4, 0);
        QTest::newRow("3 half turn") << 3 << QPoint(4, 2);
        QTest::newRow("4 flipped") << 4 << QPoint(0, 2);
        QTest::newRow("5 transposed") << 5 << QPoint(0, 0);
        QTest::newRow("6 quarter turn clockwise") << 6 << QPoint(2, 0);
        QTest::newRow("7 transversed") << 7 << QPoint(2, 4);
        QTest::newRow("8 quarter turn anticlockwise") << 8 << QPoint(0, 4);
    }
    void orientationTurnsBackWhatItTurns()
    {
        QFETCH(int, orientation);
        QFETCH(QPoint, storedTopLeftLandsAt);
        const int w = 5, h = 3;
        // uprightOf must land every stored pixel inside the upright rectangle, and storedOf must
        // bring it back to where it came from, so the two are inverses over the whole picture.
        QCOMPARE(Orientation::uprightOf(orientation, w, h, 0, 0), storedTopLeftLandsAt);
        const QSize upright = Orientation::swapsAxes(orientation) ? QSize(h, w) : QSize(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QPoint p = Orientation::uprightOf(orientation, w, h, x, y);
                QVERIFY(QRect(QPoint(), upright).contains(p));
                QCOMPARE(Orientation::storedOf(orientation, w, h, p.x(), p.y()), QPoint(x, y));
            }
        }
        // The stored region of a clip holds exactly the stored pixels it shows.
        const QSize kept(upright.width() - 1, upright.height() - 1);
        const QRect region = Orientation::storedRegion(orientation, QSize(w, h), kept);
        // The region's area equals the kept area and it holds every stored pixel a kept one shows,
        // so it holds those pixels and no others; for orientation 1 that is the 4 x 2 rectangle at
        // (0, 0).
        QCOMPARE(region.width() * region.height(), kept.width() * kept.height());
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x)
                QVERIFY(region.contains(Orientation::storedOf(orientation, w, h, x, y)));
        }
    }

    void matchesReferenceDecoder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");

        // 13 x 7 pictures: at 1, 4 and 8 bits a row takes 2, 7 and 13 bytes, none a multiple of
        // four, so every palette row needs padding.
        Bitmap b;
        b.width = 13;
        b.height = 7;
        for (int bits : {1, 4, 8}) {
            b.bits = bits;
            // Full palettes of 2, 16 and 256 entries.
            b.palette = palette(1 << bits);
            b.pixels = indexRows(13, 7, bits, bits);
            QTest::addRow("bitmap, %d bits", bits) << "b.bmp" << bitmapFile(b);
        }
        b.bits = 8;
        b.headerSize = 12;
        QTest::newRow("bitmap, OS/2 header") << "b.bmp" << bitmapFile(b);
        b.headerSize = 40;
        // A negative height stores the rows top-down with the same pixel bytes.
        b.height = -7;
        QTest::newRow("bitmap, top-down") << "b.bmp" << bitmapFile(b);
        b.height = 7;
        // Direct-colour bitmaps carry no palette.
        b.palette.clear();
        b.bits = 24;
        b.pixels = rgbRows(13, 7, 3, 1);
        QTest::newRow("bitmap, 24 bits") << "b.bmp" << bitmapFile(b);
        b.bits = 32;
        b.pixels = rgbRows(13, 7, 4, 2);
        QTest::newRow("bitmap, 32 bits") << "b.bmp" << bitmapFile(b);
        // Runs and literals that cover every pixel.
        b.bits = 8;
        b.width = 6;
        b.height = 2;
        b.compression = 1;
        b.palette = palette(8);
        // Bottom row first: a run of 3 of index 1, then a literal of indices 2, 3 and 4 and an end
        // of line; then a run of 6 of index 5, an end of line and the end of the bitmap. Each row
        // gets exactly 6 pixels.
        b.pixels = QByteArray::fromHex("0301"
                                       "000302030400"
                                       "0000"
                                       "0605"
                                       "0000"
                                       "0001");
        QTest::newRow("bitmap, RLE8") << "b.bmp" << bitmapFile(b);
        b.bits = 4;
        b.compression = 2;
        // Four-bit runs alternate the two nibbles of their byte: 02 12 gives 1, 2; the literal 00
        // 04 34 56 gives 3, 4, 5, 6; 06 67 gives 6, 7, 6, 7, 6, 7.
        b.pixels = QByteArray::fromHex("0212"
                                       "00043456"
                                       "0000"
                                       "0667"
                                       "0000"
                                       "0001");
        QTest::newRow("bitmap, RLE4") << "b.bmp" << bitmapFile(b);

        // Interlaced GIF rows come in four passes starting at rows 0, 4, 2 and 1; these heights
        // include pictures where later passes are empty or hold a single row, as with height 1,
        // where only the first pass has a row.
        for (int height : {1, 2, 3, 4, 5, 6, 7, 9, 17}) {
            Gif g;
            g.screen = g.frame = QSize(5, height);
            g.interlaced = true;
            g.palette = palette(16);
            g.indices = gifIndices(5, height, 16);
            QTest::addRow("interlaced gif, %d rows", height) << "g.gif" << gifFile(g);
        }
        Gif g;
        g.screen = g.frame = QSize(9, 6);
        g.palette = palette(4);
        g.indices = gifIndices(9, 6, 4);
        // One of the four indices is transparent.
        g.transparent = 2;
        QTest::newRow("gif with a transparent index") << "g.gif" << gifFile(g);

        Png p;
        p.width = 11;
        p.height = 5;
        for (int depth : {1, 2, 4, 8}) {
            p.colourType = 0; // grey
            p.depth = depth;
            p.rows.clear();
            for (int y = 0; y < 5; ++y)
                p.rows << QByteArray((11 * depth + 7) / 8, char(0x5A + y * 40));
            QTest::addRow("png, grey %d bits", depth) << "p.png" << pngFile(p);
        }
        p.depth = 8;
        p.colourType = 2; // RGB
        p.rows = pngRows(11, 5, 3, 1);
        QTest::newRow("png, rgb") << "p.png" << pngFile(p);
        p.interlaced = true;
        QTest::newRow("png, rgb interlaced") << "p.png" << pngFile(p);
        p.colourType = 6; // RGBA
        p.rows = pngRows(11, 5, 4, 2);
        QTest::newRow("png, rgba interlaced") << "p.png" << pngFile(p);
        p.interlaced = false;
        QTest::newRow("png, rgba") << "p.png" << pngFile(p);
        p.colourType = 4; // grey and alpha
        p.rows = pngRows(11, 5, 2, 3);
        QTest::newRow("png, grey and alpha") << "p.png" << pngFile(p);
        p.colourType = 3; // palette
        p.palette = palette(16);
        // The alpha list covers only entries 0, 1 and 2 (0, 255 and 128); the entries past it stay
        // opaque.
        p.paletteAlpha = QByteArray::fromHex("00FF80");
        p.rows.clear();
        for (int y = 0; y < 5; ++y)
            p.rows << gifIndices(11, 1, 16).mid(0, 11).replace(0, 1, QByteArray(1, char(y)));
        QTest::newRow("png, palette with alpha") << "p.png" << pngFile(p);

        // 37 x 21 is not a multiple of 8 or 16, so every sampling leaves partial blocks at the
        // right and bottom.
        QTest::newRow("jpeg, 4:2:0") << "j.jpg" << jpegFile(jpegOf(37, 21, 3));
        QTest::newRow("jpeg, 4:2:2") << "j.jpg" << jpegFile(jpegOf(37, 21, 3, 2, 1));
        QTest::newRow("jpeg, 4:4:4") << "j.jpg" << jpegFile(jpegOf(37, 21, 3, 1, 1));
        QTest::newRow("jpeg, grey") << "j.jpg" << jpegFile(jpegOf(37, 21, 1));
        QTest::newRow("jpeg, progressive") << "j.jpg" << jpegFile(jpegOf(37, 21, 3, 2, 2, true));
        // Pillow takes every CMYK file for Adobe's inverted kind, as browsers do.
        Jpeg cmyk = jpegOf(37, 21, 4, 1, 1);
        QTest::newRow("jpeg, Adobe CMYK") << "j.jpg" << jpegFile(cmyk);
        cmyk.adobe = false;
        QTest::newRow("jpeg, CMYK stripped of Adobe's marker") << "j.jpg" << jpegFile(cmyk);
        cmyk = jpegOf(37, 21, 4, 2, 2);
        // YCCK uses 2 by 2 sampling, unlike the CMYK rows.
        cmyk.ycck = true;
        QTest::newRow("jpeg, Adobe YCCK") << "j.jpg" << jpegFile(cmyk);
    }
    void matchesReferenceDecoder()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = write(name, bytes);
        QString error;
        // Pillow's decode is the expected result; error tells why Pillow refused.
        const Surface reference = pillowDecode(path, &error);
        QVERIFY2(!reference.isNull(), qPrintable(QStringLiteral("Pillow: ") + error));
        Surface ours;
        QCOMPARE(loadOutcome(path, ours), QStringLiteral("loaded"));
        // firstDifference names the first pixel that differs.
        QVERIFY2(ours == reference, qPrintable(firstDifference(ours, reference)));
    }

    // A later picture is decoded only as far as the canvas reaches; what is kept
    // is exactly the whole picture's top left, turned pictures included.
    void clippedDecodeIsTheWholeDecodeCut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("upright"); // the same picture without orientation
        QTest::addColumn<int>("orientation");

        // For each orientation, a row with the EXIF segment added and, as the upright picture, the
        // same JPEG without it.
        const auto jpegRows = [](const char *kind, const Jpeg &j, const QList<int> &orientations) {
            const QByteArray plain = jpegFile(j);
            for (int o : orientations)
                QTest::addRow("jpeg %s, orientation %d", kind, o)
                    << "c.jpg" << withExifSegment(plain, exifOrientation(o)) << plain << o;
        };
        // 203 x 150 is a multiple of neither 8 nor 16 in either direction, so clips can end inside
        // a partial block; all eight orientations are tried for 4:2:0 and some of them for the
        // other kinds.
        jpegRows("4:2:0", jpegOf(203, 150, 3), {1, 2, 3, 4, 5, 6, 7, 8});
        jpegRows("4:2:2", jpegOf(203, 150, 3, 2, 1), {1, 3, 6});
        jpegRows("4:4:4", jpegOf(203, 150, 3, 1, 1), {1, 7});
        jpegRows("grey", jpegOf(203, 150, 1), {1, 4});
        jpegRows("progressive", jpegOf(203, 150, 3, 2, 2, true), {1, 2, 3, 5, 8});
        jpegRows("CMYK", jpegOf(203, 150, 4, 1, 1), {1, 6});

        Png p;
        p.width = 61;
        p.height = 43;
        p.colourType = 6;
        p.rows = pngRows(61, 43, 4, 5);
        for (bool interlaced : {false, true}) {
            p.interlaced = interlaced;
            // Cleared before the plain file is made, so only the turned rows carry EXIF; the inner
            // loop leaves it set until this line on the next pass.
            p.exif.clear();
            const QByteArray plain = pngFile(p);
            for (int o : {1, 3, 6, 8}) {
                p.exif = exifOrientation(o).mid(6); // eXIf holds the TIFF structure alone
                QTest::addRow("png%s, orientation %d", interlaced ? " interlaced" : "", o)
                    << "c.png" << pngFile(p) << plain << o;
            }
        }
        p.colourType = 2;
        p.interlaced = false;
        p.exif.clear();
        p.rows = pngRows(61, 43, 3, 6);
        // An empty upright skips the turn check.
        QTest::newRow("png, rgb") << "c.png" << pngFile(p) << QByteArray() << 1;

        for (bool interlaced : {false, true}) {
            Gif g;
            g.screen = QSize(50, 40);
            // A 30 x 33 frame at (7, 3) on a 50 x 40 screen, reaching x = 37 and y = 36, so clips
            // take in both screen-only and frame pixels.
            g.frame = QSize(30, 33);
            g.left = 7;
            g.top = 3;
            g.interlaced = interlaced;
            g.palette = palette(32);
            g.indices = gifIndices(30, 33, 32);
            QTest::addRow("gif%s", interlaced ? ", interlaced" : "")
                << "c.gif" << gifFile(g) << QByteArray() << 1;
        }

        Bitmap b;
        b.width = 45;
        b.height = 31;
        b.pixels = rgbRows(45, 31, 3, 7);
        QTest::newRow("bitmap, 24 bits") << "c.bmp" << bitmapFile(b) << QByteArray() << 1;
        // A negative height stores the rows top-down.
        b.height = -31;
        QTest::newRow("bitmap, 24 bits top-down") << "c.bmp" << bitmapFile(b) << QByteArray() << 1;
        b.height = 31;
        b.bits = 4;
        b.palette = palette(16);
        b.pixels = indexRows(45, 31, 4, 2);
        QTest::newRow("bitmap, 4 bits") << "c.bmp" << bitmapFile(b) << QByteArray() << 1;
        // 124-byte header with compression 3 and four masks, the last one for alpha.
        b.headerSize = 124;
        b.bits = 32;
        b.compression = 3;
        b.palette.clear();
        b.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        b.pixels = rgbRows(45, 31, 4, 8);
        QTest::newRow("bitmap, alpha") << "c.bmp" << bitmapFile(b) << QByteArray() << 1;
        Bitmap rle;
        rle.width = 40;
        rle.height = 30;
        rle.bits = 8;
        rle.compression = 1;
        rle.palette = palette(4);
        // Each row has a run of 10 of index 1, a run of 3 + row mod 20 of index row mod 4, then an
        // end of line. At most 32 of the 40 pixels are set; the rest of each row is left to the
        // decoder.
        for (int row = 0; row < 30; ++row)
            rle.pixels += QByteArray::fromHex("0A01") + char(3 + row % 20) + char(row % 4) +
                          QByteArray::fromHex("0000");
        rle.pixels += QByteArray::fromHex("0001");
        QTest::newRow("bitmap, run-length") << "c.bmp" << bitmapFile(rle) << QByteArray() << 1;
    }
    void clippedDecodeIsTheWholeDecodeCut()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, upright);
        QFETCH(int, orientation);
        const QString path = write(name, bytes);
        Surface whole;
        QCOMPARE(loadOutcome(path, whole), QStringLiteral("loaded"));
        if (!upright.isEmpty()) {
            // The whole decode is turned as the orientation says.
            Surface plain;
            QCOMPARE(loadOutcome(write("plain-" + name, upright), plain), QStringLiteral("loaded"));
            const Surface expected = turned(plain, orientation);
            QVERIFY2(whole == expected, qPrintable(firstDifference(whole, expected)));
        }
        const int w = whole.width(), h = whole.height();
        // Clips smaller than the picture in one or both directions, exactly its size, and larger
        // in one direction, where cut keeps only what exists.
        for (const QSize clip :
             {QSize(1, 1), QSize(17, 9), QSize(w / 2, h), QSize(w, h / 3), QSize(w - 1, h - 1),
              QSize(w, h), QSize(w + 40, 5), QSize(3, h + 40)}) {
            // A 3 x 3 start shows that LoadInto replaces whatever the target held.
            Surface part = Surface(3, 3);
            QCOMPARE(loadOutcome(path, part, clip), QStringLiteral("loaded"));
            const Surface expected = cut(whole, clip);
            QVERIFY2(
                part == expected,
                qPrintable(QStringLiteral("clip %1x%2: ").arg(clip.width()).arg(clip.height()) +
                           firstDifference(part, expected)));
        }
    }

    // A picture whose data is all there loads, even when what follows it (an end
    // marker, a trailer, anything) is missing or damaged; one whose data is cut off
    // anywhere is refused, whatever part of it a caller keeps.
    void cutOffPicturesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("whole"); // empty: refused
        // Drops the two-byte end-of-image marker, asserting that it is what the file ends with.
        const auto withoutEnd = [](const QByteArray &jpeg) {
            Q_ASSERT(jpeg.endsWith("\xFF\xD9"));
            return jpeg.chopped(2);
        };
        const QByteArray baseline = jpegFile(jpegOf(64, 48, 3));
        const QByteArray progressive = jpegFile(jpegOf(64, 48, 3, 2, 2, true));
        Jpeg c = jpegOf(64, 48, 4, 1, 1);
        const QByteArray cmyk = jpegFile(c);
        const QByteArray none;
        QTest::newRow("jpeg without its end marker") << "e.jpg" << withoutEnd(baseline) << baseline;
        QTest::newRow("progressive jpeg without its end marker")
            << "e.jpg" << withoutEnd(progressive) << progressive;
        QTest::newRow("CMYK jpeg without its end marker") << "e.jpg" << withoutEnd(cmyk) << cmyk;
        // 5000 bytes after the end marker.
        QTest::newRow("jpeg followed by junk")
            << "e.jpg" << baseline + QByteArray(5000, 'x') << baseline;
        QTest::newRow("jpeg cut in its data")
            << "e.jpg" << baseline.left(baseline.size() - 40) << none;
        QTest::newRow("CMYK jpeg cut in its data") << "e.jpg" << cmyk.left(cmyk.size() / 2) << none;
        // Half the file followed by an end marker, so the scan data stops early.
        QTest::newRow("jpeg whose data ends at an early end marker")
            << "e.jpg" << baseline.left(baseline.size() / 2) + "\xFF\xD9" << none;
        // Cut right before its last scan: every scan there is whole, but one is missing.
        const qsizetype lastScan = progressive.lastIndexOf(QByteArray::fromHex("FFDA"));
        const qsizetype tables = progressive.lastIndexOf(QByteArray::fromHex("FFC4"), lastScan);
        QTest::newRow("progressive jpeg missing its last scans")
            << "e.jpg" << progressive.left(std::min(lastScan, tables < 0 ? lastScan : tables))
            << none;

        Png p;
        p.width = 40;
        p.height = 30;
        p.rows = pngRows(40, 30, 3, 9);
        const QByteArray png = pngFile(p);
        // The end chunk is 12 bytes: a zero length, its type and its CRC.
        QTest::newRow("png without its end chunk") << "e.png" << png.chopped(12) << png;
        QTest::newRow("png followed by a damaged chunk")
            << "e.png" << png.chopped(12) + QByteArray::fromHex("0000FFFF49444154") + "junk" << png;
        QTest::newRow("png cut in its data") << "e.png" << png.left(png.size() - 30) << none;
        // Every row is there, and then the stream runs on: what follows is no picture
        // data and is not read to its end.
        QByteArray samples;
        // Sixteen rows, each a filter byte of 0 and eight sample bytes.
        for (int y = 0; y < 16; ++y)
            samples += '\0' + QByteArray::fromHex("10305070").repeated(2);
        const QByteArray rows = pngOfStream(8, 16, samples);
        // 3 MiB of stream after the rows; the next row cuts that surplus at three quarters, and
        // the row after it cuts inside the rows themselves.
        const qsizetype surplus = qsizetype(3) << 20;
        QTest::newRow("png whose stream runs on past its rows")
            << "e.png" << pngOfStream(8, 16, samples, surplus) << rows;
        QTest::newRow("png whose stream runs on past its rows, cut there")
            << "e.png" << pngOfStream(8, 16, samples, surplus, surplus * 3 / 4) << rows;
        QTest::newRow("png of such a stream cut in its rows")
            << "e.png" << pngOfStream(8, 16, samples, surplus, 33 + 8 + 2 + 5 + 80) << none;

        Gif g;
        g.screen = g.frame = QSize(40, 30);
        g.palette = palette(16);
        g.indices = gifIndices(40, 30, 16);
        const QByteArray gif = gifFile(g);
        // A GIF's trailer is its last byte.
        QTest::newRow("gif without its trailer") << "e.gif" << gif.chopped(1) << gif;
        QTest::newRow("gif cut in its data") << "e.gif" << gif.left(gif.size() - 40) << none;

        Bitmap rle;
        rle.width = 4;
        rle.height = 2;
        rle.bits = 8;
        rle.compression = 1;
        rle.palette = palette(3);
        // Rows of 4: a run of 4 of index 1, an end of line, a run of 4 of index 2, an end of line
        // and the end of the bitmap.
        rle.pixels = QByteArray::fromHex("0401"
                                         "0000"
                                         "0402"
                                         "0000"
                                         "0001");
        const QByteArray whole = bitmapFile(rle);
        // Drops the end-of-bitmap code after both rows have ended.
        rle.pixels.chop(2);
        QTest::newRow("run-length bitmap whose rows all end, without its end code")
            << "e.bmp" << bitmapFile(rle) << whole;
        // Stops after a run length with no index byte.
        rle.pixels = QByteArray::fromHex("0401"
                                         "0000"
                                         "02");
        QTest::newRow("run-length bitmap cut off") << "e.bmp" << bitmapFile(rle) << none;
        // A literal of 5 indices with only 3 present.
        rle.pixels = QByteArray::fromHex("0401"
                                         "0000"
                                         "0005"
                                         "010201");
        QTest::newRow("run-length bitmap cut in a literal") << "e.bmp" << bitmapFile(rle) << none;
    }
    void cutOffPicturesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, whole);
        const QString path = write(name, bytes);
        // With no clip and with a 2 x 2 clip, refused files must be refused, and loaded ones must
        // match the whole file under the same clip.
        for (const QSize clip : {QSize(), QSize(2, 2)}) {
            Surface ours;
            const QString outcome = loadOutcome(path, ours, clip);
            if (whole.isEmpty()) {
                QCOMPARE(outcome, QStringLiteral("481 Invalid picture"));
                continue;
            }
            QCOMPARE(outcome, QStringLiteral("loaded"));
            Surface expected;
            QCOMPARE(loadOutcome(write("whole-" + name, whole), expected, clip),
                     QStringLiteral("loaded"));
            QVERIFY2(ours == expected, qPrintable(firstDifference(ours, expected)));
        }
    }

    // Where the reference decoders are wrong or refuse, the format's definition
    // decides: every pixel of the expected picture, row by row from the top.
    void decodesToDefinedPixels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("pixels");
        // c packs a colour the way the decoded pixels hold it.
        const auto c = [](int r, int g, int b) { return colourValue(r, g, b); };
        const int white = c(255, 255, 255);
        // Little-endian values of bytes bytes each, the order bitmap pixels lie in.
        const auto le = [](std::initializer_list<quint32> values, int bytes) {
            QByteArray out;
            for (quint32 v : values)
                for (int i = 0; i < bytes; ++i)
                    out.append(char((v >> (8 * i)) & 0xFF));
            return out;
        };
        // Rounds v out of max onto 0 to 255: scaled(512, 1023) = (130560 + 511) / 1023 = 128.
        const auto scaled = [](quint32 v, quint32 max) { return int((v * 255 + max / 2) / max); };

        Bitmap b;
        b.width = 3;
        b.height = 1;
        b.bits = 32;
        b.compression = 3;
        // Red in bits 20 to 29, green in 10 to 19, blue in 0 to 9; the top two bits are outside
        // every mask.
        b.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
        b.pixels = le(
            {1023u << 20 | 512u << 10 | 0, 0u << 20 | 1u << 10 | 1022, 300u << 20 | 700u << 10 | 5},
            4);
        QTest::newRow("bitmap, 10-bit masks")
            << "m.bmp" << bitmapFile(b) << QSize(3, 1)
            << QList<int>{c(255, scaled(512, 1023), 0), c(0, scaled(1, 1023), scaled(1022, 1023)),
                          c(scaled(300, 1023), scaled(700, 1023), scaled(5, 1023))};
        b.bits = 16;
        // 5-6-5 masks: red 31 gives 255, and green 32 of 63 gives scaled(32, 63) = (8160 + 31) /
        // 63 = 130.
        b.masks = {0xF800, 0x07E0, 0x001F};
        b.pixels = bitmapRows({le({31u << 11 | 32u << 5 | 16, 1u << 11 | 63u << 5 | 1, 0}, 2)});
        QTest::newRow("bitmap, 5-6-5 masks")
            << "m.bmp" << bitmapFile(b) << QSize(3, 1)
            << QList<int>{c(255, scaled(32, 63), scaled(16, 31)),
                          c(scaled(1, 31), 255, scaled(1, 31)), c(0, 0, 0)};
        b.bits = 32;
        // A zero green mask gives green 0 whatever the pixel holds, even for 0xFFFFFFFF.
        b.masks = {0x00FF0000, 0, 0x000000FF};
        b.pixels = le({0x00102030, 0xFFFFFFFF, 0}, 4);
        QTest::newRow("bitmap, masks leaving green out")
            << "m.bmp" << bitmapFile(b) << QSize(3, 1)
            << QList<int>{c(0x10, 0, 0x30), c(255, 0, 255), c(0, 0, 0)};
        b.bits = 16;
        b.compression = 0;
        b.masks.clear();
        // Without masks, 16-bit pixels split 5-5-5 with red in bits 10 to 14; 0x7FFF sets every
        // channel to 31, which is white.
        b.pixels = bitmapRows({le({16u << 10 | 31u << 5 | 1, 0x7FFF, 1u << 10}, 2)});
        QTest::newRow("bitmap, 16 bits without masks")
            << "m.bmp" << bitmapFile(b) << QSize(3, 1)
            << QList<int>{c(scaled(16, 31), 255, scaled(1, 31)), white, c(scaled(1, 31), 0, 0)};
        // Compression 6 with an alpha mask; each channel has 4 bits.
        b.compression = 6;
        b.masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
        b.pixels = bitmapRows({le({0xFF00, 0x80F0, 0x0FFF}, 2)});
        // Lays v at alpha a over white with rounding: over(0, 136) = (0 + 255 × 119 + 127) / 255 =
        // 119.
        const auto over = [](int v, int a) { return (v * a + 255 * (255 - a) + 127) / 255; };
        // 0xFF00 is opaque red; 0x80F0 is green at alpha 8 of 15, scaled to 136; 0x0FFF has alpha
        // 0 and shows white.
        QTest::newRow("bitmap, 4-bit alpha mask")
            << "m.bmp" << bitmapFile(b) << QSize(3, 1)
            << QList<int>{c(255, 0, 0), c(over(0, scaled(8, 15)), 255, over(0, scaled(8, 15))),
                          white};
        b.headerSize = 124;
        b.bits = 32;
        b.compression = 3;
        b.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        b.pixels = le({0x00102030, 0x00FF0000, 0x00000000}, 4);
        // With every alpha byte zero, the alpha mask is ignored and the black third pixel stays
        // black; once a pixel has alpha, as in the next row, alpha 0 is transparent and the third
        // pixel turns white.
        QTest::newRow("bitmap, alpha mask with all alpha zero is opaque")
            << "a.bmp" << bitmapFile(b) << QSize(3, 1)
            << QList<int>{c(0x10, 0x20, 0x30), c(255, 0, 0), c(0, 0, 0)};
        b.pixels = le({0x80102030, 0xFFFF0000, 0x00000000}, 4);
        QTest::newRow("bitmap, alpha in use")
            << "a.bmp" << bitmapFile(b) << QSize(3, 1)
            << QList<int>{c(over(0x10, 128), over(0x20, 128), over(0x30, 128)), c(255, 0, 0),
                          white};

        Bitmap rle;
        rle.width = 4;
        rle.height = 3;
        rle.bits = 8;
        rle.compression = 1;
        rle.palette = {qRgb(10, 20, 30), qRgb(200, 0, 0)};
        // A run of 2 of index 1 on the bottom row, then the end of the bitmap; pixels never
        // reached are white. The expected list runs from the top row, so the red pair sits in its
        // last row.
        rle.pixels = QByteArray::fromHex("0201"
                                         "0001");
        QTest::newRow("run-length bitmap ending early")
            << "r.bmp" << bitmapFile(rle) << QSize(4, 3)
            << QList<int>{white,        white,        white, white, //
                          white,        white,        white, white, //
                          c(200, 0, 0), c(200, 0, 0), white, white};
        // Bottom row: one pixel of index 0, then a delta of 1 right and 1 up to x = 2 of the
        // middle row, which gets one pixel of index 1; the end of line moves to the top row, which
        // gets four of index 0.
        rle.pixels = QByteArray::fromHex("0100"
                                         "00020101"
                                         "0101"
                                         "0000"
                                         "0400"
                                         "0001");
        QTest::newRow("run-length bitmap with a skip")
            << "r.bmp" << bitmapFile(rle) << QSize(4, 3)
            << QList<int>{c(10, 20, 30), c(10, 20, 30), c(10, 20, 30), c(10, 20, 30), //
                          white,         white,         c(200, 0, 0),  white,         //
                          c(10, 20, 30), white,         white,         white};
        rle.bits = 4;
        rle.compression = 2;
        rle.width = 3;
        rle.height = 1;
        // A literal of three four-bit indices, 1, 0 and 1, padded to two bytes; the fourth nibble
        // is not drawn.
        rle.pixels = QByteArray::fromHex("0003"
                                         "1010"
                                         "0001");
        QTest::newRow("run-length bitmap, odd literal of four bits")
            << "r.bmp" << bitmapFile(rle) << QSize(3, 1)
            << QList<int>{c(200, 0, 0), c(10, 20, 30), c(200, 0, 0)};

        Png p;
        p.width = 3;
        p.height = 1;
        p.depth = 16;
        p.colourType = 2;
        // Only an exact match of all three 16-bit samples is transparent; the second pixel differs
        // from it in blue by one and keeps its colour.
        p.transparent = QList<quint16>{0x1234, 0x5678, 0x9ABC};
        p.rows = {samples16({0x1234, 0x5678, 0x9ABC, 0x1234, 0x5678, 0x9ABD, 0xFFFF, 0x8000, 0})};
        // Rounds a 16-bit sample to 8 bits: of16(0x8000) = (32768 × 255 + 32767) / 65535 = 128.
        const auto of16 = [](int v) { return (v * 255 + 32767) / 65535; };
        QTest::newRow("png, 16 bits with a transparent colour")
            << "t.png" << pngFile(p) << QSize(3, 1)
            << QList<int>{white, c(of16(0x1234), of16(0x5678), of16(0x9ABD)),
                          c(255, of16(0x8000), 0)};
        p.colourType = 0;
        // 0x0101 matches and is white; 0x0102 does not, though both round to 1 in 8 bits.
        p.transparent = QList<quint16>{0x0101};
        p.rows = {samples16({0x0101, 0x0102, 0xFEFF})};
        QTest::newRow("png, 16-bit grey with a transparent level")
            << "t.png" << pngFile(p) << QSize(3, 1)
            << QList<int>{white, c(of16(0x0102), of16(0x0102), of16(0x0102)),
                          c(of16(0xFEFF), of16(0xFEFF), of16(0xFEFF))};

        Gif g;
        g.screen = QSize(3, 2);
        g.frame = QSize(1, 1);
        g.left = 1;
        g.top = 1;
        g.palette = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
        g.indices = QByteArray(1, '\1');
        // A 1 x 1 frame of index 1 at (1, 1) on a 3 x 2 screen: the picture has the screen's size,
        // and only entry 4 of the list, pixel (1, 1), has colour.
        QTest::newRow("gif frame on a larger screen")
            << "s.gif" << gifFile(g) << QSize(3, 2)
            << QList<int>{white, white, white, white, c(4, 5, 6), white};
        g.screen = QSize(1, 1);
        // The screen is 1 x 1, but the frame sits at (1, 1), so the picture grows to 2 x 2 to hold
        // it.
        QTest::newRow("gif frame past its screen")
            << "s.gif" << gifFile(g) << QSize(2, 2) << QList<int>{white, white, white, c(4, 5, 6)};
        // Further from the screen than its own size: it does not grow the picture.
        g.screen = QSize(3, 2);
        g.left = 40;
        g.top = 30;
        QTest::newRow("gif frame far off its screen")
            << "s.gif" << gifFile(g) << QSize(3, 2) << QList<int>(6, white);
    }
    void decodesToDefinedPixels()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QList<int>, pixels);
        Surface expected(size.width(), size.height());
        for (int i = 0; i < pixels.size(); ++i)
            expected.setPixel(i % size.width(), i / size.width(), pixels[i]);
        Surface ours;
        QCOMPARE(loadOutcome(write(name, bytes), ours), QStringLiteral("loaded"));
        QVERIFY2(ours == expected, qPrintable(firstDifference(ours, expected)));
    }

    // Adobe's files store the inks inverted; a file whose APP14 marker a metadata
    // stripper removed still does, and gives the same colours.
    void cmykJpegsGiveTheirColours_data()
    {
        QTest::addColumn<bool>("adobe");
        QTest::addColumn<bool>("ycck");
        QTest::newRow("CMYK without Adobe's marker") << false << false;
        QTest::newRow("Adobe CMYK") << true << false;
        QTest::newRow("Adobe YCCK") << true << true;
    }
    void cmykJpegsGiveTheirColours()
    {
        QFETCH(bool, adobe);
        QFETCH(bool, ycck);
        // Four 8 x 8 blocks of ink: cyan, magenta and yellow at full strength, and
        // half black; each gives the colour that ink leaves on white paper.
        const int inks[4][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 128}};
        // Half black at 128 leaves 255 - 128 = 127 in each channel.
        const int colours[4][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {127, 127, 127}};
        Jpeg j;
        j.width = 32;
        j.height = 8;
        j.components = 4;
        j.adobe = adobe;
        j.ycck = ycck;
        j.hSampling = j.vSampling = 1;
        j.quality = 100;
        // Samples hold 255 minus each ink, so full cyan is stored as 0 in the first component.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x)
                for (int i = 0; i < 4; ++i)
                    j.samples.append(char(255 - inks[x / 8][i]));
        Surface ours;
        QCOMPARE(loadOutcome(write("cmyk.jpg", jpegFile(j)), ours), QStringLiteral("loaded"));
        for (int block = 0; block < 4; ++block) {
            // Sampled at the centre of each 8 x 8 block, four pixels from its edges; the low byte
            // is checked against the first (red) entry of colours.
            const std::int32_t got = ours.pixel(block * 8 + 4, 4);
            for (int i = 0; i < 3; ++i)
                QVERIFY2(std::abs(((got >> (8 * i)) & 255) - colours[block][i]) <= 3,
                         qPrintable(QStringLiteral("block %1: %2").arg(block).arg(got, 6, 16)));
        }
    }

    // An embedded profile turns the stored values into sRGB as lcms2 does: within a
    // level where the matrix/TRC tables round, exactly where lcms2 itself converts.
    // sRGB's own profile changes nothing, and neither does a profile with colour
    // management off. A clipped decode is the whole one cut.
    void profilesTurnIntoSrgb_data()
    {
        using IccFixtures::Space;
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("plain"); // the same picture without its profile
        QTest::addColumn<QByteArray>("profile");
        // A tolerance of -1 expects the plain decode unchanged, 0 expects toSrgb's result exactly,
        // and 1 allows a difference of one level.
        QTest::addColumn<int>("tolerance"); // -1: the plain picture's pixels exactly

        const QByteArray photo = jpegFile(jpegOf(67, 43, 3, 1, 1));
        const auto jpegRow = [&](const char *tag, const QByteArray &profile, int tolerance) {
            QTest::newRow(tag) << "c.jpg" << IccFixtures::withIccSegments(photo, profile) << photo
                               << profile << tolerance;
        };
        jpegRow("jpeg, Adobe RGB", IccFixtures::rgbProfile(Space::AdobeRgb), 1);
        jpegRow("jpeg, Display P3", IccFixtures::rgbProfile(Space::DisplayP3), 1);
        jpegRow("jpeg, ProPhoto", IccFixtures::rgbProfile(Space::ProPhoto), 1);
        jpegRow("jpeg, BT.2020", IccFixtures::rgbProfile(Space::Bt2020), 1);
        jpegRow("jpeg, Adobe RGB as tables", IccFixtures::rgbTableProfile(Space::AdobeRgb), 0);
        jpegRow("jpeg, sRGB", IccFixtures::rgbProfile(Space::Srgb), -1);
        const QByteArray adobe = IccFixtures::rgbProfile(Space::AdobeRgb);
        QTest::newRow("jpeg, profile in chunks of 100 bytes")
            << "c.jpg" << IccFixtures::withIccSegments(photo, adobe, 100) << photo << adobe << 1;
        // The turned file and its plain counterpart both carry orientation 6, so both decodes are
        // compared upright.
        const QByteArray turned = withExifSegment(photo, exifOrientation(6));
        QTest::newRow("jpeg, turned")
            << "c.jpg" << IccFixtures::withIccSegments(turned, adobe) << turned << adobe << 1;
        const QByteArray grey = jpegFile(jpegOf(67, 43, 1));
        QTest::newRow("jpeg, grey")
            << "c.jpg" << IccFixtures::withIccSegments(grey, IccFixtures::greyProfile()) << grey
            << IccFixtures::greyProfile() << 0;

        Png p;
        p.width = 45;
        p.height = 29;
        p.rows = pngRows(45, 29, 3, 4);
        const QByteArray plainPng = pngFile(p);
        p.icc = IccFixtures::rgbProfile(Space::DisplayP3);
        QTest::newRow("png, Display P3") << "c.png" << pngFile(p) << plainPng << p.icc << 1;
        p.interlaced = true;
        const QByteArray interlaced = pngFile(p);
        p.icc.clear();
        // The plain file is the same interlaced PNG with its profile removed.
        QTest::newRow("png, interlaced, Display P3")
            << "c.png" << interlaced << pngFile(p) << IccFixtures::rgbProfile(Space::DisplayP3)
            << 1;
        p.interlaced = false;
        p.colourType = 4; // grey and alpha
        p.rows = pngRows(45, 29, 2, 5);
        const QByteArray plainGrey = pngFile(p);
        p.icc = IccFixtures::greyProfile();
        QTest::newRow("png, grey and alpha") << "c.png" << pngFile(p) << plainGrey << p.icc << 0;
    }
    void profilesTurnIntoSrgb()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, profile);
        QFETCH(int, tolerance);
        Surface stored;
        QCOMPARE(loadOutcome(write(QStringLiteral("plain-") + name, plain), stored),
                 QStringLiteral("loaded"));
        const QString path = write(name, bytes);
        Surface ours;
        QCOMPARE(loadOutcome(path, ours), QStringLiteral("loaded"));
        // With tolerance -1 the plain decode is expected as it is; otherwise toSrgb converts it
        // with the profile.
        const Surface expected = tolerance < 0 ? stored : IccFixtures::toSrgb(stored, profile);
        const int most = std::max(tolerance, 0);
        const QString difference = firstDifference(ours, expected, most);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        if (tolerance > 0) // a picture that shows the conversion at all
            QVERIFY(!firstDifference(ours, stored).isEmpty());

        Surface clipped;
        QCOMPARE(loadOutcome(path, clipped, QSize(23, 11)), QStringLiteral("loaded"));
        // The clipped load must equal the converted whole load cut to 23 x 11.
        QVERIFY(clipped == cut(ours, QSize(23, 11)));

        // With colour management off, the load must give the stored values; it is switched back on
        // before the comparison, which would return from the slot on failure and leave it off.
        ColourProfile::setEnabled(false);
        Surface raw;
        const QString outcome = loadOutcome(path, raw);
        ColourProfile::setEnabled(true);
        QCOMPARE(outcome, QStringLiteral("loaded"));
        QVERIFY(raw == stored);
    }

    // A profile that cannot be used leaves the stored values as they are, one whose
    // header lies about what lcms2 does not need still converts; the picture loads.
    void damagedProfilesLoad_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("converted");
        const QByteArray photo = jpegFile(jpegOf(67, 43, 3, 1, 1));
        const QByteArray adobe = IccFixtures::rgbProfile(IccFixtures::Space::AdobeRgb);
        const auto with = [&](const QByteArray &profile) {
            return IccFixtures::withIccSegments(photo, profile);
        };
        // Copies the Adobe RGB profile with the hex bytes written over it at offset at.
        const auto patched = [&](qsizetype at, const char *hex) {
            QByteArray bytes = adobe;
            const QByteArray patch = QByteArray::fromHex(hex);
            bytes.replace(at, patch.size(), patch);
            return bytes;
        };
        QTest::newRow("grey profile on colour") << with(IccFixtures::greyProfile()) << false;
        QTest::newRow("Lab profile on colour") << with(IccFixtures::labProfile()) << false;
        QTest::newRow("CMYK profile on colour")
            << with(IccFixtures::cmykLabelledProfile()) << false;
        // Byte 128 of an ICC profile begins the tag table with its count, here made 0x7FFFFFFF.
        QTest::newRow("lying tag count") << with(patched(128, "7FFFFFFF")) << false;
        // The four bytes after the rXYZ signature in the tag table are its offset, pointed far
        // past the profile's end.
        QTest::newRow("red colorant past the end")
            << with(patched(adobe.indexOf("rXYZ", 128) + 4, "00FFFF00")) << false;
        QTest::newRow("cut in half") << with(adobe.left(adobe.size() / 2)) << false;
        QTest::newRow("not a profile") << with(QByteArray(300, 'x')) << false;
        QByteArray missing = IccFixtures::withIccSegments(photo, adobe, 100);
        // The second ICC_PROFILE identifier marks the second chunk; the removal takes its 2-byte
        // marker and 2-byte length, the 12-byte identifier, the 2 sequence bytes and its 100 bytes
        // of profile.
        const qsizetype second = missing.indexOf("ICC_PROFILE", missing.indexOf("ICC_PROFILE") + 1);
        missing.remove(second - 4, 4 + 12 + 2 + 100);
        QTest::newRow("a chunk missing") << missing << false;
        // lcms2 holds the size to the bytes there are.
        QTest::newRow("claiming 4 GB") << with(patched(0, "FFFFFFF0")) << true;
    }
    void damagedProfilesLoad()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, converted);
        Surface stored;
        QCOMPARE(loadOutcome(write(QStringLiteral("plain.jpg"), jpegFile(jpegOf(67, 43, 3, 1, 1))),
                             stored),
                 QStringLiteral("loaded"));
        Surface ours;
        QCOMPARE(loadOutcome(write(QStringLiteral("bad.jpg"), bytes), ours),
                 QStringLiteral("loaded"));
        // Converted rows must match the Adobe RGB conversion within one level; the others must
        // equal the stored decode exactly.
        const Surface expected =
            converted
                ? IccFixtures::toSrgb(stored, IccFixtures::rgbProfile(IccFixtures::Space::AdobeRgb))
                : stored;
        const QString difference = firstDifference(ours, expected, converted ? 1 : 0);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
};

QTEST_GUILESS_MAIN(TestPictureDecoders)
#include "tst_picturedecoders.moc"
