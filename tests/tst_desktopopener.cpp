/*
 * Checks that DesktopOpener::Open hands a path to an external program and turns that program's
 * exit status into one message for the user, or into none. Each data row installs a small shell
 * script as the program. The script writes its first argument to a file named opened and exits
 * with the row's status, so the test can see both what was passed and how the result is worded.
 * Open returns before the program ends, and the message arrives later through the event loop.
 */
#include "platform/system/DesktopOpener.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using DesktopOpener::Target;

// Opening files and folders with the desktop's programs: a desktop without one is
// told of in words; a path that is gone stays unreported.
class TestDesktopOpener : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A stand-in for xdg-open that records its argument and ends with status.
    QString opener(int status)
    {
        // Each status gets its own script, named after it, so rows with different statuses never
        // share a file.
        const QString path = m_dir.filePath(QStringLiteral("opener-%1").arg(status));
        QFile script(path);
        // When the script cannot be written, the empty path is what gets installed as the program.
        if (!script.open(QIODevice::WriteOnly))
            return {};
        // printf '%s' writes the argument with no trailing newline, so the recorded bytes compare
        // exactly with path.toUtf8().
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"%1\"\nexit %2\n")
                         .arg(m_dir.filePath(QStringLiteral("opened")))
                         .arg(status)
                         .toUtf8());
        script.close();
        // Without owner execute permission the script could not be started at all.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private slots:
    // Runs after every row, so a script or missing path from one row never stays installed for the
    // next row or test.
    void cleanup() { DesktopOpener::SetProgramForTesting(QStringLiteral("xdg-open")); }

    void whatTheUserIsTold_data()
    {
        QTest::addColumn<int>("status"); // of xdg-open; -1: none installed
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("message");
        // Targets go through the table as ints and come back through Target(target).
        const int file = int(Target::File), folder = int(Target::Folder);
        QTest::newRow("opened") << 0 << file << QString();
        QTest::newRow("the file is gone") << 2 << file << QString();
        QTest::newRow("the folder is gone") << 2 << folder << QString();
        // For a file, statuses 3 and 4 give the same message, while status 2 stays silent for a
        // file and a folder alike.
        QTest::newRow("no viewer") << 3 << file
                                   << "The desktop could not open \"output.bmp\": no program to "
                                      "view it is set up on this desktop.";
        QTest::newRow("the viewer failed")
            << 4 << file
            << "The desktop could not open \"output.bmp\": no program to view it is set up on "
               "this desktop.";
        QTest::newRow("no file manager") << 3 << folder
                                         << "The desktop could not show the folder \"/tmp/out\": "
                                            "no file manager is set up on this desktop.";
        QTest::newRow("no xdg-open")
            << -1 << folder
            << "The desktop could not show the folder \"/tmp/out\": xdg-open, which opens files "
               "on this desktop, is not installed (Debian package xdg-utils).";
        QTest::newRow("a status of its own") << 1 << file
                                             << "The desktop could not open \"output.bmp\": "
                                                "xdg-open ended with status 1.";
    }
    void whatTheUserIsTold()
    {
        QFETCH(int, status);
        QFETCH(int, target);
        QFETCH(QString, message);
        const QString path = target == int(Target::File) ? QStringLiteral("/tmp/out/output.bmp")
                                                         : QStringLiteral("/tmp/out");
        // For status -1 the program is a path in the temporary folder that is never created, so it
        // cannot be started.
        DesktopOpener::SetProgramForTesting(
            status < 0 ? m_dir.filePath(QStringLiteral("no-such-opener")) : opener(status));
        // Clears the previous row's record, so the check below cannot pass on stale output.
        QFile::remove(m_dir.filePath(QStringLiteral("opened")));
        QStringList told;
        DesktopOpener::Open(path, Target(target), [&](const QString &text) { told << text; });
        // The call returns at once; the answer comes through the event loop.
        QVERIFY(told.isEmpty());
        if (status >= 0) {
            // The program was given the path, as one argument.
            const auto given = [&] {
                QFile opened(m_dir.filePath(QStringLiteral("opened")));
                return opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray();
            };
            QTRY_COMPARE(given(), path.toUtf8());
        }
        if (message.isEmpty()) {
            // Silence can only be shown by waiting: 300 ms of event-loop time for a message that
            // must not come.
            QTest::qWait(300);
            QCOMPARE(told, QStringList());
        } else {
            QTRY_COMPARE(told, QStringList{message});
        }
    }
};

QTEST_GUILESS_MAIN(TestDesktopOpener)
#include "tst_desktopopener.moc"
