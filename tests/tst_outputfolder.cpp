/*
 * Tests the main window's output-folder field and the folder browser behind it. A Fixture seeds a
 * temporary settings store, loads the window over a scripted shell and presses the browse button;
 * the tests then read what the shell was asked, what the field shows, and what was stored under
 * Text1 and LastFolderDot. The browser's preset comes from LastFolderDot, the field and Text1 get
 * the chosen folder with a trailing separator, LastFolderDot keeps it as chosen, and typing stores
 * each keystroke. The last tests call QtShell directly: its desktop folder falling back to home,
 * and its real browser driven from a zero-delay timer while it is open.
 */
#include "app/Form1.h"
#include "common/PathRoutines.h"
#include "imagelist/AddFolder.h"
#include "platform/system/ConsoleShell.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/QtShell.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using TestSupport::readFile;

namespace {

// The browse prompt: the scripted tests check it is the text passed to browseForFolder, the
// real-browser test that it becomes the dialog's title.
const QString Prompt = QStringLiteral("Please select folder:");

// A loaded, shown window over a temporary store, program folder and desktop.
struct Fixture : WindowFixture {
    // Every key is written before loadAndShow, so the window loads with them in place; a test
    // passes Text1 or LastFolderDot here to start from a given field or last choice.
    explicit Fixture(const QList<QPair<QString, QString>> &stored = {})
    {
        shell.randomNumbers << 0.5;
        SettingsStore seed(ini);
        seed.SaveSetting(QStringLiteral("Snapshot"), QStringLiteral("x"));
        for (const auto &[key, value] : stored)
            seed.SaveSetting(key, value);
        loadAndShow();
    }
    // Reads the same ini the window writes, each time anew; "<missing>" tells an absent key from
    // one stored empty.
    QString stored(const QString &key) const
    {
        return SettingsStore(ini).GetSetting(key, QStringLiteral("<missing>"));
    }
    // PushButton7 is the button these tests press to browse.
    void clickBrowse() { QTest::mouseClick(form->PushButton7, Qt::LeftButton); }
};

} // namespace

class TestOutputFolder : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The real dialog's default place is the home folder; keep it a temporary one.
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        // Checks that QDir follows the changed HOME, which every expected path below relies on.
        QCOMPARE(QDir::homePath(), m_home.path());
    }

    void defaultFolderIsHomeWithoutDesktop_data()
    {
        QTest::addColumn<bool>("console");
        QTest::addColumn<bool>("desktopExists");
        QTest::newRow("window, desktop folder") << false << true;
        QTest::newRow("window, no desktop folder") << false << false;
        QTest::newRow("console, desktop folder") << true << true;
        QTest::newRow("console, no desktop folder") << true << false;
    }
    void defaultFolderIsHomeWithoutDesktop()
    {
        QFETCH(bool, console);
        QFETCH(bool, desktopExists);
        // The desktop location must lie under the temporary home, so making or removing it touches
        // only test state.
        const QString desktop = m_home.filePath(QStringLiteral("Desktop"));
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), desktop);
        if (desktopExists)
            QVERIFY(QDir().mkpath(desktop));
        else
            QVERIFY(!QFileInfo::exists(desktop) || QDir(desktop).removeRecursively());
        QtShell qtShell;
        ConsoleShell consoleShell;
        // Both shells are made and one is picked per row, so the window and console shells are
        // held to the same answer.
        Shell &shell = console ? static_cast<Shell &>(consoleShell) : qtShell;
        // Without a desktop folder both fall back to home: m_home rather than m_home/Desktop.
        const QString expected = desktopExists ? desktop : m_home.path();
        QCOMPARE(shell.desktopFolder(), expected);
        // The default output folder is one that exists, so the first Start works.
        QCOMPARE(Main::GetDesktopPath(shell), expected + u'/');
        // The path with its added separator must still name a folder that exists, checked through
        // FolderExists.
        QVERIFY(Main::FolderExists(Main::GetDesktopPath(shell)));
        // Removed at the end, so the next row starts without it whatever this row made.
        QDir(desktop).removeRecursively();
    }

    void chooseFolder_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("field");
        // Only the field gets the trailing separator; the root already ends in one and stays "/",
        // not "//".
        QTest::newRow("a folder gets its separator") << "/data/Images"
                                                     << "/data/Images/";
        QTest::newRow("the root keeps its one separator") << "/"
                                                          << "/";
        QTest::newRow("blank and accent")
            << QString::fromUtf8("/data/Mes Images é") << QString::fromUtf8("/data/Mes Images é/");
    }
    void chooseFolder()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, field);
        Fixture f({{QStringLiteral("LastFolderDot"), QStringLiteral("/previous/start")}});
        // The scripted shell answers the browse with this folder.
        f.shell.folderAnswers = {chosen};
        f.clickBrowse();

        const auto browses = f.shell.callsOf(QStringLiteral("browseForFolder"));
        QCOMPARE(browses.size(), 1);
        QCOMPARE(browses.first().text, Prompt);
        // The preset is the stored last choice, not the field's text.
        QCOMPARE(browses.first().preset, QStringLiteral("/previous/start"));
        // AddFolder::StartFolder is checked to read the preset followed by a NUL character.
        QCOMPARE(AddFolder::StartFolder(), QStringLiteral("/previous/start") + QChar(0));
        QCOMPARE(f.form->Text1->text(), field);
        // Text1 stores the field's text with its separator, LastFolderDot the folder as it was
        // chosen.
        QCOMPARE(f.stored(QStringLiteral("Text1")), field);
        QCOMPARE(f.stored(QStringLiteral("LastFolderDot")), chosen);
        QVERIFY(f.shell.messageBoxes().isEmpty());
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<QString>("lastFolder"); // null: never chosen
        QTest::newRow("after an earlier choice") << "/a";
        QTest::newRow("never chosen") << QString();
    }
    void cancelChangesNothing()
    {
        QFETCH(QString, lastFolder);
        // Text1 is seeded so the field holds a value that the cancelled browse must leave alone.
        QList<QPair<QString, QString>> stored = {{QStringLiteral("Text1"), QStringLiteral("/b/")}};
        // A null lastFolder leaves LastFolderDot out of the store altogether, so the browse gets a
        // null preset.
        if (!lastFolder.isNull())
            stored.append({QStringLiteral("LastFolderDot"), lastFolder});
        Fixture f(stored);
        // The whole ini is compared as bytes, so no key may be written on cancel, not even one
        // with its old value.
        const QByteArray before = readFile(f.ini);
        f.clickBrowse();
        QCOMPARE(f.shell.callsOf(QStringLiteral("browseForFolder")).size(), 1);
        QCOMPARE(f.shell.callsOf(QStringLiteral("browseForFolder")).first().preset,
                 lastFolder.isNull() ? QString() : lastFolder);
        QCOMPARE(f.form->Text1->text(), QStringLiteral("/b/"));
        QCOMPARE(readFile(f.ini), before);
    }

    // Browses once, then overwrites the field by typing; the second browse must start from
    // LastFolderDot, which typing does not touch.
    void reopenStartsAtLastChoice()
    {
        Fixture f;
        f.shell.folderAnswers = {QStringLiteral("/photos/2024")};
        f.clickBrowse();
        // Edited by hand since: the browser still starts at its own last choice.
        f.form->Text1->selectAll();
        QTest::keyClicks(f.form->Text1, QStringLiteral("/typed/"));
        QCOMPARE(f.stored(QStringLiteral("Text1")), QStringLiteral("/typed/"));
        f.clickBrowse();
        const auto browses = f.shell.callsOf(QStringLiteral("browseForFolder"));
        QCOMPARE(browses.size(), 2);
        QCOMPARE(browses.at(1).preset, QStringLiteral("/photos/2024"));
        QCOMPARE(f.form->Text1->text(), QStringLiteral("/typed/"));
        QCOMPARE(f.stored(QStringLiteral("LastFolderDot")), QStringLiteral("/photos/2024"));
    }

    void everyKeystrokeIsStored()
    {
        Fixture f({{QStringLiteral("Text1"), QString()}});
        QCOMPARE(f.form->Text1->text(), QString());
        const QString typed = QStringLiteral("/srv/out dir/");
        // Each key is stored at once: after four keys Text1 reads "/srv"; toLatin1 works because
        // every character typed is ASCII.
        for (qsizetype i = 0; i < typed.size(); ++i) {
            QTest::keyClick(f.form->Text1, typed.at(i).toLatin1());
            QCOMPARE(f.stored(QStringLiteral("Text1")), typed.left(i + 1));
        }
        // Backspacing from the end removes one character per key, and each shorter text is stored
        // too, down to empty.
        for (qsizetype i = typed.size() - 1; i >= 0; --i) {
            QTest::keyClick(f.form->Text1, Qt::Key_Backspace);
            QCOMPARE(f.stored(QStringLiteral("Text1")), typed.left(i));
        }
    }

    // Starts from the field as loaded, which must not be empty for the clear to mean anything; the
    // emptied field must then be stored as empty.
    void clearingStoresEmptyText()
    {
        Fixture f;
        QVERIFY(!f.form->Text1->text().isEmpty());
        f.form->Text1->setFocus();
        QTest::keyClick(f.form->Text1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.form->Text1, Qt::Key_Delete);
        QCOMPARE(f.form->Text1->text(), QString());
        QCOMPARE(f.stored(QStringLiteral("Text1")), QString());
    }

    // The real folder browser, driven while it is open.
    void qtBrowser_data()
    {
        QTest::addColumn<QString>("start");    // relative to a temporary folder; "~" the home
        QTest::addColumn<QString>("opensAt");  // likewise
        QTest::addColumn<QString>("pick");     // null: cancel; "/": the root
        QTest::addColumn<QString>("expected"); // relative, "/" or empty
        QTest::newRow("opens at the start, picks a folder") << "a"
                                                            << "a"
                                                            << "a/b"
                                                            << "a/b";
        QTest::newRow("start with a separator") << "a/"
                                                << "a"
                                                << "a"
                                                << "a";
        QTest::newRow("missing start opens at home") << "gone"
                                                     << "~" << QString() << "";
        QTest::newRow("empty start opens at home") << ""
                                                   << "~" << QString() << "";
        QTest::newRow("the root comes back as /") << "a"
                                                  << "a"
                                                  << "/"
                                                  << "/";
    }
    void qtBrowser()
    {
        QFETCH(QString, start);
        QFETCH(QString, opensAt);
        QFETCH(QString, pick);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a/b"))));
        // Maps a table value to a real path: "~" to the temporary home, empty and "/" to
        // themselves, anything else into this row's folder.
        const auto place = [&](const QString &relative) {
            if (relative == QLatin1String("~"))
                return m_home.path();
            if (relative.isEmpty() || relative == QLatin1String("/"))
                return relative;
            return dir.filePath(relative);
        };

        QString shownAt, shownTitle;
        bool seen = false;
        // Runs once the browser is modal; with no file dialog up, seen stays false and the test
        // fails.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            // absolutePath has no trailing separator, which is why the start "a/" is expected to
            // open at "a".
            shownAt = dialog->directory().absolutePath();
            shownTitle = dialog->windowTitle();
            // A null pick cancels, which the rows expect to give an empty result.
            if (pick.isNull()) {
                dialog->reject();
                return;
            }
            // Accepting after moving the dialog chooses the folder it shows; for "/" the result
            // must come back as "/".
            dialog->setDirectory(place(pick));
            static_cast<QDialog *>(dialog)->accept();
        });
        QtShell shell;
        // A missing or empty start opens at the temporary home, as the rows expect.
        const QString result = shell.browseForFolder(Prompt, place(start));
        QVERIFY(seen);
        QCOMPARE(shownTitle, Prompt);
        QCOMPARE(shownAt, place(opensAt));
        QCOMPARE(result, place(expected));
    }
};

QTEST_MAIN(TestOutputFolder)
#include "tst_outputfolder.moc"
