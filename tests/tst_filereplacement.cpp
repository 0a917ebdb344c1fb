#include "common/Failure.h"
#include "platform/system/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

int failureNumber(const std::function<void()> &statement)
{
    try {
        statement();
    } catch (const Failure &failure) {
        return failure.Number;
    }
    return 0;
}

} // namespace

// Replacing a file in one step, whatever its bytes mean.
class TestFileReplacement : public QObject {
    Q_OBJECT

private slots:
    void writesThePartsInOrder_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("two parts") << QByteArray("head:") << QByteArray("body");
        QTest::newRow("empty first part") << QByteArray() << QByteArray("only the body");
        QTest::newRow("both empty") << QByteArray() << QByteArray();
        QTest::newRow("large") << QByteArray(3 << 20, 'x') << QByteArray(1 << 20, '\0');
        // A synced file goes to the disk in pieces of 4 MiB while it is written: bytes
        // that differ everywhere show a piece out of place or written twice.
        const auto pattern = [](qsizetype size, int seed) {
            QByteArray bytes(size, Qt::Uninitialized);
            for (qsizetype i = 0; i < size; ++i)
                bytes[i] = char((i * 7 + i / 4093 + seed) % 251);
            return bytes;
        };
        QTest::newRow("a header and pieces") << pattern(54, 1) << pattern((9 << 20) + 7, 2);
        QTest::newRow("exactly one piece") << QByteArray() << pattern(4 << 20, 3);
        QTest::newRow("pieces across the parts") << pattern((4 << 20) + 3, 4) << pattern(5, 5);
    }
    void writesThePartsInOrder()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QTemporaryDir dir;
        const QString out = dir.filePath("new.dat");
        ReplaceFile(out, {first, second});
        QCOMPARE(readFile(out), first + second);
        QCOMPARE(entries(dir), QStringList{"new.dat"});
    }

    void replacesAndLeavesNoTemporaryFiles_data()
    {
        QTest::addColumn<Sync>("sync");
        QTest::addColumn<int>("oldMode");
        QTest::newRow("synced, read-only old file") << Sync::ToDisk << 0400;
        QTest::newRow("left to the system") << Sync::Later << 0640;
        QTest::newRow("left to the system, read-only") << Sync::Later << 0444;
    }
    void replacesAndLeavesNoTemporaryFiles()
    {
        QFETCH(Sync, sync);
        QFETCH(int, oldMode);
        QTemporaryDir dir;
        const QString out = dir.filePath("output.bmp");
        writeFile(out, "old contents, longer than the new ones");
        QVERIFY(::chmod(QFile::encodeName(out).constData(), mode_t(oldMode)) == 0);
        ReplaceFile(out, {"new ", "contents"}, sync);
        QCOMPARE(readFile(out), QByteArray("new contents"));
        QCOMPARE(entries(dir), QStringList{"output.bmp"});
        // The replacement keeps the old file's permissions.
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(out).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 07777), oldMode);
        // Replacing again its own result, as every step of a run does.
        ReplaceFile(out, {"third"}, sync);
        QCOMPARE(readFile(out), QByteArray("third"));
        QCOMPARE(entries(dir), QStringList{"output.bmp"});
    }

    void linkIsWrittenThrough()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        const QString real = dir.filePath("real/output.bmp");
        writeFile(real, "old contents");
        const QString link = dir.filePath("output.bmp");
        QVERIFY(QFile::link(real, link));
        ReplaceFile(link, {"through the link"}, Sync::Later);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(real), QByteArray("through the link"));
    }

    void folderInTheWayFailsAndStays()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("output.bmp/inside"));
        QCOMPARE(
            failureNumber([&] { ReplaceFile(dir.filePath("output.bmp"), {"x"}, Sync::Later); }),
            75);
        QVERIFY(QFileInfo(dir.filePath("output.bmp/inside")).isDir());
        QCOMPARE(entries(dir), QStringList{"output.bmp"});
    }

    void missingFolderFails()
    {
        QTemporaryDir dir;
        QCOMPARE(failureNumber([&] { ReplaceFile(dir.filePath("no/such/folder/out"), {"x"}); }),
                 75);
        QVERIFY(entries(dir).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileReplacement)
#include "tst_filereplacement.moc"
