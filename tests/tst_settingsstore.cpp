/*
 * Checks the INI-backed settings store. Values saved under its fixed section read back the same
 * after a reopen, and a missing key gives the caller's default. Each write reaches the file at
 * once, so two stores on one path see each other's changes. A file that cannot be used as settings
 * is moved aside to a ".damaged" name, numbered when that name is taken, and the store starts with
 * defaults. Readable files with comments or byte-order marks are kept and rewritten with all their
 * values. Read-only files keep their bytes and mode while changes live in memory.
 */
#include "platform/system/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using TestSupport::readFile;
using TestSupport::writeFile;

class TestSettingsStore : public QObject {
    Q_OBJECT
private:
    // Used where one file must be shared across two stores; other tests make their own temporary
    // folder.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Test mode moves the generic config location to a test folder, and userStoreAddress
        // checks that the path shows this.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void userStoreAddress()
    {
        // Only the address is checked; nothing is written to it.
        const QString expected =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/Tarnwick/Quorvane.ini");
        // Guards against comparing against a path in the user's real configuration folder.
        QVERIFY2(expected.contains(QStringLiteral("qttest")), qPrintable(expected));
        // A store built with no path uses this file; both sides are made absolute before
        // comparing.
        QCOMPARE(QFileInfo(SettingsStore().fileName()).absoluteFilePath(),
                 QFileInfo(expected).absoluteFilePath());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QString latin1;
        for (int c = 1; c <= 255; ++c)
            latin1 += QChar(c);
        QTest::newRow("path") << "/home/ann/Desktop/";
        QTest::newRow("empty") << "";
        QTest::newRow("every Latin-1 code 1..255") << latin1;
        QTest::newRow("blanks at both ends") << "  /out dir/  ";
        QTest::newRow("comma") << "/a,b/c, d/";
        QTest::newRow("semicolon and hash") << ";x#y";
        // Values that look like the INI format's own encodings (variants, escapes, section
        // headers, line breaks) must come back as plain text.
        QTest::newRow("looks like a variant") << "@Variant(\\0\\0\\0\\x7f)";
        QTest::newRow("quotes and backslashes") << "\"C:\\\\x\\\" \\\\";
        QTest::newRow("equals and brackets") << "[Quorvane]\nText1=x";
        QTest::newRow("beyond Latin-1") << QString::fromUtf8("Bilder – 写真 €");
        // 40001 characters ending in a non-ASCII one, so both the length and the last code must
        // survive.
        QTest::newRow("long") << QString(40000, u'q') + QChar(0xE9);
    }
    void roundTrip()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quorvane.ini"));
        {
            SettingsStore store(path);
            store.SaveSetting(QStringLiteral("Snapshot"), value);
            // Read first from the same store, then from a new store after this one is destroyed.
            QCOMPARE(store.GetSetting(QStringLiteral("Snapshot"), QStringLiteral("default")),
                     value);
        }
        // A restart reads what the last run wrote.
        SettingsStore restarted(path);
        QCOMPARE(restarted.GetSetting(QStringLiteral("Snapshot"), QStringLiteral("default")),
                 value);
        // A good file is not moved aside.
        QVERIFY(restarted.damagedCopy().isEmpty());
    }

    void defaults_data()
    {
        QTest::addColumn<QString>("fileText");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no file") << QString() << "Extension"
                                 << "jpg";
        QTest::newRow("missing key") << "[Quorvane]\nText1=/x/\n"
                                     << "Extension"
                                     << "jpg";
        // The default is used only when the key is absent; a key stored as empty returns empty.
        QTest::newRow("stored empty is not missing") << "[Quorvane]\nExtension=\n"
                                                     << "Extension"
                                                     << "";
        // A matching key in another section does not count, so the default comes back.
        QTest::newRow("other section is not ours") << "[Other]\nExtension=png\n"
                                                   << "Extension"
                                                   << "jpg";
        // A comma written by hand stays part of the value and is not read as a list separator.
        QTest::newRow("hand-edited comma") << "[Quorvane]\nText1=/a,b/\n"
                                           << "Text1"
                                           << "/a,b/";
    }
    void defaults()
    {
        QFETCH(QString, fileText);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quorvane.ini"));
        if (!fileText.isNull())
            writeFile(path, fileText.toUtf8());
        SettingsStore store(path);
        QCOMPARE(store.GetSetting(key, QStringLiteral("jpg")), expected);
        QVERIFY(store.damagedCopy().isEmpty());
    }

    void everyWriteReachesTheDisk()
    {
        const QString path = m_dir.filePath(QStringLiteral("sync.ini"));
        SettingsStore first(path);
        SettingsStore second(path);
        first.SaveSetting(QStringLiteral("LastFolder"), QStringLiteral("/one"));
        // The exact line is in the file right after SaveSetting, without waiting for the store to
        // be destroyed.
        QVERIFY(readFile(path).contains("[Quorvane]\nLastFolder=/one\n"));
        // Two running copies share the store; the last writer wins.
        QCOMPARE(second.GetSetting(QStringLiteral("LastFolder")), QStringLiteral("/one"));
        second.SaveSetting(QStringLiteral("LastFolder"), QStringLiteral("/two"));
        // first sees second's later write, so a store does not keep returning its own earlier
        // value.
        QCOMPARE(first.GetSetting(QStringLiteral("LastFolder")), QStringLiteral("/two"));
    }

    void damagedStore_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("asFolder");
        // Each row leaves the file unusable as settings: a NUL byte, a bare line, markup, a
        // cut-off section header, or a folder in the file's place.
        QTest::newRow("binary with NUL") << QByteArray("[Quorvane]\nText1=\0\x01\x02", 21) << false;
        QTest::newRow("a line that is no setting")
            << QByteArray("[Quorvane]\nText1=/d/\njust some words\n") << false;
        QTest::newRow("not settings text")
            << QByteArray("<html><body>not a settings file</body></html>\n") << false;
        QTest::newRow("truncated section") << QByteArray("[Quorv") << false;
        QTest::newRow("unreadable: a folder in its place") << QByteArray() << true;
    }
    void damagedStore()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asFolder);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quorvane.ini"));
        if (asFolder)
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        else
            writeFile(path, bytes);

        SettingsStore store(path);
        // The store still opens and hands out the caller's default.
        QCOMPARE(store.GetSetting(QStringLiteral("Text1"), QStringLiteral("/desk/")),
                 QStringLiteral("/desk/"));
        // The damaged file is kept aside, unchanged.
        const QString aside = path + QStringLiteral(".damaged");
        QCOMPARE(store.damagedCopy(), aside);
        if (asFolder)
            QVERIFY(QFileInfo(aside + QStringLiteral("/inside")).isDir());
        else
            QCOMPARE(readFile(aside), bytes);

        // Saving writes a fresh file at the original path, and a restart reads it without moving
        // anything aside.
        store.SaveSetting(QStringLiteral("Text1"), QStringLiteral("/new/"));
        SettingsStore restarted(path);
        QVERIFY(restarted.damagedCopy().isEmpty());
        QCOMPARE(restarted.GetSetting(QStringLiteral("Text1")), QStringLiteral("/new/"));
        if (!asFolder)
            QCOMPARE(readFile(aside), bytes);
    }

    // Files Qt reads as settings stay where they are, with every value.
    void readableStoreIsKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text1");
        QTest::newRow("UTF-8 byte-order mark")
            << QByteArray("\xEF\xBB\xBF[Quorvane]\nText1=/d/\nExtension=png\n") << "/d/";
        QTest::newRow("byte-order mark before a key")
            << QByteArray("\xEF\xBB\xBF[Quorvane]\r\nExtension=png\r\nText1=/d/\r\n") << "/d/";
        // A byte that is not valid UTF-8 is read as U+FFFD, yet the file still counts as readable
        // and is kept.
        QTest::newRow("Latin-1 byte, read as Qt reads it")
            << QByteArray("[Quorvane]\nText1=/d\xE9sktop/\nExtension=png\n")
            << QString::fromUtf8("/d\uFFFDsktop/");
        // A backslash at a line end joins the next line, leading blanks included, which gives "/a/
        // b/".
        QTest::newRow("continuation line")
            << QByteArray("[Quorvane]\nText1=/a/\\\n  b/\nExtension=png\n") << "/a/  b/";
        QTest::newRow("comment and other section")
            << QByteArray("; mine\n[Other]\nx=1\n[Quorvane]\nText1=/d/\nExtension=png\n") << "/d/";
        QTest::newRow("hash comment")
            << QByteArray("# mine\n[Quorvane]\nText1=/d/\nExtension=png\n") << "/d/";
        // Lines starting with "#" or ";" are comments even when indented, so the commented-out
        // Extension=gif is ignored.
        QTest::newRow("hash and semicolon comments inside the section")
            << QByteArray("[Quorvane]\n  # the output folder\nText1=/d/\n; typed by hand\n"
                          "#Extension=gif\nExtension=png\n")
            << "/d/";
    }
    void readableStoreIsKept()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text1);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quorvane.ini"));
        writeFile(path, bytes);
        {
            SettingsStore store(path);
            QVERIFY(store.damagedCopy().isEmpty());
            // Opening alone does not rewrite the file; its bytes stay as they were until a save.
            QCOMPARE(readFile(path), bytes);
            QCOMPARE(store.GetSetting(QStringLiteral("Text1"), QStringLiteral("/desk/")), text1);
            QCOMPARE(store.GetSetting(QStringLiteral("Extension"), QStringLiteral("jpg")),
                     QStringLiteral("png"));
            store.SaveSetting(QStringLiteral("LastFolder"), QStringLiteral("/x"));
        }
        // Written back, every earlier choice is still there.
        SettingsStore restarted(path);
        QVERIFY(restarted.damagedCopy().isEmpty());
        QCOMPARE(restarted.GetSetting(QStringLiteral("Text1"), QStringLiteral("/desk/")), text1);
        QCOMPARE(restarted.GetSetting(QStringLiteral("Extension"), QStringLiteral("jpg")),
                 QStringLiteral("png"));
        QCOMPARE(restarted.GetSetting(QStringLiteral("LastFolder")), QStringLiteral("/x"));
        // No copy is set aside for these files at any point.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".damaged")));
    }

    // A file its owner may not write keeps its bytes and mode, root or not: the
    // run reads it, says once that it cannot be written as it is, and keeps its own
    // changes in memory. A file that is written keeps its mode.
    void fileModeIsKept_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("written");
        QTest::newRow("read-only, 444") << 0444 << false;
        // 0464 lets the group write but not the owner, so the file counts as read-only here.
        QTest::newRow("read-only for its owner, 464") << 0464 << false;
        QTest::newRow("private, 600") << 0600 << true;
        QTest::newRow("shared with the group, 664") << 0664 << true;
    }
    void fileModeIsKept()
    {
        QFETCH(int, mode);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quorvane.ini"));
        const QByteArray bytes("[Quorvane]\nText1=/d/\nExtension=png\n");
        writeFile(path, bytes);
        // chmod sets the exact bits, so the mode check below compares raw permission bits.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        // ignoreMessage also fails the test if this exact warning is not emitted, so read-only
        // rows must warn.
        if (!written)
            QTest::ignoreMessage(
                QtWarningMsg, qPrintable(QStringLiteral("Settings file %1 cannot be written as it "
                                                        "is; this run keeps its changes in memory.")
                                             .arg(path)));
        {
            SettingsStore store(path);
            QVERIFY(store.damagedCopy().isEmpty());
            store.SaveSetting(QStringLiteral("Extension"), QStringLiteral("gif"));
            store.SaveSetting(QStringLiteral("LastFolder"), QStringLiteral("/x"));
            QCOMPARE(store.GetSetting(QStringLiteral("Text1")), QStringLiteral("/d/"));
            QCOMPARE(store.GetSetting(QStringLiteral("Extension")), QStringLiteral("gif"));
            QCOMPARE(store.GetSetting(QStringLiteral("LastFolder")), QStringLiteral("/x"));
        }
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        // Only the permission bits are compared; the file-type bits are masked off.
        QCOMPARE(int(info.st_mode & 07777), mode);
        if (!written)
            QCOMPARE(readFile(path), bytes);
        // A new store reads the file, so "gif" shows only if the change was really written.
        SettingsStore restarted(path);
        QCOMPARE(restarted.GetSetting(QStringLiteral("Extension")),
                 written ? QStringLiteral("gif") : QStringLiteral("png"));
    }

    void earlierDamagedCopiesAreKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quorvane.ini"));
        // The NUL byte makes each content unusable as settings.
        writeFile(path, QByteArray("first\0", 6));
        {
            SettingsStore store(path);
        }
        writeFile(path, QByteArray("second\0", 7));
        SettingsStore store(path);
        // The second damaged file gets ".1" added because ".damaged" is already taken, and the
        // first copy keeps its bytes.
        QCOMPARE(store.damagedCopy(), path + QStringLiteral(".damaged.1"));
        QCOMPARE(readFile(path + QStringLiteral(".damaged")), QByteArray("first\0", 6));
        QCOMPARE(readFile(path + QStringLiteral(".damaged.1")), QByteArray("second\0", 7));
    }

    void damagedStoreThatCannotBeMoved()
    {
        // A file of the kernel's: not a settings file, and no rename can move it.
        const QString path = QStringLiteral("/proc/version");
        if (!QFileInfo(path).isFile())
            QSKIP("needs /proc/version, an unmovable file that is not settings text");
        // Read first, so the test can show that neither opening nor saving changed the file.
        const QByteArray before = readFile(path);
        SettingsStore store(path);
        // No copy is reported when the move aside could not be made.
        QVERIFY(store.damagedCopy().isEmpty());
        QCOMPARE(store.GetSetting(QStringLiteral("Extension"), QStringLiteral("jpg")),
                 QStringLiteral("jpg"));
        // The run goes on with its values in memory; the file is left as it was.
        store.SaveSetting(QStringLiteral("Extension"), QStringLiteral("gif"));
        QCOMPARE(store.GetSetting(QStringLiteral("Extension"), QStringLiteral("jpg")),
                 QStringLiteral("gif"));
        QCOMPARE(readFile(path), before);
    }
};

// Runs with a core application only, since none of these tests show a widget.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
