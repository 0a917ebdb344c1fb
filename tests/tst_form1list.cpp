/*
 * Drives list editing on the loaded and activated main window through real key, mouse and button
 * events. It covers Delete, double-click removal, the Move Up, Move Down and Clear buttons, drag
 * reordering inside the list, autoscroll near the edges, the drag pointer image and the list's
 * batched appends. init builds a fresh WindowFixture for each test and cleanup drops it, and the
 * form's cursorPosition hook is replaced so screen-position logic gives fixed results. Entry
 * positions are 1-based, and 0 stands for no entry or no selection. report rebuilds the exact
 * error text the shell records, so rows can compare whole message strings.
 */
#include "app/Form1.h"
#include "common/Failure.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/WindowFixture.h"

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The description, the procedure name and the line come first, then fixed wording. Rows compare
// whole strings, so any change to this layout in the form must be matched here.
QString report(const QString &description, const QString &procedure, int line)
{
    return description + QStringLiteral("\r\nin Ferrowind2021/08/31.Form1.") + procedure +
           QStringLiteral(" at line ") + QString::number(line) +
           QStringLiteral("\r\rPlease email screenshot of this message to support@quorvane.org");
}

} // namespace

// The list editing on the real window, driven by key and mouse events.
class TestForm1List : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_window;

    // Helpers take 1-based entry positions; 0 passed to drag means the empty area below the
    // entries.
    ListView *list() const { return m_window->form->ListView1; }
    QWidget *area() const { return m_window->form->ListView1->viewport(); }

    void fill(const QStringList &texts)
    {
        for (const QString &text : texts)
            list()->append(text);
    }

    // entryRect is in viewport coordinates, so its points go straight to events sent to area().
    QRect entryRect(int position) const { return list()->entryRect(position); }
    QPoint entryPoint(int position) const { return entryRect(position).center(); }
    // A point of the list below its last entry.
    QPoint emptyPoint() const
    {
        // Takes the last entry's left edge, 3 pixels above the viewport bottom. The assert checks
        // the list is short enough that no entry reaches there, so hitTest gives 0.
        const QPoint below(entryRect(list()->count()).left() + 10, area()->height() - 3);
        Q_ASSERT(list()->hitTest(below) == 0);
        return below;
    }
    // Fully visible means the whole entry rectangle lies inside the viewport, not just part of it.
    bool fullyVisible(int position) const { return area()->rect().contains(entryRect(position)); }

    // Busy is simulated by setting the form's pointer mode to the hourglass, the mode in which the
    // form ignores edits.
    void setBusy(bool busy) { m_window->form->setMousePointer(busy ? PointerHost::Hourglass : 0); }

    // A from or over value of 0 uses the empty area. The release happens at the last point moved
    // to, so over needs at least one position.
    void drag(int from, const QList<int> &over)
    {
        QTest::mousePress(area(), Qt::LeftButton, {}, from ? entryPoint(from) : emptyPoint());
        QPoint last;
        for (int position : over) {
            last = position ? entryPoint(position) : emptyPoint();
            QTest::mouseMove(area(), last);
        }
        QTest::mouseRelease(area(), Qt::LeftButton, {}, last);
    }

    // Copies the shipped icon to where the form looks for drag.ico; without it the drag pointer
    // stays an arrow, as itemClickPointer shows.
    void shipDragIcon()
    {
        QVERIFY(QFile::copy(QStringLiteral(QUORVANE_ASSETS_DIR "/drag.ico"),
                            m_window->file(QStringLiteral("drag.ico"))));
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // The layout gives only an ini file name. load runs the form's startup, and activate must
        // succeed so focus and key events reach the window.
        m_window = std::make_unique<WindowFixture>(WindowLayout{"", "", "q.ini"});
        m_window->load();
        // Drag autoscroll compares the pointer's screen y with fixed limits. dragScroll shows 304
        // scrolls up and 365 scrolls down, so 330 lies between them and no other test scrolls by
        // accident.
        m_window->form->cursorPosition = [] { return QPoint(400, 330); };
        QVERIFY(m_window->activate());
    }

    void cleanup() { m_window.reset(); }

    // Delete with any modifiers removes the selected entry. Other keys, busy mode or no selection
    // leave the three entries as they are.
    void keys_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("expected");

        const QStringList abc{"A", "B", "C"};
        const QStringList ac{"A", "C"};
        QTest::newRow("Delete") << 2 << int(Qt::Key_Delete) << 0 << false << ac;
        QTest::newRow("Shift+Delete")
            << 2 << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << false << ac;
        QTest::newRow("Ctrl+Alt+Delete")
            << 2 << int(Qt::Key_Delete) << int(Qt::ControlModifier | Qt::AltModifier) << false
            << ac;
        // Deleting the last entry shortens the list without moving past its end.
        QTest::newRow("Delete on the last entry")
            << 3 << int(Qt::Key_Delete) << 0 << false << QStringList{"A", "B"};
        QTest::newRow("Delete while busy") << 2 << int(Qt::Key_Delete) << 0 << true << abc;
        QTest::newRow("Delete with nothing selected")
            << 0 << int(Qt::Key_Delete) << 0 << false << abc;
        QTest::newRow("Backspace") << 2 << int(Qt::Key_Backspace) << 0 << false << abc;
        QTest::newRow("letter D") << 2 << int(Qt::Key_D) << 0 << false << abc;
        QTest::newRow("Insert") << 2 << int(Qt::Key_Insert) << 0 << false << abc;
    }
    void keys()
    {
        QFETCH(int, selected);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, busy);
        QFETCH(QStringList, expected);

        fill({"A", "B", "C"});
        // A click selects the entry; 0 skips the click so nothing is selected.
        if (selected)
            QTest::mouseClick(area(), Qt::LeftButton, {}, entryPoint(selected));
        QCOMPARE(list()->selectedPosition(), selected);
        // The key goes to the list itself; focus is checked afterwards to show that deleting does
        // not move it.
        list()->setFocus();
        setBusy(busy);
        QTest::keyClick(list(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        QCOMPARE(list()->texts(), expected);
        // After any deletion the selection is cleared.
        if (expected.size() < 3)
            QCOMPARE(list()->selectedPosition(), 0);
        QVERIFY(list()->hasFocus());
        QVERIFY(m_window->shell.calls.isEmpty());
    }

    // A double-click removes the clicked entry unless busy; when busy, the clicks only select it.
    void doubleClick_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first") << 1 << false << QStringList{"B", "C", "D"};
        QTest::newRow("third") << 3 << false << QStringList{"A", "B", "D"};
        QTest::newRow("busy") << 2 << true << QStringList{"A", "B", "C", "D"};
    }
    void doubleClick()
    {
        QFETCH(int, position);
        QFETCH(bool, busy);
        fill({"A", "B", "C", "D"});
        setBusy(busy);
        const QPoint at = entryPoint(position);
        // Press, release, double click, release is the event order a real double click produces;
        // the first press selects the entry and puts the form in drag mode.
        QTest::mousePress(area(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(area(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(area(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(area(), Qt::LeftButton, {}, at);

        QTEST(list()->texts(), "expected");
        QCOMPARE(list()->selectedPosition(), busy ? position : 0);
        // The double click must leave no drag in progress.
        QVERIFY(!m_window->form->dragMode());
        QVERIFY(m_window->shell.calls.isEmpty());
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("expectedHead"); // the first entries afterwards
        QTest::addColumn<int>("expectedSelected");
        QTest::addColumn<bool>("expectedFocus");
        QTest::addColumn<QStringList>("expectedReports");

        const QString up = QStringLiteral("PushButton5");
        const QString down = QStringLiteral("PushButton6");
        const QString clear = QStringLiteral("PushButton10");
        const QStringList abcd{"A", "B", "C", "D"};
        const QString notSet = QStringLiteral("Object variable or With block variable not set");

        // Move Up on 3 swaps B and C, the selection follows to 2, and the list takes the focus
        // from Text1.
        QTest::newRow("Move Up on 3") << up << 4 << 3 << false << QStringList{"A", "C", "B", "D"}
                                      << 2 << true << QStringList{};
        QTest::newRow("Move Down on 1")
            << down << 4 << 1 << false << QStringList{"B", "A", "C", "D"} << 2 << true
            << QStringList{};
        // Moving the third of four down swaps C and D, and the selection follows to 4.
        QTest::newRow("Move Down on 3 of 4")
            << down << 4 << 3 << false << QStringList{"A", "B", "D", "C"} << 4 << true
            << QStringList{};
        // At either end the list is unchanged but still selected and focused.
        QTest::newRow("Move Up on first")
            << up << 4 << 1 << false << abcd << 1 << true << QStringList{};
        QTest::newRow("Move Down on last")
            << down << 4 << 4 << false << abcd << 4 << true << QStringList{};
        QTest::newRow("Move Up on empty")
            << up << 0 << 0 << false << QStringList{} << 0 << false << QStringList{};
        QTest::newRow("Move Down on empty")
            << down << 0 << 0 << false << QStringList{} << 0 << false << QStringList{};
        // While busy nothing moves and focus stays on Text1.
        QTest::newRow("Move Up busy")
            << up << 4 << 3 << true << abcd << 3 << false << QStringList{};
        QTest::newRow("Move Down busy")
            << down << 4 << 1 << true << abcd << 1 << false << QStringList{};
        // Without a selection the form shows error boxes instead of moving: one for Move Up, three
        // for Move Down, which also ends with entry 1 selected.
        QTest::newRow("Move Up without selection")
            << up << 4 << 0 << false << abcd << 0 << true
            << QStringList{report(notSet, "PushButton5_Click", 3)};
        QTest::newRow("Move Down without selection")
            << down << 4 << 0 << false << abcd << 1 << true
            << QStringList{report(notSet, "PushButton6_Click", 3),
                           report(notSet, "PushButton6_Click", 5),
                           report(QStringLiteral("Index out of bounds"), "PushButton6_Click", 6)};
        // Clear empties the list, clears the selection and leaves the focus where it was.
        QTest::newRow("Clear List")
            << clear << 4 << 2 << false << QStringList{} << 0 << false << QStringList{};
        QTest::newRow("Clear List busy")
            << clear << 4 << 2 << true << abcd << 2 << false << QStringList{};
        // Deep in a long list: the moved entry is scrolled into view.
        QTest::newRow("Move Down deep") << down << 1000 << 700 << false << QStringList{"1", "2"}
                                        << 701 << true << QStringList{};
        QTest::newRow("Move Up deep")
            << up << 1000 << 700 << false << QStringList{"1", "2"} << 699 << true << QStringList{};
    }
    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(int, count);
        QFETCH(int, selected);
        QFETCH(bool, busy);
        QFETCH(QStringList, expectedHead);
        QFETCH(int, expectedSelected);
        QFETCH(bool, expectedFocus);

        QStringList entries;
        // Up to 26 entries are named by letters and longer lists by their numbers, so the deep
        // rows can check texts against positions.
        for (int i = 1; i <= count; ++i)
            entries << (count <= 26 ? QString(QChar(u'A' + i - 1)) : QString::number(i));
        fill(entries);
        if (selected)
            list()->select(selected);
        // Starting at the top puts entry 700 out of view, so the button must scroll the moved
        // entry in.
        list()->scrollToTop();
        setBusy(busy);
        // Another control has the focus when the button is pressed.
        m_window->form->Text1->setFocus();
        QVERIFY(!list()->hasFocus());

        QTest::mouseClick(m_window->form->findChild<QPushButton *>(button), Qt::LeftButton);

        QCOMPARE(list()->texts().mid(0, expectedHead.size()), expectedHead);
        // The length is only checked when the whole list is expected; for long lists expectedHead
        // holds just the first entries.
        if (expectedHead.isEmpty() || count == expectedHead.size())
            QCOMPARE(list()->count(), expectedHead.size());
        QCOMPARE(list()->selectedPosition(), expectedSelected);
        QCOMPARE(list()->hasFocus(), expectedFocus);
        QTEST(m_window->shell.messageTexts(), "expectedReports");
        // Every recorded error box must carry this title and style value.
        for (const auto &box : m_window->shell.messageBoxes()) {
            QCOMPARE(box.title, QStringLiteral("Application Error"));
            QCOMPARE(box.style, 48);
        }
        // Only checked when there is a selection, more than one entry and the button was not
        // ignored as busy.
        if (expectedSelected && list()->count() > 1 && !busy)
            QVERIFY2(fullyVisible(expectedSelected), "the selected entry is scrolled into view");
        // Checks the swap: 700 now sits at 701 and 701 at 700, and no entry was lost.
        if (count > 26) {
            // The moved text sits at its new place; the neighbour took the old one.
            QCOMPARE(list()->text(expectedSelected), QString::number(selected));
            QCOMPARE(list()->text(selected), QString::number(expectedSelected));
            QCOMPARE(list()->count(), count);
        }
    }

    void dragReorders_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("over"); // 0: below the last entry
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("expectedSelected");
        QTest::addColumn<Qt::MouseButton>("button");

        const QStringList abc{"A", "B", "C"};
        // The dragged text travels with the pointer, swapping with each entry it passes: A over B
        // gives B A C, then over C gives B C A.
        QTest::newRow("slow drag 1 over 2 and 3")
            << abc << 1 << QList<int>{2, 3} << false << QStringList{"B", "C", "A"} << 3
            << Qt::LeftButton;
        // A single move straight onto 3 swaps A with C only, leaving B in place.
        QTest::newRow("jump from 1 to 3") << abc << 1 << QList<int>{3} << false
                                          << QStringList{"C", "B", "A"} << 3 << Qt::LeftButton;
        QTest::newRow("slow drag upwards") << abc << 3 << QList<int>{2, 1} << false
                                           << QStringList{"C", "A", "B"} << 1 << Qt::LeftButton;
        // Going over 3 and back to 2 undoes the swap.
        QTest::newRow("there and back")
            << abc << 2 << QList<int>{3, 2} << false << abc << 2 << Qt::LeftButton;
        // The texts are equal, so nothing is swapped and the selection stays at 1.
        QTest::newRow("equal texts swap nothing")
            << QStringList{"A", "B", "A"} << 1 << QList<int>{3} << false
            << QStringList{"A", "B", "A"} << 1 << Qt::LeftButton;
        // Moving onto the empty area changes nothing.
        QTest::newRow("below the entries")
            << abc << 1 << QList<int>{0} << false << abc << 1 << Qt::LeftButton;
        // The busy pointer mode does not block a drag reorder.
        QTest::newRow("busy does not stop the drag")
            << abc << 1 << QList<int>{2, 3} << true << QStringList{"B", "C", "A"} << 3
            << Qt::LeftButton;
        // A right-button drag reorders too: B dragged onto 1 gives B A C.
        QTest::newRow("right button") << abc << 2 << QList<int>{1} << false
                                      << QStringList{"B", "A", "C"} << 1 << Qt::RightButton;
    }
    void dragReorders()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, from);
        QFETCH(QList<int>, over);
        QFETCH(bool, busy);
        QFETCH(int, expectedSelected);
        QFETCH(Qt::MouseButton, button);

        // With the icon in place the press shows the image pointer.
        shipDragIcon();
        fill(entries);
        setBusy(busy);
        QTest::mousePress(area(), button, {}, entryPoint(from));
        // The press alone puts the form in drag mode, records the source position and shows the
        // image pointer.
        QVERIFY(m_window->form->dragMode());
        QCOMPARE(list()->pointer(), ListView::Pointer::Image);
        QCOMPARE(m_window->form->dragSourcePosition(), from);
        QPoint last;
        for (int position : over) {
            last = position ? entryPoint(position) : emptyPoint();
            QTest::mouseMove(area(), last);
        }
        QCOMPARE(list()->pointer(), ListView::Pointer::Image);
        QTest::mouseRelease(area(), button, {}, last);

        QTEST(list()->texts(), "expected");
        QCOMPARE(list()->selectedPosition(), expectedSelected);
        // The drag source follows the moved entry to its final position.
        QCOMPARE(m_window->form->dragSourcePosition(), expectedSelected);
        QVERIFY(!m_window->form->dragMode());
        QCOMPARE(list()->pointer(), ListView::Pointer::Arrow);
        QCOMPARE(list()->viewport()->cursor().shape(), Qt::ArrowCursor);
        // The pointer mode the test set is left as it was: 11 when busy, 0 otherwise.
        QCOMPARE(m_window->form->mousePointer(), busy ? 11 : 0);
        QVERIFY(m_window->shell.calls.isEmpty());
    }

    // The drag source outlives releases but not the removal of its entry.
    void dragSourceLifetime_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<QStringList>("expected");
        // After a plain click and release the source stays at 1, so the later drag from below the
        // entries moves A onto 2.
        QTest::newRow("release only") << "" << QStringList{"B", "A", "C", "D"};
        QTest::newRow("entry deleted") << "delete" << QStringList{"B", "C", "D"};
        QTest::newRow("entry re-created by Move Down") << "down" << QStringList{"B", "A", "C", "D"};
        QTest::newRow("list cleared and refilled") << "clear" << QStringList{"A", "B", "C", "D"};
    }
    void dragSourceLifetime()
    {
        QFETCH(QString, between);
        fill({"A", "B", "C", "D"});
        // The click records entry 1 as the drag source; the release ends the drag but keeps the
        // source.
        QTest::mouseClick(area(), Qt::LeftButton, {}, entryPoint(1));
        QCOMPARE(m_window->form->dragSourcePosition(), 1);
        if (between == QLatin1String("delete")) {
            QTest::keyClick(list(), Qt::Key_Delete);
        } else if (between == QLatin1String("down")) {
            QTest::mouseClick(m_window->form->PushButton6, Qt::LeftButton);
        } else if (between == QLatin1String("clear")) {
            QTest::mouseClick(m_window->form->PushButton10, Qt::LeftButton);
            fill({"A", "B", "C", "D"});
        }
        const int before = m_window->form->dragSourcePosition();
        // Deleting, Move Down or Clear resets the source to 0 even though an entry 1 exists again
        // afterwards; with source 0, the drag from below the entries changes nothing.
        QCOMPARE(before, between.isEmpty() ? 1 : 0);

        // A press below the entries starts a drag without an item click.
        QTest::mousePress(area(), Qt::LeftButton, {}, emptyPoint());
        QTest::mouseMove(area(), entryPoint(between == QLatin1String("down") ? 3 : 2));
        QTest::mouseRelease(area(), Qt::LeftButton, {}, entryPoint(2));

        QTEST(list()->texts(), "expected");
        QVERIFY(m_window->shell.calls.isEmpty());
    }

    void dragScroll_data()
    {
        QTest::addColumn<int>("screenY");
        QTest::addColumn<bool>("towardsTop");    // drag onto the top or the bottom visible entry
        QTest::addColumn<int>("expectedScroll"); // rows scrolled: -1 up, 1 down, 0 none

        // Towards the top, y 304 scrolls up one row and 305 does not; towards the bottom, 364 does
        // not and 365 scrolls down. 900 and 0 show that only the edge being dragged towards
        // counts.
        QTest::newRow("304 at the top") << 304 << true << -1;
        QTest::newRow("305 at the top") << 305 << true << 0;
        QTest::newRow("364 at the bottom") << 364 << false << 0;
        QTest::newRow("365 at the bottom") << 365 << false << 1;
        QTest::newRow("900 at the top") << 900 << true << 0;
        QTest::newRow("0 at the bottom") << 0 << false << 0;
    }
    void dragScroll()
    {
        QFETCH(int, screenY);
        QFETCH(bool, towardsTop);
        QFETCH(int, expectedScroll);

        QStringList entries;
        for (int i = 1; i <= 60; ++i)
            entries << QString::number(i);
        fill(entries);
        // Entry 20 at the top leaves room to scroll both ways. bottom ends as the last fully
        // visible entry, and entries 19 and bottom + 1 start out of view.
        list()->scrollToEntry(20, QAbstractItemView::PositionAtTop);
        QScrollBar *bar = list()->verticalScrollBar();
        const int top = bar->value();
        QCOMPARE(list()->hitTest(QPoint(5, 1)), 20);
        int bottom = 20;
        while (fullyVisible(bottom + 1))
            ++bottom;
        QVERIFY(!fullyVisible(19));
        QVERIFY(!fullyVisible(bottom + 1));

        // The screen y comes from the hook, independent of where the widget sits on screen.
        m_window->form->cursorPosition = [screenY] { return QPoint(200, screenY); };
        // One step onto the top visible entry (21 onto 20) or the bottom one (bottom - 1 onto
        // bottom).
        const int from = towardsTop ? 21 : bottom - 1;
        const int to = towardsTop ? 20 : bottom;
        drag(from, {to});

        // The swap happens whether or not the list scrolls.
        QCOMPARE(list()->text(to), QString::number(from));
        QCOMPARE(bar->value() - top, expectedScroll);
        // After a scroll, the entry beyond that edge has come fully into view.
        if (expectedScroll)
            QVERIFY(fullyVisible(towardsTop ? 19 : bottom + 1));
    }

    // While the button is held the list keeps getting moves beyond its edges; the
    // entries scrolled out of sight there are not hit.
    void dragBeyondTheList_data()
    {
        QTest::addColumn<QPoint>("offset"); // from the viewport's edge on that side
        // 12 pixels past the viewport edge, where entries scrolled out of view lie in view
        // coordinates.
        QTest::newRow("below") << QPoint(0, 12);
        QTest::newRow("above") << QPoint(0, -12);
    }
    void dragBeyondTheList()
    {
        QFETCH(QPoint, offset);
        QStringList entries;
        for (int i = 1; i <= 60; ++i)
            entries << QString::number(i);
        fill(entries);
        list()->scrollToEntry(20, QAbstractItemView::PositionAtTop);
        // The bottom row is checked to be past 20, so the viewport shows several entries below the
        // one pressed.
        const int bottomRow = list()->hitTest(QPoint(5, area()->height() - 1));
        QVERIFY(bottomRow > 20);

        const QRect inside = area()->rect();
        // The moves land beyond the viewport's bottom or top edge.
        const QPoint beyond(20, (offset.y() > 0 ? inside.bottom() : inside.top()) + offset.y());
        QTest::mousePress(area(), Qt::LeftButton, {}, entryPoint(21));
        QTest::mouseMove(area(), beyond);
        QTest::mouseRelease(area(), Qt::LeftButton, {}, beyond);

        // Nothing is swapped with the hidden entries and the source stays at 21.
        QCOMPARE(list()->texts(), entries);
        QCOMPARE(m_window->form->dragSourcePosition(), 21);
    }

    void itemClickPointer_data()
    {
        QTest::addColumn<QString>("icon"); // "shipped", "missing", "garbage"
        QTest::addColumn<ListView::Pointer>("expected");
        QTest::newRow("shipped drag.ico") << "shipped" << ListView::Pointer::Image;
        QTest::newRow("missing drag.ico") << "missing" << ListView::Pointer::Arrow;
        QTest::newRow("unreadable drag.ico") << "garbage" << ListView::Pointer::Arrow;
    }
    void itemClickPointer()
    {
        QFETCH(QString, icon);
        QFETCH(ListView::Pointer, expected);
        if (icon == QLatin1String("shipped")) {
            shipDragIcon();
        } else if (icon == QLatin1String("garbage")) {
            QFile file(m_window->file(QStringLiteral("drag.ico")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // An icon directory header followed by nothing that decodes.
            const char garbage[] = "\0\0\1\0\1\0 not an icon";
            // Subtracting one drops the string terminator, while the embedded NUL bytes are
            // written because write takes the length.
            file.write(garbage, sizeof garbage - 1);
        }
        fill({"A", "B", "C"});
        // Dragging is switched on here to show that the press turns Qt's own dragging off again.
        list()->setDragEnabled(true);

        QTest::mousePress(area(), Qt::LeftButton, {}, entryPoint(2));
        QCOMPARE(list()->pointer(), expected);
        const QCursor shown = list()->viewport()->cursor();
        if (expected == ListView::Pointer::Image) {
            QCOMPARE(shown.shape(), Qt::BitmapCursor);
            // The image pointer is a 32 by 32 bitmap cursor.
            QCOMPARE(shown.pixmap().size(), QSize(32, 32));
        } else {
            QCOMPARE(shown.shape(), Qt::ArrowCursor);
        }
        // The list never drags its entries out to other programs.
        QVERIFY(!list()->dragEnabled());
        QCOMPARE(m_window->form->dragSourcePosition(), 2);
        QTest::mouseMove(area(), entryPoint(3));
        QTest::mouseRelease(area(), Qt::LeftButton, {}, entryPoint(3));
        // Whatever the pointer, the in-list drag still reorders: B and C swap.
        QCOMPARE(list()->texts(), (QStringList{"A", "C", "B"}));
        QCOMPARE(list()->pointer(), ListView::Pointer::Arrow);
        QVERIFY(m_window->shell.calls.isEmpty());
    }

    // Moving over the list without a button shows the default pointer unless busy.
    void hoverPointer_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        // A hover resets any mode other than busy, such as 99, to 0; busy mode 11 is kept.
        QTest::newRow("custom") << 99 << 0;
        QTest::newRow("busy") << 11 << 11;
    }
    void hoverPointer()
    {
        QFETCH(int, mode);
        fill({"A", "B"});
        m_window->form->setMousePointer(mode);
        // Sent directly with no button held, so no drag logic runs.
        QMouseEvent move(QEvent::MouseMove, entryPoint(2), area()->mapToGlobal(entryPoint(2)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(area(), &move);
        QTEST(m_window->form->mousePointer(), "expected");
        QCOMPARE(list()->texts(), (QStringList{"A", "B"}));
    }

    // Appends are shown in batches: the list's own reads see them at once, the view
    // once the event loop has run, and any edit in between keeps the order.
    void appendedEntriesShowOnTheNextPass_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << "" << QStringList{"A", "B", "C"};
        QTest::newRow("insert at the top") << "insert" << QStringList{"Z", "A", "B", "C"};
        QTest::newRow("remove the last") << "remove" << QStringList{"A", "B"};
        QTest::newRow("select the last") << "select" << QStringList{"A", "B", "C"};
        QTest::newRow("clear") << "clear" << QStringList{};
    }
    void appendedEntriesShowOnTheNextPass()
    {
        QFETCH(QString, edit);
        QFETCH(QStringList, expected);
        fill({"A", "B", "C"});
        // count and text already see C before any pass of the event loop.
        QCOMPARE(list()->count(), 3);
        QCOMPARE(list()->text(3), QStringLiteral("C"));
        if (edit == QLatin1String("insert"))
            list()->insert(1, QStringLiteral("Z"));
        else if (edit == QLatin1String("remove"))
            list()->remove(3);
        else if (edit == QLatin1String("select"))
            list()->select(3);
        else if (edit == QLatin1String("clear"))
            list()->clear();
        QCOMPARE(list()->texts(), expected);
        // Running the event loop lets the batch reach the model, which must then match the list's
        // texts after each edit.
        QCoreApplication::processEvents();
        QCOMPARE(list()->model()->rowCount(), int(expected.size()));
        for (int row = 0; row < expected.size(); ++row)
            QCOMPARE(list()->model()->index(row, 0).data().toString(), expected.at(row));
        if (edit == QLatin1String("select"))
            QCOMPARE(list()->selectedPosition(), 3);
        if (!expected.isEmpty())
            QCOMPARE(list()->hitTest(entryPoint(1)), 1);
    }

    // Texts set together reach the view as one change, whether their entries are
    // shown already or still gathered; a stretch past the end changes nothing.
    void setTextsIsOneChange()
    {
        fill({"A", "B", "C"});
        QCoreApplication::processEvents();
        QCOMPARE(list()->model()->rowCount(), 3);
        list()->append(QStringLiteral("D"));
        list()->append(QStringLiteral("E"));
        // D and E are appended but not yet in the model; the spy starts watching after them.
        QSignalSpy changed(list()->model(), &QAbstractItemModel::dataChanged);

        // Starting at 2, X, Y and Z cover B, C and D. B and C are shown as rows 1 and 2 and D is
        // still gathered, so one dataChanged spans rows 1 to 2 and D's text goes out with its
        // batch.
        list()->setTexts(2, {"X", "Y", "Z"});
        QCOMPARE(list()->texts(), (QStringList{"A", "X", "Y", "Z", "E"}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(list()->model()->rowCount(), 5);
        for (int row = 0; row < 5; ++row)
            QCOMPARE(list()->model()->index(row, 0).data().toString(), list()->text(row + 1));

        changed.clear();
        int raised = 0;
        try {
            // Starting at 4, three texts would reach position 6, past the count of 5, so the call
            // raises IndexOutOfBounds before changing anything.
            list()->setTexts(4, {"P", "Q", "R"});
        } catch (const Failure &failure) {
            raised = failure.Number;
        }
        QCOMPARE(raised, int(Err::IndexOutOfBounds));
        QCOMPARE(list()->texts(), (QStringList{"A", "X", "Y", "Z", "E"}));
        QCOMPARE(changed.count(), 0);
    }

    // A scan appending a hundred thousand entries: all of them reach the view, and
    // a click lands on the entry under the pointer meanwhile.
    void manyAppendsReachTheView()
    {
        // 100000 appends are gathered faster than the view shows them.
        constexpr int Entries = 100000;
        for (int i = 1; i <= Entries; ++i)
            list()->append(QStringLiteral("/tree/file%1.jpg").arg(i));
        QCOMPARE(list()->count(), Entries);
        // QTRY_COMPARE keeps running the event loop until every batch has landed or its timeout
        // passes.
        QTRY_COMPARE(list()->model()->rowCount(), Entries);
        // Scrolling the last entry into view first gives its point a place inside the viewport for
        // the click.
        list()->scrollToEntry(Entries);
        QTest::mouseClick(area(), Qt::LeftButton, {}, entryPoint(Entries));
        QCOMPARE(list()->selectedPosition(), Entries);
        QCOMPARE(list()->text(Entries), QStringLiteral("/tree/file100000.jpg"));
    }
};

QTEST_MAIN(TestForm1List)
#include "tst_form1list.moc"
