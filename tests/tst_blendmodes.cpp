/*
 * Checks the overlay blend modes at three levels: the text form of a mode, the per-path kernels
 * against exact integer arithmetic, and whole runs against a pixel-by-pixel recomputation. Each
 * kernel test forces one SIMD path through ForceBlendPathForTesting, skips it when the processor
 * lacks that path, and restores the previous path with a scope guard. Run tests write every entry
 * as a BMP (or junk text for an unreadable entry), drive an OverlayHarness, then compare each
 * saved step and output.bmp with reference(). cleanup puts the median band budget back after every
 * test function, because some data rows shrink it.
 */
#include "overlay/BlendKernel.h"
#include "overlay/BlendMode.h"
#include "overlay/Combiner.h"
#include "overlay/MedianRun.h"
#include "overlay/OverlayRun.h"
#include "platform/imageio/Surface.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

using namespace TestSupport;

// Registering both types lets them serve as QTest data columns and be read back with QFETCH;
// addColumn for a custom type fails to compile without it.
Q_DECLARE_METATYPE(BlendChoice)
Q_DECLARE_METATYPE(BlendPath)

namespace {

// Fixed middle part of every expected error message; the harness's message texts are compared
// whole, so this must match what the run emits character for character.
const QString Location = QStringLiteral("in Ferrowind2021/08/31.Form1.PushButton2_Click ");
const QString Tail =
    QStringLiteral("\r\rPlease email screenshot of this message to support@quorvane.org");

// Builds the full text the run shows for an error: the description, CR LF, the fixed location, "at
// line " with the given number, then the fixed tail.
QString report(const QString &description, int line)
{
    return description + QStringLiteral("\r\n") + Location + QStringLiteral("at line ") +
           QString::number(line) + Tail;
}

// Builds a BlendChoice from a mode and a fade in thousandths, so 500 means a factor of 0.5;
// parse_data expects a bare "trails" to carry 960.
BlendChoice choice(BlendMode mode, int fadePermille = BlendChoice::DefaultFadePermille)
{
    BlendChoice c;
    c.mode = mode;
    c.fadePermille = fadePermille;
    return c;
}

// Channel values spread over the whole range, 0 and 255 among them.
QImage noiseImage(int width, int height, int seed)
{
    // RGB32 keeps the alpha fixed, so qRgb values round-trip through a BMP file unchanged.
    QImage image(width, height, QImage::Format_RGB32);
    // Mixes the seed by multiply-add so that neighbouring seeds start from unrelated states.
    quint32 state = quint32(seed) * 2654435761u + 12345u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int channel[3];
            for (int &c : channel) {
                // One linear congruential step; the channel comes from the top byte because the
                // low bits of such a generator repeat with short periods.
                state = state * 1664525u + 1013904223u;
                c = int(state >> 24);
                // Every eighth value at an end of the range.
                if ((state >> 8 & 7) == 0)
                    c = (state >> 12 & 1) ? 255 : 0;
            }
            // The three generated values become red, green and blue in that order.
            image.setPixel(x, y, qRgb(channel[0], channel[1], channel[2]));
        }
    }
    return image;
}

// n / d taken to the nearest integer, halves to the even neighbour, by long division.
int roundedHalfEven(long long n, long long d)
{
    // Relies on n >= 0 and d > 0, as every caller passes; a negative n would meet C++'s truncating
    // remainder. Example: 5 / 2 gives q 2, r 1, a tie with q even, so 2; 7 / 2 gives q 3, a tie
    // with q odd, so 4; 11 / 4 gives r 3, more than half, so 3.
    const long long q = n / d, r = n % d;
    if (2 * r > d || (2 * r == d && q % 2 == 1))
        return int(q + 1);
    return int(q);
}

// The mode's result over the readable images (null entries are unreadable), by
// the definitions: canvas of the first readable image, white where an image does
// not reach.
QImage reference(const BlendChoice &mode, const QList<std::optional<QImage>> &entries)
{
    // Only readable entries take part; an unreadable one contributes nothing, not even white.
    QList<QImage> images;
    for (const std::optional<QImage> &entry : entries) {
        if (entry)
            images << *entry;
    }
    // first() needs at least one readable image; the test only asks for steps where one was read.
    const QSize canvas = images.first().size();
    QImage out(canvas, QImage::Format_RGB32);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            int result[3];
            for (int c = 0; c < 3; ++c) {
                std::vector<int> v;
                for (const QImage &image : std::as_const(images)) {
                    // A pixel outside a smaller image counts as white, while parts of larger
                    // images beyond the canvas are simply never visited, which crops them.
                    const QRgb rgb = image.valid(x, y) ? image.pixel(x, y) : qRgb(255, 255, 255);
                    v.push_back(c == 0 ? qRed(rgb) : c == 1 ? qGreen(rgb) : qBlue(rgb));
                }
                // The count of readable images, widened so the mean's division uses long long
                // arithmetic.
                const long long m = qsizetype(v.size());
                int r = 0;
                switch (mode.mode) {
                case BlendMode::Halving:
                    // Halving folds images in one at a time, each step averaging the running
                    // result with the next value and rounding; earlier images weigh less. Example
                    // 10, 20, 31: 15, then 46 / 2 = 23.
                    r = v[0];
                    for (size_t k = 1; k < v.size(); ++k)
                        r = roundedHalfEven(r + v[k], 2);
                    break;
                case BlendMode::Mean: {
                    // Unlike halving, the mean rounds only once, over the whole sum: 10, 20, 31
                    // give 61 / 3 = 20.
                    long long sum = 0;
                    for (int value : v)
                        sum += value;
                    r = roundedHalfEven(sum, m);
                    break;
                }
                case BlendMode::Median:
                    std::sort(v.begin(), v.end());
                    // An even count averages the two middle values with half-even rounding: 3 and
                    // 8 give 11 / 2, a tie with q 5 odd, so 6.
                    r = m % 2 ? v[size_t(m / 2)]
                              : roundedHalfEven(v[size_t(m / 2 - 1)] + v[size_t(m / 2)], 2);
                    break;
                case BlendMode::Lighten:
                    r = *std::max_element(v.begin(), v.end());
                    break;
                case BlendMode::Darken:
                    r = *std::min_element(v.begin(), v.end());
                    break;
                case BlendMode::Trails:
                    // Each step fades the running result by fadePermille / 1000 and keeps the
                    // brighter of that and the new value. Example fade 500, result 200, next 50:
                    // max(100, 50) = 100.
                    r = v[0];
                    for (size_t k = 1; k < v.size(); ++k)
                        r = std::max(roundedHalfEven(1LL * mode.fadePermille * r, 1000), v[k]);
                    break;
                }
                result[c] = r;
            }
            out.setPixel(x, y, qRgb(result[0], result[1], result[2]));
        }
    }
    return out;
}

using Entries = QList<std::optional<QImage>>;

} // namespace

class TestBlendModes : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object and holds input files for tests that make no directory of
    // their own.
    QTemporaryDir m_dir;

private slots:
    // Runs after every test function and data row, so a row that set a budget of one row cannot
    // carry it into the next test.
    void cleanup() { SetMedianBandBudgetForTesting(0); }

    // Valid rows give the parsed choice and its canonical text; invalid rows cover wrong case,
    // other words, an argument on a mode without one, zero, less than a thousandth, more than one,
    // exponents, a lone dot and spaces.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<BlendChoice>("expected");
        QTest::addColumn<QString>("written");
        const auto ok = [](const char *text, BlendChoice c, const char *written) {
            QTest::newRow(text) << QString::fromLatin1(text) << true << c
                                << QString::fromLatin1(written);
        };
        const auto bad = [](const char *text) {
            QTest::newRow(text) << QString::fromLatin1(text) << false << BlendChoice() << QString();
        };
        ok("halving", choice(BlendMode::Halving), "halving");
        ok("mean", choice(BlendMode::Mean), "mean");
        ok("median", choice(BlendMode::Median), "median");
        ok("lighten", choice(BlendMode::Lighten), "lighten");
        ok("darken", choice(BlendMode::Darken), "darken");
        ok("trails", choice(BlendMode::Trails, 960), "trails=0.96");
        ok("trails=0.5", choice(BlendMode::Trails, 500), "trails=0.5");
        ok("trails=.25", choice(BlendMode::Trails, 250), "trails=0.25");
        ok("trails=1", choice(BlendMode::Trails, 1000), "trails=1");
        ok("trails=1.000", choice(BlendMode::Trails, 1000), "trails=1");
        ok("trails=0.001", choice(BlendMode::Trails, 1), "trails=0.001");
        bad("");
        bad("Mean");
        bad("average");
        bad("mean=0.5");
        bad("trails=");
        bad("trails=0");
        bad("trails=0.000");
        bad("trails=0.0005");
        bad("trails=1.001");
        bad("trails=1.5");
        bad("trails=-0.5");
        bad("trails=1e-1");
        bad("trails=.");
        bad("trails= 0.5");
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(BlendChoice, expected);
        QFETCH(QString, written);
        const std::optional<BlendChoice> parsed = ParseBlendChoice(text);
        QCOMPARE(parsed.has_value(), valid);
        if (!valid)
            return;
        // The canonical text must be what BlendChoiceText writes and must parse back to the same
        // choice, so "trails=1.000" and "trails=1" meet at one form.
        QVERIFY(*parsed == expected);
        QCOMPARE(BlendChoiceText(*parsed), written);
        QVERIFY(ParseBlendChoice(written) == expected);
    }

    // Every quotient the mean can meet, against long division, on each path the
    // processor has, with incoming bytes and white in one row.
    void meanStepIsExact_data()
    {
        QTest::addColumn<BlendPath>("path");
        QTest::newRow("scalar") << BlendPath::Scalar;
        QTest::newRow("sse2") << BlendPath::Sse2;
        QTest::newRow("avx2") << BlendPath::Avx2;
    }
    void meanStepIsExact()
    {
        QFETCH(BlendPath, path);
        if (!BlendPathAvailable(path))
            QSKIP("this processor lacks the path");
        // ForceBlendPathForTesting returns the path it replaced; the guard puts it back even when
        // QFAIL returns early, so later tests run on the usual path.
        const BlendPath before = ForceBlendPathForTesting(path);
        const auto restore = qScopeGuard([before] { ForceBlendPathForTesting(before); });
        // Counts around 255, 256 and 257 sit where byte-wide sums and divisors change size; the
        // largest ones check sums that need the full four bytes.
        for (std::uint32_t count :
             {1u, 2u, 3u, 7u, 17u, 255u, 256u, 257u, 258u, 1000u, 65537u, 8421504u}) {
            std::vector<std::uint32_t> targets;
            // For small counts every reachable sum is tried; the 300 cap keeps large counts from
            // producing millions of targets.
            for (std::uint32_t s = 0; s <= 255u * std::min(count, 300u); ++s)
                targets.push_back(s);
            // Near each multiple of the count and each half-way point, over the range.
            for (std::int64_t q = 0; q < 256; ++q) {
                for (std::int64_t d = -2; d <= 2; ++d) {
                    for (std::int64_t at : {q * count, q * count + count / 2}) {
                        // Sums outside 0..255·count cannot arise from count bytes and are dropped.
                        if (at + d >= 0 && at + d <= 255LL * count)
                            targets.push_back(std::uint32_t(at + d));
                    }
                }
            }
            // Once with every value from the image, once with white after a third;
            // with sums of four bytes, and of two where the count allows.
            for (bool white : {false, true})
                for (bool narrow : {false, true}) {
                    // Two-byte sums are only used up to MaxNarrowMeanImages images, so larger
                    // counts try the four-byte form alone.
                    if (narrow && count > MaxNarrowMeanImages)
                        continue;
                    std::vector<std::uint32_t> wanted, sums;
                    std::vector<std::uint8_t> incoming;
                    for (std::uint32_t t : targets) {
                        // In the white case every lane past the covered part gets 255 added, so a
                        // target below 255 could not be reached and is left out.
                        if (!white || t >= 255)
                            wanted.push_back(t);
                    }
                    // AddAndDivide is expected to add the incoming byte to lanes below covered and
                    // 255 to the rest, then store the rounded quotient. Without white, each lane's
                    // byte is min(target, 255); with white, covered lanes add 0 and the rest 255.
                    const std::size_t covered = white ? wanted.size() / 3 : wanted.size();
                    for (std::size_t i = 0; i < wanted.size(); ++i) {
                        const std::uint32_t add = i >= covered ? 255u
                                                  : white      ? 0u
                                                               : std::min(wanted[i], 255u);
                        incoming.push_back(std::uint8_t(i < covered ? add : 0));
                        sums.push_back(wanted[i] - add);
                    }
                    std::vector<std::uint8_t> out(wanted.size());
                    if (narrow) {
                        // Two-byte sums are run in their own buffer and copied back, so the one
                        // check below serves both widths.
                        std::vector<std::uint16_t> narrowSums(sums.begin(), sums.end());
                        AddAndDivide(out.data(), narrowSums.data(), incoming.data(), covered,
                                     wanted.size(), count);
                        sums.assign(narrowSums.begin(), narrowSums.end());
                    } else {
                        AddAndDivide(out.data(), sums.data(), incoming.data(), covered,
                                     wanted.size(), count);
                    }
                    for (std::size_t i = 0; i < wanted.size(); ++i) {
                        // Both the updated sum and the quotient must be right, because the sums
                        // carry over into the next image's step.
                        if (sums[i] != wanted[i] || out[i] != roundedHalfEven(wanted[i], count))
                            QFAIL(qPrintable(
                                QStringLiteral("%1 / %2 gave %3 (sum %4)")
                                    .arg(wanted[i])
                                    .arg(count)
                                    .arg(out[i])
                                    .arg(sums[i]) +
                                (narrow ? QStringLiteral(", two-byte sums") : QString())));
                    }
                }
        }
    }

    // Every channel value under each F, on each path the processor has.
    void trailsStepIsExact_data() { meanStepIsExact_data(); }
    void trailsStepIsExact()
    {
        QFETCH(BlendPath, path);
        if (!BlendPathAvailable(path))
            QSKIP("this processor lacks the path");
        const BlendPath before = ForceBlendPathForTesting(path);
        const auto restore = qScopeGuard([before] { ForceBlendPathForTesting(before); });
        // Fades from one thousandth to one, with values around a half where rounding ties are most
        // likely.
        for (int q : {1, 2, 333, 499, 500, 501, 960, 999, 1000}) {
            std::vector<std::uint8_t> composite, incoming;
            for (int c = 0; c < 256; ++c) {
                // Each composite value meets black, its own half, a scattered value and white.
                for (int v : {0, c / 2, (c * 7 + 13) % 256, 255}) {
                    composite.push_back(std::uint8_t(c));
                    incoming.push_back(std::uint8_t(v));
                }
            }
            // n is 1024; the last 45 lanes lie beyond the incoming image and must become 255,
            // since white always wins the max.
            const std::size_t n = composite.size(), covered = n - 45;
            const std::vector<std::uint8_t> old = composite;
            FadeAndLighten(composite.data(), incoming.data(), covered, n, q);
            for (std::size_t i = 0; i < n; ++i) {
                const int expected = i < covered ? std::max(roundedHalfEven(1LL * q * old[i], 1000),
                                                            int(incoming[i]))
                                                 : 255;
                if (composite[i] != expected)
                    QFAIL(qPrintable(QStringLiteral("F = %1/1000, c = %2, incoming %3: %4")
                                         .arg(q)
                                         .arg(old[i])
                                         .arg(incoming[i])
                                         .arg(composite[i])));
            }
        }
    }

    // The median of every lane against a sort, on each path the processor has: odd
    // and even counts, the byte counts' limit and past it, a row's tail past the
    // vectors, values crowded at the ends and in the middle.
    void medianChannelsAreTheMiddle_data() { meanStepIsExact_data(); }
    void medianChannelsAreTheMiddle()
    {
        QFETCH(BlendPath, path);
        if (!BlendPathAvailable(path))
            QSKIP("this processor lacks the path");
        const BlendPath before = ForceBlendPathForTesting(path);
        const auto restore = qScopeGuard([before] { ForceBlendPathForTesting(before); });
        // Two vectors' worth of lanes plus some, then seven more, so every path also runs its
        // scalar tail.
        constexpr std::size_t lanes = 2 * 2048 + 32 * 3 + 7;
        quint32 state = 7;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        // Odd and even counts, with 255, 256 and 257 around where a byte counter would wrap.
        for (int images : {1, 2, 3, 4, 5, 16, 17, 64, 65, 254, 255, 256, 257, 300}) {
            std::vector<std::vector<std::uint8_t>> rows(
                std::size_t(images), std::vector<std::uint8_t>(std::size_t{lanes}));
            for (std::size_t l = 0; l < lanes; ++l) {
                // Lanes of their own kind: anywhere, at the ends, around 128, two values.
                const std::uint32_t kind = l % 4;
                for (auto &row : rows) {
                    const std::uint32_t r = next();
                    // Lanes crowded at 0 or 255, inside 126..129, or on 200 and 201 make many ties
                    // and even-count averages with odd sums.
                    row[l] = kind == 0   ? std::uint8_t(r)
                             : kind == 1 ? std::uint8_t(r & 1 ? 255 - (r >> 1 & 3) : r >> 1 & 3)
                             : kind == 2 ? std::uint8_t(126 + (r & 3))
                                         : std::uint8_t(r & 1 ? 200 : 201);
                }
            }
            std::vector<const std::uint8_t *> values;
            for (const auto &row : rows)
                values.push_back(row.data());
            std::vector<std::uint8_t> out(lanes);
            // One pointer per image row; every image holds a value for every lane.
            MedianChannels(out.data(), values.data(), images, lanes);
            for (std::size_t l = 0; l < lanes; ++l) {
                std::vector<int> v;
                for (const auto &row : rows)
                    v.push_back(row[l]);
                std::sort(v.begin(), v.end());
                const std::size_t m = v.size();
                // Same middle rule as reference(): the lower middle for odd counts, the half-even
                // average of the two middles for even ones.
                const int expected = m % 2 ? v[m / 2] : roundedHalfEven(v[m / 2 - 1] + v[m / 2], 2);
                if (out[l] != expected)
                    QFAIL(qPrintable(QStringLiteral("%1 images, lane %2: %3, not %4")
                                         .arg(images)
                                         .arg(l)
                                         .arg(out[l])
                                         .arg(expected)));
            }
        }
    }

    void everyStepEqualsTheDefinition_data()
    {
        QTest::addColumn<BlendChoice>("mode");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<qint64>("bandBudget");

        QList<QPair<QString, Entries>> cases;
        const auto noise = [](int w, int h, int seed) {
            return std::optional(noiseImage(w, h, seed));
        };
        const auto solid = [](int w, int h, QColor c) {
            return std::optional(solidImage(w, h, c));
        };
        // All images the same size, so only the arithmetic differs between modes.
        cases.append({"2 images", {noise(5, 4, 1), noise(5, 4, 2)}});
        cases.append({"3 images", {noise(5, 4, 3), noise(5, 4, 4), noise(5, 4, 5)}});
        cases.append(
            {"4 images", {noise(5, 4, 6), noise(5, 4, 7), noise(5, 4, 8), noise(5, 4, 9)}});
        // The first image fixes a 6 x 5 canvas; the others are smaller, larger, or both, which
        // pads with white and crops.
        cases.append({"pad and crop",
                      {noise(6, 5, 10), noise(4, 3, 11), noise(8, 7, 12), noise(3, 9, 13),
                       noise(9, 2, 14), noise(6, 5, 15)}});
        cases.append({"an unreadable entry",
                      {noise(5, 4, 16), std::nullopt, noise(5, 4, 17), noise(4, 6, 18)}});
        // With the first entry unreadable, the canvas comes from the second.
        cases.append({"the first entry unreadable",
                      {std::nullopt, noise(5, 4, 19), noise(3, 2, 20), noise(7, 7, 21)}});
        cases.append({"1x1", {noise(1, 1, 22), noise(1, 1, 23), noise(2, 2, 24), noise(1, 1, 25)}});
        cases.append({"255 and 0",
                      {solid(3, 2, Qt::white), solid(3, 2, Qt::black), solid(3, 2, Qt::white),
                       solid(2, 1, Qt::black), solid(3, 2, Qt::black), solid(3, 2, Qt::white)}});
        Entries seventeen;
        for (int k = 0; k < 17; ++k)
            seventeen << noise(k % 5 == 3 ? 6 : 7, k % 7 == 4 ? 3 : 5, 100 + k);
        cases.append({"17 images", seventeen});

        const QList<BlendChoice> modes{
            choice(BlendMode::Mean),         choice(BlendMode::Median),
            choice(BlendMode::Lighten),      choice(BlendMode::Darken),
            choice(BlendMode::Trails),       choice(BlendMode::Trails, 500),
            choice(BlendMode::Trails, 1000), choice(BlendMode::Trails, 1),
        };
        for (const BlendChoice &mode : modes) {
            for (const auto &[name, entries] : std::as_const(cases)) {
                // Every mode runs on every case with the budget left at 0; the median also runs
                // with a budget of 1.
                QTest::addRow("%s, %s", qPrintable(BlendChoiceText(mode)), qPrintable(name))
                    << mode << entries << qint64(0);
                // Rows of one row each: every band boundary is crossed.
                if (mode.mode == BlendMode::Median)
                    QTest::addRow("median in bands of a row, %s", qPrintable(name))
                        << mode << entries << qint64(1);
            }
        }
        // Past the count where the mean's sums of two bytes could overflow: they
        // widen to four between two steps.
        Entries many;
        // Image 3 is all white and every ninth image is narrower, so white padding is mixed in
        // across the widening.
        for (int k = 0; k < 260; ++k)
            many << (k == 3 ? solid(3, 2, Qt::white) : noise(k % 9 == 4 ? 2 : 3, 2, 500 + k));
        QTest::addRow("mean, 260 images") << choice(BlendMode::Mean) << many << qint64(0);
        QTest::addRow("median, 260 images") << choice(BlendMode::Median) << many << qint64(0);

        // The halving blend as ever, an unreadable entry aside.
        for (const auto &[name, entries] : std::as_const(cases)) {
            // Halving is only tried when every entry reads.
            if (std::all_of(entries.begin(), entries.end(), [](const auto &e) { return bool(e); }))
                QTest::addRow("halving, %s", qPrintable(name))
                    << choice(BlendMode::Halving) << entries << qint64(0);
        }
    }
    void everyStepEqualsTheDefinition()
    {
        QFETCH(BlendChoice, mode);
        QFETCH(Entries, entries);
        QFETCH(qint64, bandBudget);
        // Set before the run, so the median bands by it; cleanup resets it afterwards.
        SetMedianBandBudgetForTesting(bandBudget);
        QTemporaryDir out, in;
        OverlayHarness h;
        h.blend = mode;
        h.folder = out.path();
        // With history kept, bar2.values records every value the bar took, which the check for 100
        // needs.
        h.bar2.keepHistory = true;
        QStringList expectedMessages;
        for (qsizetype k = 0; k < entries.size(); ++k) {
            const QString name = in.filePath(QStringLiteral("%1.bmp").arg(k));
            if (entries[k]) {
                writeImage(name, *entries[k], "bmp");
            } else {
                writeFile(name, "not a picture");
                // Each unreadable entry gives one error message, in list order, before the final
                // "Done.".
                expectedMessages << report(QStringLiteral("Invalid picture"), 76);
            }
            h.list.append(name);
        }
        expectedMessages << QStringLiteral("Done.");
        QList<QPair<int, Surface>> steps;
        // Collects the image number and picture of every step saved to disk, in the order saved.
        h.stepSaved = [&](const Surface &saved, const QString &, int image, int) {
            steps.append({image, saved});
        };
        const OverlayOutcome outcome = h.run();
        QVERIFY(outcome.done);
        QCOMPARE(h.shell.messageTexts(), expectedMessages);

        // After step k (k >= 2, one image read at least), output.bmp holds the result
        // over entries 1..k; the median's is saved once, at the end.
        QList<int> expectedSteps;
        const int n = int(entries.size());
        for (int k = 2; k <= n; ++k) {
            const bool anyRead = std::any_of(entries.begin(), entries.begin() + k,
                                             [](const auto &e) { return bool(e); });
            if (anyRead && (mode.mode != BlendMode::Median || k == n))
                expectedSteps << k;
        }
        QList<int> savedSteps;
        for (const auto &[image, picture] : std::as_const(steps)) {
            savedSteps << image;
            // The image number counts from 1, so mid(0, image) is exactly the entries combined so
            // far.
            const Surface expected = Surface::fromImage(reference(mode, entries.mid(0, image)));
            const QString wrong = firstDifference(picture, expected);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("step %1: ").arg(image) + wrong));
        }
        QCOMPARE(savedSteps, expectedSteps);
        const QString wrong = firstDifference(readBitmap(out.filePath("output.bmp")),
                                              Surface::fromImage(reference(mode, entries)));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // bar2 fills during the combining and ends as the window's run leaves it.
        QVERIFY(h.bar2.values.contains(100.0));
        // The bar reached 100 during the run and is back at 0 afterwards.
        QCOMPARE(h.bar2.progress(), 0.0);
    }

    // The median's scratch file has no name: nothing of it is left anywhere.
    void medianLeavesOnlyTheOutput()
    {
        QTemporaryDir out;
        OverlayHarness h;
        h.blend = choice(BlendMode::Median);
        for (int k = 0; k < 3; ++k)
            h.list.append(writeImage(m_dir.filePath(QStringLiteral("left%1.bmp").arg(k)),
                                     noiseImage(9, 9, 300 + k), "bmp"));
        h.folder = out.path();
        QVERIFY(h.run().done);
        // Hidden entries are listed too, so no scratch file of any kind may remain beside
        // output.bmp.
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("output.bmp")});
    }

    // A run with no readable image writes nothing in the new modes.
    void nothingReadableWritesNothing()
    {
        QTemporaryDir out;
        OverlayHarness h;
        h.blend = choice(BlendMode::Mean);
        // One junk file listed twice yields two messages and no readable image.
        writeFile(m_dir.filePath("junk1.bmp"), "junk");
        h.list.append(m_dir.filePath("junk1.bmp"));
        h.list.append(m_dir.filePath("junk1.bmp"));
        h.folder = out.path();
        QVERIFY(h.run().done);
        QCOMPARE(h.shell.messageTexts(), (QStringList{report("Invalid picture", 76),
                                                      report("Invalid picture", 76), "Done."}));
        // With nothing read, no output file may be created.
        QVERIFY(!QFile::exists(out.filePath("output.bmp")));
    }

    void medianBandRows_data()
    {
        QTest::addColumn<qint64>("available");
        QTest::addColumn<qint64>("images");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rows");
        // Each row costs images × width × 3 bytes, so 64 images of width 4000 take 64 × 12000
        // bytes per row of band.
        const qint64 gib = qint64(1) << 30;
        // 64 and 256 images of 4000 x 3000: the budget's cap, not the machine, decides.
        QTest::newRow("64 x 12 MP")
            << 8 * gib << qint64(64) << 4000 << 3000 << int(MedianBandBudget / (64 * 12000));
        QTest::newRow("256 x 12 MP")
            << 8 * gib << qint64(256) << 4000 << 3000 << int(MedianBandBudget / (256 * 12000));
        // With almost no memory the band still holds one row.
        QTest::newRow("little memory") << qint64(40) << qint64(64) << 4000 << 3000 << 1;
        // Here the available amount is four times what 10 rows need, and the expected answer is
        // those 10 rows.
        QTest::newRow("a quarter of what is there")
            << qint64(4 * 64 * 12000 * 10) << qint64(64) << 4000 << 3000 << 10;
        // Three small images fit easily, so the band is capped at the image's 7 rows.
        QTest::newRow("all rows at once") << 8 * gib << qint64(3) << 10 << 7 << 7;
    }
    void medianBandRows()
    {
        QFETCH(qint64, available);
        QFETCH(qint64, images);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, rows);
        QCOMPARE(MedianBandRows(available, images, width, height), rows);
    }
};

// Runs without a GUI application; the moc include supplies the Q_OBJECT code for the class defined
// in this file.
QTEST_GUILESS_MAIN(TestBlendModes)
#include "tst_blendmodes.moc"
