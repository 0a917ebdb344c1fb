/*
 * Checks the list commands against a plain string list with a recorded pointer and a scripted
 * shell, without a window: the containment test, moving the selected entry up or down, removing
 * it, clearing, and dragging one entry over others. Each data table gives the entries, a 1-based
 * selection where 0 means none, and for most commands whether the pointer shows busy. Each test
 * slot runs one command and compares the texts, the selection, the scroll target, the focus count
 * and any failure reports the shell received. While busy, the moving, removing and clearing
 * commands must leave the list as it was.
 */
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "imagelist/ImageList.h"
#include "imagelist/ListEditing.h"
#include "tests/support/ScriptedShell.h"

#include <QTest>

namespace {

// The exact failure report a list command shows.
QString report(const QString &description, const QString &procedure, int line)
{
    // Joins the error text, the procedure name and the line number with fixed separators, so
    // expected reports must match what the shell receives character for character; a change to any
    // separator makes every report row fail.
    return description + QStringLiteral("\r\nin Ferrowind2021/08/31.Form1.") + procedure +
           QStringLiteral(" at line ") + QString::number(line) +
           QStringLiteral("\r\rPlease email screenshot of this message to support@quorvane.org");
}

// Both error texts appear only in the rows that move an entry while nothing is selected.
const QString NotSet = QStringLiteral("Object variable or With block variable not set");
const QString OutOfBounds = QStringLiteral("Index out of bounds");

// Selects the 1-based position given; 0 leaves the list without a selection, which the rows use
// for empty lists and the no-selection cases.
StringItemList listOf(const QStringList &texts, int selected)
{
    StringItemList list(texts);
    if (selected)
        list.select(selected);
    return list;
}

// An hourglass pointer marks the list busy, as if a run were under way; the default pointer marks
// it idle.
void busyIf(PointerRecorder &pointer, bool busy)
{
    pointer.setMousePointer(busy ? PointerHost::Hourglass : PointerHost::Default);
}

} // namespace

class TestListEditing : public QObject {
    Q_OBJECT
private slots:
    void listContains_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");

        // Containment is an exact, case-sensitive text match with no trimming or path normalising;
        // a duplicate still counts, and an empty text is found only when some entry is empty.
        const QStringList pics{"/Pics/a.jpg", "/Pics/b.gif", "/Pics/a.jpg"};
        QTest::newRow("exact") << pics << "/Pics/b.gif" << true;
        QTest::newRow("duplicate entry") << pics << "/Pics/a.jpg" << true;
        QTest::newRow("other case") << pics << "/pics/a.jpg" << false;
        QTest::newRow("trailing blank") << pics << "/Pics/a.jpg " << false;
        QTest::newRow("not normalised") << pics << "/Pics//a.jpg" << false;
        QTest::newRow("empty list") << QStringList{} << "" << false;
        QTest::newRow("empty entry") << QStringList{"x", ""} << "" << true;
    }
    void listContains()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(ListContains(StringItemList(entries), text), expected);
    }

    void moves_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("expectedSelected");
        QTest::addColumn<int>("expectedVisible"); // 0: nothing scrolled
        QTest::addColumn<int>("expectedFocus");
        QTest::addColumn<QStringList>("expectedReports");

        const QStringList abcd{"A", "B", "C", "D"};
        const QString up = QStringLiteral("PushButton5_Click");
        const QString down = QStringLiteral("PushButton6_Click");
        // Moving position 3 up swaps B and C, keeps the moved entry selected at 2, scrolls to 2
        // and focuses the list once.
        QTest::newRow("up on 3") << up << abcd << 3 << false << QStringList{"A", "C", "B", "D"} << 2
                                 << 2 << 1 << QStringList{};
        QTest::newRow("down on 1") << down << abcd << 1 << false << QStringList{"B", "A", "C", "D"}
                                   << 2 << 2 << 1 << QStringList{};
        QTest::newRow("down on second-to-last")
            << down << abcd << 3 << false << QStringList{"A", "B", "D", "C"} << 4 << 4 << 1
            << QStringList{};
        // At either end, or on a single entry, nothing moves or scrolls but the list still takes
        // focus; an empty list gets no focus at all.
        QTest::newRow("up on first")
            << up << abcd << 1 << false << abcd << 1 << 0 << 1 << QStringList{};
        QTest::newRow("down on last")
            << down << abcd << 4 << false << abcd << 4 << 0 << 1 << QStringList{};
        QTest::newRow("down on single") << down << QStringList{"A"} << 1 << false
                                        << QStringList{"A"} << 1 << 0 << 1 << QStringList{};
        QTest::newRow("up keeps duplicates")
            << up << QStringList{"A", "A", "B"} << 3 << false << QStringList{"A", "B", "A"} << 2
            << 2 << 1 << QStringList{};
        QTest::newRow("up on empty")
            << up << QStringList{} << 0 << false << QStringList{} << 0 << 0 << 0 << QStringList{};
        QTest::newRow("down on empty")
            << down << QStringList{} << 0 << false << QStringList{} << 0 << 0 << 0 << QStringList{};
        // While busy the command changes nothing and does not even focus the list.
        QTest::newRow("up busy") << up << abcd << 3 << true << abcd << 3 << 0 << 0 << QStringList{};
        QTest::newRow("down busy")
            << down << abcd << 1 << true << abcd << 1 << 0 << 0 << QStringList{};
        QTest::newRow("up without selection") << up << abcd << 0 << false << abcd << 0 << 0 << 1
                                              << QStringList{report(NotSet, up, 3)};
        QTest::newRow("down without selection")
            << down << abcd << 0 << false << abcd << 1 << 1 << 1
            << QStringList{report(NotSet, down, 3), report(NotSet, down, 5),
                           report(OutOfBounds, down, 6)};
    }
    void moves()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, entries);
        QFETCH(int, selected);
        QFETCH(bool, busy);

        StringItemList list = listOf(entries, selected);
        PointerRecorder pointer;
        busyIf(pointer, busy);
        ScriptedShell shell;
        // The procedure name in the row doubles as the selector: PushButton5 means up, anything
        // else down.
        if (command.startsWith(QLatin1String("PushButton5")))
            ListEditing::MoveUp(list, pointer, shell);
        else
            ListEditing::MoveDown(list, pointer, shell);

        QTEST(list.texts(), "expected");
        QTEST(list.selectedPosition(), "expectedSelected");
        QTEST(list.lastVisible, "expectedVisible");
        QTEST(list.focusCount, "expectedFocus");
        QTEST(shell.messageTexts(), "expectedReports");
        // Every failure box shown carries the same title and style number.
        for (const auto &box : shell.messageBoxes()) {
            QCOMPARE(box.title, QStringLiteral("Application Error"));
            QCOMPARE(box.style, 48);
        }
        // Checks the pointer reads 11 after a busy run and 0 after an idle one.
        QCOMPARE(pointer.mousePointer(), busy ? 11 : 0);
    }

    void removeSelected_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("expected");

        const QStringList abc{"A", "B", "C"};
        QTest::newRow("middle") << abc << 2 << false << QStringList{"A", "C"};
        QTest::newRow("last") << abc << 3 << false << QStringList{"A", "B"};
        // Position 3 is removed, not the first entry with the same text, so removal goes by
        // position.
        QTest::newRow("one of two equal texts")
            << QStringList{"A", "B", "A"} << 3 << false << QStringList{"A", "B"};
        QTest::newRow("busy") << abc << 2 << true << abc;
        // With no selection or an empty list, removal does nothing.
        QTest::newRow("nothing selected") << abc << 0 << false << abc;
        QTest::newRow("empty") << QStringList{} << 0 << false << QStringList{};
    }
    void removeSelected()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, selected);
        QFETCH(bool, busy);

        StringItemList list = listOf(entries, selected);
        PointerRecorder pointer;
        busyIf(pointer, busy);
        ListEditing::RemoveSelected(list, pointer);
        QTEST(list.texts(), "expected");
        // Another entry is never selected and the focus is not moved.
        QCOMPARE(list.selectedPosition(), list.count() == entries.size() ? selected : 0);
        QCOMPARE(list.focusCount, 0);
    }

    void clearList_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("idle") << false << QStringList{};
        QTest::newRow("busy") << true << QStringList{"A", "B"};
    }
    void clearList()
    {
        QFETCH(bool, busy);
        StringItemList list = listOf({"A", "B"}, 1);
        PointerRecorder pointer;
        busyIf(pointer, busy);
        ScriptedShell shell;
        ListEditing::ClearList(list, pointer, shell);
        QTEST(list.texts(), "expected");
        // Clearing neither asks nor reports anything through the shell, whether it empties the
        // list or, while busy, keeps it.
        QVERIFY(shell.calls.isEmpty());
    }

    void dragOver_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("source");
        QTest::addColumn<QList<int>>("hits"); // one move event each
        QTest::addColumn<int>("screenY");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("expectedSource");
        QTest::addColumn<int>("expectedSelected");
        QTest::addColumn<int>("expectedVisible"); // 0: nothing scrolled
        QTest::addColumn<int>("expectedCursorReads");

        const QStringList abc{"A", "B", "C"};
        const QStringList abcd{"A", "B", "C", "D"};
        // 330 lies inside the rows 305 to 364 where the cursor causes no scrolling.
        const int still = 330;
        // Dragging from 1 over 2 then 3 swaps A with B, then with C, so A travels to the end and
        // the source follows it to 3; each swap reads the cursor once.
        QTest::newRow("slow drag carries the text")
            << abc << 1 << QList<int>{2, 3} << still << QStringList{"B", "C", "A"} << 3 << 3 << 0
            << 2;
        // A jump straight from 1 to 3 swaps only those two entries, leaving B in the middle.
        QTest::newRow("jump swaps the far entry only")
            << abc << 1 << QList<int>{3} << still << QStringList{"C", "B", "A"} << 3 << 3 << 0 << 1;
        QTest::newRow("back to the start")
            << abc << 1 << QList<int>{2, 1} << still << abc << 1 << 1 << 0 << 2;
        QTest::newRow("upwards") << abc << 3 << QList<int>{2, 1} << still
                                 << QStringList{"C", "A", "B"} << 1 << 1 << 0 << 2;
        // Hovering over the source itself, over an entry with the same text, over no entry (0) or
        // with no source (0) changes nothing, selects nothing and never reads the cursor.
        QTest::newRow("over itself")
            << abc << 2 << QList<int>{2} << still << abc << 2 << 0 << 0 << 0;
        QTest::newRow("equal texts swap nothing")
            << QStringList{"A", "B", "A"} << 1 << QList<int>{3} << still
            << QStringList{"A", "B", "A"} << 1 << 0 << 0 << 0;
        QTest::newRow("no hit entry")
            << abc << 1 << QList<int>{0} << still << abc << 1 << 0 << 0 << 0;
        QTest::newRow("no drag source")
            << abc << 0 << QList<int>{2} << still << abc << 0 << 0 << 0 << 0;
        // After the swap, a cursor row above 305 scrolls to the entry before the hit (3 gives 2)
        // and a row below 364 to the entry after it (3 gives 4); 305 and 364 themselves do not
        // scroll.
        QTest::newRow("above 305 scrolls up")
            << abcd << 2 << QList<int>{3} << 304 << QStringList{"A", "C", "B", "D"} << 3 << 3 << 2
            << 1;
        QTest::newRow("305 does not scroll") << abcd << 2 << QList<int>{3} << 305
                                             << QStringList{"A", "C", "B", "D"} << 3 << 3 << 0 << 1;
        QTest::newRow("364 does not scroll") << abcd << 2 << QList<int>{3} << 364
                                             << QStringList{"A", "C", "B", "D"} << 3 << 3 << 0 << 1;
        QTest::newRow("below 364 scrolls down")
            << abcd << 2 << QList<int>{3} << 365 << QStringList{"A", "C", "B", "D"} << 3 << 3 << 4
            << 1;
        // No scrolling past either end: row 900 over the last entry, or row -20 over the first,
        // leaves the scroll target at 0.
        QTest::newRow("below 364 on the last entry")
            << abcd << 3 << QList<int>{4} << 900 << QStringList{"A", "B", "D", "C"} << 4 << 4 << 0
            << 1;
        QTest::newRow("above 305 on the first entry")
            << abcd << 2 << QList<int>{1} << -20 << QStringList{"B", "A", "C", "D"} << 1 << 1 << 0
            << 1;
        // Dragging downwards with the cursor at row 10 still scrolls up, to 2.
        QTest::newRow("screen row decides, not direction")
            << abcd << 2 << QList<int>{3} << 10 << QStringList{"A", "C", "B", "D"} << 3 << 3 << 2
            << 1;
    }
    void dragOver()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, source);
        QFETCH(QList<int>, hits);
        QFETCH(int, screenY);

        StringItemList list(entries);
        // Counts reads of the cursor, which sits at column 700 and the row under test.
        int cursorReads = 0;
        const auto cursor = [&] {
            ++cursorReads;
            return QPoint(700, screenY);
        };
        // DragOver returns the new source position, which feeds the next move event.
        for (int hit : hits)
            source = ListEditing::DragOver(list, source, hit, cursor);

        QTEST(list.texts(), "expected");
        QTEST(source, "expectedSource");
        QTEST(list.selectedPosition(), "expectedSelected");
        QTEST(list.lastVisible, "expectedVisible");
        QTEST(cursorReads, "expectedCursorReads");
    }
};

QTEST_GUILESS_MAIN(TestListEditing)
#include "tst_listediting.moc"
