/*
 * Qt Test cases check the path helpers: native name bytes against text, separator collapsing,
 * file-name extraction, existence checks, the desktop folder lookup through a ScriptedShell, and
 * file removal. Each slot ending in _data fills rows that the slot of the same name reads with
 * QFETCH. The removal tests use LockedFolder on a temporary folder so that removals fail, then
 * check that the file survives with its mode unchanged.
 */
#include "common/Failure.h"
#include "common/NativeNames.h"
#include "common/PathRoutines.h"
#include "tests/support/ScriptedShell.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Main;

namespace {

// Makes a folder refuse every removal inside it for as long as it lives: without write
// permission for an ordinary user; immutable for root, whom permission bits do not stop.
class LockedFolder {
public:
    // The path is encoded once, so the constructor and the destructor pass the same bytes to the
    // system calls. For a non-root user, mode 0555 drops write permission on the folder, and
    // m_locked records whether chmod succeeded.
    explicit LockedFolder(const QString &path) : m_path(QFile::encodeName(path))
    {
        if (::geteuid() != 0) {
            m_locked = ::chmod(m_path.constData(), 0555) == 0;
            return;
        }
        // For root, the inode flags are read, the immutable flag is added and the flags are
        // written back. If open, get or set fails, for example on a file system without these
        // flags, m_locked stays false.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_locked = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        // The descriptor is closed whether or not the ioctl calls succeeded.
        if (fd >= 0)
            ::close(fd);
    }
    // Undoes the lock so that QTemporaryDir can remove the folder afterwards. A non-root user gets
    // 0755 back rather than the earlier mode, and root has the immutable flag cleared. Errors are
    // ignored here.
    ~LockedFolder()
    {
        if (::geteuid() != 0) {
            ::chmod(m_path.constData(), 0755);
            return;
        }
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    bool locked() const { return m_locked; }

private:
    QByteArray m_path;
    // Stays false unless the constructor's chmod or ioctl succeeded, and the tests skip when it is
    // false.
    bool m_locked = false;
};

// Masking with 07777 drops the file-type bits, so a regular file set to 0444 yields 0444. A failed
// stat gives mode_t(-1), which differs from every mode in the test data.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

} // namespace

class TestPathRoutines : public QObject {
    Q_OBJECT
private slots:
    // Every name's bytes come back as they were; UTF-8 reads as the text it is.
    void nativeNamesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text"); // what it decodes to, when that is plain text
        QTest::newRow("ASCII") << QByteArray("/a/b c.jpg") << "/a/b c.jpg";
        QTest::newRow("UTF-8") << QByteArray("/caf\xc3\xa9/\xf0\x9f\x98\x80.jpg")
                               << QString::fromUtf8("/caf\u00e9/\U0001F600.jpg");
        QTest::newRow("the replacement character itself")
            << QByteArray("\xef\xbf\xbd.bmp") << QString::fromUtf8("\uFFFD.bmp");
        // A null QString in the text column marks bytes that are not valid UTF-8. For such rows
        // only the round trip and the absence of U+FFFD are checked.
        QTest::newRow("Latin-1 byte") << QByteArray("/caf\xe9.jpg") << QString();
        QTest::newRow("cut sequence at the end") << QByteArray("a\xc3") << QString();
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString();
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\xa9x") << QString();
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QString();
        // Holds one of each byte from 0x80 to 0xFF in ascending order. No lead byte is ever
        // followed by a continuation byte, so none of it decodes as UTF-8.
        QTest::newRow("every high byte") << [] {
            QByteArray all;
            for (int b = 0x80; b <= 0xFF; ++b)
                all += char(b);
            return all;
        }() << QString();
    }
    void nativeNamesRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Decoding must re-encode to exactly the input bytes, even for invalid input.
        const QString decoded = NativeNames::decode(bytes);
        QCOMPARE(NativeNames::encode(decoded), bytes);
        if (!text.isNull()) {
            QCOMPARE(decoded, text);
            QCOMPARE(NativeNames::encode(text), QFile::encodeName(text));
        } else {
            // The row holding a real U+FFFD decodes to U+FFFD. Invalid bytes must therefore decode
            // to something else, or the round trip could not tell the two apart.
            QVERIFY(!decoded.contains(QChar::ReplacementCharacter));
        }
    }

    // Inside a path each pair of slashes becomes one in a single pass, so three become two and
    // four become two. A leading run of any length becomes one slash, for example "///srv" becomes
    // "/srv". Backslashes are never changed.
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

    // The rows expect the text after the last '/'. The result is empty for a path ending in '/'
    // and for an empty path, and a backslash is treated as an ordinary character.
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

    // FolderExists must accept a trailing slash and reject a regular file, a missing entry and an
    // empty string. FileExists must be false for a missing path and for an empty string.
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

    // The special-folder result is padded to 512 characters: the path, then a NUL, then a space.
    // GetDesktopPath returns the bare path with a trailing slash. Id 5 gives an empty string.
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

    // When the shell has no desktopFolderPath set, GetDesktopPath must throw Failure number 5 with
    // exactly this description.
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
        // yieldCount is not reset, so the yields of the later calls are not checked.
        QCOMPARE(shell.yieldCount, 1);
        QVERIFY(shell.messageBoxes().isEmpty());

        const QString readOnly = dir.filePath(QStringLiteral("output.bmp"));
        QFile f(readOnly);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // A file with only the owner read permission must still be removed.
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner));
        DeleteFileIfPresent(shell, readOnly);
        QVERIFY(!QFile::exists(readOnly));

        // A folder of that name is left alone.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("output.bmp")));
        DeleteFileIfPresent(shell, readOnly);
        QVERIFY(QFileInfo(readOnly).isDir());
        QVERIFY(shell.messageBoxes().isEmpty());
    }

    // Forced rows go through ForceDeleteFile, and the other rows go through DeleteFileIfPresent.
    void failedRemovalLeavesTheModeAlone_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("forced"); // else through DeleteFileIfPresent
        QTest::newRow("read-only, forced") << 0444 << true;
        QTest::newRow("no permissions, forced") << 0000 << true;
        QTest::newRow("writable, forced") << 0644 << true;
        QTest::newRow("read-only, if present") << 0444 << false;
        QTest::newRow("owner read only, if present") << 0400 << false;
    }
    void failedRemovalLeavesTheModeAlone()
    {
        QFETCH(int, mode);
        QFETCH(bool, forced);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("output.bmp"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        // The lock comes after the file is created and its mode is set, because a locked folder
        // accepts no new entries.
        LockedFolder lock(dir.path());
        if (!lock.locked())
            QSKIP("this file system cannot make a folder refuse removals");

        if (forced) {
            try {
                ForceDeleteFile(path);
                QFAIL("expected a failure");
            } catch (const Failure &failure) {
                // A refused removal must surface as Failure number 70.
                QCOMPARE(failure.Number, 70);
            }
        } else {
            ScriptedShell shell;
            // DeleteFileIfPresent must absorb the refused removal without showing a message box.
            DeleteFileIfPresent(shell, path);
            QVERIFY(shell.messageBoxes().isEmpty());
        }
        QVERIFY(QFile::exists(path));
        // The mode must equal the one set before, even 0000 or 0644, so a failed removal leaves
        // the permissions exactly as they were.
        QCOMPARE(modeOf(path), mode_t(mode));
    }

    // Unlike DeleteFileIfPresent, ForceDeleteFile must throw for a missing file, with number 53.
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

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestPathRoutines)
#include "tst_pathroutines.moc"
