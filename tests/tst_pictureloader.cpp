#include "common/Failure.h"
#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/MemoryLedger.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/PictureLoader.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

// Loading one picture ahead: a load always gives what a load of the file would
// give at that moment, whatever happened to the file since the prefetch.
class TestPictureLoader : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // What a load now gives: the picture, or the failure number and text.
    static QString outcome(const QString &file, Surface &target, PictureLoader *loader)
    {
        try {
            if (loader)
                loader->load(file, target);
            else
                target = Picture::Load(file);
            return QStringLiteral("loaded");
        } catch (const Failure &failure) {
            return QString::number(failure.Number) + u' ' + failure.Description;
        }
    }

    // Writes image as a bitmap through file itself, so its identity stays.
    bool rewriteInPlace(const QString &file, const QImage &image)
    {
        const QString tmp = writeImage(path("tmp.bmp"), image, "bmp");
        QFile rewritten(file);
        return rewritten.open(QIODevice::WriteOnly) && rewritten.write(readFile(tmp)) > 0;
    }

private slots:
    void loadGivesWhatTheFileHoldsAtItsTurn_data()
    {
        QTest::addColumn<QString>("prefetched");
        QTest::addColumn<QString>("change"); // applied to the loaded file after the prefetch
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<bool>("prefetchUsed"); // the worker's result, not a load at the turn
        const auto row = [](const char *name, const char *prefetched, const char *change,
                            const char *loaded, bool used) {
            QTest::newRow(name) << QString::fromLatin1(prefetched) << QString::fromLatin1(change)
                                << QString::fromLatin1(loaded) << used;
        };
        row("prefetch taken, bitmap", "a.bmp", "", "a.bmp", true);
        row("prefetch taken, jpeg", "a.jpg", "", "a.jpg", true);
        row("another text is loaded now", "a.bmp", "", "b.bmp", false);
        row("rewritten in place, same size", "a.bmp", "rewrite", "a.bmp", false);
        row("replaced by a rename", "a.bmp", "rename", "a.bmp", false);
        row("created after a failed prefetch", "new.bmp", "create", "new.bmp", false);
        row("removed after the prefetch", "a.bmp", "remove", "a.bmp", false);
        row("not a picture, prefetched", "bad.jpg", "", "bad.jpg", true);
        row("turned into a picture", "bad.jpg", "rewrite", "bad.jpg", false);
    }
    void loadGivesWhatTheFileHoldsAtItsTurn()
    {
        QFETCH(QString, prefetched);
        QFETCH(QString, change);
        QFETCH(QString, loaded);
        QFETCH(bool, prefetchUsed);
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        writeImage(path("a.bmp"), patternImage(30, 20, 1), "bmp");
        writeImage(path("a.jpg"), patternImage(30, 20, 1), "jpg", 90);
        writeImage(path("b.bmp"), patternImage(30, 20, 2), "bmp");
        writeFile(path("bad.jpg"), "not a picture");
        // Past the file clock's tick, so that a prefetch trusts what it read.
        QTest::qSleep(20);

        PictureLoader loader;
        loader.prefetch({path(prefetched)});
        loader.waitForWorkers(); // the decode is made from the file as it was
        const QImage replacement = patternImage(30, 20, 3);
        if (change == QLatin1String("rewrite") || change == QLatin1String("create")) {
            // Written through the same file, so its identity stays.
            QFile file(path(loaded));
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QString tmp = path("tmp.bmp");
            writeImage(tmp, replacement, "bmp");
            file.write(readFile(tmp));
            file.close();
        } else if (change == QLatin1String("rename")) {
            writeImage(path("next.bmp"), replacement, "bmp");
            QVERIFY(::rename(QFile::encodeName(path("next.bmp")).constData(),
                             QFile::encodeName(path(loaded)).constData()) == 0);
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path(loaded)));
        }

        Surface previous(5, 5);
        previous.setPixel(1, 1, 0x123456);
        Surface target = previous;
        Surface direct;
        const QString got = outcome(path(loaded), target, &loader);
        QCOMPARE(loader.resultsTaken(), prefetchUsed ? 1 : 0);
        QCOMPARE(got, outcome(path(loaded), direct, nullptr));
        if (got == QLatin1String("loaded"))
            QCOMPARE(target, direct);
        else
            QCOMPARE(target, previous); // a failed load leaves the target as it was
        if (!change.isEmpty() && change != QLatin1String("remove"))
            QCOMPARE(target, Surface::fromImage(replacement));
    }

    void firstAndNextGiveWhatLoadsGive_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("taken"); // loads that took the workers' results
        const auto row = [](const char *name, const char *first, const char *next, int taken) {
            QTest::newRow(name) << QString::fromLatin1(first) << QString::fromLatin1(next) << taken;
        };
        row("next larger, cut to the first", "a.jpg", "wide.bmp", 2);
        row("next smaller", "wide.bmp", "a.jpg", 2);
        row("next missing", "a.jpg", "gone.bmp", 2);
        // The first one's failure keeps the old canvas: the next is decoded again.
        row("first cut off after its header", "cut.jpg", "a.jpg", 1);
        // No size before the whole decode: the next is left to its turn.
        row("first not a picture", "bad.jpg", "wide.bmp", 1);
        row("first read by Qt", "a.ppm", "wide.bmp", 1);
    }
    void firstAndNextGiveWhatLoadsGive()
    {
        QFETCH(QString, first);
        QFETCH(QString, next);
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        writeImage(path("a.jpg"), patternImage(30, 20, 1), "jpg", 90);
        writeImage(path("a.ppm"), patternImage(30, 20, 1), "ppm");
        writeImage(path("wide.bmp"), patternImage(50, 12, 2), "bmp");
        writeFile(path("bad.jpg"), "not a picture");
        const QByteArray jpeg = readFile(path("a.jpg"));
        writeFile(path("cut.jpg"), jpeg.left(jpeg.indexOf("\xff\xda") + 20));
        QTest::qSleep(20);

        QFETCH(int, taken);
        PictureLoader loader;
        loader.prefetchFirstAndNext(path(first), path(next));
        loader.waitForWorkers();
        Surface previous(5, 5);
        Surface P = previous, direct;
        const QString got = outcome(path(first), P, &loader);
        QCOMPARE(got, outcome(path(first), direct, nullptr));
        QCOMPARE(P, got == QLatin1String("loaded") ? direct : previous);

        // The second picture is kept to the canvas the first one left.
        const QSize canvas(P.width(), P.height());
        Surface P2, expected;
        QString nextGot, nextExpected;
        try {
            loader.load(path(next), P2, canvas);
            nextGot = QStringLiteral("loaded");
        } catch (const Failure &failure) {
            nextGot = QString::number(failure.Number);
        }
        try {
            DecodeRequest request;
            request.clip = canvas;
            Picture::LoadInto(path(next), expected, request);
            nextExpected = QStringLiteral("loaded");
        } catch (const Failure &failure) {
            nextExpected = QString::number(failure.Number);
        }
        QCOMPARE(nextGot, nextExpected);
        if (nextGot == QLatin1String("loaded"))
            QCOMPARE(P2, expected);
        QCOMPARE(loader.resultsTaken(), taken);
    }

    void nextIsDecodedAheadAtTheFirstsSize()
    {
        const QString first = writeImage(path("canvas.bmp"), patternImage(21, 17, 1), "bmp");
        const QString next = writeImage(path("larger.jpg"), patternImage(40, 30, 2), "jpg", 90);
        QTest::qSleep(20);
        PictureLoader loader;
        loader.prefetchFirstAndNext(first, next);
        loader.waitForWorkers();
        Surface P;
        loader.load(first, P);
        // The worker that decoded the next picture holds it, cut to the first's size.
        DecodeRequest request;
        request.clip = QSize(21, 17);
        Surface expected;
        Picture::LoadInto(next, expected, request);
        QCOMPARE(loader.takeSpare(), expected);
    }

    void aResultNotUsedHoldsNoMemoryForTheLoadMadeNow()
    {
        // Blocks this large are counted against the ceiling, which has room for one.
        const QString file = writeImage(path("large.bmp"), solidImage(1500, 1500, Qt::red), "bmp");
        QTest::qSleep(20);
        PictureLoader loader;
        loader.prefetch({file});
        loader.waitForWorkers();
        // Rewritten since, through the same file: the worker's picture is out of date.
        const QImage replacement = solidImage(1500, 1500, Qt::blue);
        QVERIFY(rewriteInPlace(file, replacement));
        MemoryLedger::setCeilingForTesting(qint64(12) << 20);
        Surface target;
        const QString got = outcome(file, target, &loader);
        MemoryLedger::setCeilingForTesting(0);
        QCOMPARE(got, QStringLiteral("loaded"));
        QCOMPARE(loader.resultsTaken(), 0);
        QCOMPARE(target, Surface::fromImage(replacement));
    }

    // The picture the run needs now never loses to the look-ahead: with room for one
    // large picture, one decoded ahead gives way to the one in hand, whose load is
    // made at its turn (the file changed since its own decode ahead, or it had none).
    void pictureInHandNeverLosesToTheLookAhead_data()
    {
        QTest::addColumn<bool>("firstAndNext");
        QTest::newRow("first and next decoded ahead, first changed since") << true;
        QTest::newRow("only the next decoded ahead") << false;
    }
    void pictureInHandNeverLosesToTheLookAhead()
    {
        QFETCH(bool, firstAndNext);
        const QString first = writeImage(path("first.bmp"), solidImage(1500, 1500, Qt::red), "bmp");
        const QString next = writeImage(path("next.bmp"), solidImage(1500, 1500, Qt::green), "bmp");
        QTest::qSleep(20);
        PictureLoader loader;
        if (firstAndNext)
            loader.prefetchFirstAndNext(first, next);
        else
            loader.prefetch({next});
        loader.waitForWorkers();
        const QImage replacement = solidImage(1500, 1500, Qt::blue);
        if (firstAndNext)
            QVERIFY(rewriteInPlace(first, replacement));
        // Room for one such picture and its decode, not two.
        MemoryLedger::setCeilingForTesting(qint64(12) << 20);
        Surface target;
        const QString got = outcome(first, target, &loader);
        MemoryLedger::setCeilingForTesting(0);
        QCOMPARE(got, QStringLiteral("loaded"));
        QCOMPARE(loader.resultsTaken(), 0);
        QCOMPARE(target,
                 Surface::fromImage(firstAndNext ? replacement : solidImage(1500, 1500, Qt::red)));
        // The next one is read at its own turn, as a load then gives it.
        Surface second;
        QCOMPARE(outcome(next, second, &loader), QStringLiteral("loaded"));
        QCOMPARE(second, Surface::fromImage(solidImage(1500, 1500, Qt::green)));
    }

    void prefetchesInARowEachGiveTheirOwnPicture()
    {
        QStringList files;
        for (int i = 0; i < 4; ++i)
            files << writeImage(path(QStringLiteral("row%1.bmp").arg(i)), patternImage(12, 9, i),
                                "bmp");
        PictureLoader loader;
        Surface P2;
        loader.prefetch(files.mid(0, 2));
        for (int i = 0; i < 4; ++i) {
            loader.load(files[i], P2);
            loader.prefetch(files.mid(i + 1, 2));
            QCOMPARE(P2, Surface::fromImage(patternImage(12, 9, i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestPictureLoader)
#include "tst_pictureloader.moc"
