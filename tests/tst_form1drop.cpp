/*
 * Tests dropping files and folders onto the main window's list, plus the Add Images and Add Folder
 * buttons, on a window built with a scripted shell. The helpers wrap local paths in URL mime data
 * and send synthetic drag-enter, drag-move and drop events to the centre of the list's viewport.
 * The tests check which drags are accepted and with what action, and how dropped files and folders
 * are appended. They also check where a drop stops, how names that are not text are skipped, and
 * that a drop made while an Add Folder scan yields finishes inside that yield. The shell's onYield
 * hook records the form's pointer mode whenever a scan yields.
 */
#include "tests/support/FolderFixture.h"

#include "app/Form1.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/WindowFixture.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The window, not loaded, with a scripted shell and settings in a temporary folder.
struct Window : WindowFixture {
    // create() runs in the constructor, so each test's Window is ready where it is declared and
    // goes away at the end of its scope.
    Window() { create(); }
};

// Returns a uri-list payload of local file URLs in the given order. The events only borrow the
// pointer, so the caller must keep the data alive across the drag and the drop.
std::unique_ptr<QMimeData> filesData(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// Every synthetic event targets the viewport centre; the tests only check whether the list as a
// whole accepts the drag, not where it lands.
QPoint middle(ListView *list)
{
    return list->viewport()->rect().center();
}

// Sends a drag entering and moving over the list; true when the list accepts it.
bool dragOver(ListView *list, const QMimeData *data, Qt::DropActions actions,
              Qt::DropAction *action = nullptr)
{
    // Both events go to the viewport. The result needs both accepted, because a real drag only
    // delivers a drop once the move is accepted.
    QDragEnterEvent enter(middle(list), actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(middle(list), actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    // Reports the action chosen on the move event, which is the one the drop would carry.
    if (action)
        *action = move.dropAction();
    return enter.isAccepted() && move.isAccepted();
}

// The drop offers both copy and move and is sent without checking acceptance first, so a test can
// drop data the drag refused.
void drop(ListView *list, const QMimeData *data)
{
    QDropEvent event(QPointF(middle(list)), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &event);
}

} // namespace

class TestForm1Drop : public QObject {
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test locations, so settings the form writes stay away
    // from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Only payloads that carry at least one local file URL are accepted; the mixed row shows that
    // a web URL next to a local folder does not spoil acceptance.
    void dragOverRefusesDragsWithoutFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("text selection") << "text" << false;
        QTest::newRow("web address") << "web" << false;
        QTest::newRow("image data") << "image" << false;
        QTest::newRow("local file") << "file" << true;
        QTest::newRow("local folder and web address") << "mixed" << true;
    }
    void dragOverRefusesDragsWithoutFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        Window w;
        QMimeData data;
        if (kind == QLatin1String("text"))
            data.setText(QStringLiteral("/some/text.jpg"));
        else if (kind == QLatin1String("web"))
            data.setUrls({QUrl(QStringLiteral("https://example.org/a.jpg"))});
        else if (kind == QLatin1String("image"))
            data.setImageData(QImage(2, 2, QImage::Format_RGB32));
        else if (kind == QLatin1String("file"))
            data.setUrls({QUrl::fromLocalFile(QStringLiteral("/x/a.jpg"))});
        else
            data.setUrls({QUrl(QStringLiteral("https://example.org/")),
                          QUrl::fromLocalFile(QStringLiteral("/x"))});
        // Starts at IgnoreAction so it holds a known value; it is only compared when the drag is
        // accepted.
        Qt::DropAction action = Qt::IgnoreAction;
        // A file manager proposing a move is answered with a copy, so it keeps its files.
        QCOMPARE(dragOver(w.form->ListView1, &data, Qt::MoveAction | Qt::CopyAction, &action),
                 accepted);
        if (accepted)
            QCOMPARE(action, Qt::CopyAction);
    }

    // Dropped names are relative to a temporary tree. A file dropped directly is added as given,
    // of any type and even starting with "~", while the folder scan leaves out F/~t.jpg and
    // F/.h.jpg.
    void dropAppendsFilesAndScansFolders_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("expected"); // "@F" stands for every kept file of F's tree
        QTest::newRow("file, unchanged, any type")
            << QStringList{"notes.txt", "~x.jpg"} << QStringList{"notes.txt", "~x.jpg"};
        QTest::newRow("file and folder")
            << QStringList{"one.jpg", "F"} << QStringList{"one.jpg", "@F"};
        QTest::newRow("folder and file")
            << QStringList{"F", "one.jpg"} << QStringList{"@F", "one.jpg"};
        QTest::newRow("two folders in drop order")
            << QStringList{"G", "F"} << QStringList{"@G", "@F"};
        QTest::newRow("folder reached through a link")
            << QStringList{"linkG"} << QStringList{"@linkG"};
        QTest::newRow("folder given with a trailing separator")
            << QStringList{"F/", "one.jpg"} << QStringList{"@F", "one.jpg"};
        QTest::newRow("folder through a link, trailing separator")
            << QStringList{"linkG/"} << QStringList{"@linkG"};
        // A path that does not exist stops the drop: the entries before it stay, and later ones,
        // even an existing folder, are not added.
        QTest::newRow("missing path ends the drop")
            << QStringList{"one.jpg", "missing.jpg", "F"} << QStringList{"one.jpg"};
    }
    void dropAppendsFilesAndScansFolders()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        // "linkG -> G" makes a symbolic link, and its contents are listed under the link's own
        // path, not the resolved G.
        FolderFixture::build(dir.path(),
                             {"one.jpg", "notes.txt", "~x.jpg", "F/a.jpg", "F/~t.jpg", "F/.h.jpg",
                              "F/n.txt", "F/S/b.png", "G/c.gif", "linkG -> G"});
        // What the scan keeps from F's tree: other types such as .txt stay, while names starting
        // with "~" or "." do not.
        const QStringList keptF{"F/a.jpg", "F/n.txt", "F/S/b.png"};
        Window w;
        // An entry already in the list proves that a drop appends after the current contents
        // rather than replacing them.
        w.form->ListView1->append(QStringLiteral("/before.jpg"));
        QList<int> pointerDuringScan;
        // The pointer mode is recorded at each yield of the scan to prove a drop never switches to
        // the hourglass.
        w.shell.onYield = [&](int) { pointerDuringScan << w.form->mousePointer(); };

        QStringList paths;
        for (const QString &rel : dropped)
            paths << dir.path() + u'/' + rel;
        const auto data = filesData(paths);
        // The drop follows an accepted copy drag, as it would in a real session.
        QVERIFY(dragOver(w.form->ListView1, data.get(), Qt::CopyAction));
        drop(w.form->ListView1, data.get());

        QStringList want{"/before.jpg"};
        for (const QString &item : expected) {
            if (item == QLatin1String("@F"))
                want << FolderFixture::filesIn(dir.path(), {"F", "F/S"}, keptF);
            else if (item == QLatin1String("@G"))
                want << dir.path() + "/G/c.gif";
            else if (item == QLatin1String("@linkG"))
                want << dir.path() + "/linkG/c.gif";
            else
                want << dir.path() + u'/' + item;
        }
        QCOMPARE(w.form->ListView1->texts(), want);
        // Nothing is selected after a drop; position 0 means no selection.
        QCOMPARE(w.form->ListView1->selectedPosition(), 0);
        // A drop makes no shell calls, so no dialog or message box is shown.
        QVERIFY(w.shell.calls.isEmpty());
        // No hourglass for a drop.
        QVERIFY(std::all_of(pointerDuringScan.begin(), pointerDuringScan.end(),
                            [](int mode) { return mode == 0; }));
        // The pointer mode is 0 (the default) after the drop as well.
        QCOMPARE(w.form->mousePointer(), 0);
    }

    // Names are bytes on Linux; one that is not UTF-8 has no text, and is left out.
    void dropGoesOnPastNamesThatAreNotText_data()
    {
        // The two ways a name that is not valid UTF-8 reaches the uri-list: percent-escaped, or as
        // raw bytes that Qt replaces while parsing.
        QTest::addColumn<bool>("percentEncoded");
        QTest::newRow("percent-encoded bytes") << true;
        QTest::newRow("raw bytes, replaced on the way in") << false;
    }
    void dropGoesOnPastNamesThatAreNotText()
    {
        QFETCH(bool, percentEncoded);
        QTemporaryDir dir;
        FolderFixture::build(dir.path(), {"one.jpg", "F/a.jpg"});
        // encodeName gives the byte form of the folder path, so raw bytes can be appended to it.
        const QByteArray root = QFile::encodeName(dir.path());
        // The files are created with POSIX open because a QString path cannot carry these bytes.
        // One is dropped directly; the other sits inside F and is only met by the scan.
        for (const QByteArray &name : {root + "/b\xFF.jpg", root + "/F/c\xFE.jpg"}) {
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        const QByteArray bad = percentEncoded ? QByteArray("b%FF.jpg") : QByteArray("b\xFF.jpg");
        // The base is built by hand so the bad name can be spliced in undecoded; encoding the
        // folder path fully keeps its own characters valid in a URI.
        const QByteArray base =
            "file://" + QUrl::fromLocalFile(dir.path()).path(QUrl::FullyEncoded).toLatin1();
        QMimeData data;
        // The order is a good file, the bad name, the folder, then the good file again. The bad
        // entry is skipped and the drop goes on, unlike a missing path; F's bad child is skipped
        // too, and the repeat is appended.
        data.setData(QStringLiteral("text/uri-list"), base + "/one.jpg\r\n" + base + "/" + bad +
                                                          "\r\n" + base + "/F\r\n" + base +
                                                          "/one.jpg\r\n");
        // All four lines parse as URLs, so the skipping happens in the form, not in mime parsing.
        QCOMPARE(data.urls().size(), 4);
        Window w;
        QVERIFY(dragOver(w.form->ListView1, &data, Qt::CopyAction));
        drop(w.form->ListView1, &data);
        // one.jpg appears twice: dropped duplicates are not filtered.
        QCOMPARE(w.form->ListView1->texts(),
                 (QStringList{dir.path() + "/one.jpg", dir.path() + "/F/a.jpg",
                              dir.path() + "/one.jpg"}));
        QVERIFY(w.shell.calls.isEmpty());
    }

    // The drag is refused, yet the drop is sent anyway; plain text must still add nothing.
    void droppedTextAddsNothing()
    {
        Window w;
        QMimeData data;
        data.setText(QStringLiteral("/x/a.jpg"));
        QVERIFY(!dragOver(w.form->ListView1, &data, Qt::CopyAction));
        drop(w.form->ListView1, &data);
        QCOMPARE(w.form->ListView1->count(), 0);
    }

    void addImagesButton()
    {
        Window w;
        // The dialog's answer is a folder followed by file names, each separated by a NUL
        // character. The form joins each name to the folder and keeps the given order, b before a,
        // with no sorting.
        w.shell.fileDialogAnswers << QStringLiteral("/Pics") + QChar(0) + "b.jpg" + QChar(0) +
                                         "a.jpg";
        QTest::mouseClick(w.form->PushButton1, Qt::LeftButton);
        QCOMPARE(w.form->ListView1->texts(), (QStringList{"/Pics/b.jpg", "/Pics/a.jpg"}));
        // The dialog object keeps the raw multi-select string just as it was answered.
        QCOMPARE(w.form->CommonDialog1.fileName,
                 QStringLiteral("/Pics") + QChar(0) + "b.jpg" + QChar(0) + "a.jpg");
        QCOMPARE(w.shell.callsOf(QStringLiteral("openFileDialog")).size(), 1);
    }

    void addFolderButtonShowsHourglassAndLetsADropIn()
    {
        QTemporaryDir dir;
        // Only jpg is asked for, so T/S/c.png is skipped by the scan, while dropped.png still
        // comes in through the drop.
        FolderFixture::build(dir.path(), {"T/a.jpg", "T/S/b.jpg", "T/S/c.png", "dropped.png"});
        Window w;
        // The input answer sets the extension filter and the folder answer the folder to scan;
        // both are checked in the settings afterwards.
        w.shell.inputAnswers << "jpg";
        w.shell.folderAnswers << dir.path() + "/T";
        QList<int> pointerDuringScan;
        QList<Qt::CursorShape> cursors;
        const auto data = filesData({dir.path() + "/dropped.png"});
        // n counts the yields; dropping only on the first yield adds the file exactly once.
        w.shell.onYield = [&](int n) {
            pointerDuringScan << w.form->mousePointer();
            cursors << w.form->cursor().shape();
            // A drop while the scan yields runs to its end inside the yield.
            if (n == 1 && dragOver(w.form->ListView1, data.get(), Qt::CopyAction))
                drop(w.form->ListView1, data.get());
        };
        QTest::mouseClick(w.form->PushButton3, Qt::LeftButton);

        // dropped.png comes first, so the drop ran to its end inside the first yield, before the
        // scan appended anything.
        QCOMPARE(w.form->ListView1->texts(),
                 (QStringList{dir.path() + "/dropped.png", dir.path() + "/T/a.jpg",
                              dir.path() + "/T/S/b.jpg"}));
        QVERIFY(!pointerDuringScan.isEmpty());
        QVERIFY(std::all_of(pointerDuringScan.begin(), pointerDuringScan.end(),
                            [](int mode) { return mode == 11; }));
        // Only the first cursor is checked: the wait cursor is already shown at the scan's first
        // yield.
        QCOMPARE(cursors.first(), Qt::WaitCursor);
        QCOMPARE(w.form->mousePointer(), 0);
        // Reading the settings back confirms that the chosen extension and folder are remembered.
        QCOMPARE(w.settings->GetSetting(QStringLiteral("Extension")), QStringLiteral("jpg"));
        QCOMPARE(w.settings->GetSetting(QStringLiteral("LastFolder")), dir.path() + "/T");
    }
};

// QTEST_MAIN creates the application object the widgets need and runs every private slot as a
// test.
QTEST_MAIN(TestForm1Drop)
#include "tst_form1drop.moc"
