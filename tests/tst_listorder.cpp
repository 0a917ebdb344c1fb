/*
 * Checks the three order commands, reverse, by file name and by date, on plain string lists with a
 * recorded pointer and no window, and the natural text comparison. The run helper picks the
 * command and hands the by-date sort a lookup into a fixed table of times. Each row gives the
 * entries, a 1-based selection, the expected order and where the selection ends. A busy pointer
 * must leave the list and its selection untouched.
 */
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "imagelist/ListOrder.h"

#include <QDateTime>
#include <QHash>
#include <QTest>

// The three order commands on lists without a window, and the natural order.
class TestListOrder : public QObject {
    Q_OBJECT

    enum class Command { Reverse, ByName, ByDate };

    // Maps a Command to its ListOrder call; only the by-date sort reads dates, and a path missing
    // from them yields a default, invalid QDateTime, which the rows treat as undated.
    static void run(Command command, StringItemList &list, const PointerHost &pointer,
                    const QHash<QString, QDateTime> &dates = {})
    {
        switch (command) {
        case Command::Reverse:
            ListOrder::ReverseOrder(list, pointer);
            break;
        case Command::ByName:
            ListOrder::SortByName(list, pointer);
            break;
        case Command::ByDate:
            ListOrder::SortByDate(list, pointer,
                                  [&](const QString &path) { return dates.value(path); });
            break;
        }
    }

private slots:
    void naturalCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("2 before 10") << "2"
                                     << "10" << -1;
        QTest::newRow("numbers inside names") << "img2.jpg"
                                              << "img10.jpg" << -1;
        QTest::newRow("case does not count") << "Lake.jpg"
                                             << "lake.JPG" << 0;
        QTest::newRow("case does not count before digits") << "a2"
                                                           << "A10" << -1;
        // Numbers compare by value: leading zeros are skipped, so shot007 equals shot7 and shot009
        // sorts before shot10.
        QTest::newRow("leading zeros do not count") << "shot007"
                                                    << "shot7" << 0;
        QTest::newRow("zero padded against longer") << "shot009"
                                                    << "shot10" << -1;
        QTest::newRow("prefix first") << "a"
                                      << "ab" << -1;
        QTest::newRow("digits decide before what follows") << "file9z"
                                                           << "file10a" << -1;
        // A 24-digit run must still sort after 99 though it is too long for any integer type.
        QTest::newRow("numbers longer than any integer") << "p123456789012345678901234"
                                                         << "p99" << 1;
        // Letters sort after digits, and the empty text before anything.
        QTest::newRow("letters against digits") << "a"
                                                << "1" << 1;
        QTest::newRow("empty") << ""
                               << "x" << -1;
        // The locale's collation, not the order of code points.
        QTest::newRow("accented capital beside its letter") << "Ünïcödé 写真 é.jpg"
                                                            << "with two spaces.jpg" << -1;
        QTest::newRow("accent after the plain letter") << "e.jpg"
                                                       << "é.jpg" << -1;
        QTest::newRow("accented before the next letter") << "été.jpg"
                                                         << "fête.jpg" << -1;
    }
    void naturalCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        // Only the sign counts, and the swapped call must give the opposite sign, so each row also
        // checks antisymmetry; a row with sign 0 needs both calls to give 0.
        const auto signOf = [](int v) { return (v > 0) - (v < 0); };
        QCOMPARE(signOf(ListOrder::NaturalCompare(a, b)), sign);
        QCOMPARE(signOf(ListOrder::NaturalCompare(b, a)), -sign);
    }

    void orders_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("selectedAfter");

        const QStringList abcd{"/p/A", "/p/B", "/p/C", "/p/D"};
        // Reversing carries the selection with its entry: position 2 of 4 becomes 4 - 2 + 1 = 3;
        // with nothing selected it stays 0.
        QTest::newRow("reverse") << int(Command::Reverse) << abcd << 2
                                 << QStringList{"/p/D", "/p/C", "/p/B", "/p/A"} << 3;
        QTest::newRow("reverse with nothing selected")
            << int(Command::Reverse) << abcd << 0 << QStringList{"/p/D", "/p/C", "/p/B", "/p/A"}
            << 0;
        QTest::newRow("reverse an empty list")
            << int(Command::Reverse) << QStringList() << 0 << QStringList() << 0;

        // IMG1, img2 and img10 sort by number regardless of case; the selected img10 moves from 1
        // to 5.
        QTest::newRow("by name, natural and without case")
            << int(Command::ByName)
            << QStringList{"/x/img10.jpg", "/x/img2.jpg", "/y/IMG1.jpg", "/x/b.jpg", "/z/A.jpg"}
            << 1
            << QStringList{"/z/A.jpg", "/x/b.jpg", "/y/IMG1.jpg", "/x/img2.jpg", "/x/img10.jpg"}
            << 5;
        // Only the file name is compared, so x, y, z reverses the folder order.
        QTest::newRow("by name: the file name counts, not the folder")
            << int(Command::ByName) << QStringList{"/a/z.png", "/b/y.png", "/c/x.png"} << 2
            << QStringList{"/c/x.png", "/b/y.png", "/a/z.png"} << 2;
        // When file names tie, the folders decide, again naturally: trip2 before trip10.
        QTest::newRow("by name: equal names by their folders")
            << int(Command::ByName) << QStringList{"/trip10/1.jpg", "/trip2/1.jpg", "/a/0.jpg"} << 1
            << QStringList{"/a/0.jpg", "/trip2/1.jpg", "/trip10/1.jpg"} << 3;
        // The sort is stable and follows the selected entry, not its text: the second B stays
        // selected at 3.
        QTest::newRow("by name: the selection stays on the same one of two equal texts")
            << int(Command::ByName) << QStringList{"/p/B", "/p/A", "/p/B"} << 3
            << QStringList{"/p/A", "/p/B", "/p/B"} << 3;
        // Names differing only by case keep their input order, so b.JPG stays before B.jpg and its
        // selection moves from 1 to 2.
        QTest::newRow("by name: names equal but for case keep their order")
            << int(Command::ByName) << QStringList{"/p/b.JPG", "/p/a.jpg", "/p/B.jpg"} << 1
            << QStringList{"/p/a.jpg", "/p/b.JPG", "/p/B.jpg"} << 2;
        QTest::newRow("by name: the locale's collation")
            << int(Command::ByName)
            << QStringList{"/p/with two spaces.jpg", "/p/Ünïcödé 写真 é.jpg", "/p/frame 10.jpg",
                           "/p/frame 9.jpg"}
            << 2
            << QStringList{"/p/frame 9.jpg", "/p/frame 10.jpg", "/p/Ünïcödé 写真 é.jpg",
                           "/p/with two spaces.jpg"}
            << 3;

        // Dates of the entries below: see orders().
        QTest::newRow("by date, oldest first")
            << int(Command::ByDate) << QStringList{"/d/noon", "/d/dawn", "/d/dusk"} << 1
            << QStringList{"/d/dawn", "/d/noon", "/d/dusk"} << 2;
        // Undated none2 and none1 go after every dated entry, in their input order; the selected
        // none1 ends at 4.
        QTest::newRow("by date: undated last, in their order")
            << int(Command::ByDate) << QStringList{"/d/none2", "/d/dusk", "/d/none1", "/d/dawn"}
            << 3 << QStringList{"/d/dawn", "/d/dusk", "/d/none2", "/d/none1"} << 4;
        // dusk and dusk-too share a time and keep their input order.
        QTest::newRow("by date: equal dates keep their order")
            << int(Command::ByDate) << QStringList{"/d/dusk", "/d/dusk-too", "/d/dawn"} << 2
            << QStringList{"/d/dawn", "/d/dusk", "/d/dusk-too"} << 3;
    }
    void orders()
    {
        QFETCH(int, command);
        QFETCH(QStringList, entries);
        QFETCH(int, selected);
        QFETCH(QStringList, expected);
        QFETCH(int, selectedAfter);
        const QDate day(2023, 5, 1);
        // Only the order of these times matters: dawn before noon before dusk, with dusk-too equal
        // to dusk.
        const QHash<QString, QDateTime> dates{
            {"/d/dawn", QDateTime(day, QTime(5, 10))},
            {"/d/noon", QDateTime(day, QTime(12, 0))},
            {"/d/dusk", QDateTime(day, QTime(20, 45))},
            {"/d/dusk-too", QDateTime(day, QTime(20, 45))},
        };

        StringItemList list(entries);
        if (selected)
            list.select(selected);
        PointerRecorder pointer;
        run(Command(command), list, pointer, dates);
        QCOMPARE(list.texts(), expected);
        QCOMPARE(list.selectedPosition(), selectedAfter);
        // Whenever an entry stays selected, the list scrolls to it.
        if (selectedAfter)
            QCOMPARE(list.lastVisible, selectedAfter);
    }

    void busyListStaysAsItIs_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("reverse") << int(Command::Reverse);
        QTest::newRow("by name") << int(Command::ByName);
        QTest::newRow("by date") << int(Command::ByDate);
    }
    void busyListStaysAsItIs()
    {
        QFETCH(int, command);
        const QStringList entries{"/p/b10", "/p/b2", "/p/a"};
        StringItemList list(entries);
        list.select(2);
        PointerRecorder pointer;
        pointer.setMousePointer(PointerHost::Hourglass);
        // Counts date lookups, so the by-date row proves the busy sort gives up before reading any
        // date.
        int asked = 0;
        if (Command(command) == Command::ByDate) {
            ListOrder::SortByDate(list, pointer, [&](const QString &) {
                ++asked;
                return QDateTime();
            });
        } else {
            run(Command(command), list, pointer);
        }
        QCOMPARE(list.texts(), entries);
        QCOMPARE(list.selectedPosition(), 2);
        QCOMPARE(asked, 0);
    }
};

QTEST_MAIN(TestListOrder)
#include "tst_listorder.moc"
