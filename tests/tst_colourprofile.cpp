// The matrix/TRC table path on every 8-bit RGB triple: within a level of lcms2's own
// conversion, the reference, for each space the fixtures use.
#include "platform/imageio/ColourProfile.h"
#include "platform/imageio/Surface.h"
#include "tests/support/IccFixtures.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using IccFixtures::Space;

namespace {

// All 2^24 triples: blue along a row, green across rows and columns, red by band.
Surface everyTriple()
{
    Surface all(4096, 4096);
    for (int y = 0; y < all.height(); ++y) {
        std::uint8_t *row = all.scanLine(y);
        for (int x = 0; x < all.width(); ++x) {
            row[3 * x] = std::uint8_t(x);
            row[3 * x + 1] = std::uint8_t((x >> 8) | (y & 15) << 4);
            row[3 * x + 2] = std::uint8_t(y >> 4);
        }
    }
    return all;
}

} // namespace

class TestColourProfile : public QObject {
    Q_OBJECT

private slots:
    void everyTripleWithinALevelOfLcms_data()
    {
        QTest::addColumn<Space>("space");
        QTest::newRow("Adobe RGB") << Space::AdobeRgb;
        QTest::newRow("Display P3") << Space::DisplayP3;
        QTest::newRow("ProPhoto") << Space::ProPhoto;
        QTest::newRow("BT.2020") << Space::Bt2020;
    }
    void everyTripleWithinALevelOfLcms()
    {
        QFETCH(Space, space);
        const QByteArray profile = IccFixtures::rgbProfile(space);
        const auto conversion = ColourProfile::toSrgb(profile, ColourProfile::Samples::Rgb);
        QVERIFY(conversion);
        const Surface all = everyTriple();
        Surface ours = all;
        conversion->convert(ours);
        const QString difference =
            TestSupport::firstDifference(ours, IccFixtures::toSrgb(all, profile), 1);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(!(ours == all));
    }
};

QTEST_GUILESS_MAIN(TestColourProfile)
#include "tst_colourprofile.moc"
