#include "platform/imageio/Picture.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

class TestOverlayCli : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    struct Result {
        int exitCode = -1;
        QString err;
    };
    Result run(const QStringList &args)
    {
        QProcess process;
        process.start(qEnvironmentVariable("QUORVANE_OVERLAY"), args);
        if (!process.waitForFinished(60000))
            return {};
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QUORVANE_OVERLAY"), "run by CTest");
    }

    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<bool>("withFolder");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("clean run")
            << QStringList{"a.bmp", "b.jpg"} << true << 0 << "Quorvane: Done.";
        QTest::newRow("a picture fails")
            << QStringList{"a.bmp", "bad.gif", "b.jpg"} << true << 1
            << "Application Error: Invalid picture\nin Ferrowind2021/08/31.Form1.PushButton2_Click "
               "at line 76\n\nPlease email screenshot";
        QTest::newRow("one image refused") << QStringList{"a.bmp"} << true << 1
                                           << "Quorvane: Must have at least two image to overlay.";
        QTest::newRow("no images") << QStringList{} << true << 1 << "Quorvane: No files added.";
        QTest::newRow("usage") << QStringList{} << false << 2 << "usage: quorvane-overlay";
    }
    void exitStatus()
    {
        QFETCH(QStringList, images);
        QFETCH(bool, withFolder);
        QFETCH(int, status);
        QFETCH(QString, message);
        writeImage(m_dir.filePath("a.bmp"), patternImage(12, 8, 1), "bmp");
        writeImage(m_dir.filePath("b.jpg"), patternImage(12, 8, 2), "jpg");
        writeFile(m_dir.filePath("bad.gif"), "GIF? no");
        QTemporaryDir out;
        QStringList args;
        if (withFolder)
            args << out.path();
        for (const QString &name : images)
            args << m_dir.filePath(name);
        const Result result = run(args);
        QCOMPARE(result.exitCode, status);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        if (status == 0) {
            // The whole composite of what the program reads from the two files.
            const Surface expected = expectedComposite(
                {Picture::Load(m_dir.filePath("a.bmp")), Picture::Load(m_dir.filePath("b.jpg"))});
            QCOMPARE(expected.width(), 12);
            QCOMPARE(readBitmap(out.filePath("output.bmp")), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestOverlayCli)
#include "tst_overlaycli.moc"
