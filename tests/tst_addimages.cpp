/*
 * Checks AddImages: AddImageFiles turns one open-file dialog answer into list entries,
 * AddAllImagesInFolder asks for an extension and a folder and then scans that folder, and DragOver
 * decides a drop effect. Each test queues answers on a ScriptedShell and calls the routine once or
 * twice. It then reads back the list contents, the recorded dialog and message-box calls, the
 * stored settings and the mouse-pointer modes. Settings live in a fresh ini file per test, so an
 * extension or folder saved by one test never presets another. Expected error texts are rebuilt
 * with report, so they match the routines' message format exactly.
 */
#include "tests/support/FolderFixture.h"

#include "common/Indicators.h"
#include "common/ItemList.h"
#include "imagelist/AddImages.h"
#include "platform/system/SettingsStore.h"
#include "tests/support/ScriptedShell.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Message expected whenever the dialog answer is refused as too large; nothing is added in that
// case.
const QString TooMany = QStringLiteral(
    "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
// Exact prompt the extension input box must show, compared verbatim with its carriage returns.
const QString Prompt = QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for "
                                      "all txt files, doc for all doc files, etc.)");

// Rebuilds the full error message shown for a caught failure: the description, then the procedure
// name and line number, then a fixed closing request, joined with the same line breaks.
QString report(const QString &description, const QString &procedure, int line)
{
    return description + QStringLiteral("\r\nin Ferrowind2021/08/31.Form1.") + procedure +
           QStringLiteral(" at line ") + QString::number(line) +
           QStringLiteral("\r\rPlease email screenshot of this message to support@quorvane.org");
}

// A list whose append fails for one text, as a full list control might.
class RefusingList : public StringItemList {
public:
    // The one text whose append raises; every other text is appended as usual.
    QString refused;
    void append(const QString &text) override
    {
        // Raising before the base append keeps the refused text out of the list, so the test can
        // see the routine skip it and carry on with the next file.
        if (text == refused)
            Raise(Err::OutOfMemory);
        StringItemList::append(text);
    }
};

} // namespace

class TestAddImages : public QObject {
    Q_OBJECT

    QTemporaryDir m_settingsDir;

    // Each call names a new ini file from the incremented counter, so no two tests read each
    // other's stored Extension or LastFolder.
    std::unique_ptr<SettingsStore> freshSettings()
    {
        const QString ini = m_settingsDir.filePath(QStringLiteral("Quorvane-%1.ini").arg(++m_n));
        return std::make_unique<SettingsStore>(ini);
    }
    int m_n = 0;

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths locations at test-only folders, away from the user's
        // real files.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_settingsDir.isValid());
    }

    void addImageFiles_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("messages");
        // A multi-select answer separates the folder and each file name with a NUL character, and
        // the routine splits on it.
        const QChar nul(0);
        // A single path comes back exactly as answered: the double slash and the spaces are kept.
        QTest::newRow("one file, unchanged")
            << "/p/My Pics//a b.jpg" << QStringList{"/p/My Pics//a b.jpg"} << QStringList{};
        QTest::newRow("three files in a folder")
            << QStringLiteral("/Pics") + nul + "c.jpg" + nul + "a.jpg" + nul + "b.gif"
            << QStringList{"/Pics/c.jpg", "/Pics/a.jpg", "/Pics/b.gif"} << QStringList{};
        // With the root as folder, joining gives "/a.jpg" rather than "//a.jpg".
        QTest::newRow("three files in the root")
            << QStringLiteral("/") + nul + "a.jpg" + nul + "b.jpg" + nul + "c.jpg"
            << QStringList{"/a.jpg", "/b.jpg", "/c.jpg"} << QStringList{};
        // A name that is not on disk is still added, so no existence check is made.
        QTest::newRow("a typed name that does not exist")
            << "/nowhere/typed.jpg" << QStringList{"/nowhere/typed.jpg"} << QStringList{};
        // An empty answer means the dialog was cancelled: nothing is added and nothing is shown.
        QTest::newRow("cancel") << "" << QStringList{} << QStringList{};
        QTest::newRow("too many files") << "!20476" << QStringList{} << QStringList{TooMany};
        // "/Pics", a NUL and 30000 letters make 30006 characters, just past the 30000 limit given
        // to the dialog, so the whole answer is refused.
        QTest::newRow("result over 30000 characters")
            << QStringLiteral("/Pics") + nul + QString(30000, u'n') << QStringList{}
            << QStringList{TooMany};
    }
    void addImageFiles()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, messages);
        ScriptedShell shell;
        shell.setApplicationTitle(QStringLiteral("Quorvane"));
        // Only one answer is queued, and the dialog count check below expects exactly one dialog.
        shell.fileDialogAnswers << answer;
        StringItemList list({"/old.jpg"});
        OpenFileSettings dialog;
        // The name must show as empty below, so the routine has to clear a name left from an
        // earlier call before opening the dialog.
        dialog.fileName = QStringLiteral("left over from last time");
        AddImages::AddImageFiles(shell, dialog, list);

        // New entries go after the existing one, in the order the dialog returned them, unsorted.
        QCOMPARE(list.texts(), QStringList{"/old.jpg"} + expected);
        // Adding leaves the selection on the first entry.
        QCOMPARE(list.selectedPosition(), 0);
        QCOMPARE(shell.messageTexts(), messages);
        // Rows that show a message expect style 0 and the application title set above.
        for (const auto &box : shell.messageBoxes()) {
            QCOMPARE(box.style, 0);
            QCOMPARE(box.title, QStringLiteral("Quorvane"));
        }
        const auto dialogs = shell.callsOf(QStringLiteral("openFileDialog"));
        QCOMPARE(dialogs.size(), 1);
        const OpenFileSettings &shown = dialogs.first().fileSettings;
        QCOMPARE(shown.fileName, QString());
        // The dialog options are compared as one number, so any change to the flags the routine
        // passes shows up here.
        QCOMPARE(shown.flags, 2621953);
        QCOMPARE(shown.title,
                 QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files"));
        QCOMPARE(shown.filter, QStringLiteral("Images (*.bmp;*.dib;*.gif;*.jpg;*.jpeg)|*.bmp;*.dib;"
                                              "*.gif;*.jpg;*.jpeg|"));
        // Same 30000-character limit that the last data row goes past.
        QCOMPARE(shown.maxFileNameLength, 30000);
    }

    void addImageFilesReportsAFailedAppendAndGoesOn()
    {
        ScriptedShell shell;
        shell.fileDialogAnswers << QStringLiteral("/P") + QChar(0) + "a.jpg" + QChar(0) + "b.jpg" +
                                       QChar(0) + "c.jpg";
        RefusingList list;
        list.refused = QStringLiteral("/P/b.jpg");
        OpenFileSettings dialog;
        AddImages::AddImageFiles(shell, dialog, list);
        // a.jpg and c.jpg survive around the refused b.jpg, in dialog order.
        QCOMPARE(list.texts(), (QStringList{"/P/a.jpg", "/P/c.jpg"}));
        QCOMPARE(shell.messageTexts(), QStringList{report(QStringLiteral("Out of memory"),
                                                          QStringLiteral("PushButton1_Click"), 9)});
        // A failure report uses style 48 and a fixed title, unlike the plain too-many message.
        QCOMPARE(shell.messageBoxes().first().style, 48);
        QCOMPARE(shell.messageBoxes().first().title, QStringLiteral("Application Error"));
    }

    void addAllImagesInFolder_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QStringList>("attributes");
        QTest::addColumn<QStringList>("expected"); // relative paths kept, checked in tree order
        // a.jpg and d.JPG both match, so extensions compare without regard to case. Names
        // beginning with ~ or . never appear, even though they end in .jpg.
        QTest::newRow("jpg") << "jpg" << QStringList{}
                             << QStringList{"a.jpg",   "d.JPG",      "x..jpg",
                                            "A/f.jpg", ".hid/i.jpg", "A/A1/g.jpg"};
        // "*" takes files with any extension or none, yet still skips the ~ and . names. The .hid
        // folder itself is entered.
        QTest::newRow("every file")
            << "*" << QStringList{}
            << QStringList{"a.jpg",   "d.JPG",      "x..jpg",   "e.png",      "noext",
                           "A/f.jpg", ".hid/i.jpg", "B/h.jpeg", "A/A1/g.jpg", "A/A1/z.txt"};
        // The typed text is matched with its dot kept, so only a name ending in "..jpg" qualifies.
        QTest::newRow("leading dot kept") << ".jpg" << QStringList{} << QStringList{"x..jpg"};
        QTest::newRow("typed in capitals") << "JPEG" << QStringList{} << QStringList{"B/h.jpeg"};
        QTest::newRow("nothing matches") << "tif" << QStringList{} << QStringList{};
        // Only hidden + archive and nothing else is left out.
        QTest::newRow("attribute values")
            << "jpg" << QStringList{"a.jpg=2", "d.JPG=38", "x..jpg=35", "A/f.jpg=34"}
            << QStringList{"a.jpg", "d.JPG", "x..jpg", ".hid/i.jpg", "A/A1/g.jpg"};
    }
    void addAllImagesInFolder()
    {
        QFETCH(QString, ext);
        QFETCH(QStringList, attributes);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        // Entries ending in "/" are folders and the rest are files. The set mixes names starting
        // with ~ and ., a double-dot name, mixed case, a name without an extension and a nested
        // folder.
        const QStringList tree{"a.jpg",      "~b.jpg",    ".c.jpg",     "d.JPG",      "x..jpg",
                               "e.png",      "noext",     "A/",         "B/",         ".hid/",
                               "A/f.jpg",    "A/~f2.jpg", "A/A1/g.jpg", "A/A1/z.txt", "B/h.jpeg",
                               ".hid/i.jpg", "A/.j.jpg"};
        FolderFixture::build(dir.path(), tree);
        ScriptedFileSystem fs(dir.path());
        // Entries are listed in this order, so the expected order depends only on how the routine
        // walks its folders.
        fs.listingOrder = tree;
        // Each "path=value" row sets that entry's attribute value; in the attribute row only
        // A/f.jpg drops out of the expected list.
        for (const QString &row : attributes)
            fs.attributeValues.insert(row.section(u'=', 0, 0), row.section(u'=', 1).toInt());

        auto settings = freshSettings();
        // Stored folder that the browser must open at.
        settings->SaveSetting(QStringLiteral("LastFolder"), QStringLiteral("/previous/folder"));
        ScriptedShell shell;
        shell.setApplicationTitle(QStringLiteral("Quorvane"));
        shell.inputAnswers << ext;
        shell.folderAnswers << dir.path();
        PointerRecorder pointer;
        QList<int> pointerDuringScan;
        // Each yield during the scan records the pointer mode, to show that it stays busy
        // throughout and not just at the start and end.
        shell.onYield = [&](int) { pointerDuringScan << pointer.mousePointer(); };
        StringItemList list({"/first.jpg"});
        AddImages::AddAllImagesInFolder(shell, *settings, list, pointer, fs);

        // Expected paths are grouped by folder in the order root, A, B, .hid, then A/A1, so every
        // folder of one depth is finished before a deeper one starts.
        QCOMPARE(list.texts(),
                 QStringList{"/first.jpg"} +
                     FolderFixture::filesIn(dir.path(), {"", "A", "B", ".hid", "A/A1"}, expected));
        QCOMPARE(list.count(), expected.size() + 1);
        QVERIFY(shell.messageBoxes().isEmpty());
        const auto prompts = shell.callsOf(QStringLiteral("inputBox"));
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts.first().text, Prompt);
        QCOMPARE(prompts.first().title, QStringLiteral("Quorvane"));
        // With no stored extension, the input box is preset to jpg.
        QCOMPARE(prompts.first().preset, QStringLiteral("jpg"));
        const auto browsers = shell.callsOf(QStringLiteral("browseForFolder"));
        QCOMPARE(browsers.size(), 1);
        QCOMPARE(browsers.first().text, QStringLiteral("Please select folder:"));
        QCOMPARE(browsers.first().preset, QStringLiteral("/previous/folder"));
        // Both the answered extension and the chosen folder are saved for the next call.
        QCOMPARE(settings->GetSetting(QStringLiteral("Extension")), ext);
        QCOMPARE(settings->GetSetting(QStringLiteral("LastFolder")), dir.path());
        // The pointer is set to mode 11 once before the scan and back to 0 once after, with
        // nothing in between.
        QCOMPARE(pointer.modes, (QList<int>{11, 0}));
        QVERIFY(!pointerDuringScan.isEmpty());
        QVERIFY(std::all_of(pointerDuringScan.begin(), pointerDuringScan.end(),
                            [](int mode) { return mode == 11; }));
    }

    void addAllImagesInFolderEndsEarly_data()
    {
        QTest::addColumn<QString>("storedExtension");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expectedExtension");
        QTest::addColumn<int>("browsers");
        QTest::newRow("empty answer") << ""
                                      << ""
                                      << "" << 0;
        // An empty answer leaves the stored value as it was.
        QTest::newRow("cancel keeps the stored extension") << "gif"
                                                           << ""
                                                           << "gif" << 0;
        QTest::newRow("answer kept, browser cancelled") << "gif"
                                                        << "png"
                                                        << "png" << 1;
        // The answer is saved untouched: no trimming, no lowercasing, no dot removed.
        QTest::newRow("answer kept as typed") << ""
                                              << " .Jp g"
                                              << " .Jp g" << 1;
    }
    void addAllImagesInFolderEndsEarly()
    {
        QFETCH(QString, storedExtension);
        QFETCH(QString, answer);
        QFETCH(QString, expectedExtension);
        QFETCH(int, browsers);
        auto settings = freshSettings();
        if (!storedExtension.isEmpty())
            settings->SaveSetting(QStringLiteral("Extension"), storedExtension);
        ScriptedShell shell;
        shell.inputAnswers << answer;
        PointerRecorder pointer;
        StringItemList list({"/keep.jpg"});
        // No file system is passed, as these rows never reach a scan.
        AddImages::AddAllImagesInFolder(shell, *settings, list, pointer);

        QCOMPARE(shell.callsOf(QStringLiteral("inputBox")).first().preset,
                 storedExtension.isEmpty() ? QStringLiteral("jpg") : storedExtension);
        QCOMPARE(settings->GetSetting(QStringLiteral("Extension"), QStringLiteral("<none>")),
                 expectedExtension.isEmpty() ? QStringLiteral("<none>") : expectedExtension);
        QCOMPARE(shell.callsOf(QStringLiteral("browseForFolder")).size(), browsers);
        // LastFolder is written only after a folder is chosen, so no row here stores it.
        QCOMPARE(settings->GetSetting(QStringLiteral("LastFolder"), QStringLiteral("<none>")),
                 QStringLiteral("<none>"));
        QCOMPARE(list.texts(), QStringList{"/keep.jpg"});
        // The busy pointer is never set when the routine ends before scanning.
        QVERIFY(pointer.modes.isEmpty());
        QVERIFY(shell.messageBoxes().isEmpty());
    }

    void addingTheSameFolderTwiceListsEveryFileTwice()
    {
        QTemporaryDir dir;
        FolderFixture::build(dir.path(), {"a.jpg", "S/b.jpg"});
        auto settings = freshSettings();
        ScriptedShell shell;
        shell.inputAnswers << "jpg"
                           << "jpg";
        shell.folderAnswers << dir.path() << dir.path();
        PointerRecorder pointer;
        StringItemList list;
        AddImages::AddAllImagesInFolder(shell, *settings, list, pointer);
        // The second call finds the list already filled and still adds every file again.
        AddImages::AddAllImagesInFolder(shell, *settings, list, pointer);
        // Files of the chosen folder, its subfolder S included.
        const QStringList once{dir.path() + "/a.jpg", dir.path() + "/S/b.jpg"};
        QCOMPARE(list.texts(), once + once);
        // The second browser starts where the first one ended.
        QCOMPARE(shell.callsOf(QStringLiteral("browseForFolder")).at(1).preset, dir.path());
    }

    void scanFailureIsReportedAndPointerComesBack()
    {
        QTemporaryDir dir;
        FolderFixture::build(dir.path(), {"a.jpg", "b.jpg", "S/c.jpg"});
        ScriptedFileSystem fs(dir.path());
        // Reading a.jpg's attributes fails, and listing folder S is refused.
        fs.attributeFailures.insert(QStringLiteral("a.jpg"), Err::FileNotFound);
        fs.listFailures.insert(QStringLiteral("S"), Err::PermissionDenied);
        auto settings = freshSettings();
        ScriptedShell shell;
        shell.inputAnswers << "jpg";
        shell.folderAnswers << dir.path();
        PointerRecorder pointer;
        StringItemList list;
        AddImages::AddAllImagesInFolder(shell, *settings, list, pointer, fs);
        // a.jpg fails and is reported; b.jpg still comes; the denied folder adds nothing.
        QCOMPARE(list.texts(), QStringList{dir.path() + "/b.jpg"});
        // Only the attribute failure produces a message; the refused listing shows none.
        QCOMPARE(shell.messageTexts(),
                 QStringList{report(QStringLiteral("File not found"),
                                    QStringLiteral("PushButton3_Click"), 1133)});
        // The pointer goes back to 0 even though a failure was reported during the scan.
        QCOMPARE(pointer.modes, (QList<int>{11, 0}));
    }

    void dragOver_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<int>("effect");
        QTest::newRow("no urls") << QList<QUrl>{} << 0;
        QTest::newRow("web address only") << QList<QUrl>{QUrl("https://example.org/a.jpg")} << 0;
        // The proposed effect 1 is kept only when at least one URL is a local file, as the mixed
        // row also shows.
        QTest::newRow("local file") << QList<QUrl>{QUrl::fromLocalFile("/x/a.jpg")} << 1;
        QTest::newRow("mixed") << QList<QUrl>{QUrl("https://example.org/a.jpg"),
                                              QUrl::fromLocalFile("/x/a.jpg")}
                               << 1;
    }
    void dragOver()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(int, effect);
        // Starts at 1 so that each row shows whether DragOver keeps or clears it.
        int proposed = 1;
        AddImages::DragOver(urls, proposed);
        QCOMPARE(proposed, effect);
    }
};

// Runs without a GUI, since every dialog goes through ScriptedShell.
QTEST_GUILESS_MAIN(TestAddImages)
#include "tst_addimages.moc"
