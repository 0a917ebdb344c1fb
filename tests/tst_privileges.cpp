// Denied files and read-only output folders, seen as an ordinary user sees them.
// Tests run as root in CI, where permission bits do not block; there the console
// companion is started as "nobody" through setpriv, so the bits apply again.
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace TestSupport;

namespace {

const QString Location = QStringLiteral("in Ferrowind2021/08/31.Form1.PushButton2_Click ");

} // namespace

class TestPrivileges : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir{QStringLiteral("/tmp/quorvane-priv-XXXXXX")};
    QString m_program;
    QString m_dropScan;

    struct Result {
        int exitCode = -1;
        QString err;
        QString out;
    };
    // Runs one of our programs as an unprivileged user.
    Result runAsUser(const QStringList &args, QString program = {})
    {
        if (program.isEmpty())
            program = m_program;
        QStringList all = args;
        if (geteuid() == 0) {
            all.prepend(program);
            all = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} + all;
            program = QStandardPaths::findExecutable("setpriv");
        }
        QProcess process;
        process.start(program, all);
        if (!process.waitForFinished(60000))
            return {};
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError()),
                QString::fromLocal8Bit(process.readAllStandardOutput())};
    }

private slots:
    void initTestCase()
    {
        if (geteuid() == 0 && QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("running as root without setpriv: permission bits cannot be made to apply");
        // The unprivileged user must reach the program and the fixtures, wherever
        // the build folder lies.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther |
                                                QFile::ReadGroup | QFile::ExeGroup);
        m_program = m_dir.filePath("quorvane-overlay");
        QVERIFY(QFile::copy(qEnvironmentVariable("QUORVANE_OVERLAY"), m_program));
        QFile::setPermissions(m_program, QFile::Permissions(0x7555));
        m_dropScan = m_dir.filePath("drop_scan");
        QVERIFY(QFile::copy(qEnvironmentVariable("QUORVANE_DROP_SCAN"), m_dropScan));
        QFile::setPermissions(m_dropScan, QFile::Permissions(0x7555));
        for (int i = 0; i < 3; ++i)
            writeImage(m_dir.filePath(QStringLiteral("i%1.bmp").arg(i)), patternImage(6, 6, i),
                       "bmp");
    }

    // The command-line run asks the folder before it starts: a folder its user may
    // not write is refused at once, named first, with nothing loaded (the window's
    // run reports each save instead).
    void readOnlyOutputFolderIsRefusedBeforeTheRun()
    {
        QDir(m_dir.path()).mkdir("locked");
        const QString locked = m_dir.filePath("locked");
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        const Result result = runAsUser(
            {locked, m_dir.filePath("i0.bmp"), m_dir.filePath("i1.bmp"), m_dir.filePath("i2.bmp")});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, locked + QStringLiteral(": Quorvane: Cannot write output.bmp in this "
                                                     "folder: Permission denied\n"));
        QVERIFY(!QFile::exists(m_dir.filePath("locked/output.bmp")));
    }

    void unreadableImageIsReportedAndRunGoesOn()
    {
        const QString secret =
            writeImage(m_dir.filePath("secret.bmp"), patternImage(6, 6, 9), "bmp");
        QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner);
        QDir(m_dir.path()).mkdir("open");
        const QString out = m_dir.filePath("open");
        QFile::setPermissions(out, QFile::Permissions(0x7777));
        const Result result = runAsUser({out, m_dir.filePath("i0.bmp"), secret});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("Permission denied\n") + Location +
                                     QStringLiteral("at line 76")),
                 qPrintable(result.err));
        QVERIFY(result.err.trimmed().endsWith(QStringLiteral("Quorvane: Done.")));
        QVERIFY(QFile::exists(m_dir.filePath("open/output.bmp")));
    }

    void deniedFolderIsSkippedAndScanGoesOn()
    {
        const QDir root(m_dir.filePath("tree"));
        for (const char *folder : {"tree/a", "tree/secret/deeper", "tree/b/c"})
            QVERIFY(QDir(m_dir.path()).mkpath(folder));
        for (const char *file : {"tree/top.jpg", "tree/a/1.jpg", "tree/secret/2.jpg",
                                 "tree/secret/deeper/3.jpg", "tree/b/c/4.jpg"})
            writeFile(m_dir.filePath(file), "x");
        const auto open = QFile::Permissions(0x7555);
        for (const char *folder : {"tree", "tree/a", "tree/b", "tree/b/c", "tree/secret/deeper"})
            QFile::setPermissions(m_dir.filePath(folder), open);
        QFile::setPermissions(m_dir.filePath("tree/secret"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const Result result = runAsUser({root.path()}, m_dropScan);
        QCOMPARE(result.exitCode, 0);
        QStringList entries = result.out.split(u'\n', Qt::SkipEmptyParts);
        // The root's own files come first; sub-folders follow in the file system's order.
        QCOMPARE(entries.value(0), QStringLiteral("ENTRY ") + root.filePath("top.jpg"));
        entries.sort();
        QCOMPARE(entries, (QStringList{QStringLiteral("ENTRY ") + root.filePath("a/1.jpg"),
                                       QStringLiteral("ENTRY ") + root.filePath("b/c/4.jpg"),
                                       QStringLiteral("ENTRY ") + root.filePath("top.jpg")}));
    }
};

QTEST_GUILESS_MAIN(TestPrivileges)
#include "tst_privileges.moc"
