// The open-file dialog on a real desktop: Qt's dialog driven offscreen, and the one
// result text it hands back, split as the adding command splits it; and the save
// dialog the inspector asks for a video with.
#include "tests/support/FolderFixture.h"

#include "common/ItemList.h"
#include "imagelist/AddImages.h"
#include "platform/widgets/OpenFilesDialog.h"
#include "platform/widgets/QtShell.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The separator of the result text: the shared folder comes first, then each chosen name after a
// NUL, as the rows below build it.
const QChar Nul(0);

// Looks only at the direct children of the view's current root and gives an invalid index when no
// row has that display text, which the waits below read as the folder not yet listed.
QModelIndex rowNamed(QListView *view, const QString &name)
{
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r) {
        const QModelIndex index = view->model()->index(r, 0, root);
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

// Sorted in the default case-sensitive order, so upper-case names come first: "S" and "Y.JPG" sort
// before "d.dib", as the expected list in filterShowsItsTextAndMatchesAnyCase has them.
QStringList rowNames(QListView *view)
{
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r)
        names << view->model()->index(r, 0, root).data().toString();
    names.sort();
    return names;
}

// Shows the window's dialog through QtShell and acts on it once it is up. When the
// dialog is still open afterwards, it refused what it was given and is cancelled; a
// box it raises on the way is closed, so the test ends either way.
QString runDialog(const std::function<void(QFileDialog *)> &act, bool *shown = nullptr,
                  bool *refused = nullptr, const std::function<QString(QtShell &)> &open = {})
{
    // Polls every 20 ms rather than once, since a question box may come up at any point while the
    // dialog runs; rejecting it is how the replace question in the save test gets the answer No.
    QTimer boxCloser;
    boxCloser.setInterval(20);
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->reject();
    });
    boxCloser.start();
    // A zero-delay timer runs from the event loop the shown dialog spins, so the modal widget
    // found here is that dialog; if no file dialog is modal, act is never called and shown stays
    // false, which the tests check.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (shown)
            *shown = true;
        act(dialog);
        // Still visible after act means it did not take the input, as with a typed folder it opens
        // instead; rejecting it lets the shell call return, so the test cannot hang on an open
        // dialog.
        if (dialog->isVisible()) {
            if (refused)
                *refused = true;
            dialog->reject();
        }
    });
    QtShell shell;
    // A caller-supplied open replaces the default call, as the save-dialog test does; otherwise
    // the dialog gets the adding command's flags, title and filter, so the tests see what that
    // command shows.
    if (open)
        return open(shell);
    OpenFileSettings settings;
    settings.flags = AddImages::DialogFlags;
    settings.title = AddImages::DialogTitle();
    settings.filter = AddImages::DialogFilter();
    return shell.openFileDialog(settings);
}

// Types into the name field, as a user does with the dialog active, and presses Return.
void typeAndPressReturn(QFileDialog *dialog, const QString &text)
{
    // The object names are those of the widgets inside Qt's own dialog; a failed QVERIFY returns
    // early from this helper, leaving the dialog open for runDialog to cancel.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    // The dialog handles Return only while its window is active and the field has focus, so both
    // are waited for before the key is sent.
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    // The field's text at once, as typed or pasted: key by key would only add the
    // completer's pop-up on the way.
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

class TestOpenFileDialog : public QObject {
    Q_OBJECT
private:
    // m_home stands in for the user's home for the whole run; m_dir holds the folders A and B the
    // dialogs browse.
    QTemporaryDir m_home;
    QTemporaryDir m_dir;

private slots:
    // Built once for all tests: folder A holds eight files with mixed-case extensions plus the
    // sub-folder S, B holds one bitmap.
    void initTestCase()
    {
        // Qt's dialog keeps its own state in the user's settings and starts at home.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        // HOME is also what a typed "~" expands to in chosenFiles.
        qputenv("HOME", m_home.path().toLocal8Bit());
        QVERIFY(m_dir.isValid());
        FolderFixture::build(m_dir.path(),
                             {"A/x.jpg", "A/Y.JPG", "A/z.Jpeg", "A/q.BMP", "A/g.GiF", "A/d.dib",
                              "A/w.png", "A/notes.txt", "A/S/", "B/y.bmp"});
    }

    // Joining the folder, "/" and each name, as the adding command does, gives every
    // chosen path back, wherever the paths lie.
    void resultTextSplitsBackIntoThePaths_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("text");
        // A single chosen file comes back as its full path, with no NUL at all.
        QTest::newRow("one file") << QStringList{"/p/a b.jpg"} << "/p/a b.jpg";
        QTest::newRow("one folder") << QStringList{"/P/c.jpg", "/P/a.jpg"}
                                    << QStringLiteral("/P") + Nul + "c.jpg" + Nul + "a.jpg";
        // The common folder here is the root itself, given as "/"; the test checks the adding
        // command still gives back "/a.jpg", not a doubled slash.
        QTest::newRow("the root") << QStringList{"/a.jpg", "/b.jpg"}
                                  << QStringLiteral("/") + Nul + "a.jpg" + Nul + "b.jpg";
        QTest::newRow("two folders under one")
            << QStringList{"/h/A/x.jpg", "/h/B/y.bmp"}
            << QStringLiteral("/h") + Nul + "A/x.jpg" + Nul + "B/y.bmp";
        QTest::newRow("a folder and its sub-folder")
            << QStringList{"/h/x.jpg", "/h/S/y.jpg"}
            << QStringLiteral("/h") + Nul + "x.jpg" + Nul + "S/y.jpg";
        // The common folder is cut at a slash, not at the longest shared text: "/h/ab" and
        // "/h/abc" share "/h/ab" as text but only "/h" as a folder.
        QTest::newRow("names that share a beginning, folders that do not")
            << QStringList{"/h/ab/x.jpg", "/h/abc/y.jpg"}
            << QStringLiteral("/h") + Nul + "ab/x.jpg" + Nul + "abc/y.jpg";
        // Names keep their chosen order rather than being sorted: a/z.jpg stays after b/y.jpg.
        QTest::newRow("only the root in common")
            << QStringList{"/a/x.jpg", "/b/y.jpg", "/a/z.jpg"}
            << QStringLiteral("/") + Nul + "a/x.jpg" + Nul + "b/y.jpg" + Nul + "a/z.jpg";
        // Bars and blanks pass through untouched, since only a NUL separates the parts.
        QTest::newRow("bars and blanks in names")
            << QStringList{"/h/a|b/x y.jpg", "/h/a|c/|.jpg"}
            << QStringLiteral("/h") + Nul + "a|b/x y.jpg" + Nul + "a|c/|.jpg";
    }
    void resultTextSplitsBackIntoThePaths()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, text);
        // First checks the text is built as the table says, then hands that same text to the
        // adding command as a scripted dialog answer; the list must hold the paths in the chosen
        // order, for example c.jpg before a.jpg, with no message shown.
        QCOMPARE(OpenFileResultText(paths), text);
        ScriptedShell shell;
        shell.fileDialogAnswers << text;
        StringItemList list;
        OpenFileSettings dialog;
        AddImages::AddImageFiles(shell, dialog, list);
        QCOMPARE(list.texts(), paths);
        QVERIFY(shell.messageTexts().isEmpty());
    }

    void filterEntries_data()
    {
        // A filter is pairs of shown text and patterns, each part followed by a bar, and the
        // patterns of one entry are split at ";"; the last bar may be missing, and an empty filter
        // gives no entries.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<QStringList>>("patterns");
        QTest::newRow("the window's filter")
            << AddImages::DialogFilter() << QStringList{"Images (*.bmp;*.dib;*.gif;*.jpg;*.jpeg)"}
            << QList<QStringList>{{"*.bmp", "*.dib", "*.gif", "*.jpg", "*.jpeg"}};
        QTest::newRow("two entries") << "Images (*.bmp)|*.bmp|Every picture|*.bmp;*.png|"
                                     << QStringList{"Images (*.bmp)", "Every picture"}
                                     << QList<QStringList>{{"*.bmp"}, {"*.bmp", "*.png"}};
        QTest::newRow("no closing bar")
            << "All|*.*" << QStringList{"All"} << QList<QStringList>{{"*.*"}};
        QTest::newRow("empty") << "" << QStringList{} << QList<QStringList>{};
    }
    void filterEntries()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, texts);
        QFETCH(QList<QStringList>, patterns);
        QStringList shownTexts;
        QList<QStringList> shownPatterns;
        for (const DialogFilterEntry &entry : ParseDialogFilter(filter)) {
            shownTexts << entry.text;
            shownPatterns << entry.patterns;
        }
        QCOMPARE(shownTexts, texts);
        QCOMPARE(shownPatterns, patterns);
    }

    void filterShowsItsTextAndMatchesAnyCase()
    {
        QStringList names;
        QString filterText;
        int filterCount = -1;
        bool shown = false;
        runDialog(
            [&](QFileDialog *dialog) {
                // Of A's eight files, w.png and notes.txt are hidden, so six pictures whose
                // extensions differ only in case and the folder S make the seven rows awaited
                // below.
                dialog->setDirectory(m_dir.filePath("A"));
                auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
                QVERIFY(view);
                // Folders show too; the filter is for files.
                QVERIFY(QTest::qWaitFor([&] { return rowNames(view).size() == 7; }, 5000));
                // A short pause after the count is reached lets rows still being added show before
                // the names are read.
                QTest::qWait(50);
                names = rowNames(view);
                auto *box = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                QVERIFY(box);
                filterText = box->currentText();
                filterCount = box->count();
                dialog->reject();
            },
            &shown);
        QVERIFY(shown);
        QCOMPARE(filterText, QStringLiteral("Images (*.bmp;*.dib;*.gif;*.jpg;*.jpeg)"));
        // The window's entry, then every readable picture type.
        QCOMPARE(filterCount, 2);
        QCOMPARE(names, (QStringList{"S", "Y.JPG", "d.dib", "g.GiF", "q.BMP", "x.jpg", "z.Jpeg"}));
    }

    void everyReadableTypeIsOfferedSecond_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("heic") << "phone.HEIC";
        QTest::newRow("webp") << "page.webp";
        QTest::newRow("tiff") << "scan.tif";
        QTest::newRow("jpeg xl") << "new.jxl";
        QTest::newRow("avif") << "web.avif";
        QTest::newRow("dng") << "shot.DNG";
        QTest::newRow("camera raw") << "trails.nef";
        QTest::newRow("canon's newer raw") << "stars.CR3";
    }
    void everyReadableTypeIsOfferedSecond()
    {
        QFETCH(QString, file);
        // A fresh folder for each row holding just the one file; its content is never read, only
        // its name must match the second filter.
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        TestSupport::writeFile(path, "not read here");
        QStringList filters;
        QString chosenAtFirst, secondText;
        const QString result = runDialog([&](QFileDialog *dialog) {
            // Read before anything is changed, so chosenAtFirst is the entry the dialog opens
            // with.
            filters = dialog->nameFilters();
            chosenAtFirst = dialog->selectedNameFilter();
            if (auto *box = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
                secondText = box->itemText(1);
            dialog->setDirectory(dir.path());
            // filters.value(1) gives an empty text instead of failing when there is no second
            // entry; the size check afterwards reports that case.
            dialog->selectNameFilter(filters.value(1));
            dialog->selectFile(file);
            static_cast<QDialog *>(dialog)->accept();
        });
        QCOMPARE(filters.size(), 2);
        QCOMPARE(chosenAtFirst, QStringLiteral("Images (*.bmp;*.dib;*.gif;*.jpg;*.jpeg)"));
        QCOMPARE(secondText, QStringLiteral("All readable pictures"));
        // The second entry must name the file's extension in lower case: "phone.HEIC" needs
        // "*.heic".
        const QString pattern = QStringLiteral("*.") + QFileInfo(file).suffix().toLower();
        QVERIFY2(filters.at(1).contains(pattern), qPrintable(filters.at(1)));
        // Accepting the one file gives just its full path back, with no NUL.
        QCOMPARE(result, path);
    }

    void chosenFiles_data()
    {
        QTest::addColumn<QString>("typed"); // "@" stands for the test's folder; empty: pick
        QTest::addColumn<QString>("expected");
        const QString d = m_dir.path();
        // One typed name of a file that does not exist still comes back as its full path.
        QTest::newRow("a typed name of a missing file")
            << "@/A/missing.jpg" << d + "/A/missing.jpg";
        // Names from A and B share only the test's folder, so that folder leads and each name
        // keeps its sub-folder.
        QTest::newRow("typed names from two folders")
            << "\"@/A/x.jpg\" \"@/B/y.bmp\"" << d + Nul + "A/x.jpg" + Nul + "B/y.bmp";
        QTest::newRow("typed present and missing names")
            << "\"@/A/x.jpg\" \"@/A/gone.jpg\"" << d + "/A" + Nul + "x.jpg" + Nul + "gone.jpg";
        // A name the filter hides is still returned when it is typed.
        QTest::newRow("a typed name the filter hides, beside a shown one")
            << "\"@/A/x.jpg\" \"@/A/notes.txt\"" << d + "/A" + Nul + "x.jpg" + Nul + "notes.txt";
        // "~" is expanded to the temporary home set in initTestCase.
        QTest::newRow("typed names under the home folder")
            << "\"~/pics/h.jpg\" \"~/pics/i.gif\""
            << m_home.path() + "/pics" + Nul + "h.jpg" + Nul + "i.gif";
        QTest::newRow("missing names in a missing folder")
            << "\"@/C/a.jpg\" \"@/C/b.jpg\"" << d + "/C" + Nul + "a.jpg" + Nul + "b.jpg";
        // The empty typed text selects the pick-by-mouse branch: x.jpg is clicked, then z.Jpeg is
        // added with Ctrl, and the result keeps that order.
        QTest::newRow("several picked with Ctrl")
            << "" << d + "/A" + Nul + "x.jpg" + Nul + "z.Jpeg";
    }
    void chosenFiles()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        bool shown = false;
        bool refused = false;
        const QString result = runDialog(
            [&](QFileDialog *dialog) {
                // Typed rows replace every "@" with the test's folder and send it at once; the
                // picking steps below run only for the empty row.
                if (!typed.isEmpty()) {
                    typeAndPressReturn(dialog, QString(typed).replace(u'@', m_dir.path()));
                    return;
                }
                dialog->setDirectory(m_dir.filePath("A"));
                auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
                QVERIFY(view);
                // Waits until z.Jpeg, the last of A's rows in the expected sort, is listed, so
                // both clicks land on laid-out rows.
                QVERIFY(QTest::qWaitFor([&] { return rowNamed(view, "z.Jpeg").isValid(); }, 5000));
                QTest::qWait(50);
                view->setFocus();
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                  view->visualRect(rowNamed(view, "x.jpg")).center());
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                  view->visualRect(rowNamed(view, "z.Jpeg")).center());
                // Return on the list accepts the two selected files.
                QTest::keyClick(view, Qt::Key_Return);
            },
            &shown, &refused);
        QVERIFY(shown);
        // Set by runDialog when the dialog was still open after the act.
        QVERIFY2(!refused, "the dialog refused the names");
        QCOMPARE(result, expected);
    }

    // A name typed without an extension takes the chosen type's; a file that exists
    // is replaced only when the user agrees (here the question is answered No).
    void saveDialogNamesTheFile_data()
    {
        QTest::addColumn<QString>("start"); // "@" stands for the test's folder
        QTest::addColumn<int>("typeDown");  // steps down the type box
        QTest::addColumn<QString>("typed"); // empty: the proposed name is taken
        QTest::addColumn<QString>("expected");
        const QString d = m_dir.path();
        // Typing "clip" with the first type chosen gives clip.mp4; one step down the three-entry
        // box picks WebM and gives clip.webm.
        QTest::newRow("the first type's extension") << "@/A" << 0 << "clip" << d + "/A/clip.mp4";
        QTest::newRow("the chosen type's extension") << "@/A" << 1 << "clip" << d + "/A/clip.webm";
        QTest::newRow("a name with its own extension")
            << "@/A" << 0 << "clip.webp" << d + "/A/clip.webp";
        // The start names a file, which the dialog proposes in the name field; an empty typed
        // value sends that proposed text back unchanged.
        QTest::newRow("the proposed name") << "@/B/steps.mp4" << 0 << "" << d + "/B/steps.mp4";
        // x.jpg exists in A; runDialog's box closer answers the replace question No, the dialog
        // stays open and is cancelled, so the result is empty.
        QTest::newRow("a file that exists, not replaced") << "@/A" << 0 << "x.jpg"
                                                          << "";
    }
    void saveDialogNamesTheFile()
    {
        QFETCH(QString, start);
        QFETCH(int, typeDown);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        bool shown = false;
        const QString result = runDialog(
            [&](QFileDialog *dialog) {
                QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
                auto *box = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                QVERIFY(box);
                // Three entries, one for each text-and-pattern pair of the filter passed below.
                QCOMPARE(box->count(), 3);
                for (int step = 0; step < typeDown; ++step)
                    QTest::keyClick(box, Qt::Key_Down);
                auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(edit);
                // The type is moved before the name is sent, so the extension added is that of the
                // type chosen by the Down presses.
                typeAndPressReturn(dialog, typed.isEmpty() ? edit->text() : typed);
            },
            &shown, nullptr,
            [&](QtShell &shell) {
                return shell.saveFileDialog(
                    QStringLiteral("Keep the steps as a video"),
                    QString(start).replace(u'@', m_dir.path()),
                    QStringLiteral("MP4 video (H.264)|*.mp4|WebM video (VP9)|*.webm|Animated "
                                   "WebP|*.webp|"));
            });
        QVERIFY(shown);
        QCOMPARE(result, expected);
    }

    void typedFolderIsOpenedNotChosen()
    {
        QString openedAt;
        bool stillOpen = false;
        runDialog([&](QFileDialog *dialog) {
            // One quoted file and one quoted folder: the dialog opens the folder instead of
            // choosing, so it is still up and shows B until runDialog cancels it.
            typeAndPressReturn(dialog, "\"" + m_dir.filePath("A/x.jpg") + "\" \"" +
                                           m_dir.filePath("B") + "\"");
            stillOpen = dialog->isVisible();
            openedAt = dialog->directory().absolutePath();
        });
        QVERIFY(stillOpen);
        QCOMPARE(openedAt, m_dir.filePath("B"));
    }
};

QTEST_MAIN(TestOpenFileDialog)
#include "tst_openfiledialog.moc"
