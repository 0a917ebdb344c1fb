/*
 * Tests the folder collector and its helpers: GetSubDirectories2016 grows a list of folder entries
 * breadth first over a scripted, plain or standard file system, while HasBadChars, WildcardMatch,
 * GetFilesInFolder, FileIsPresent and BrowseForFolder are checked on their own. Scripted cases
 * build a real tree with FolderFixture, then let ScriptedFileSystem dictate listing order,
 * attribute values and failures, and compare the collection and any message texts. Other cases
 * compare the standard file system, which answers several questions from one look, against a plain
 * FileSystem asked one question at a time, including while folders change mid-scan.
 */
#include "tests/support/FolderFixture.h"

#include "imagelist/AddFolder.h"
#include "tests/support/ScriptedShell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace AddFolder;

namespace {

// Turns rows of the form "rel=value" into a map for the scripted file system. The split is at the
// last '=', so "A/A1=70" gives key "A/A1" and 70, and "=22" gives the empty key, which stands for
// the start entry itself.
QHash<QString, int> table(const QStringList &rows)
{
    QHash<QString, int> values;
    for (const QString &row : rows) {
        const qsizetype eq = row.lastIndexOf(u'=');
        values.insert(row.left(eq), row.mid(eq + 1).toInt());
    }
    return values;
}

// Every collection entry is an absolute folder path ending in '/': entry(root, "") is root + "/"
// and entry(root, "A/A1") is root + "/A/A1/".
QString entry(const QString &root, const QString &rel)
{
    return rel.isEmpty() ? root + u'/' : root + u'/' + rel + u'/';
}

// "Path/File access error@24": the report the collector shows for it.
QString report(const QString &row)
{
    const qsizetype at = row.lastIndexOf(u'@');
    return row.left(at) +
           QStringLiteral(
               "\r\nin PenwickTitle2021/08/31.AddFolder.GetSubDirectories2016 at line ") +
           row.mid(at + 1) +
           QStringLiteral("\r\rPlease email screenshot of this message to support@quorvane.org");
}

} // namespace

class TestAddFolder : public QObject {
    Q_OBJECT
private slots:
    // Columns are lists of relative paths or "rel=value" rows: tree is what FolderFixture builds
    // and the scripted listing order, start the initial entries, attributes and attributeFailures
    // the values or error numbers attribute reads give, listFailures the error numbers listing a
    // folder raises, roots the entries treated as drive roots, expected the final collection and
    // reports the message texts shown.
    void collect_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("attributes");
        QTest::addColumn<QStringList>("attributeFailures");
        QTest::addColumn<QStringList>("listFailures");
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("reports");

        const QStringList abTree{"A/", "B/", "A/A1/", "A/A2/", "B/B1/"};
        const QStringList none;
        // A single empty relative path: the scan starts from the temporary root alone.
        const QStringList root{""};
        QTest::newRow("breadth first, level by level")
            << abTree << root << none << none << none << none
            << QStringList{"", "A", "B", "A/A1", "A/A2", "B/B1"} << none;
        // The scripted listing follows tree, so this reversed order must come out unchanged,
        // showing the collector keeps the listing's order at every level.
        QTest::newRow("listing order kept, nothing sorted")
            << QStringList{"B/", "A/", "B/B1/", "A/A2/", "A/A1/"} << root << none << none << none
            << none << QStringList{"", "B", "A", "B/B1", "A/A2", "A/A1"} << none;
        // With two start entries the temporary root itself is not collected; A's child comes
        // before B's, and B/B1/C follows one level later.
        QTest::newRow("two starting entries")
            << QStringList{"A/", "B/", "A/A1/", "B/B1/", "B/B1/C/"} << QStringList{"A", "B"} << none
            << none << none << none << QStringList{"A", "B", "A/A1", "B/B1", "B/B1/C"} << none;
        QTest::newRow("hidden folder included")
            << QStringList{".h/", ".h/x/", "B/"} << root << none << none << none << none
            << QStringList{"", ".h", "B", ".h/x"} << none;
        // Only A carries the scripted value 22, so A and both its subfolders drop out while B is
        // still scanned.
        QTest::newRow("hidden system folder left out with its tree")
            << abTree << root << QStringList{"A=22"} << none << none << none
            << QStringList{"", "B", "B/B1"} << none;
        QTest::newRow("hidden system link left out with its tree")
            << abTree << root << QStringList{"A=1046"} << none << none << none
            << QStringList{"", "B", "B/B1"} << none;
        // 23 and 1047 are each one more than the values that exclude a folder, and both folders
        // are kept: the test expects an exact comparison of the whole value.
        QTest::newRow("values compared as a whole")
            << abTree << root << QStringList{"A=23", "B=1047"} << none << none << none
            << QStringList{"", "A", "B", "A/A1", "A/A2", "B/B1"} << none;
        // The key "" scripts the start entry itself: it stays in the collection but is not looked
        // into, unless roots names it as a drive root, as in the next row.
        QTest::newRow("hidden system start stays, nothing below")
            << abTree << root << QStringList{"=22"} << none << none << none << QStringList{""}
            << none;
        QTest::newRow("drive root looked into all the same")
            << abTree << root << QStringList{"=22"} << none << none << root
            << QStringList{"", "A", "B", "A/A1", "A/A2", "B/B1"} << none;
        // List failures 70 and 76 remove the folder with its subtree, while 75 in a later row
        // keeps the folder but adds nothing below it; a 70 on the start removes the start too,
        // leaving the collection empty.
        QTest::newRow("denied folder drops out with its tree")
            << abTree << root << none << none << QStringList{"A=70"} << none
            << QStringList{"", "B", "B/B1"} << none;
        QTest::newRow("vanished folder drops out")
            << abTree << root << none << none << QStringList{"A=76"} << none
            << QStringList{"", "B", "B/B1"} << none;
        // The failure on A/A1 does not stop the scan: its sibling A/A2 and B's tree are still
        // collected.
        QTest::newRow("denied deeper folder drops out, scan goes on")
            << abTree << root << none << none << QStringList{"A/A1=70"} << none
            << QStringList{"", "A", "B", "A/A2", "B/B1"} << none;
        QTest::newRow("other listing failure keeps the folder, nothing below")
            << abTree << root << none << none << QStringList{"A=75"} << none
            << QStringList{"", "A", "B", "B/B1"} << none;
        QTest::newRow("start that cannot be listed is removed")
            << abTree << root << none << none << QStringList{"=70"} << none << QStringList{}
            << none;
        QTest::newRow("unreadable attributes before the first listing are reported")
            << QStringList{"A/", "B/", "A/A1/", "B/B1/"} << root << none << QStringList{"A=75"}
            << none << none << QStringList{"", "A", "B", "A/A1", "B/B1"}
            << QStringList{"Path/File access error@24", "Path/File access error@4"};
        QTest::newRow("unreadable attributes after the first listing end the entry")
            << QStringList{"B/", "A/", "A/A1/", "B/B1/"} << root << none << QStringList{"A=75"}
            << none << none << QStringList{"", "B", "A", "B/B1"}
            << QStringList{"Path/File access error@4"};
        // Per these rows, names with '?', a tab, character 127, a C1 control, the euro sign or
        // characters the code page lacks drop out along with their subfolders, while café and
        // Āmacron are kept.
        QTest::newRow("names outside the code page left out")
            << QStringList{"ok/",   "q?x/",  "tab\tx/",  "del\x7fx/", "c1\u0085x/", "euro€/",
                           "日本/", "café/", "Āmacron/", "ok/sub/",   "q?x/sub/",   "euro€/sub/"}
            << root << none << none << none << none
            << QStringList{"", "ok", "café", "Āmacron", "ok/sub"} << none;
        // Links pointing back up or at their own folder are collected once, but nothing is
        // collected below them, so the scan ends.
        QTest::newRow("link loop ends")
            << QStringList{"A/", "A/up -> ..", "B/", "B/self -> ."} << root << none << none << none
            << none << QStringList{"", "A", "B", "A/up", "B/self"} << none;
        QTest::newRow("two loops in one folder end")
            << QStringList{"l1 -> .", "l2 -> .", "C/"} << root << none << none << none << none
            << QStringList{"", "l1", "l2", "C"} << none;
        // A start entry that does not exist is neither removed nor reported; it is just not looked
        // into.
        QTest::newRow("missing start stays, adds nothing")
            << abTree << QStringList{"missing"} << none << none << none << none
            << QStringList{"missing"} << none;
    }
    void collect()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, start);
        QFETCH(QStringList, attributes);
        QFETCH(QStringList, attributeFailures);
        QFETCH(QStringList, listFailures);
        QFETCH(QStringList, roots);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, reports);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FolderFixture::build(dir.path(), tree);
        // The tree is real so that its paths exist; the scripted file system then overrides
        // listing order, attribute values and failures per relative path.
        ScriptedFileSystem fs(dir.path());
        fs.listingOrder = tree;
        fs.attributeValues = table(attributes);
        fs.attributeFailures = table(attributeFailures);
        fs.listFailures = table(listFailures);
        fs.rootFolders = roots;

        QStringList collection;
        // Start and expected entries both go through entry(), so the comparison sees absolute
        // paths ending in '/'.
        for (const QString &rel : start)
            collection << entry(dir.path(), rel);
        ScriptedShell shell;
        // true asks for recursion into every level; the collection is grown in place.
        GetSubDirectories2016(shell, collection, true, fs);

        QStringList expectedEntries;
        for (const QString &rel : expected)
            expectedEntries << entry(dir.path(), rel);
        QCOMPARE(collection, expectedEntries);
        QStringList expectedReports;
        for (const QString &row : reports)
            expectedReports << report(row);
        QCOMPARE(shell.messageTexts(), expectedReports);
        // Every message box shown must use style 48 and the "Application Error" title, whatever
        // its text.
        for (const auto &call : shell.messageBoxes()) {
            QCOMPARE(call.style, 48);
            QCOMPARE(call.title, QStringLiteral("Application Error"));
        }
    }

    void collectWithoutRecursion()
    {
        QTemporaryDir dir;
        FolderFixture::build(dir.path(), {"A/", "B/", "A/A1/"});
        ScriptedFileSystem fs(dir.path());
        fs.listingOrder = {"A", "B"};
        ScriptedShell shell;
        QStringList collection{dir.path() + u'/'};
        // Without recursion only the start's direct children are added, so A/A1 exists on disk but
        // is absent from the result.
        GetSubDirectories2016(shell, collection, false, fs);
        QCOMPARE(collection,
                 (QStringList{dir.path() + "/", dir.path() + "/A/", dir.path() + "/B/"}));
    }

    void emptyCollectionStaysEmpty()
    {
        ScriptedShell shell;
        QStringList collection;
        // The overload without a file system argument is used; with no entries there is nothing to
        // scan, so the shell receives no call at all, not even a yield.
        GetSubDirectories2016(shell, collection, true);
        QVERIFY(collection.isEmpty());
        QVERIFY(shell.calls.isEmpty());
    }

    void realTreeInEveryLevelOrder()
    {
        // Without a scripted order: each level in its parents' order and, within one
        // parent, as the file system lists the folder.
        QTemporaryDir dir;
        FolderFixture::build(dir.path(), {"A/A1/", "A/A2/", "B/B1/", "C/", "B/B1/D/"});
        ScriptedShell shell;
        QStringList collection{dir.path() + u'/'};
        GetSubDirectories2016(shell, collection, true);

        QStringList expected{dir.path() + u'/'};
        // The list grows while it is walked, so each appended folder is itself listed later; this
        // gives breadth-first order with each folder's children in QDirIterator's order, which the
        // collector must reproduce.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QDirIterator it(expected.at(i), QDir::Dirs | QDir::NoDotAndDotDot);
            while (it.hasNext())
                expected << expected.at(i) + QFileInfo(it.next()).fileName() + u'/';
        }
        QCOMPARE(collection, expected);
        // The root, A, B, C, A/A1, A/A2, B/B1 and B/B1/D make eight.
        QCOMPARE(collection.size(), 8);
        // One yield at least for every folder it looked into.
        QVERIFY(shell.yieldCount >= collection.size());
    }

    void pathLimits()
    {
        // A folder whose path reaches 260 characters is collected but not looked into.
        QTemporaryDir dir;
        // Each level adds 51 characters, 50 letters and a separator; seven levels give 357
        // characters before the root, past the limit, so the collector must stop above the deepest
        // one.
        const QString name(50, u'n');
        QString rel;
        QStringList chain;
        for (int depth = 0; depth < 7; ++depth) {
            rel += name + u'/';
            chain << rel;
        }
        FolderFixture::build(dir.path(), {chain.last()});
        ScriptedShell shell;
        QStringList collection{dir.path() + u'/'};
        GetSubDirectories2016(shell, collection, true);

        QStringList expected{dir.path() + u'/'};
        // The expected chain ends at the first entry whose length reaches MaxPath: that entry is
        // collected but not looked into, and the one before it is still below the limit.
        while (expected.last().size() < MaxPath)
            expected << expected.last() + name + u'/';
        QVERIFY(expected.size() < chain.size() + 1);
        QVERIFY(expected.last().size() >= MaxPath);
        QVERIFY(expected.at(expected.size() - 2).size() < MaxPath);
        QCOMPARE(collection, expected);
    }

    void startEntryAtPathLimitIsNotLookedInto()
    {
        QTemporaryDir dir;
        QString rel;
        // The relative part grows by 41 characters until root, separator and rel together reach
        // MaxPath, so the start entry itself is at or past the limit and its existing subfolder
        // below/ is never collected.
        while (dir.path().size() + 1 + rel.size() < MaxPath)
            rel += QString(40, u'm') + u'/';
        FolderFixture::build(dir.path(), {rel + "below/"});
        ScriptedShell shell;
        QStringList collection{dir.path() + u'/' + rel};
        QVERIFY(collection.first().size() >= MaxPath);
        GetSubDirectories2016(shell, collection, true);
        QCOMPARE(collection, QStringList{dir.path() + u'/' + rel});
    }

    void hasBadChars_data()
    {
        // Per these rows, 127, 128, 134, a C1 control, '?', a tab and characters outside the code
        // page are bad, while 160, Latin-1 letters, a letter with a near equivalent and the empty
        // name are not.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bad");
        QTest::newRow("ordinary") << "Holiday 2020" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("punctuation") << "a-b_c (1) [x] {y} ~z!@#$%^&'" << false;
        QTest::newRow("question mark") << "why?" << true;
        QTest::newRow("tab") << "a\tb" << true;
        QTest::newRow("delete 127") << "a\x7f" << true;
        QTest::newRow("euro sign is 128") << "€" << true;
        QTest::newRow("dagger is 134") << "†" << true;
        QTest::newRow("C1 control") << QString(QChar(0x0090)) << true;
        QTest::newRow("no-break space is 160") << QString(QChar(0x00A0)) << false;
        QTest::newRow("latin-1 letters") << "Café Zoë ñ ß ÿ" << false;
        QTest::newRow("near equivalent") << "Ādam" << false;
        QTest::newRow("outside the code page") << "日本" << true;
        QTest::newRow("emoji") << "a😀" << true;
        QTest::newRow("tilde 126") << "~" << false;
    }
    void hasBadChars()
    {
        QFETCH(QString, name);
        QFETCH(bool, bad);
        QCOMPARE(HasBadChars(name), bad);
    }

    void wildcardMatch_data()
    {
        // Matching ignores case, also beyond ASCII (ä against Ä, the Kelvin sign against k); '?'
        // takes exactly one character; brackets are literal; a closing ".*" or "." lets a name
        // without a dot match, while a closing "." refuses a name with one.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("match");
        QTest::newRow("*.* name without dot") << "*.*"
                                              << "README" << true;
        QTest::newRow("*.* hidden") << ".profile"
                                    << ".profile" << true;
        QTest::newRow("any case") << "*.jpg"
                                  << "A.JPG" << true;
        QTest::newRow("upper pattern") << "*.JPG"
                                       << "x.jpg" << true;
        QTest::newRow("other extension") << "*.jpg"
                                         << "a.jpeg" << false;
        QTest::newRow("longer extension") << "*.jpg"
                                          << "a.jpgx" << false;
        QTest::newRow("backup suffix") << "*.jpg"
                                       << "a.jpg.bak" << false;
        QTest::newRow("only extension") << "*.jpg"
                                        << ".jpg" << true;
        QTest::newRow("no dot") << "*.jpg"
                                << "jpg" << false;
        QTest::newRow("two dots pattern, one dot name") << "*..jpg"
                                                        << "a.jpg" << false;
        QTest::newRow("two dots pattern, two dot name") << "*..jpg"
                                                        << "a..jpg" << true;
        QTest::newRow("question one character") << "?.jpg"
                                                << "a.jpg" << true;
        QTest::newRow("question not two") << "?.jpg"
                                          << "ab.jpg" << false;
        QTest::newRow("closing .* without dot") << "a*.*"
                                                << "abc" << true;
        QTest::newRow("closing dot without dot") << "*."
                                                 << "noext" << true;
        QTest::newRow("closing dot with dot") << "*."
                                              << "a.b" << false;
        QTest::newRow("star backtracks") << "*a*b.txt"
                                         << "xaxxab.txt" << true;
        QTest::newRow("letters beyond ASCII fold") << "*.ä"
                                                   << "x.Ä" << true;
        QTest::newRow("brackets are literal") << "[a].jpg"
                                              << "a.jpg" << false;
        QTest::newRow("question takes a letter beyond ASCII") << "?.jpg"
                                                              << "é.JPG" << true;
        QTest::newRow("Kelvin sign folds to k") << "k.jpg" << QStringLiteral("\u212A.jpg") << true;
        QTest::newRow("ASCII pattern, letter beyond ASCII") << "*.jpg"
                                                            << "x.jpğ" << false;
        QTest::newRow("closing dot, name beyond ASCII") << "*."
                                                        << "ünïcode" << true;
    }
    void wildcardMatch()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, match);
        QCOMPARE(WildcardMatch(pattern, name), match);
        // A file of that name is listed exactly when its name matches, whether the
        // listing matches it as read or as text.
        QTemporaryDir dir;
        FolderFixture::build(dir.path(), {name});
        // The file is created under that name and listed with the pattern; in every case here
        // GetFilesInFolder's result starts with an empty entry, so a match gives the empty entry
        // and the name, a miss only the empty entry.
        const QStringList listed = match ? QStringList{QString(), name} : QStringList{QString()};
        QCOMPARE(GetFilesInFolder(dir.path(), pattern), listed);
    }

    void fileIsPresent_data()
    {
        QTest::addColumn<QString>("rel");
        QTest::addColumn<bool>("present");
        QTest::newRow("file") << "a.jpg" << true;
        QTest::newRow("hidden file") << ".h.jpg" << true;
        QTest::newRow("folder") << "sub" << false;
        QTest::newRow("missing") << "none.jpg" << false;
        QTest::newRow("link to file") << "link.jpg" << true;
        QTest::newRow("dangling link") << "dangling.jpg" << false;
        QTest::newRow("link to folder") << "dirlink" << false;
    }
    void fileIsPresent()
    {
        QFETCH(QString, rel);
        QFETCH(bool, present);
        QTemporaryDir dir;
        FolderFixture::build(dir.path(), {"a.jpg", ".h.jpg", "sub/", "link.jpg -> a.jpg",
                                          "dangling.jpg -> nowhere", "dirlink -> sub"});
        // Only names that resolve to a file count: the link to a.jpg is present, while a folder, a
        // dangling link and a link to a folder are not.
        QCOMPARE(FileIsPresent(dir.path() + u'/' + rel), present);
    }

    // An empty path is not reported as present.
    void fileIsPresentEmpty() { QVERIFY(!FileIsPresent(QString())); }

    // The real file system answers a scan's questions in one look; the answers must be
    // those of the attribute value and the presence test asked one by one (a plain
    // FileSystem asks them that way). -1: the question raises that failure.
    void scanQuestions_data()
    {
        QTest::addColumn<QString>("rel");
        QTest::addColumn<bool>("exists"); // as a folder
        // listable and lookInto are 1 or 0; lookInto is minus the failure number when mayLookInto
        // throws, which the missing rows expect with FileNotFound.
        QTest::addColumn<int>("listable");
        QTest::addColumn<int>("lookInto");
        QTest::newRow("file") << "a.jpg" << false << 1 << 1;
        QTest::newRow("hidden file (34)") << ".h.jpg" << false << 0 << 1;
        QTest::newRow("hidden link to a file") << ".hl.jpg" << false << 1 << 1;
        QTest::newRow("link to file") << "link.jpg" << false << 1 << 1;
        QTest::newRow("dangling link") << "dangling.jpg" << false << 0 << 1;
        QTest::newRow("pipe") << "pipe" << false << 1 << 1;
        QTest::newRow("hidden pipe") << ".pipe" << false << 1 << 1;
        QTest::newRow("folder") << "sub" << true << 0 << 1;
        QTest::newRow("folder with slash") << "sub/" << true << 0 << 1;
        QTest::newRow("hidden folder") << ".hsub/" << true << 0 << 1;
        QTest::newRow("link to folder") << "dirlink/" << true << 0 << 1;
        QTest::newRow("missing") << "none.jpg" << false << 0 << int(-Err::FileNotFound);
        QTest::newRow("missing folder") << "none/" << false << 0 << int(-Err::FileNotFound);
    }
    void scanQuestions()
    {
        QFETCH(QString, rel);
        QFETCH(bool, exists);
        QFETCH(int, listable);
        QFETCH(int, lookInto);
        QTemporaryDir dir;
        FolderFixture::build(dir.path(),
                             {"a.jpg", ".h.jpg", "sub/", ".hsub/", "link.jpg -> a.jpg",
                              ".hl.jpg -> a.jpg", "dangling.jpg -> nowhere", "dirlink -> sub"});
        // Named pipes are made with mkfifo so that special files, hidden or not, are covered;
        // mkfifo returns 0 on success.
        for (const char *pipe : {"/pipe", "/.pipe"})
            QCOMPARE(mkfifo(QFile::encodeName(dir.path() + QLatin1String(pipe)).constData(), 0644),
                     0);
        const QString path = dir.path() + u'/' + rel;
        const QFileInfo info(path);
        // plainFile is the hint a listing would give, a file that is not a link; isListable must
        // answer the same with or without it.
        const bool plainFile = info.isFile() && !info.isSymLink();
        FileSystem plain;
        using Meeting = FileSystem::Scan::Meeting;
        // Each question is asked of the standard file system and of a plain FileSystem, and both
        // must give the row's answers.
        for (FileSystem *fs : {&FileSystem::standard(), &plain}) {
            QCOMPARE(int(fs->isListable(path)), listable);
            QCOMPARE(int(fs->isListable(path, plainFile)), listable);
            QCOMPARE(fs->folderExists(path), exists);
            const auto scan = fs->startScan();
            auto askLookInto = [&] {
                try {
                    return scan->mayLookInto(path) ? 1 : 0;
                } catch (const Failure &failure) {
                    return -failure.Number;
                }
            };
            // Asked alone, after each way of meeting the folder, and after meeting
            // another one.
            QCOMPARE(askLookInto(), lookInto);
            // After each kind of meeting the scan's folderExists must match and mayLookInto must
            // not change; for a folder, identity and subfolder names must equal those the plain
            // file system reports.
            for (const Meeting meeting :
                 {Meeting::FirstPass, Meeting::InnerClosingPass, Meeting::ClosingPass}) {
                QCOMPARE(scan->folderExists(path, meeting), exists);
                QCOMPARE(askLookInto(), lookInto);
                if (exists) {
                    QCOMPARE(scan->folderIdentity(path), plain.folderIdentity(path));
                    QCOMPARE(scan->subFolderNames(path), plain.subFolderNames(path));
                }
            }
            // Meeting the temporary root afterwards must not alter the answer about path, so
            // nothing held for one folder answers for another.
            QVERIFY(scan->folderExists(dir.path() + u'/', Meeting::FirstPass));
            QCOMPARE(askLookInto(), lookInto);
            QCOMPARE(scan->subFolderNames(dir.path() + u'/'),
                     plain.subFolderNames(dir.path() + u'/'));
        }
    }

    // The real file system answers a scan from one look a folder and lets the closing
    // passes of deeper levels recall it; its collection must be the one a scan gets by
    // asking every question of a plain file system, one by one.
    void realScanCollectsAsPlainScan_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::newRow("deep and wide")
            << QStringList{"A/B/C/D/E/", "A/B/F/", "A/G/", "H/I/J/", ".K/L/", "M/"};
        QTest::newRow("link loops")
            << QStringList{"A/B/", "A/B/up -> ../..", "A/self -> .", "C -> A/B", "D/"};
        QTest::newRow("links to files and nowhere")
            << QStringList{"A/f.jpg", "A/flink -> f.jpg", "A/dangling -> nowhere", "A/B/"};
        QTest::newRow("names outside the code page")
            << QStringList{"ok/x/", "q?x/y/", "euro€/z/", "日本/w/", "café/v/"};
    }
    void realScanCollectsAsPlainScan()
    {
        QFETCH(QStringList, tree);
        QTemporaryDir dir;
        FolderFixture::build(dir.path(), tree);
        FileSystem plain;
        // Both recursion settings are checked, and the yield counts must match as well, so the
        // one-look scan yields exactly as often as the question-by-question one.
        for (bool recurse : {true, false}) {
            QStringList collections[2];
            int yields[2] = {0, 0};
            for (int which = 0; which < 2; ++which) {
                ScriptedShell shell;
                collections[which] = {dir.path() + u'/'};
                GetSubDirectories2016(shell, collections[which], recurse,
                                      which == 0 ? FileSystem::standard() : plain);
                yields[which] = shell.yieldCount;
                QVERIFY(shell.messageBoxes().isEmpty());
            }
            QCOMPARE(collections[0], collections[1]);
            QCOMPARE(yields[0], yields[1]);
        }
    }

    // Whenever a folder vanishes, is renamed or appears while a scan runs, the real
    // file system's scan ends as the one asking a plain file system every question.
    void folderChangingDuringScan_data()
    {
        QTest::addColumn<QString>("rel");
        QTest::addColumn<QString>("to"); // "" makes rel; "-" moves it out of the tree
        QTest::newRow("deep folder taken away") << "A/B/C"
                                                << "-";
        QTest::newRow("middle folder taken away") << "A/B"
                                                  << "-";
        QTest::newRow("folder renamed") << "A/B"
                                        << "A/Z";
        QTest::newRow("folder made below") << "A/B/C/N"
                                           << "";
        QTest::newRow("folder made at the top") << "N"
                                                << "";
    }
    void folderChangingDuringScan()
    {
        QFETCH(QString, rel);
        QFETCH(QString, to);
        // Two trees with the same history, so both list their folders alike; each
        // change is undone after its scan.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList tree{"A/B/C/D/", "A/B/E/", "A/F/", "G/H/I/"};
        QString roots[2], outside[2];
        for (int which = 0; which < 2; ++which) {
            roots[which] = dir.path() + QStringLiteral("/tree%1/").arg(which);
            outside[which] = dir.path() + QStringLiteral("/out%1").arg(which);
            FolderFixture::build(roots[which], tree);
        }
        // away is the name a folder gets in the out folder when "-" moves it out of the tree; it
        // stays empty for renames and made folders.
        const QString away = to == QLatin1String("-") ? QStringLiteral("/away") : QString();
        // apply makes the row's change on one tree, or undoes it when undo is set: mkdir or rmdir
        // for a made folder, a move out or back for "-", otherwise a rename or its reverse.
        auto apply = [&](int which, bool undo) {
            const QString root = roots[which];
            bool done = false;
            if (to.isEmpty())
                done = undo ? QDir().rmdir(root + rel) : QDir().mkdir(root + rel);
            else if (!away.isEmpty())
                done = undo ? QDir().rename(outside[which] + away, root + rel)
                            : QDir().rename(root + rel, outside[which] + away);
            else
                done = undo ? QDir().rename(root + to, root + rel)
                            : QDir().rename(root + rel, root + to);
            QVERIFY(done);
        };
        for (int which = 0; which < 2; ++which)
            QVERIFY(QDir().mkpath(outside[which]));

        FileSystem plain;
        // A first scan of the unchanged tree counts its yields; every yield number from 1 to that
        // count is then used as the moment of the change.
        int yieldsUnchanged = 0;
        {
            ScriptedShell shell;
            QStringList collection{roots[0]};
            GetSubDirectories2016(shell, collection, true);
            yieldsUnchanged = shell.yieldCount;
        }
        QVERIFY(yieldsUnchanged > 10);
        for (int at = 1; at <= yieldsUnchanged; ++at) {
            QStringList collections[2];
            for (int which = 0; which < 2; ++which) {
                ScriptedShell shell;
                bool changed = false;
                // The change happens inside the yield with the chosen number, so it strikes the
                // scan midway; changed confirms that yield was reached.
                shell.onYield = [&](int number) {
                    if (number == at) {
                        apply(which, false);
                        changed = true;
                    }
                };
                QStringList collection{roots[which]};
                GetSubDirectories2016(shell, collection, true,
                                      which == 0 ? FileSystem::standard() : plain);
                QVERIFY(changed);
                apply(which, true);
                // Entries are cut to the part after their tree's root so the two trees'
                // collections can be compared.
                for (const QString &entry : std::as_const(collection))
                    collections[which] << entry.mid(roots[which].size());
            }
            QVERIFY2(collections[0] == collections[1],
                     qPrintable(QStringLiteral("changed at yield %1: %2 against %3")
                                    .arg(at)
                                    .arg(collections[0].join(u' '), collections[1].join(u' '))));
        }
    }

    // A folder name that is not UTF-8 has no text: the folder is left out with its tree.
    void folderNameThatIsNotTextIsLeftOut()
    {
        QTemporaryDir dir;
        FolderFixture::build(dir.path(), {"A/", "C/"});
        // The name is built as bytes ending in 0xFF, which is not valid UTF-8, and made with the
        // POSIX mkdir; its inner folder must not appear either.
        const QByteArray bad = QFile::encodeName(dir.path()) + "/b\xFF";
        QCOMPARE(::mkdir(bad.constData(), 0755), 0);
        QCOMPARE(::mkdir((bad + "/inner").constData(), 0755), 0);
        FileSystem plain;
        for (FileSystem *fs : {&FileSystem::standard(), &plain}) {
            ScriptedShell shell;
            QStringList collection{dir.path() + u'/'};
            GetSubDirectories2016(shell, collection, true, *fs);
            // Sorted before comparing, because the real listing order is not fixed.
            QStringList sorted = collection;
            sorted.sort();
            QCOMPARE(sorted,
                     (QStringList{dir.path() + "/", dir.path() + "/A/", dir.path() + "/C/"}));
        }
    }

    void getFilesInFolder_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("expected");
        // The dangling link, the folder sub.jpg, its link and the file inside it never match; all
        // holds the ten names that both "*" and "*.*" must find.
        const QStringList all{"a.jpg", "B.JPG",    "c.jpeg", "d.jpgx", ".e.jpg",
                              "noext", "f.tar.gz", "~g.jpg", "h..jpg", "link.jpg"};
        QTest::newRow("*.jpg") << "*.jpg" << QStringList{"a.jpg",  "B.JPG",  ".e.jpg",
                                                         "~g.jpg", "h..jpg", "link.jpg"};
        QTest::newRow("*.*") << "*.*" << all;
        QTest::newRow("*") << "*" << all;
        QTest::newRow("*.jpeg") << "*.jpeg" << QStringList{"c.jpeg"};
        QTest::newRow("*..jpg") << "*..jpg" << QStringList{"h..jpg"};
        QTest::newRow("?.jpg") << "?.jpg" << QStringList{"a.jpg", "B.JPG"};
        QTest::newRow("*.gz") << "*.gz" << QStringList{"f.tar.gz"};
        QTest::newRow("noext.*") << "noext.*" << QStringList{"noext"};
        QTest::newRow("none") << "*.png" << QStringList{};
    }
    void getFilesInFolder()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        FolderFixture::build(dir.path(),
                             {"a.jpg", "B.JPG", "c.jpeg", "d.jpgx", ".e.jpg", "noext", "f.tar.gz",
                              "~g.jpg", "h..jpg", "link.jpg -> a.jpg", "dangling.jpg -> nowhere",
                              "sub.jpg/", "dirlink.jpg -> sub.jpg", "sub.jpg/inner.jpg"});
        // The expected list follows FolderFixture::fileListing's order, keeping only the expected
        // names, after the leading empty entry.
        QStringList names{QString()};
        for (const QString &name : FolderFixture::fileListing(dir.path())) {
            if (expected.contains(name))
                names << name;
        }
        QCOMPARE(names.size(), expected.size() + 1);
        QCOMPARE(GetFilesInFolder(dir.path(), pattern), names);
        // A trailing separator on the folder must not change the result.
        QCOMPARE(GetFilesInFolder(dir.path() + u'/', pattern), names);
        // Every position tells whether the listing read a plain file (no link) there.
        QList<bool> plainFiles;
        QCOMPARE(GetFilesInFolder(dir.path(), pattern, plainFiles), names);
        QCOMPARE(plainFiles.size(), names.size());
        // Index 0 is the empty entry and is not checked; of the names, only link.jpg was read as a
        // link.
        for (qsizetype i = 1; i < names.size(); ++i)
            QCOMPARE(plainFiles.at(i), !names.at(i).startsWith(QLatin1String("link")));
    }

    void getFilesInFolderGrowsPastFirstRoom()
    {
        QTemporaryDir dir;
        QStringList files;
        // 150 matching names, zero padded so that sorting gives the order built here; other.png
        // must be left out.
        for (int i = 0; i < 150; ++i)
            files << QStringLiteral("img%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        FolderFixture::build(dir.path(), files + QStringList{"other.png"});
        const QStringList names = GetFilesInFolder(dir.path(), QStringLiteral("*.jpg"));
        // 151 is the leading empty entry plus the 150 jpg files.
        QCOMPARE(names.size(), 151);
        QCOMPARE(names.first(), QString());
        QStringList sorted = names.mid(1);
        sorted.sort();
        QCOMPARE(sorted, files);
    }

    void getFilesInFolderFindsNothing_data()
    {
        QTest::addColumn<QString>("rel");
        QTest::newRow("empty folder") << "empty";
        QTest::newRow("only folders") << "onlydirs";
        QTest::newRow("missing folder") << "missing";
    }
    void getFilesInFolderFindsNothing()
    {
        QFETCH(QString, rel);
        QTemporaryDir dir;
        FolderFixture::build(dir.path(), {"empty/", "onlydirs/x/", "onlydirs/y/"});
        // Empty, folders-only and missing folders all give just the leading empty entry, without
        // any failure.
        QCOMPARE(GetFilesInFolder(dir.path() + u'/' + rel, QStringLiteral("*.*")),
                 QStringList{QString()});
    }

    void browseForFolder_data()
    {
        // A scripted answer is cut at its first NUL; 259 characters are returned whole, while 260
        // give the same empty result as cancelling.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cancel") << ""
                                << "";
        QTest::newRow("root keeps its separator") << "/"
                                                  << "/";
        QTest::newRow("folder without separator") << "/data/Photos"
                                                  << "/data/Photos";
        QTest::newRow("cut at NUL") << QStringLiteral("/data/x") + QChar(0) + "junk"
                                    << "/data/x";
        QTest::newRow("259 characters fit") << "/" + QString(258, u'p') << "/" + QString(258, u'p');
        QTest::newRow("260 characters do not fit") << "/" + QString(259, u'p') << "";
    }
    void browseForFolder()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        ScriptedShell shell;
        // The scripted shell returns this answer from its browse call.
        shell.folderAnswers << answer;
        const QString start = QStringLiteral("/no/such/folder");
        QCOMPARE(BrowseForFolder(shell, QStringLiteral("Please select folder:"), start), expected);
        // StartFolder afterwards holds the preset with a NUL appended.
        QCOMPARE(StartFolder(), start + QChar(0));
        // The browse call is made exactly once, with the prompt text and the start folder as
        // preset, and no message box is shown.
        const auto calls = shell.callsOf(QStringLiteral("browseForFolder"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().text, QStringLiteral("Please select folder:"));
        QCOMPARE(calls.first().preset, start);
        QVERIFY(shell.messageBoxes().isEmpty());
    }
};

// A test main without a GUI application runs every private slot in turn.
QTEST_GUILESS_MAIN(TestAddFolder)
#include "tst_addfolder.moc"
