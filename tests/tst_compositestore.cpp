#include "overlay/CompositeStore.h"
#include "platform/imageio/Surface.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using namespace TestSupport;

namespace {

constexpr std::int32_t Red = 0x0000FF;
constexpr std::int32_t Blue = 0xFF0000;

// A surface of the run's canvas size holding a picture that tells it apart.
Surface canvasPicture(int seed)
{
    return Surface::fromImage(patternImage(40, 30, seed));
}

} // namespace

// The run's composite and the pixel blocks it reuses.
class TestCompositeStore : public QObject {
    Q_OBJECT
private slots:
    // A blend goes into P once one blend there sets every pixel, and stays there.
    void blendsGoInPlaceOnceEveryPixelIsSet_data()
    {
        QTest::addColumn<QList<bool>>("setsEveryPixel");
        QTest::addColumn<QList<bool>>("inPlace");
        QTest::newRow("every blend sets every pixel")
            << QList<bool>{true, true} << QList<bool>{true, true};
        QTest::newRow("no blend sets every pixel")
            << QList<bool>{false, false} << QList<bool>{false, false};
        QTest::newRow("in place once, in place after")
            << QList<bool>{false, true, false} << QList<bool>{false, true, true};
    }
    void blendsGoInPlaceOnceEveryPixelIsSet()
    {
        QFETCH(QList<bool>, setsEveryPixel);
        QFETCH(QList<bool>, inPlace);
        Surface P = canvasPicture(1), P3(2, 2);
        CompositeStore store(P, P3);
        for (qsizetype k = 0; k < setsEveryPixel.size(); ++k) {
            Surface &output = store.blendOutput(setsEveryPixel[k]);
            QCOMPARE(&output, inPlace[k] ? &P : &P3);
            output = canvasPicture(int(k) + 2);
            store.takeBlend();
            // The blend is the composite, and the base of the next blend.
            QCOMPARE(&store.composite(), inPlace[k] ? &P : &P3);
            QCOMPARE(P, canvasPicture(int(k) + 2));
            QCOMPARE(store.copyOwed(), inPlace[k]);
        }
    }

    // The copy into P3 at the end needs no fresh block when one is at hand, and
    // leaves a far too large one alone.
    void finishCopiesIntoABlockAtHand_data()
    {
        QTest::addColumn<QSize>("P3Size");
        QTest::addColumn<QSize>("spareSize");
        QTest::addColumn<QString>("block"); // whose block P3 ends with
        QTest::newRow("P3 large enough") << QSize(40, 30) << QSize(40, 30) << "P3";
        QTest::newRow("P3 larger") << QSize(80, 60) << QSize() << "P3";
        QTest::newRow("P3 too small, a spare fits") << QSize(2, 2) << QSize(41, 30) << "spare";
        QTest::newRow("spare far too large") << QSize(2, 2) << QSize(100, 100) << "fresh";
        QTest::newRow("spare too small") << QSize(2, 2) << QSize(38, 30) << "fresh";
        QTest::newRow("no spare") << QSize(2, 2) << QSize() << "fresh";
    }
    void finishCopiesIntoABlockAtHand()
    {
        QFETCH(QSize, P3Size);
        QFETCH(QSize, spareSize);
        QFETCH(QString, block);
        Surface P = canvasPicture(1), P3(P3Size.width(), P3Size.height());
        const std::uint8_t *P3Block = P3.bits();
        const std::uint8_t *spareBlock = nullptr;
        int sparesAsked = 0;
        const CompositeStore::SpareSource spares = [&] {
            ++sparesAsked;
            Surface spare =
                spareSize.isValid() ? Surface(spareSize.width(), spareSize.height()) : Surface();
            spareBlock = spare.bits();
            return spare;
        };
        CompositeStore store(P, P3);
        store.blendOutput(true).fill(Red);
        store.takeBlend();
        store.keepSpare(spares);
        store.finish();
        QCOMPARE(P3, P);
        QVERIFY(!store.copyOwed());
        QCOMPARE(sparesAsked, 1);
        if (block == "P3")
            QCOMPARE(P3.bits(), P3Block);
        else if (block == "spare")
            QCOMPARE(P3.bits(), spareBlock);
        else
            QVERIFY(P3.bits() != P3Block && P3.bits() != spareBlock);
    }

    // The copy made while the last output is saved: into P3's block or a spare,
    // once; without a block at hand it is left to the end.
    void copyAheadOnAHelperThread_data()
    {
        QTest::addColumn<QSize>("P3Size");
        QTest::addColumn<QSize>("spareSize");
        QTest::addColumn<bool>("ahead");
        QTest::addColumn<int>("sparesAsked");
        QTest::newRow("into P3's own block") << QSize(40, 30) << QSize(40, 30) << true << 0;
        QTest::newRow("into a spare") << QSize(2, 2) << QSize(40, 30) << true << 1;
        QTest::newRow("no block at hand") << QSize(2, 2) << QSize() << false << 1;
    }
    void copyAheadOnAHelperThread()
    {
        QFETCH(QSize, P3Size);
        QFETCH(QSize, spareSize);
        QFETCH(bool, ahead);
        QFETCH(int, sparesAsked);
        Surface P = canvasPicture(1), P3(P3Size.width(), P3Size.height());
        int asked = 0;
        const CompositeStore::SpareSource spares = [&] {
            ++asked;
            return spareSize.isValid() ? Surface(spareSize.width(), spareSize.height()) : Surface();
        };
        CompositeStore store(P, P3);
        store.blendOutput(true).fill(Blue);
        store.takeBlend();
        const Surface composite = P;
        store.startCopy(spares);
        store.joinCopy();
        QCOMPARE(asked, sparesAsked);
        QCOMPARE(store.copyOwed(), !ahead);
        if (ahead)
            QCOMPARE(P3, composite);
        store.keepSpare(spares);
        store.finish();
        QCOMPARE(P3, composite);
        QVERIFY(!store.copyOwed());
    }

    // Nothing is copied when P3 already is the composite.
    void blendsIntoP3OweNoCopy()
    {
        Surface P = canvasPicture(1), P3(2, 2);
        int asked = 0;
        CompositeStore store(P, P3);
        store.blendOutput(false) = canvasPicture(2);
        store.takeBlend();
        store.startCopy([&] {
            ++asked;
            return Surface();
        });
        store.finish();
        QCOMPARE(asked, 0);
        QCOMPARE(P3, canvasPicture(2));
        QCOMPARE(&store.composite(), &P3);
    }

    // A store left while its copy runs waits for it: P3 is never written after.
    void leavingWaitsForTheCopy()
    {
        Surface P = canvasPicture(1), P3(40, 30);
        {
            CompositeStore store(P, P3);
            store.blendOutput(true).fill(Red);
            store.takeBlend();
            store.startCopy([] { return Surface(); });
        }
        QCOMPARE(P3, P);
    }
};

QTEST_GUILESS_MAIN(TestCompositeStore)
#include "tst_compositestore.moc"
