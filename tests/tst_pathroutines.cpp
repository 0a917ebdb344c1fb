#include "common/Failure.h"
#include "common/PathRoutines.h"
#include "tests/support/ScriptedShell.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Main;

class TestPathRoutines : public QObject {
    Q_OBJECT
private slots:
    void collapseBackslashes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("doubled") << "/out//output.bmp"
                                 << "/out/output.bmp";
        QTest::newRow("tripled, one pass") << "/out///output.bmp"
                                           << "/out//output.bmp";
        QTest::newRow("quadrupled") << "a////b"
                                    << "a//b";
        QTest::newRow("leading run") << "///srv/share//x"
                                     << "/srv/share/x";
        QTest::newRow("single leading") << "/x"
                                        << "/x";
        QTest::newRow("root joined") << "//output.bmp"
                                     << "/output.bmp";
        QTest::newRow("only separators") << "////"
                                         << "/";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("clean") << "/out/output.bmp"
                               << "/out/output.bmp";
        QTest::newRow("relative") << "out//x"
                                  << "out/x";
        QTest::newRow("backslash is ordinary") << "C:\\out\\\\x"
                                               << "C:\\out\\\\x";
    }
    void collapseBackslashes()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(CollapseBackslashes(path), expected);
    }

    void getFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full path") << "/a/b.jpg"
                                   << "b.jpg";
        QTest::newRow("bare name") << "b.jpg"
                                   << "b.jpg";
        QTest::newRow("trailing separator") << "/a/"
                                            << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("backslash is ordinary") << "/a/c\\d.jpg"
                                               << "c\\d.jpg";
    }
    void getFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(GetFileName(path), expected);
    }

    void existenceTests()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.jpg"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(FolderExists(dir.path()));
        QVERIFY(FolderExists(dir.path() + u'/'));
        QVERIFY(!FolderExists(file));
        QVERIFY(!FolderExists(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(!FolderExists(QString()));
        QVERIFY(FileExists(file));
        QVERIFY(!FileExists(dir.filePath(QStringLiteral("missing.jpg"))));
        QVERIFY(!FileExists(QStringLiteral("/no/such/drive/x")));
        QVERIFY(!FileExists(QString()));
    }

    void desktopPath()
    {
        ScriptedShell shell;
        shell.desktopFolderPath = QStringLiteral("/home/user/Desktop");
        const QString special = GetSpecialFolderPath(shell, DesktopFolderId);
        QCOMPARE(special.size(), 512);
        QVERIFY(special.startsWith(QStringLiteral("/home/user/Desktop") + QChar(0) + u' '));
        QCOMPARE(GetDesktopPath(shell), QStringLiteral("/home/user/Desktop/"));
        QCOMPARE(GetSpecialFolderPath(shell, 5), QString());
    }

    void desktopPathUnresolvedRaisesInvalidArgument()
    {
        ScriptedShell shell;
        try {
            GetDesktopPath(shell);
            QFAIL("expected a failure");
        } catch (const Failure &failure) {
            QCOMPARE(failure.Number, 5);
            QCOMPARE(failure.Description, QStringLiteral("Invalid procedure call or argument"));
        }
    }

    void deleteFileIfPresent()
    {
        ScriptedShell shell;
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.bmp"));
        DeleteFileIfPresent(shell, missing);
        QCOMPARE(shell.yieldCount, 1);
        QVERIFY(shell.messageBoxes().isEmpty());

        const QString readOnly = dir.filePath(QStringLiteral("output.bmp"));
        QFile f(readOnly);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner));
        DeleteFileIfPresent(shell, readOnly);
        QVERIFY(!QFile::exists(readOnly));

        // A folder of that name is left alone.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("output.bmp")));
        DeleteFileIfPresent(shell, readOnly);
        QVERIFY(QFileInfo(readOnly).isDir());
        QVERIFY(shell.messageBoxes().isEmpty());
    }

    void forceDeleteFileMissingRaises()
    {
        QTemporaryDir dir;
        try {
            ForceDeleteFile(dir.filePath(QStringLiteral("none")));
            QFAIL("expected a failure");
        } catch (const Failure &failure) {
            QCOMPARE(failure.Number, 53);
        }
    }
};

QTEST_GUILESS_MAIN(TestPathRoutines)
#include "tst_pathroutines.moc"
