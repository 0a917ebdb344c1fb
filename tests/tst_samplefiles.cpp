/*
 * Exercises the sample-file feature from end to end. Text is scrambled byte by byte, with every
 * result code kept within 1 to 255 and a key that cycles. BuildSampleList stores a scrambled,
 * "|"-joined list of the Samples folder under "Snapshot", and SplitSampleList turns that text back
 * into paths. The form's load button unscrambles the list, splits it, appends the samples and asks
 * whether to open the folder. Each test drives a ScriptedShell, which counts yields, records
 * message boxes and folder openings, and returns scripted answers, so yield counts and box texts
 * can be checked exactly.
 */
#include "app/Form1.h"
#include "app/SampleFiles.h"
#include "common/Failure.h"
#include "imagelist/AddFolder.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace SampleFiles;

namespace {

// The exact text of the yes/no box shown after a load; several tests compare it whole, so any
// change to the form's wording must be made here too.
const QString Question =
    QStringLiteral("Would you like this software to open the folder where these sample files are "
                   "stored (so that you can view them before working with them)?");

// Lets data rows spell exact codes: each value is cast to char, so 255 becomes the byte 0xFF.
QByteArray codes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

// Every byte value but zero, in ascending order, 255 bytes in all; the tests that use it work only
// with codes 1 to 255.
QByteArray everyCode()
{
    QByteArray bytes;
    for (int c = 1; c <= 255; ++c)
        bytes.append(char(c));
    return bytes;
}

// A program folder with a "Samples" sub-folder holding the given files.
struct ProgramFolder {
    // mkpath makes any missing parents as well as the Samples sub-folder. Each sample gets
    // placeholder content, and these tests only ever check the names.
    explicit ProgramFolder(const QString &folder, const QStringList &samples = {}) : path(folder)
    {
        QDir().mkpath(path + QStringLiteral("/Samples"));
        for (const QString &name : samples)
            TestSupport::writeFile(sample(name), "not read");
    }
    // Joined with a plain "/", the same way the expected paths below are built, so the two compare
    // as text.
    QString sample(const QString &name) const { return path + QStringLiteral("/Samples/") + name; }
    QString path;
};

} // namespace

class TestSampleFiles : public QObject {
    Q_OBJECT
private slots:
    // Test mode moves QStandardPaths locations to test-only folders, so no default location
    // touched here is the user's real one.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void wrapRules_data()
    {
        QTest::addColumn<bool>("scramble");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("expected");

        // Scrambling adds the text and key codes and takes 255 off any sum above 255. So 146+109
        // is 255 and stays, 147+109 is 256 and becomes 1, and 255+255 is 510 and becomes 255.
        QTest::newRow("sum 255 stays 255") << true << codes({146}) << codes({109}) << codes({255});
        QTest::newRow("sum 256 becomes 1") << true << codes({147}) << codes({109}) << codes({1});
        QTest::newRow("sum 510 becomes 255")
            << true << codes({255}) << codes({255}) << codes({255});
        // Unscrambling subtracts the key code and adds 255 to any result below 1. So 110-109 is 1,
        // 109-109 is 0 and becomes 255, and 1-255 is -254 and becomes 1, each undoing the matching
        // sum above.
        QTest::newRow("difference 1 stays 1")
            << false << codes({110}) << codes({109}) << codes({1});
        QTest::newRow("difference 0 becomes 255")
            << false << codes({109}) << codes({109}) << codes({255});
        QTest::newRow("difference -254 becomes 1")
            << false << codes({1}) << codes({255}) << codes({1});
        // Characters 1, 9 and 17 take the key's first code, "m" (109).
        QTest::newRow("key reused from its start")
            << true << QByteArray(17, 'a') << QByteArray("marigold")
            << codes({206, 194, 211, 202, 200, 208, 205, 197, 206, 194, 211, 202, 200, 208, 205,
                      197, 206});
    }

    void wrapRules()
    {
        QFETCH(bool, scramble);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, expected);
        ScriptedShell shell;
        auto run = [&] {
            return scramble ? ScrambleCodes(shell, text, key) : UnscrambleCodes(shell, text, key);
        };
        QCOMPARE(run(), expected);
        // One yield per code, so the 17-character row yields 17 times. The count is checked before
        // the second call, which adds to it.
        QCOMPARE(shell.yieldCount, text.size());
        // The key position starts again at the first code on every call.
        QCOMPARE(run(), expected);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");

        QString everyCharacter;
        for (int c = 1; c <= 255; ++c)
            everyCharacter += QChar(c);
        // The rows cover every single-byte code with keys of several lengths, plus UTF-8 text
        // whose characters take two or three bytes.
        QTest::newRow("every code 1 to 255, marigold") << everyCharacter << ScrambleKey;
        QTest::newRow("every code 1 to 255, one-character key") << everyCharacter << "\u00ff";
        QTest::newRow("every code 1 to 255, control key") << everyCharacter << "\x01\x7f";
        QTest::newRow("sample list")
            << "/opt/q/Samples/a.bmp|/opt/q/Samples/b c.gif|/opt/q/Samples/.d.jpg" << ScrambleKey;
        // In UTF-8, "ü" takes two bytes and each CJK character three, so the scrambled text has
        // more characters than the original.
        QTest::newRow("path beyond one byte a character")
            << QString::fromUtf8("/home/jürgen/写真/Überblick.jpg") << ScrambleKey;
    }

    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        ScriptedShell shell;
        // The scrambled text holds one character per UTF-8 byte of the input, each in 1 to 255.
        // The unscramble side turns those characters back into bytes, so multi-byte characters
        // come back whole.
        const QString scrambled = ScrambleText(shell, text, key);
        QCOMPARE(scrambled.size(), text.toUtf8().size());
        for (const QChar ch : scrambled)
            QVERIFY2(ch.unicode() >= 1 && ch.unicode() <= 255,
                     qPrintable(QString::number(ch.unicode())));
        QVERIFY(scrambled != text);
        QCOMPARE(UnscrambleText(shell, scrambled, key), text);
    }

    void everyByteRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("marigold") << QByteArray("marigold");
        QTest::newRow("highest code") << codes({255});
        QTest::newRow("lowest code") << codes({1});
        QTest::newRow("every code") << everyCode();
    }

    void everyByteRoundTrips()
    {
        QFETCH(QByteArray, key);
        ScriptedShell shell;
        // 510 bytes: every code is met twice, and the 255-code key is used twice from its start.
        const QByteArray text = everyCode() + everyCode();
        const QByteArray scrambled = ScrambleCodes(shell, text, key);
        QCOMPARE(scrambled.size(), text.size());
        // A zero byte can never appear, since both wrap rules keep results within 1 to 255.
        QVERIFY(!scrambled.contains('\0'));
        QCOMPARE(UnscrambleCodes(shell, scrambled, key), text);
    }

    void lengthAndKeyFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("failure"); // 0: none

        QTest::newRow("empty text") << QString() << ScrambleKey << 0;
        // The limit counts UTF-8 bytes, not characters. 32767 one-byte characters pass and 32768
        // fail, and 16384 copies of U+00E9, two bytes each, make 32768 bytes and fail too.
        QTest::newRow("32767 characters") << QString(32767, u'x') << ScrambleKey << 0;
        QTest::newRow("32768 characters") << QString(32768, u'x') << ScrambleKey << 6;
        QTest::newRow("32768 bytes from two-byte characters")
            << QString(16384, QChar(0xe9)) << ScrambleKey << 6;
        // The key is needed only once a code is reached. Empty text with an empty key makes no
        // yield and raises nothing, while one character fails after its single yield.
        QTest::newRow("empty key") << QStringLiteral("a") << QString() << 5;
        QTest::newRow("empty text, empty key") << QString() << QString() << 0;
    }

    void lengthAndKeyFailures()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(int, failure);
        // The unscramble direction gets the same bytes as Latin-1 characters, one per byte, so
        // both directions see the same length.
        const QByteArray bytes = text.toUtf8();
        for (const bool scramble : {true, false}) {
            ScriptedShell shell;
            try {
                const QString result = scramble
                                           ? ScrambleText(shell, text, key)
                                           : UnscrambleText(shell, QString::fromLatin1(bytes), key);
                QCOMPARE(failure, 0);
                QCOMPARE(result.isEmpty(), text.isEmpty());
                // One yield a code, none for the empty text.
                QCOMPARE(shell.yieldCount, bytes.size());
            } catch (const Failure &f) {
                // The failure carries its number and the standard description for that number, so
                // the reported text is fixed by the number alone.
                QCOMPARE(f.Number, failure);
                QCOMPARE(f.Description, StandardDescription(failure));
                // Too long: refused before the first code is touched.
                QCOMPARE(shell.yieldCount, failure == Err::Overflow ? 0 : 1);
            }
        }
    }

    void storedValueSurvivesReopen_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("plain"); // what the stored value unscrambles to, if checked

        ScriptedShell shell;
        QString everyCharacter;
        for (int c = 1; c <= 255; ++c)
            everyCharacter += QChar(c);
        // Some rows store raw values that INI syntax could treat specially: blanks at the ends,
        // quotes, separators and backslashes. Others store real scrambled values, which may hold
        // any code 1 to 255.
        QTest::newRow("every code 1 to 255 stored")
            << QString::fromLatin1(everyCode()) << QString();
        QTest::newRow("blanks, separators and quotes at the ends")
            << QStringLiteral("  \"a\";b=c,d\\  ") << QString();
        QTest::newRow("every code 1 to 255 scrambled")
            << ScrambleText(shell, everyCharacter, ScrambleKey) << everyCharacter;
        const QString list = QStringLiteral(
            "/usr/lib/quorvane/Samples/Lake at Dawn.bmp|/usr/lib/quorvane/Samples/x.gif");
        QTest::newRow("sample list scrambled") << ScrambleText(shell, list, ScrambleKey) << list;
    }

    void storedValueSurvivesReopen()
    {
        QFETCH(QString, stored);
        QFETCH(QString, plain);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ini = dir.filePath(QStringLiteral("Quorvane.ini"));
        // Saved through a temporary store and read by a second one on the same file, so the value
        // must come back from disk.
        SettingsStore(ini).SaveSetting(QStringLiteral("Snapshot"), stored);

        const SettingsStore reopened(ini);
        const QString value = reopened.GetSetting(QStringLiteral("Snapshot"));
        QCOMPARE(value, stored);
        // A null plain marks a storage-only row; for scrambled rows, the reread value must still
        // unscramble to the original.
        if (!plain.isNull()) {
            ScriptedShell shell;
            QCOMPARE(UnscrambleText(shell, value, ScrambleKey), plain);
        }
    }

    void buildSampleList_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QStringList>("files");

        // The names include one with a blank and one starting with a dot, and both must be listed.
        QTest::newRow("three files")
            << true << QStringList{"Lake at Dawn.bmp", ".hidden.gif", "c.jpg"};
        QTest::newRow("empty folder") << true << QStringList{};
        // With no Samples folder, the stored list must become empty text, still replacing the
        // earlier value.
        QTest::newRow("missing folder") << false << QStringList{};
    }

    void buildSampleList()
    {
        QFETCH(bool, folderExists);
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("program"));
        QDir().mkpath(program);
        if (folderExists) {
            const ProgramFolder folder(program, files);
            // A sub-folder inside Samples must not be listed; only files appear, as the bar count
            // below confirms.
            QDir().mkpath(folder.sample(QStringLiteral("sub-folder")));
        }
        ScriptedShell shell;
        shell.programFolderPath = program;
        SettingsStore settings(dir.filePath(QStringLiteral("Quorvane.ini")));
        // An earlier value is stored first, which shows that BuildSampleList overwrites it even
        // when the new list is empty.
        settings.SaveSetting(QStringLiteral("Snapshot"), QStringLiteral("earlier value"));

        BuildSampleList(shell, settings);

        // The "?" default would only come back if nothing had been stored.
        const QString stored = settings.GetSetting(QStringLiteral("Snapshot"), QStringLiteral("?"));
        const QString plain = UnscrambleText(shell, stored, ScrambleKey);
        // The full paths, in the order the folder is listed, "|" between neighbours.
        QStringList listed = AddFolder::GetFilesInFolder(program + QStringLiteral("/Samples"),
                                                         QStringLiteral("*.*"));
        // The listing's first entry is not a file name, so it is dropped before the names are
        // compared.
        listed.removeFirst();
        QStringList expected;
        for (const QString &name : listed)
            expected << program + QStringLiteral("/Samples/") + name;
        QCOMPARE(plain, expected.join(u'|'));
        // Neighbours are joined by one bar each: n files give n-1 bars, and no files give empty
        // text with none.
        QCOMPARE(plain.count(u'|'), qMax(0, int(files.size()) - 1));
        listed.sort();
        files.sort();
        QCOMPARE(listed, files);
        QCOMPARE(stored.size(), plain.size());
        QCOMPARE(stored, ScrambleText(shell, plain, ScrambleKey));
    }

    void splitSampleList_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QStringList>("parts");
        const QString s = QStringLiteral("/opt/q/Samples/");
        // Empty text gives no parts at all, not one empty part.
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("one path") << s + "a.bmp" << QStringList{s + "a.bmp"};
        QTest::newRow("three paths") << s + "a.bmp|" + s + "b c.gif|" + s + ".d.jpg"
                                     << QStringList{s + "a.bmp", s + "b c.gif", s + ".d.jpg"};
        // A bar can be part of a name, so the split cannot cut at every bar. A bar separates only
        // where the next text starts the same Samples folder path again, which keeps "a|b.bmp",
        // "c|.gif", "|d.jpg" and "||" whole.
        QTest::newRow("bars in names")
            << s + "a|b.bmp|" + s + "c|.gif|" + s + "|d.jpg|" + s + "||"
            << QStringList{s + "a|b.bmp", s + "c|.gif", s + "|d.jpg", s + "||"};
        const QString bar = QStringLiteral("/opt/a|b/Samples/");
        QTest::newRow("bar in the program folder")
            << bar + "a.bmp|" + bar + "b.gif" << QStringList{bar + "a.bmp", bar + "b.gif"};
        const QString barSlash = QStringLiteral("/opt/x|/Samples/");
        QTest::newRow("bar ending a folder name")
            << barSlash + "a.bmp|" + barSlash + "b|"
            << QStringList{barSlash + "a.bmp", barSlash + "b|"};
        const QString nested = QStringLiteral("/x/Samples/y/Samples/");
        QTest::newRow("program folder inside a Samples folder")
            << nested + "a.bmp|" + nested + "b.gif"
            << QStringList{nested + "a.bmp", nested + "b.gif"};
        // When the text is not one folder's list, every bar cuts, and empty parts are kept: "||"
        // gives an empty entry.
        QTest::newRow("not one folder's list: every bar separates")
            << "/a/x.bmp|/b/y.gif||z" << QStringList{"/a/x.bmp", "/b/y.gif", "", "z"};
    }
    void splitSampleList()
    {
        QFETCH(QString, plain);
        QFETCH(QStringList, parts);
        QCOMPARE(SplitSampleList(plain), parts);
    }

    // Names are bytes on Linux: "|" may stand in a sample's name or in the program's path.
    void samplesWithBarsInTheirPaths_data()
    {
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<QStringList>("samples");
        QTest::newRow("bar in the program folder") << "pro|gram" << QStringList{"a.bmp", "b.gif"};
        QTest::newRow("folder name ending in a bar") << "program|" << QStringList{"a.bmp", "b.gif"};
        QTest::newRow("bars in names")
            << "program" << QStringList{"a|b.bmp", "c|.gif", "|d.jpg", "e.bmp", "f||"};
    }
    void samplesWithBarsInTheirPaths()
    {
        QFETCH(QString, programFolder);
        QFETCH(QStringList, samples);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const ProgramFolder folder(dir.filePath(programFolder), samples);
        ScriptedShell shell;
        shell.programFolderPath = folder.path;
        SettingsStore settings(dir.filePath(QStringLiteral("Quorvane.ini")));
        // Builds and then loads at once, so the paths pass through scrambling, storage,
        // unscrambling and the bar-aware split end to end.
        BuildSampleList(shell, settings);
        StringItemList list;
        LoadSampleFiles(shell, settings, list);

        QStringList expected;
        // mid(1) drops the listing's first entry, as in buildSampleList; the rest gives the order
        // the load must follow.
        const QStringList listing =
            AddFolder::GetFilesInFolder(folder.path + QStringLiteral("/Samples"), "*.*").mid(1);
        for (const QString &name : listing)
            expected << folder.sample(name);
        // Guards the expectation itself: every sample, bars and all, must appear in the listing.
        QCOMPARE(expected.size(), samples.size());
        QCOMPARE(list.texts(), expected);
        // Only the question box is shown, with no failure report along the way.
        QCOMPARE(shell.messageTexts(), QStringList{Question});
    }

    void loadButton_data()
    {
        QTest::addColumn<QStringList>("samples");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("listedBefore"); // "@" stands for the sample folder + "/"
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("programMoved");
        QTest::addColumn<QStringList>("added"); // appended in the folder's listing order

        const QStringList abc{"a.bmp", "b.gif", "c.jpg"};
        const QList<int> no{Shell::No, Shell::No, Shell::No};
        QTest::newRow("one press")
            << abc << 1 << QStringList{} << QStringList{} << no << false << abc;
        // Repeated presses add each sample only once, because a path already in the view with the
        // same text is skipped.
        QTest::newRow("three presses add once")
            << abc << 3 << QStringList{} << QStringList{} << no << false << abc;
        // A sample deleted after the list was built is left out with no message; the only box
        // shown is the question.
        QTest::newRow("deleted sample skipped silently")
            << abc << 2 << QStringList{"b.gif"} << QStringList{} << no << false
            << QStringList{"a.bmp", "c.jpg"};
        QTest::newRow("already listed with the same text")
            << abc << 1 << QStringList{} << QStringList{"@b.gif"} << no << false
            << QStringList{"a.bmp", "c.jpg"};
        // A path spelled with a doubled slash is different text, so the sample is added again; the
        // duplicate check compares text, not files.
        QTest::newRow("already listed under another spelling")
            << abc << 1 << QStringList{} << QStringList{"@/a.bmp"} << no << false << abc;
        QTest::newRow("no samples: nothing added, still asked")
            << QStringList{} << 2 << QStringList{} << QStringList{} << no << false << QStringList{};
        QTest::newRow("Yes opens the sample folder")
            << abc << 2 << QStringList{} << QStringList{} << QList<int>{Shell::Yes, Shell::No}
            << false << abc;
        // Yes opens the Samples folder of the program folder at the time of the press, while the
        // listed paths still come from the stored list.
        QTest::newRow("Yes opens the current program folder's samples")
            << abc << 1 << QStringList{} << QStringList{} << QList<int>{Shell::Yes} << true << abc;
    }

    void loadButton()
    {
        QFETCH(QStringList, samples);
        QFETCH(int, presses);
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, listedBefore);
        QFETCH(QList<int>, answers);
        QFETCH(bool, programMoved);
        QFETCH(QStringList, added);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The samples live under "built". The empty "now" folder becomes the program folder only
        // when the row moves the program after building.
        const ProgramFolder built(dir.filePath(QStringLiteral("built")), samples);
        const ProgramFolder now(dir.filePath(QStringLiteral("now")));
        ScriptedShell shell;
        shell.setApplicationTitle(QStringLiteral("Quorvane"));
        shell.programFolderPath = built.path;
        shell.desktopFolderPath = dir.filePath(QStringLiteral("Desktop"));
        SettingsStore settings(dir.filePath(QStringLiteral("Quorvane.ini")));
        BuildSampleList(shell, settings);
        // Deleted after BuildSampleList, so the stored list still names them.
        for (const QString &name : deleted)
            QVERIFY(QFile::remove(built.sample(name)));
        if (programMoved)
            shell.programFolderPath = now.path;
        shell.messageAnswers = answers;
        QStringList expected = listedBefore;
        // Each "@" becomes the built Samples folder plus "/", so "@/a.bmp" turns into a path with
        // a doubled slash.
        for (QString &text : expected)
            text.replace(0, 1, built.path + QStringLiteral("/Samples/"));
        const QStringList listing = AddFolder::GetFilesInFolder(
            built.path + QStringLiteral("/Samples"), QStringLiteral("*.*"));
        // The expected additions follow the folder's listing order and come after the entries
        // already in the view.
        for (const QString &name : listing) {
            if (added.contains(name))
                expected << built.sample(name);
        }

        Form1 form(shell, settings);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The first entries of expected are the pre-listed paths, and they go into the view before
        // any press.
        for (const QString &text : std::as_const(expected).first(listedBefore.size()))
            form.ListView1->append(text);
        // Read before the presses, so the test can show that loading never rewrites the stored
        // list.
        const QString snapshot = settings.GetSetting(QStringLiteral("Snapshot"));
        for (int i = 0; i < presses; ++i)
            QTest::mouseClick(form.PushButton11, Qt::LeftButton);

        QCOMPARE(form.ListView1->texts(), expected);
        const auto boxes = shell.messageBoxes();
        QCOMPARE(boxes.size(), presses);
        for (const auto &box : boxes) {
            QCOMPARE(box.text, Question);
            QCOMPARE(box.style, int(Shell::YesNo));
            QCOMPARE(box.title, QStringLiteral("Quorvane"));
        }
        QStringList opened;
        for (const auto &call : shell.callsOf(QStringLiteral("openFolder")))
            opened << call.text;
        // Each Yes opens the current program folder's Samples folder, with a trailing slash; a No
        // opens nothing.
        QCOMPARE(opened, QStringList(answers.count(Shell::Yes),
                                     shell.programFolderPath + QStringLiteral("/Samples/")));
        QCOMPARE(settings.GetSetting(QStringLiteral("Snapshot")), snapshot);
    }

    // A second press while the first still unscrambles runs a whole nested load;
    // the outer one then finds every sample listed.
    void nestedPressAddsOnce()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const ProgramFolder folder(dir.filePath(QStringLiteral("program")), {"a.bmp", "b.gif"});
        ScriptedShell shell;
        shell.programFolderPath = folder.path;
        SettingsStore settings(dir.filePath(QStringLiteral("Quorvane.ini")));
        BuildSampleList(shell, settings);

        Form1 form(shell, settings);
        int nestedAt = -1;
        // The second press is made on the first yield only; setting nestedAt stops the nested load
        // from pressing again.
        shell.onYield = [&](int yieldNumber) {
            if (nestedAt < 0) {
                nestedAt = yieldNumber;
                QTest::mouseClick(form.PushButton11, Qt::LeftButton);
            }
        };
        // Reset after BuildSampleList, whose scrambling also yields, so the press's first yield is
        // number 1.
        shell.yieldCount = 0;
        QTest::mouseClick(form.PushButton11, Qt::LeftButton);

        QCOMPARE(nestedAt, 1);
        QStringList listed = form.ListView1->texts();
        QCOMPARE(listed.size(), 2);
        // Sorted, because which of the two loads appended each sample is not checked here.
        listed.sort();
        QCOMPARE(listed, (QStringList{folder.sample("a.bmp"), folder.sample("b.gif")}));
        // Two questions: the nested load and the outer one each end with their own box.
        QCOMPARE(shell.messageTexts(), (QStringList{Question, Question}));
    }

    void failureEndsTheCommand()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedShell shell;
        shell.programFolderPath = dir.path();
        SettingsStore settings(dir.filePath(QStringLiteral("Quorvane.ini")));
        // 32768 one-byte characters are over the length limit. The press therefore fails before
        // any code is unscrambled, leaving the yield count at zero.
        settings.SaveSetting(QStringLiteral("Snapshot"), QString(32768, u'z'));

        Form1 form(shell, settings);
        QTest::mouseClick(form.PushButton11, Qt::LeftButton);

        QCOMPARE(form.ListView1->count(), 0);
        const auto boxes = shell.messageBoxes();
        QCOMPARE(boxes.size(), 1);
        // The failure ends the command with one error box naming the click handler: nothing is
        // listed and no question follows.
        QCOMPARE(boxes[0].text,
                 QStringLiteral("Overflow\r\nin Ferrowind2021/08/31.Form1.PushButton11_Click at "
                                "line 10\r\rPlease email screenshot of this message to "
                                "support@quorvane.org"));
        QCOMPARE(boxes[0].style, 48);
        QCOMPARE(boxes[0].title, QStringLiteral("Application Error"));
        QCOMPARE(shell.yieldCount, 0);
    }
};

QTEST_MAIN(TestSampleFiles)
#include "tst_samplefiles.moc"
