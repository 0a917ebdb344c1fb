/*
 * Drives the main form and its inspector window through real widgets, using simulated clicks,
 * keys, drags and drops. It then checks the inspector's entry table, summary line, preview, blend
 * choice, placement and saved settings against what the list and the disk hold. QtTest calls init
 * before each slot and cleanup after it, so every slot gets a new WindowFixture that makeForm
 * loads and activates. Slots that imitate a restart close the fixture's form and call makeForm
 * again on the same fixture, so its settings file carries over. Helpers read the table through its
 * model column by column and write picture files into the fixture's folder. settle waits until the
 * table, the header reads, the checks and the summary all agree with the list. A run starts with a
 * click on PushButton2 and is watched through the scripted shell's onYield hook, which the shell
 * calls with an int while a run yields.
 */
#include "app/BlendChoiceRow.h"
#include "app/EntryTableModel.h"
#include "app/Form1.h"
#include "app/Inspector.h"
#include "common/Shell.h"
#include "imagelist/ListOrder.h"
#include "platform/imageio/PictureHeaderCache.h"
#include "platform/imageio/Thumbnail.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/ProgressBar.h"
#include "tests/support/ExifFixtures.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowFixture.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <functional>
#include <memory>

using namespace TestSupport;

// The inspector window and the list's context menu, driven through the real widgets.
class TestInspector : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_window;

    // Path of the fixture's settings file; placeAndOpenStateAreRemembered reads it directly with
    // QSettings to see which section each key went to.
    QString settingsPath() const { return m_window->ini; }
    // Every fixture file lives under the fixture's own folder, so names alone are enough in the
    // tests and expected lists compare bare file names.
    QString file(const QString &name) const { return m_window->file(name); }
    ListView *list() const { return m_window->form->ListView1; }
    QWidget *area() const { return m_window->form->ListView1->viewport(); }
    // Null until the inspector is first opened on the current form: inspectorOpens (while busy)
    // and placeAndOpenStateAreRemembered check exactly that, so code that may run before an
    // opening must test it.
    Inspector *inspector() const { return m_window->form->inspector(); }

    // Brings up the form on the current fixture; init calls it, and slots that imitate a restart
    // call it again after m_window->close().
    void makeForm()
    {
        m_window->load();
        // Pins the position the form reads as the cursor, so anything it places by the cursor
        // lands in the same spot on every run.
        m_window->form->cursorPosition = [] { return QPoint(400, 330); };
        QVERIFY(m_window->activate());
        // Drops shell calls made while loading, so tests that expect shell.calls to stay empty
        // only see calls caused by their own actions.
        m_window->shell.calls.clear();
    }

    // Positions are 1-based here and in the list's own calls: entryPoint(2) selects position 2,
    // and remove, insert and setText also count from 1.
    QPoint entryPoint(int position) const { return list()->entryRect(position).center(); }

    // The paths need not exist; a missing file simply shows up in the table as a row that cannot
    // be read.
    void fill(const QStringList &paths)
    {
        for (const QString &path : paths)
            list()->append(path);
    }

    // Files or folders dropped on the list from another program.
    void dropFiles(const QStringList &paths)
    {
        // The URLs go in as local-file URLs, so the list receives real paths, folders included
        // (aScanIntoALongListReachesTheTable drops a folder).
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        const QPoint middle = area()->rect().center();
        // Enter, move and drop go to the viewport one after another, in the order a real drag
        // delivers them. All three use the same centre point and a copy action.
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area(), &enter);
        QDragMoveEvent move(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area(), &move);
        QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area(), &drop);
    }

    // Opens the list's menu with a right click on an entry and picks a command.
    void menuCommand(const QString &text, int onEntry)
    {
        // A right click on the entry opens the menu and also selects that entry, which
        // orderCommands relies on when it checks the selection afterwards.
        QTest::mouseClick(area(), Qt::RightButton, {}, entryPoint(onEntry));
        QMenu *menu = m_window->form->ListView1Menu;
        // The menu opens on a later pass of the event loop, so this waits rather than checking at
        // once.
        QTRY_VERIFY(menu->isVisible());
        QAction *chosen = nullptr;
        // Matches each action's text exactly, ellipsis included. If two actions had the same text,
        // the last one would win.
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                chosen = action;
        }
        // A failed QVERIFY here only returns from this helper, but the test is already marked
        // failed; the text names the command that was not found.
        QVERIFY2(chosen, qPrintable(text));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        // Waiting until the menu hides means the chosen command has run before the caller inspects
        // the list.
        QTRY_VERIFY(!menu->isVisible());
    }

    void openWithCtrlI()
    {
        m_window->form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
        QTest::keyClick(m_window->form.get(), Qt::Key_I, Qt::ControlModifier);
    }

    // Waits until the table holds every entry (the list shows appended ones on a
    // later pass of the event loop, and the table follows what the list shows),
    // every header was read and the summary was told.
    void settle()
    {
        QVERIFY(inspector());
        // The row count is compared with QTRY because the table only follows the list after the
        // list has shown its appended entries.
        QTRY_COMPARE(inspector()->EntriesTable->model()->rowCount(), list()->count());
        // Header reads finish in the background; the Size and Status cells depend on them.
        QTRY_VERIFY(!inspector()->headers().busy());
        // The checking flag is only awaited while the window is shown, because settle is also used
        // after close/reopen sequences where the inspector may be hidden.
        if (inspector()->isVisible())
            QTRY_VERIFY(!inspector()->entries()->checking());
        // The label must show exactly what the model reports as its summary; the next line then
        // checks that report against an independent recount.
        QTRY_COMPARE(inspector()->SummaryLabel->text(), inspector()->entries()->summary());
        // The table keeps its summary as counts; they must agree with its rows.
        QCOMPARE(inspector()->SummaryLabel->text(), rowByRowSummary());
    }

    QString rowByRowSummary() const
    {
        // Recomputes the summary from scratch: each row's fate and its below-grey flag go into a
        // tally, and any adjacent pair out of natural name order sets unsorted.
        const EntryTableModel *entries = inspector()->entries();
        const int n = entries->rowCount();
        EntryCheck::Tally tally;
        bool unsorted = false;
        for (int row = 0; row < n; ++row) {
            // BelowOneGreyLevel takes the 1-based position and the count. In the expected
            // summaries for halving, n ≥ 9 entries put the first n − 8 below: 10 give 2, 1000 give
            // 992, and 10005 give 9997.
            tally.add(entries->fate(row), EntryCheck::BelowOneGreyLevel(row + 1, n));
            // One inversion is enough. For "frame 01", "frame 23", "frame 12", the pair 23 then 12
            // compares above zero, so the summary ends in "not in name order — Sort by Name?".
            if (row > 0 && ListOrder::NaturalCompare(cell(row - 1, EntryTableModel::File),
                                                     cell(row, EntryTableModel::File)) > 0)
                unsorted = true;
        }
        return EntryCheck::SummaryText(tally, unsorted);
    }

    QString cell(int row, int column) const
    {
        // Reads through the view's own model and the display role, so what is checked is what the
        // table shows.
        const QAbstractItemModel *model = inspector()->EntriesTable->model();
        return model->index(row, column).data().toString();
    }

    // "position | file | share | size | what happens" for every row.
    QStringList rows() const
    {
        // Unreadable entries have an empty Size cell, which joins as two spaces between bars, e.g.
        // "6 | missing.bmp | 3.13% |  | missing…".
        QStringList all;
        const int n = inspector()->EntriesTable->model()->rowCount();
        for (int row = 0; row < n; ++row) {
            QStringList cells;
            for (int column :
                 {EntryTableModel::Position, EntryTableModel::File, EntryTableModel::Share,
                  EntryTableModel::Size, EntryTableModel::Status})
                cells << cell(row, column);
            all << cells.join(QStringLiteral(" | "));
        }
        return all;
    }

    // "file: what happens" for every row.
    QStringList fates() const
    {
        // tableFollowsEveryListCommand cuts these lines at the first colon to get the table's
        // names in order.
        QStringList all;
        const int n = inspector()->EntriesTable->model()->rowCount();
        for (int row = 0; row < n; ++row)
            all << cell(row, EntryTableModel::File) + QStringLiteral(": ") +
                       cell(row, EntryTableModel::Status);
        return all;
    }

    QStringList listNames() const
    {
        // Only the file name is kept, so expected lists do not depend on the temporary folder's
        // path.
        QStringList names;
        for (const QString &text : list()->texts())
            names << QFileInfo(text).fileName();
        return names;
    }

    QString picture(const QString &name, int width, int height, const char *format = "bmp",
                    int seed = 1)
    {
        // GIFs are built as a single solid frame whose red channel is the seed; every other format
        // gets a patterned image from writeImage. Both paths return the written file's full path.
        if (qstrcmp(format, "gif") == 0) {
            writeFile(file(name), gifBytes({solidImage(width, height, QColor(seed, 90, 200))}));
            return file(name);
        }
        // The seed changes the pattern, so two pictures of one size can still differ (full.jpg
        // uses seed 3).
        return writeImage(file(name), patternImage(width, height, seed), format);
    }

    // Images of one size for a run, in the output folder's sibling.
    QList<QImage> runImages(int count, QSize size = QSize(20, 12))
    {
        // Writes s1.bmp to sN.bmp, each with pattern seed i, and appends each to the list. It
        // returns the images in list order for comparison with runningComposite or meanOf.
        QList<QImage> images;
        for (int i = 1; i <= count; ++i) {
            images << patternImage(size.width(), size.height(), i);
            list()->append(
                writeImage(file(QStringLiteral("s%1.bmp").arg(i)), images.last(), "bmp"));
        }
        // The out folder must exist before a run; Text1, the save folder, is given its path with a
        // trailing slash.
        QDir(m_window->root.path()).mkpath(QStringLiteral("out"));
        m_window->form->Text1->setText(file(QStringLiteral("out")) + u'/');
        return images;
    }
    // The run's output is always read back from this file in the save folder set by runImages.
    QString output() const { return file(QStringLiteral("out/output.bmp")); }

    // Picks a blend with the keyboard: that many steps down the list from halving,
    // and trails' F typed in when given.
    void chooseBlend(int steps, const QString &fade = {})
    {
        // Home puts the box on its first item, halving (index 0 is what a new start shows). In
        // shareAndSummaryFollowTheBlend_data, steps 1 to 5 give Mean, Median, Lighten, Darken and
        // fading trails.
        QComboBox *box = inspector()->BlendRow->ModeBox;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int step = 0; step < steps; ++step)
            QTest::keyClick(box, Qt::Key_Down);
        // Only trails use a fade value, so the other blends return here; for halving the fade box
        // is disabled anyway.
        if (fade.isEmpty())
            return;
        QDoubleSpinBox *fadeBox = inspector()->BlendRow->FadeBox;
        fadeBox->setFocus();
        // Selecting all first makes the typed text replace the old value, and Enter commits it to
        // the spin box.
        fadeBox->selectAll();
        QTest::keyClicks(fadeBox, fade);
        QTest::keyClick(fadeBox, Qt::Key_Enter);
    }

    // The mean of same-sized images, channel by channel, by long division.
    static Surface meanOf(const QList<QImage> &images)
    {
        // Assumes a non-empty list of images of one size: the first image gives the size, and
        // every image is read at each pixel. Alpha is ignored.
        Surface mean(images.first().width(), images.first().height());
        for (int y = 0; y < mean.height(); ++y) {
            for (int x = 0; x < mean.width(); ++x) {
                // Sums per channel in int; 255 times the image count stays far below int's range
                // for the counts used here.
                int sums[3] = {};
                for (const QImage &image : images) {
                    const QRgb rgb = image.pixel(x, y);
                    sums[0] += qRed(rgb);
                    sums[1] += qGreen(rgb);
                    sums[2] += qBlue(rgb);
                }
                const int m = int(images.size());
                int out[3];
                for (int c = 0; c < 3; ++c) {
                    const int q = sums[c] / m, r = sums[c] % m;
                    // Rounds half to even. With m = 3, a sum of 11 gives q 3, r 2, and 4 > 3 lifts
                    // it to 4. With m = 2, a sum of 5 stays 2 (q even), while 7 becomes 4 (q odd).
                    out[c] = q + (2 * r > m || (2 * r == m && q % 2 == 1));
                }
                mean.setPixel(x, y, colourValue(out[0], out[1], out[2]));
            }
        }
        return mean;
    }

private slots:
    // Test mode sends QStandardPaths to test-only locations, so nothing the program stores by
    // standard path lands in the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // A new fixture for every slot, with its settings file named Quorvane.ini, so no test sees
        // another's list, windows or settings.
        m_window = std::make_unique<WindowFixture>(WindowLayout{"", "", "Quorvane.ini"});
        makeForm();
    }

    // Destroying the fixture after each slot takes the form, and any inspector it opened, away
    // before the next init.
    void cleanup() { m_window.reset(); }

    // Checks the list's menu: its items and shortcut, and three ways it may or may not open.
    void contextMenuHoldsTheFourCommands()
    {
        fill({"/p/A", "/p/B"});
        QMenu *menu = m_window->form->ListView1Menu;
        QStringList texts;
        // Separators become "-" so the whole menu layout compares as one list.
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, (QStringList{"Inspector…", "-", "Reverse Order", "Sort by Name",
                                     "Sort by Date Taken"}));
        QCOMPARE(m_window->form->mnuInspector->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));

        // A right click opens it, after the list saw the release.
        QTest::mouseClick(area(), Qt::RightButton, {}, entryPoint(2));
        QTRY_VERIFY(menu->isVisible());
        // After a right click without movement the form is not left in its drag mode.
        QVERIFY(!m_window->form->dragMode());
        QCOMPARE(list()->selectedPosition(), 2);
        menu->hide();

        // The keyboard's menu key, as the platform reports it.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        QCoreApplication::sendEvent(list(), &key);
        QTRY_VERIFY(menu->isVisible());
        menu->hide();

        // A drag with the right button that moved entries asks for no menu.
        QTest::mousePress(area(), Qt::RightButton, {}, entryPoint(2));
        QTest::mouseMove(area(), entryPoint(1));
        QTest::mouseRelease(area(), Qt::RightButton, {}, entryPoint(1));
        QCOMPARE(list()->texts(), (QStringList{"/p/B", "/p/A"}));
        // The short wait leaves room for a menu that would open late; none may appear after a
        // drag.
        QTest::qWait(50);
        QVERIFY(!menu->isVisible());
        QVERIFY(m_window->shell.calls.isEmpty());
    }

    // Each command on four names whose natural, case-insensitive order differs from their written
    // order. The busy rows expect the list unchanged, because the order commands do nothing while
    // the hourglass pointer is set.
    void orderCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("names");
        // The expected lists also say where that entry must stay selected; for example, Reverse
        // Order moves Shot2.bmp from position 2 to 3.
        QTest::addColumn<int>("clicked"); // the right click selects this entry
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("expected");

        const QStringList names{"shot10.bmp", "Shot2.bmp", "dawn.jpg", "shot1.bmp"};
        QTest::newRow("Reverse Order")
            << "Reverse Order" << names << 2 << false
            << QStringList{"shot1.bmp", "dawn.jpg", "Shot2.bmp", "shot10.bmp"};
        QTest::newRow("Sort by Name")
            << "Sort by Name" << names << 1 << false
            << QStringList{"dawn.jpg", "shot1.bmp", "Shot2.bmp", "shot10.bmp"};
        // shot10 has no date of its own (a bitmap): its file time is the oldest;
        // dawn.jpg was taken before the others were written.
        QTest::newRow("Sort by Date Taken")
            << "Sort by Date Taken" << names << 3 << false
            << QStringList{"shot10.bmp", "dawn.jpg", "Shot2.bmp", "shot1.bmp"};
        QTest::newRow("Reverse Order while busy") << "Reverse Order" << names << 2 << true << names;
        QTest::newRow("Sort by Name while busy") << "Sort by Name" << names << 1 << true << names;
        QTest::newRow("Sort by Date Taken while busy")
            << "Sort by Date Taken" << names << 3 << true << names;
    }
    void orderCommands()
    {
        // The clicked entry's name is remembered before the command, so the check after it can
        // follow the entry to its new position.
        QFETCH(QString, command);
        QFETCH(QStringList, names);
        QFETCH(int, clicked);
        QFETCH(bool, busy);
        QFETCH(QStringList, expected);

        // File times are set relative to one day. shot10's is three years earlier; dawn.jpg's file
        // time is the latest of the four, but its EXIF time is earlier in the day than the others'
        // file times. Date order therefore has to read EXIF for it.
        const QDate day(2022, 6, 1);
        const QHash<QString, QDateTime> modified{
            {"shot10.bmp", QDateTime(day.addYears(-3), QTime(8, 0))},
            {"Shot2.bmp", QDateTime(day, QTime(9, 0))},
            {"dawn.jpg", QDateTime(day, QTime(23, 0))},
            {"shot1.bmp", QDateTime(day, QTime(10, 0))},
        };
        for (const QString &name : names) {
            QString path;
            if (name.endsWith(QLatin1String(".jpg"))) {
                path = file(name);
                // Builds a JPEG carrying a taken time by inserting the fixture's TIFF block into
                // an ordinary 8 × 8 JPEG.
                writeFile(path, ExifFixtures::IntoJpeg(
                                    readFile(picture(QStringLiteral("plain.jpg"), 8, 8, "jpg")),
                                    ExifFixtures::Tiff(1, "2022:06:01 05:10:00")));
            } else {
                path = picture(name, 8, 8);
            }
            QFile touched(path);
            // setFileTime only works on an open file, so each file is opened for writing first.
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(modified.value(name), QFileDevice::FileModificationTime));
            list()->append(path);
        }
        if (busy)
            m_window->form->setMousePointer(PointerHost::Hourglass);
        const QString selectedText = names.at(clicked - 1);

        menuCommand(command, clicked);

        QCOMPARE(listNames(), expected);
        // The selection stays on the entry it was on.
        QCOMPARE(list()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(QFileInfo(list()->text(list()->selectedPosition())).fileName(), selectedText);
        QVERIFY(m_window->shell.calls.isEmpty());
    }

    void inspectorOpens_data()
    {
        // The inspector opens from the menu or by Ctrl+I, each tried idle and busy.
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<bool>("busy");
        QTest::newRow("from the menu") << true << false;
        QTest::newRow("with Ctrl+I") << false << false;
        QTest::newRow("from the menu while busy") << true << true;
        QTest::newRow("with Ctrl+I while busy") << false << true;
    }
    void inspectorOpens()
    {
        QFETCH(bool, byMenu);
        QFETCH(bool, busy);
        fill({file("a.bmp")});
        const QRect mainGeometry = m_window->form->geometry();
        if (busy)
            m_window->form->setMousePointer(PointerHost::Hourglass);
        if (byMenu)
            menuCommand(QStringLiteral("Inspector…"), 1);
        else
            openWithCtrlI();
        // While busy the inspector is not even created, so inspector() stays null and nothing more
        // is checked.
        if (busy) {
            QVERIFY(!inspector());
            return;
        }
        QVERIFY(inspector());
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        QCOMPARE(inspector()->windowTitle(), QStringLiteral("Quorvane Inspector"));
        // A separate top-level window: no parent, not modal, resizable (minimum and maximum
        // differ), and opening it leaves the main form's geometry as it was.
        QVERIFY(inspector()->isWindow());
        QVERIFY(!inspector()->parentWidget());
        QVERIFY(!inspector()->isModal());
        QVERIFY(inspector()->minimumSize() != inspector()->maximumSize());
        QCOMPARE(m_window->form->geometry(), mainGeometry);
        // Opening writes Open = true under the Inspector group of the settings.
        QCOMPARE(m_window->settings->GetGroupSetting("Inspector", "Open"), QStringLiteral("true"));
        // Its keys stay out of the program's own section.
        QCOMPARE(m_window->settings->GetSetting("Open", "none"), QStringLiteral("none"));
        QVERIFY(m_window->shell.calls.isEmpty());
    }

    void tableTellsWhatHappensToEachEntry()
    {
        // Covers every fate in one list: canvas, same size, narrower (padded), narrower but taller
        // (padded and cropped), larger (cropped), missing, not a picture, and three more same-size
        // entries.
        fill({picture("first.bmp", 40, 30), picture("same.jpg", 40, 30, "jpg"),
              picture("narrow.png", 20, 30, "png"), picture("tall.bmp", 30, 50),
              picture("large.gif", 80, 60, "gif"), file("missing.bmp")});
        writeFile(file("notes.txt"), "not a picture at all");
        list()->append(file("notes.txt"));
        for (int i = 8; i <= 10; ++i)
            list()->append(picture(QStringLiteral("more%1.bmp").arg(i), 40, 30));
        openWithCtrlI();
        settle();

        // For any entry after the first, an unreadable file means the previous image is blended
        // again under halving.
        const QString blendedAgain = QStringLiteral(", so the previous image is blended again");
        // Halving shares double from each entry to the next, except that positions 1 and 2 share
        // equally: 2^-9 twice, then 2^-8 (0.391%) up to 2^-1 (50%), which sums to 1.
        QCOMPARE(rows(), (QStringList{
                             "1 | first.bmp | 0.195% | 40 × 30 | sets the canvas size",
                             "2 | same.jpg | 0.195% | 40 × 30 | same size",
                             "3 | narrow.png | 0.391% | 20 × 30 | padded with white",
                             "4 | tall.bmp | 0.781% | 30 × 50 | padded with white and cropped",
                             "5 | large.gif | 1.56% | 80 × 60 | cropped",
                             "6 | missing.bmp | 3.13% |  | missing" + blendedAgain,
                             "7 | notes.txt | 6.25% |  | not a picture" + blendedAgain,
                             "8 | more8.bmp | 12.5% | 40 × 30 | same size",
                             "9 | more9.bmp | 25% | 40 × 30 | same size",
                             "10 | more10.bmp | 50% | 40 × 30 | same size",
                         }));
        // Two cannot be read (missing, notes), two are cropped (tall, large), two are padded
        // (narrow, tall), and two are below one grey level (positions 1 and 2). "same.jpg" before
        // "narrow.png" breaks the name order.
        QCOMPARE(inspector()->SummaryLabel->text(),
                 QStringLiteral("2 entries cannot be read; 2 will be cropped; 2 will be padded "
                                "with white; 2 contribute less than one grey level; not in name "
                                "order — Sort by Name?"));
        const QAbstractItemModel *model = inspector()->EntriesTable->model();
        for (int row = 0; row < 10; ++row) {
            const QModelIndex share = model->index(row, EntryTableModel::Share);
            // Only the two 1/512 rows carry the below-grey flag; position 3 at 1/256 does not.
            QCOMPARE(share.data(EntryTableModel::BelowGreyRole).toBool(), row < 2);
            // One line under them says it, not a mark on each.
            QVERIFY(share.data(Qt::DecorationRole).isNull());
            // ShareRole holds the exact fraction: row 0 gives 2^-9, row 1 gives 2^-9, row 9 gives
            // 2^-1.
            QCOMPARE(
                model->index(row, EntryTableModel::Bar).data(EntryTableModel::ShareRole).toDouble(),
                std::ldexp(1.0, -(row == 0 ? 9 : 10 - row)));
        }
        QCOMPARE(model->headerData(EntryTableModel::Status, Qt::Horizontal).toString(),
                 QStringLiteral("What happens"));
        // The grey line sits at row 2, right after the two rows flagged below grey.
        QCOMPARE(inspector()->EntriesTable->greyLineRow(), 2);
        QCOMPARE(model->index(0, EntryTableModel::Share).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("1/512: changes no grey level of the result"));
        QCOMPARE(model->index(9, EntryTableModel::Bar).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("1/2"));
    }

    // A picture whose header reads but whose data is cut off is found before a run.
    void aCutOffPictureIsFoundBeforeARun()
    {
        // The JPEG keeps its first half, and the PNG loses its last 100 bytes. Both still report
        // their size (64 × 48), so only a full decode can tell that they are damaged.
        const QString whole = picture("whole.jpg", 64, 48, "jpg");
        const QString cut = file("cut.jpg");
        const QByteArray bytes = readFile(picture("full.jpg", 64, 48, "jpg", 3));
        writeFile(cut, bytes.left(bytes.size() / 2));
        const QString png = file("cut.png");
        const QByteArray portable = readFile(picture("fullpng.png", 64, 48, "png"));
        writeFile(png, portable.left(portable.size() - 100));
        fill({whole, cut, png, whole});
        openWithCtrlI();
        settle();
        const QString damaged =
            QStringLiteral("damaged: cut off or corrupt, so the previous image is blended again");
        // Both damaged files fail, and since neither is first, halving blends the previous image
        // again in their place.
        QCOMPARE(fates(), (QStringList{"whole.jpg: sets the canvas size", "cut.jpg: " + damaged,
                                       "cut.png: " + damaged, "whole.jpg: same size"}));
        QCOMPARE(cell(1, EntryTableModel::Size), QStringLiteral("64 × 48"));
        QCOMPARE(inspector()->SummaryLabel->text(),
                 QStringLiteral("2 entries cannot be read; not in name order — Sort by Name?"));

        // A cut-off first entry gives no canvas: the base keeps its own.
        menuCommand(QStringLiteral("Reverse Order"), 1);
        list()->remove(1);
        list()->insert(1, cut);
        settle();
        // As the first entry, a damaged file sets no canvas, so the wording changes to keeping the
        // previous composite as the base.
        QCOMPARE(cell(0, EntryTableModel::Status),
                 QStringLiteral("damaged: cut off or corrupt, so the previous composite stays "
                                "the base"));

        // Mended on disk, it is decoded again when the inspector shows again.
        writeFile(cut, bytes);
        // Closing and reopening through the menu action makes the inspector decode the file again,
        // now that its bytes are whole.
        inspector()->close();
        m_window->form->mnuInspector->trigger();
        QVERIFY(inspector()->isVisible());
        settle();
        QCOMPARE(cell(0, EntryTableModel::Status), QStringLiteral("sets the canvas size"));
    }

    void summaryHintsAtNameOrder()
    {
        // None of the three files exists, so all three cannot be read. "frame 23" before "frame
        // 12" breaks the natural order.
        fill({file("frame 01.bmp"), file("frame 23.bmp"), file("frame 12.bmp")});
        openWithCtrlI();
        settle();
        QCOMPARE(inspector()->SummaryLabel->text(),
                 QStringLiteral("3 entries cannot be read; not in name order — Sort by Name?"));
        menuCommand(QStringLiteral("Sort by Name"), 1);
        settle();
        QCOMPARE(inspector()->SummaryLabel->text(), QStringLiteral("3 entries cannot be read"));
        // Every edit counts: an entry out of place and gone again.
        list()->insert(1, file("frame 30.bmp"));
        settle();
        QVERIFY(inspector()->SummaryLabel->text().endsWith(QStringLiteral("Sort by Name?")));
        list()->remove(1);
        settle();
        QCOMPARE(inspector()->SummaryLabel->text(), QStringLiteral("3 entries cannot be read"));
        // Position 2 becomes "frame 99" ahead of "frame 23", so the order breaks again, this time
        // by an edit in place.
        list()->setText(2, file("frame 99.bmp"));
        settle();
        QVERIFY(inspector()->SummaryLabel->text().endsWith(QStringLiteral("Sort by Name?")));
    }

    // Numbers are never cut, every column has a header, names get the room, and a
    // small window keeps a few rows and the whole summary.
    void columnsAndSmallWindows()
    {
        // Fourteen missing entries with long names. Positions 1 and 2 then have the smallest
        // halving share, 2^-13, shown as 0.0122%, the first width checked below.
        for (int i = 0; i < 14; ++i)
            list()->append(file(QStringLiteral("entry with a rather long name %1.bmp").arg(i)));
        openWithCtrlI();
        settle();
        EntriesView *table = inspector()->EntriesTable;
        const QFontMetrics metrics(table->font());
        for (const QString &share :
             {QStringLiteral("0.0122%"), QStringLiteral("< 0.01%"), QStringLiteral("0.391%")})
            QVERIFY(metrics.horizontalAdvance(share) + 8 <=
                    table->columnWidth(EntryTableModel::Share));
        QVERIFY(metrics.horizontalAdvance(QStringLiteral("10000 × 10000")) + 8 <=
                table->columnWidth(EntryTableModel::Size));
        for (int column = 0; column < EntryTableModel::ColumnCount; ++column)
            QVERIFY(!table->model()->headerData(column, Qt::Horizontal).toString().isEmpty());

        const int fileWidth = table->columnWidth(EntryTableModel::File);
        const int statusWidth = table->columnWidth(EntryTableModel::Status);
        // Widening by 300 must grow the File column by at least as much as Status, with 1 pixel
        // allowed for rounding.
        inspector()->resize(inspector()->width() + 300, inspector()->height());
        QTRY_VERIFY(table->columnWidth(EntryTableModel::File) > fileWidth);
        QVERIFY(table->columnWidth(EntryTableModel::File) - fileWidth >=
                table->columnWidth(EntryTableModel::Status) - statusWidth - 1);

        // A 1 × 1 request clamps to the larger of the minimum size hint and the minimum size.
        inspector()->resize(QSize(1, 1));
        QTRY_COMPARE(inspector()->size(),
                     inspector()->minimumSizeHint().expandedTo(inspector()->minimumSize()));
        // Even at minimum size, at least four default-height rows stay visible.
        QVERIFY(table->viewport()->height() >= 4 * table->verticalHeader()->defaultSectionSize());
        QLabel *summary = inspector()->SummaryLabel;
        // The summary label is tall enough for its wrapped text at its current width.
        QVERIFY(summary->height() >= summary->heightForWidth(summary->width()));
    }

    void clearListResetsThePreview()
    {
        // PushButton2 starts a run, and the run finishes within the click, so the step label can
        // be checked right after it.
        runImages(2);
        openWithCtrlI();
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);
        QCOMPARE(inspector()->StepLabel->text(), QStringLiteral("Done: image 2 of 2 · 20 × 12"));
        QVERIFY(!inspector()->Preview->image().isNull());
        // PushButton10 clears the list, which resets the step label to IdleText and empties the
        // preview.
        QTest::mouseClick(m_window->form->PushButton10, Qt::LeftButton);
        QTRY_COMPARE(inspector()->StepLabel->text(), Inspector::IdleText);
        QVERIFY(inspector()->Preview->image().isNull());
        // output.bmp is still there to open.
        QVERIFY(inspector()->OpenButton->isEnabled());
    }

    void firstEntryThatDoesNotLoadKeepsTheBase()
    {
        // The first entry is missing; b is 202 × 314 and comes out "same size", and c at 300 × 10
        // is both narrower in height (padded) and wider (cropped).
        fill({file("gone.bmp"), picture("b.bmp", 202, 314), picture("c.bmp", 300, 10)});
        openWithCtrlI();
        settle();
        // A window's base before any run: the surfaces' design size.
        QCOMPARE(fates(),
                 (QStringList{"gone.bmp: missing, so the previous composite stays "
                              "the base",
                              "b.bmp: same size", "c.bmp: padded with white and cropped"}));
    }

    void tableFollowsEveryListCommand()
    {
        // Pictures a and e share a size, b is narrower, c is larger, and d does not exist yet.
        const QString a = picture("a.bmp", 40, 30), b = picture("b.bmp", 20, 30),
                      c = picture("c.bmp", 80, 60), e = picture("e.bmp", 40, 30);
        fill({a, b, c, file("d.bmp")});
        openWithCtrlI();
        settle();
        // Gives the focus back to the main form, so its buttons and the list's keys act while the
        // inspector stays open.
        m_window->form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
        // After settle, checks the statuses and also checks that the table's names, cut before the
        // first colon, match the list in order.
        const auto check = [&](const QStringList &expected) {
            settle();
            QCOMPARE(fates(), expected);
            QStringList tableNames;
            for (const QString &line : expected)
                tableNames << line.section(u':', 0, 0);
            QCOMPARE(listNames(), tableNames);
        };
        const QString canvas = QStringLiteral(": sets the canvas size");
        const QString unreadable =
            QStringLiteral(": missing, so the previous image is blended again");
        check(
            {"a.bmp" + canvas, "b.bmp: padded with white", "c.bmp: cropped", "d.bmp" + unreadable});

        // Add Images File(s), through the dialog.
        m_window->shell.fileDialogAnswers << e;
        QTest::mouseClick(m_window->form->PushButton1, Qt::LeftButton);
        check({"a.bmp" + canvas, "b.bmp: padded with white", "c.bmp: cropped", "d.bmp" + unreadable,
               "e.bmp: same size"});
        // With five entries under halving, position 5 has 1/2 and position 1 has 2^-4, 6.25%, the
        // same as position 2.
        QCOMPARE(cell(4, EntryTableModel::Share), QStringLiteral("50%"));
        QCOMPARE(cell(0, EntryTableModel::Share), QStringLiteral("6.25%"));

        // Move Up on c, then Move Down on it again.
        QTest::mouseClick(area(), Qt::LeftButton, {}, entryPoint(3));
        QTest::mouseClick(m_window->form->PushButton5, Qt::LeftButton);
        check({"a.bmp" + canvas, "c.bmp: cropped", "b.bmp: padded with white", "d.bmp" + unreadable,
               "e.bmp: same size"});
        QTest::mouseClick(m_window->form->PushButton6, Qt::LeftButton);
        check({"a.bmp" + canvas, "b.bmp: padded with white", "c.bmp: cropped", "d.bmp" + unreadable,
               "e.bmp: same size"});

        // Dragging c to the top makes it the canvas for everything else.
        QTest::mousePress(area(), Qt::LeftButton, {}, entryPoint(3));
        QTest::mouseMove(area(), entryPoint(2));
        QTest::mouseMove(area(), entryPoint(1));
        QTest::mouseRelease(area(), Qt::LeftButton, {}, entryPoint(1));
        check({"c.bmp" + canvas, "a.bmp: padded with white", "b.bmp: padded with white",
               "d.bmp" + unreadable, "e.bmp: padded with white"});

        // Delete removes the selected entry (c, still selected after the drag).
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Delete);
        check({"a.bmp" + canvas, "b.bmp: padded with white", "d.bmp" + unreadable,
               "e.bmp: same size"});

        // The order commands.
        menuCommand(QStringLiteral("Reverse Order"), 1);
        // Reversed, e sets the canvas and a, which matches it, becomes "same size".
        check({"e.bmp" + canvas, "d.bmp" + unreadable, "b.bmp: padded with white",
               "a.bmp: same size"});
        menuCommand(QStringLiteral("Sort by Name"), 1);
        check({"a.bmp" + canvas, "b.bmp: padded with white", "d.bmp" + unreadable,
               "e.bmp: same size"});

        // A file that appears on disk reads again when the list names it anew.
        picture("d.bmp", 40, 30);
        QTest::mouseClick(m_window->form->PushButton10, Qt::LeftButton);
        check({});
        QCOMPARE(inspector()->SummaryLabel->text(), QStringLiteral("The list is empty."));

        // Files dropped from another program.
        dropFiles({c, file("d.bmp")});
        // c (80 × 60) is the canvas, so d at 40 × 30 is padded.
        check({"c.bmp" + canvas, "d.bmp: padded with white"});
    }

    // A folder scanned into a long list: the list gathers the appends and shows them
    // together, and the table takes them as they are shown, in list order.
    void aScanIntoALongListReachesTheTable()
    {
        // The scan folder holds three readable pictures and one fake JPEG, one level deep, so the
        // drop adds four entries.
        const QString first = picture("first.bmp", 40, 30);
        QDir(m_window->root.path()).mkpath(QStringLiteral("scan/deeper"));
        picture("scan/same.bmp", 40, 30);
        picture("scan/narrow.png", 20, 30, "png");
        picture("scan/deeper/large.bmp", 80, 60);
        writeFile(file("scan/deeper/notes.jpg"), "not a picture");
        openWithCtrlI();
        list()->append(first);
        // Ten thousand missing files make a long list before the scan, so the scan's entries
        // arrive behind many rows.
        constexpr int Missing = 10000;
        for (int i = 1; i <= Missing; ++i)
            list()->append(file(QStringLiteral("gone%1.bmp").arg(i)));
        settle();

        dropFiles({file("scan")});
        // The drop appends the four scanned files, so the list holds 10001 + 4 entries.
        QCOMPARE(list()->count(), Missing + 5);
        settle();
        QCOMPARE(listNames(), [&] {
            QStringList names;
            for (const QString &line : fates())
                names << line.section(u':', 0, 0);
            return names;
        }());
        // Only the scanned rows are compared, sorted, because the test does not fix the scan's
        // order.
        QStringList scanned = fates().mid(Missing + 1);
        scanned.sort();
        QCOMPARE(scanned,
                 (QStringList{"large.bmp: cropped", "narrow.png: padded with white",
                              "notes.jpg: not a picture, so the previous image is blended again",
                              "same.bmp: same size"}));
        // 10000 missing plus the fake JPEG give 10001 unreadable, and 10005 − 8 = 9997 entries are
        // below one grey level.
        QCOMPARE(inspector()->SummaryLabel->text(),
                 QStringLiteral("10001 entries cannot be read; 1 will be cropped; 1 will be "
                                "padded with white; 9997 contribute less than one grey level; "
                                "not in name order — Sort by Name?"));
    }

    void aThousandEntriesStayQuick()
    {
        // With i % 2, even i appends a (40 × 30), so a sets the canvas and all 500 copies of b (20
        // × 30) are padded.
        const QString a = picture("a.bmp", 40, 30), b = picture("b.bmp", 20, 30);
        openWithCtrlI();
        m_window->form->activateWindow();
        for (int i = 0; i < 1000; ++i)
            list()->append(i % 2 ? b : a);
        settle();
        QCOMPARE(inspector()->EntriesTable->model()->rowCount(), 1000);
        QCOMPARE(cell(999, EntryTableModel::Status), QStringLiteral("padded with white"));
        QCOMPARE(inspector()->SummaryLabel->text(),
                 QStringLiteral("500 will be padded with white; 992 contribute less than one "
                                "grey level; not in name order — Sort by Name?"));
        // Reversed, b comes first and sets a 20 × 30 canvas, so the 500 copies of a are now
        // cropped rather than padded.
        menuCommand(QStringLiteral("Reverse Order"), 1);
        settle();
        QCOMPARE(cell(0, EntryTableModel::Status), QStringLiteral("sets the canvas size"));
        QCOMPARE(cell(0, EntryTableModel::Size), QStringLiteral("20 × 30"));
        QCOMPARE(cell(1, EntryTableModel::Status), QStringLiteral("cropped"));
        QCOMPARE(inspector()->SummaryLabel->text(),
                 QStringLiteral("500 will be cropped; 992 contribute less than one grey level; "
                                "not in name order — Sort by Name?"));
    }

    // A file that appears, changes or goes while listed (twice here) is read again
    // when the inspector shows, and the summary counts it anew.
    void summaryFollowsFilesChangedOnDisk()
    {
        // later.bmp is listed twice and does not exist at first, so both entries count as
        // unreadable; "later" after "c" breaks the name order.
        const QString a = picture("a.bmp", 40, 30);
        const QString later = file("later.bmp");
        fill({a, later, picture("c.bmp", 40, 30), later});
        // The second later.bmp follows c.bmp.
        const QString unsorted = QStringLiteral("; not in name order — Sort by Name?");
        openWithCtrlI();
        settle();
        QCOMPARE(inspector()->SummaryLabel->text(),
                 QStringLiteral("2 entries cannot be read") + unsorted);

        // Each reopen closes the inspector and opens it again with Ctrl+I, which reads the headers
        // again.
        const auto reopen = [&] {
            inspector()->close();
            openWithCtrlI();
            settle();
        };
        // At 80 × 30 the file is wider than the 40 × 30 canvas, so both listed copies are cropped.
        picture("later.bmp", 80, 30);
        reopen();
        QCOMPARE(inspector()->SummaryLabel->text(), QStringLiteral("2 will be cropped") + unsorted);
        QCOMPARE(cell(3, EntryTableModel::Status), QStringLiteral("cropped"));

        writeFile(later, "no longer a picture");
        reopen();
        QCOMPARE(inspector()->SummaryLabel->text(),
                 QStringLiteral("2 entries cannot be read") + unsorted);
        QCOMPARE(cell(1, EntryTableModel::Status),
                 QStringLiteral("not a picture, so the previous image is blended again"));

        picture("later.bmp", 40, 30);
        reopen();
        QCOMPARE(inspector()->SummaryLabel->text(),
                 QStringLiteral("Every entry can be read and covers the canvas exactly") +
                     unsorted);
        // One of the two goes from the list; the other still counts.
        list()->remove(2);
        picture("later.bmp", 20, 30);
        reopen();
        QCOMPARE(inspector()->SummaryLabel->text(), QStringLiteral("1 will be padded with white"));
    }

    void previewAfterEachStepIsTheSavedComposite()
    {
        // Large 900 × 600 images in a 700 × 400 inspector make the preview a scaled-down copy.
        const QList<QImage> images = runImages(4, QSize(900, 600));
        openWithCtrlI();
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        inspector()->resize(700, 400);
        QVERIFY(!inspector()->StopButton->isEnabled());

        QList<int> steps;
        // Runs at each preview update. The preview must equal a thumbnail of the file just saved,
        // the file must equal the running composite of the first image images, and the step label
        // must name that image.
        connect(inspector(), &Inspector::previewUpdated, this, [&](int image) {
            steps << image;
            const QImage expected =
                Thumbnail::Make(readBitmap(output()), inspector()->Preview->bound());
            QCOMPARE(inspector()->Preview->image(), expected);
            QCOMPARE(readBitmap(output()), runningComposite(images.mid(0, image)));
            QCOMPARE(inspector()->StepLabel->text(),
                     QStringLiteral("image %1 of 4 · 900 × 600").arg(image));
        });
        bool stopEnabledDuringRun = false;
        // Called while the run yields: Stop must be enabled at least once, and Open must stay
        // disabled the whole time.
        m_window->shell.onYield = [&](int) {
            stopEnabledDuringRun |= inspector()->StopButton->isEnabled();
            QVERIFY(!inspector()->OpenButton->isEnabled());
        };
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);

        // No update comes for image 1; updates arrive for images 2, 3 and 4, and the run ends with
        // a single "Done." message.
        QCOMPARE(steps, (QList<int>{2, 3, 4}));
        QVERIFY(stopEnabledDuringRun);
        QCOMPARE(m_window->shell.messageTexts(), QStringList{"Done."});
        QCOMPARE(inspector()->StepLabel->text(), QStringLiteral("Done: image 4 of 4 · 900 × 600"));
        // Scaled down to the view, its aspect kept.
        QVERIFY(inspector()->Preview->image().width() < 900);
        QCOMPARE(inspector()->Preview->image().size(),
                 QSize(900, 600).scaled(inspector()->Preview->bound(), Qt::KeepAspectRatio));
        QVERIFY(!inspector()->StopButton->isEnabled());

        // Clears the run's calls, so the two buttons' shell calls are the only ones counted.
        m_window->shell.calls.clear();
        QTest::mouseClick(inspector()->OpenButton, Qt::LeftButton);
        QTest::mouseClick(inspector()->ShowInFolderButton, Qt::LeftButton);
        QCOMPARE(m_window->shell.calls.size(), 2);
        QCOMPARE(m_window->shell.calls[0].kind, QStringLiteral("openFile"));
        QCOMPARE(m_window->shell.calls[0].text, output());
        QCOMPARE(m_window->shell.calls[1].kind, QStringLiteral("openFolder"));
        // Show in Folder opens the save folder, without the trailing slash that Text1 holds.
        QCOMPARE(m_window->shell.calls[1].text, file(QStringLiteral("out")));
    }

    void stopEndsTheRunAfterTheCurrentSave()
    {
        // Five small images; Stop is clicked at the first yield whose caption names s3.bmp.
        const QList<QImage> images = runImages(5);
        openWithCtrlI();
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        bool clicked = false;
        m_window->shell.onYield = [&](int) {
            if (!clicked &&
                m_window->form->ProgressBar1->caption() == QStringLiteral("Processing: s3.bmp")) {
                clicked = true;
                QTest::mouseClick(inspector()->StopButton, Qt::LeftButton);
                QVERIFY(!inspector()->StopButton->isEnabled());
            }
        };
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);

        QVERIFY(clicked);
        // The output equals the composite of three images, so the image in hand is finished and
        // saved before the run ends.
        QCOMPARE(readBitmap(output()), runningComposite(images.mid(0, 3)));
        QCOMPARE(m_window->shell.messageTexts(), QStringList{"Done."});
        // Both progress bars return to their idle caption and zero, and the mouse pointer returns
        // to 0.
        QCOMPARE(m_window->form->ProgressBar1->caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(m_window->form->ProgressBar1->progress(), 0.0);
        QCOMPARE(m_window->form->ProgressBar2->caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(m_window->form->ProgressBar2->progress(), 0.0);
        QCOMPARE(m_window->form->mousePointer(), 0);
        QCOMPARE(inspector()->StepLabel->text(),
                 QStringLiteral("Stopped after image 3 of 5 · 20 × 12"));
        QCOMPARE(inspector()->Preview->image(),
                 Thumbnail::Make(readBitmap(output()), inspector()->Preview->bound()));

        // The next run goes the whole way again.
        m_window->shell.calls.clear();
        // Clearing onYield keeps the old handler, with its stale captured flag, out of the next
        // run.
        m_window->shell.onYield = nullptr;
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);
        QCOMPARE(readBitmap(output()), runningComposite(images));
        QCOMPARE(inspector()->StepLabel->text(), QStringLiteral("Done: image 5 of 5 · 20 × 12"));
    }

    void closingTheInspectorDuringARunDoesNotStopIt()
    {
        const QList<QImage> images = runImages(4);
        openWithCtrlI();
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        // Closes the inspector at the first yield on s2.bmp; the run still goes on to all four
        // images.
        m_window->shell.onYield = [&](int) {
            if (inspector()->isVisible() &&
                m_window->form->ProgressBar1->caption() == QStringLiteral("Processing: s2.bmp"))
                inspector()->close();
        };
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);

        QVERIFY(!inspector()->isVisible());
        QCOMPARE(m_window->shell.messageTexts(), QStringList{"Done."});
        QCOMPARE(readBitmap(output()), runningComposite(images));
        // Closing writes Open = false, even in the middle of a run.
        QCOMPARE(m_window->settings->GetGroupSetting("Inspector", "Open"), QStringLiteral("false"));

        // Opened again, it shows what the run saved last.
        openWithCtrlI();
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        QCOMPARE(inspector()->StepLabel->text(), QStringLiteral("Done: image 4 of 4 · 20 × 12"));
        QCOMPARE(inspector()->Preview->image(),
                 Thumbnail::Make(readBitmap(output()), inspector()->Preview->bound()));
    }

    // The row of the image in hand is marked during the run; the rows of entries that
    // failed keep a mark and the report shown until the next run.
    void runMarksTheEntryInHandAndKeepsFailures()
    {
        // s2.bmp is deleted and s3.bmp becomes text, so positions 2 and 3 fail during the run.
        runImages(4);
        QVERIFY(QFile::remove(file("s2.bmp")));
        writeFile(file("s3.bmp"), "not a picture");
        openWithCtrlI();
        settle();
        const QAbstractItemModel *model = inspector()->EntriesTable->model();
        // Returns the 1-based rows whose Status cell is true for the given role.
        const auto marked = [&](int role) {
            QList<int> rows;
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->index(row, EntryTableModel::Status).data(role).toBool())
                    rows << row + 1;
            }
            return rows;
        };
        QMap<QString, QList<int>> inHandAt;
        // QMap::insert replaces existing keys, so each caption keeps the rows marked at its last
        // yield.
        m_window->shell.onYield = [&](int) {
            inHandAt.insert(m_window->form->ProgressBar1->caption(),
                            marked(EntryTableModel::InHandRole));
        };
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);

        for (int i = 1; i <= 4; ++i)
            QCOMPARE(inHandAt.value(QStringLiteral("Processing: s%1.bmp").arg(i)), QList<int>{i});
        QCOMPARE(marked(EntryTableModel::InHandRole), QList<int>{});
        // Three messages: one report for each failed entry, in list order, and then the final one.
        const QStringList reports = m_window->shell.messageTexts().mid(0, 2);
        QCOMPARE(m_window->shell.messageTexts().size(), 3);
        for (int row = 0; row < 4; ++row) {
            const QString report = model->index(row, EntryTableModel::File)
                                       .data(EntryTableModel::FailureRole)
                                       .toString();
            const bool failed = row == 1 || row == 2;
            // Rows 1 and 2 (positions 2 and 3) carry the message reported for them; the other rows
            // have none.
            QCOMPARE(report, failed ? reports.at(row - 1) : QString());
            QCOMPARE(model->index(row, EntryTableModel::Position).data(Qt::DecorationRole).isNull(),
                     !failed);
            const QString tip =
                model->index(row, EntryTableModel::Status).data(Qt::ToolTipRole).toString();
            // The tooltip quotes the report through DisplayText after a fixed lead line.
            QCOMPARE(tip.contains(QStringLiteral("The last run reported:\n") + DisplayText(report)),
                     failed);
            QCOMPARE(cell(row, EntryTableModel::Status)
                         .endsWith(QStringLiteral(" · failed in the last run")),
                     failed);
        }
        QVERIFY(reports.at(0).startsWith(QStringLiteral("File not found")));

        // Mended files: the next run leaves no mark.
        m_window->shell.onYield = nullptr;
        // Rewriting s2 and s3 with their original seeds mends them, so the next run reports only
        // "Done." and clears every failure.
        for (int i : {2, 3})
            writeImage(file(QStringLiteral("s%1.bmp").arg(i)), patternImage(20, 12, i), "bmp");
        m_window->shell.calls.clear();
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);
        QCOMPARE(m_window->shell.messageTexts(), QStringList{"Done."});
        for (int row = 0; row < 4; ++row)
            QVERIFY(model->index(row, EntryTableModel::File)
                        .data(EntryTableModel::FailureRole)
                        .toString()
                        .isEmpty());
    }

    // Failures of a run made while the inspector was never open show when it opens.
    void failuresOfARunBeforeTheInspectorOpened()
    {
        // The run happens before the inspector exists, and the failure for s2 must still reach row
        // 1 once the inspector opens.
        runImages(3);
        QVERIFY(QFile::remove(file("s2.bmp")));
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);
        openWithCtrlI();
        settle();
        QCOMPARE(inspector()->entries()->index(1, 0).data(EntryTableModel::FailureRole).toString(),
                 m_window->shell.messageTexts().first());
    }

    void selectionFollowsInBothWindows()
    {
        // The files need not exist; only the selection is tested.
        fill({file("a.bmp"), file("b.bmp"), file("c.bmp")});
        openWithCtrlI();
        settle();
        QTableView *table = inspector()->EntriesTable;
        // Clicking table row index 2 selects list position 3, because positions count from 1.
        QTest::mouseClick(
            table->viewport(), Qt::LeftButton, {},
            table->visualRect(table->model()->index(2, EntryTableModel::File)).center());
        QCOMPARE(list()->selectedPosition(), 3);
        m_window->form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
        // Selecting in the list moves the table's current row and leaves exactly one row selected.
        QTest::mouseClick(area(), Qt::LeftButton, {}, entryPoint(1));
        QCOMPARE(table->currentIndex().row(), 0);
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QTest::keyClick(list(), Qt::Key_Down);
        QCOMPARE(table->currentIndex().row(), 1);
        QVERIFY(m_window->shell.calls.isEmpty());
    }

    // Every control of both windows has a name a screen reader can say: the caption
    // where there is one, words where the caption says nothing.
    void everyControlHasAnAccessibleName()
    {
        // Goes through every named child of both windows and asks its accessibility interface for
        // a non-blank name that is not "...".
        openWithCtrlI();
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        int named = 0;
        // The casts give the initializer list one element type.
        for (QWidget *window :
             {static_cast<QWidget *>(m_window->form.get()), static_cast<QWidget *>(inspector())}) {
            for (QWidget *control : window->findChildren<QWidget *>()) {
                // Our controls carry object names; Qt's inner parts do not, or "qt_…".
                if (control->objectName().isEmpty() ||
                    control->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                QAccessibleInterface *said = QAccessible::queryAccessibleInterface(control);
                QVERIFY2(said, qPrintable(control->objectName()));
                const QString name = said->text(QAccessible::Name).trimmed();
                QVERIFY2(!name.isEmpty() && name != QLatin1String("..."),
                         qPrintable(control->objectName()));
                ++named;
            }
        }
        // A floor on how many controls were checked, so a search that finds nothing cannot pass.
        QVERIFY(named >= 25);
        const auto nameOf = [](QWidget *control) {
            return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
        };
        const auto descriptionOf = [](QWidget *control) {
            return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Description);
        };
        QCOMPARE(nameOf(m_window->form->ListView1), QStringLiteral("Image File(s)"));
        QCOMPARE(nameOf(m_window->form->PushButton3),
                 QStringLiteral("Add All Images File(s) In Folder"));
        QCOMPARE(nameOf(m_window->form->Text1), QStringLiteral("Save Results To This Folder"));
        QVERIFY(!descriptionOf(m_window->form->PushButton7).isEmpty());
        QVERIFY(!descriptionOf(inspector()->EntriesTable).isEmpty());
        // The bars' captions are painted, so they are their names, and follow them.
        QCOMPARE(nameOf(m_window->form->ProgressBar1), QStringLiteral("Progress Bar"));
        // A painted caption serves as the bar's name, so changing the caption changes the name.
        m_window->form->ProgressBar1->setCaption(QStringLiteral("Processing: a.bmp"));
        QCOMPARE(nameOf(m_window->form->ProgressBar1), QStringLiteral("Processing: a.bmp"));
    }

    void placeBeside_data()
    {
        // Each row gives the main window's rectangle, the screen's rectangle and the rectangle the
        // inspector is expected to get.
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("expected");
        const QRect wide(0, 0, 1920, 1080);
        // The expected rectangles imply a default size of 1040 × 540 and an 8-pixel gap: 100 + 540
        // + 8 = 648, and on the left 1300 − 8 − 1040 = 252.
        QTest::newRow("room on the right")
            << QRect(100, 300, 540, 440) << wide << QRect(648, 300, 1040, 540);
        QTest::newRow("room on the left only")
            << QRect(1300, 300, 540, 440) << wide << QRect(252, 300, 1040, 540);
        // The main window starts centred: the side gets what room there is.
        QTest::newRow("centred, narrowed to the room")
            << QRect(690, 320, 540, 440) << wide << QRect(1238, 320, 682, 540);
        // Placed at y = 900 the inspector would overrun the screen, so it moves up to 1080 − 540 =
        // 540.
        QTest::newRow("kept on the screen at the bottom")
            << QRect(100, 900, 540, 170) << wide << QRect(648, 540, 1040, 540);
        QTest::newRow("a second screen to the right")
            << QRect(2000, 100, 540, 440) << QRect(1920, 0, 1920, 1080)
            << QRect(2548, 100, 1040, 540);
        // No useful room beside it: only then over the main window, within the screen.
        QTest::newRow("a small screen")
            << QRect(132, 92, 536, 416) << QRect(0, 0, 800, 600) << QRect(0, 60, 800, 540);
    }
    void placeBeside()
    {
        QFETCH(QRect, main);
        QFETCH(QRect, screen);
        QFETCH(QRect, expected);
        // A pure geometry function, so this slot needs no window.
        const QRect placed = Inspector::PlaceBeside(main, Inspector::DefaultSize, screen);
        QCOMPARE(placed, expected);
        QVERIFY(screen.contains(placed));
        // Overlap with the main window is allowed only when the inspector spans the whole screen
        // width.
        if (placed.width() < screen.width())
            QVERIFY(!placed.intersects(main));
    }

    // The screen of this test is wide enough for both windows side by side.
    void firstOpenSitsBesideTheMainWindow()
    {
        // showCentred leaves room on the wide screen configured in main for the inspector beside
        // the form.
        m_window->form->showCentred();
        openWithCtrlI();
        QVERIFY(QTest::qWaitForWindowActive(inspector()));
        QVERIFY(!inspector()->frameGeometry().intersects(m_window->form->frameGeometry()));
        QCOMPARE(inspector()->screen(), m_window->form->screen());
        QVERIFY(inspector()->screen()->availableGeometry().contains(inspector()->frameGeometry()));
    }

    // A saved place over the main window (centred again at every start) moves beside
    // it, its size kept; the main window stays the active one.
    void restartKeepsTheMainWindowActiveAndUncovered()
    {
        // Moves the inspector over the main window's top-left corner at 600 × 380, then waits for
        // the delayed save of its geometry.
        m_window->form->showCentred();
        openWithCtrlI();
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        inspector()->setGeometry(QRect(m_window->form->geometry().topLeft(), QSize(600, 380)));
        QTRY_COMPARE(inspector()->geometry().size(), QSize(600, 380));
        // Saved a moment after the last move.
        QTest::qWait(400);
        QVERIFY(!m_window->settings->GetGroupSetting("Inspector", "Geometry").isEmpty());

        // Closing and remaking the form on the same fixture keeps the settings file, as a restart
        // would.
        m_window->close();
        makeForm();
        m_window->form->hide();
        m_window->form->showCentred();
        QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
        // Since Open was true when the form closed, restoreInspector brings the inspector back.
        m_window->form->restoreInspector();
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        // Shown without the focus: on X11 the window manager is asked not to give it
        // any (the offscreen platform activates every window it shows, so the main
        // window takes it back here).
        QVERIFY(inspector()->windowHandle()->property("_q_showWithoutActivating").toBool());
        QTRY_COMPARE(QApplication::activeWindow(), m_window->form.get());
        // The saved size is kept, but the saved place, which covered the main window, moves beside
        // it.
        QCOMPARE(inspector()->size(), QSize(600, 380));
        QVERIFY(!inspector()->frameGeometry().intersects(m_window->form->frameGeometry()));
        // F1 works at once.
        QTest::keyClick(m_window->form.get(), Qt::Key_F1);
        QCOMPARE(m_window->shell.messageTexts(), QStringList{Form1::HelpText});
    }

    void keysCloseTheInspector_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Three keys, each pressed in the inspector's table: Esc, Ctrl+W, and Ctrl+I, which closes
        // the inspector from inside it as well.
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+I") << int(Qt::Key_I) << int(Qt::ControlModifier);
    }
    void keysCloseTheInspector()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        fill({file("a.bmp"), file("b.bmp")});
        openWithCtrlI();
        QVERIFY(QTest::qWaitForWindowActive(inspector()));
        // The key goes to the table, so these keys work from the focused table too.
        inspector()->EntriesTable->setFocus();
        QTest::keyClick(inspector()->EntriesTable, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!inspector()->isVisible());
        QCOMPARE(m_window->settings->GetGroupSetting("Inspector", "Open"), QStringLiteral("false"));
        // The focus is back in the main window, where Ctrl+I opens it again.
        QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
        QTest::keyClick(m_window->form.get(), Qt::Key_I, Qt::ControlModifier);
        QVERIFY(inspector()->isVisible());
    }

    void ctrlIInTheMainWindowToggles()
    {
        // Three presses: open, close (writing Open = false), open.
        openWithCtrlI();
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        openWithCtrlI();
        QVERIFY(!inspector()->isVisible());
        QCOMPARE(m_window->settings->GetGroupSetting("Inspector", "Open"), QStringLiteral("false"));
        openWithCtrlI();
        QVERIFY(inspector()->isVisible());
    }

    // Start runs the inspector's blend until the program ends; a new start blends
    // by halving again, and the main window shows what it always shows.
    void blendChoiceLastsUntilTheProgramEnds()
    {
        // Halving is the default choice, and its fade box starts disabled.
        QList<QImage> images = runImages(3);
        openWithCtrlI();
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        QVERIFY(inspector()->BlendRow->choice() == BlendChoice{});
        QCOMPARE(inspector()->BlendRow->BlendLabel->text(), QStringLiteral("Blend"));
        QVERIFY(!inspector()->BlendRow->FadeBox->isEnabled());
        // One step down gives Mean, and the summary switches to the Mean wording.
        chooseBlend(1);
        QCOMPARE(inspector()->BlendRow->choice().mode, BlendMode::Mean);
        QTRY_VERIFY(inspector()->SummaryLabel->text().startsWith(QLatin1String("Mean: ")));

        // The second run closes the inspector first; the Mean choice still applies.
        for (int run = 0; run < 2; ++run) {
            // Closed or open, the inspector's choice holds.
            if (run == 1)
                inspector()->close();
            QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);
            QCOMPARE(m_window->shell.messageTexts(), QStringList{"Done."});
            m_window->shell.calls.clear();
            // meanOf rounds half to even, so the output must match that rounding exactly.
            QCOMPARE(readBitmap(output()), meanOf(images));
            QCOMPARE(m_window->form->ProgressBar1->caption(), QStringLiteral("Progress Bar"));
            QCOMPARE(m_window->form->ProgressBar2->caption(), QStringLiteral("Progress Bar"));
            QCOMPARE(m_window->form->ProgressBar2->progress(), 0.0);
        }

        // After a restart the choice is back to halving: the output matches runningComposite, and
        // the box shows index 0.
        m_window->close();
        makeForm();
        images = runImages(3);
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);
        QCOMPARE(m_window->shell.messageTexts(), QStringList{"Done."});
        m_window->shell.calls.clear();
        QCOMPARE(readBitmap(output()), runningComposite(images));
        openWithCtrlI();
        QVERIFY(inspector()->BlendRow->choice() == BlendChoice{});
        QCOMPARE(inspector()->BlendRow->ModeBox->currentIndex(), 0);
    }

    void shareAndSummaryFollowTheBlend_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("fade");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("summary");
        // In every blend but halving an unreadable entry is left out, and the tail counts it that
        // way.
        const QString leftOut = QStringLiteral("missing, so it is left out");
        const QString tail = QStringLiteral("1 entry cannot be read and is left out; 1 will be "
                                            "cropped; 1 will be padded with white");
        // Mean gives each of the four readable images 1/4 (25%); the other blends show "—", since
        // no image has a share of its own.
        const auto perPixel = [&](const QString &share) {
            return QStringList{
                "1 | missing.bmp | — |  | " + leftOut,
                "2 | first.bmp | " + share + " | 40 × 30 | sets the canvas size",
                "3 | same.bmp | " + share + " | 40 × 30 | same size",
                "4 | narrow.bmp | " + share + " | 20 × 30 | padded with white",
                "5 | large.bmp | " + share + " | 80 × 60 | cropped",
            };
        };
        // The trails row also types F = 0.5 into the fade box, and the summary repeats that value.
        QTest::newRow("mean") << 1 << QString() << perPixel("25%")
                              << "Mean: every readable image weighs the same. " + tail;
        QTest::newRow("median")
            << 2 << QString() << perPixel("—")
            << "Median: each pixel is the middle value, saved once at the end. " + tail;
        QTest::newRow("lighten") << 3 << QString() << perPixel("—")
                                 << "Lighten: each pixel is the lightest value. " + tail;
        QTest::newRow("darken") << 4 << QString() << perPixel("—")
                                << "Darken: each pixel is the darkest value. " + tail;
        QTest::newRow("trails") << 5 << QStringLiteral("0.5") << perPixel("—")
                                << "Fading trails, F = 0.5. " + tail;
    }
    void shareAndSummaryFollowTheBlend()
    {
        QFETCH(int, steps);
        QFETCH(QString, fade);
        QFETCH(QStringList, rows);
        QFETCH(QString, summary);
        // The first entry is missing, and then come canvas, same, narrower and larger pictures.
        fill({file("missing.bmp"), picture("first.bmp", 40, 30), picture("same.bmp", 40, 30),
              picture("narrow.bmp", 20, 30), picture("large.bmp", 80, 60)});
        openWithCtrlI();
        settle();
        const QStringList halving = this->rows();
        // Under halving a missing first entry keeps the previous composite as the base, and with
        // five entries it shares 2^-4 = 6.25%.
        QCOMPARE(halving.first(),
                 QStringLiteral("1 | missing.bmp | 6.25% |  | missing, so the previous "
                                "composite stays the base"));
        const QString halvingSummary = inspector()->SummaryLabel->text();

        chooseBlend(steps, fade);
        QTRY_COMPARE(inspector()->SummaryLabel->text(), summary);
        QCOMPARE(this->rows(), rows);
        const QAbstractItemModel *model = inspector()->EntriesTable->model();
        for (int row = 0; row < 5; ++row) {
            const QModelIndex share = model->index(row, EntryTableModel::Share);
            // No blend here flags any row below one grey level.
            QVERIFY(!share.data(EntryTableModel::BelowGreyRole).toBool());
            QVERIFY(share.data(Qt::DecorationRole).isNull());
            const QString tip = share.data(Qt::ToolTipRole).toString();
            if (row == 0)
                QCOMPARE(tip, QStringLiteral("Cannot be read: left out of the result"));
            else if (steps == 1)
                QCOMPARE(tip, QStringLiteral("1/4: every readable image weighs the same"));
            else
                QVERIFY2(tip.contains(QLatin1String("so no image has a share of its own")),
                         qPrintable(tip));
            // ShareRole is 0.25 only for the readable rows under Mean; every other case gives 0.
            QCOMPARE(
                model->index(row, EntryTableModel::Bar).data(EntryTableModel::ShareRole).toDouble(),
                steps == 1 && row > 0 ? 0.25 : 0.0);
        }

        // Back to halving, the table reads as before.
        chooseBlend(0);
        QTRY_COMPARE(inspector()->SummaryLabel->text(), halvingSummary);
        QCOMPARE(this->rows(), halving);
    }

    void placeAndOpenStateAreRemembered()
    {
        // Remembers the saved Text1 value, to prove that the inspector's saving leaves the
        // program's own keys alone across a restart.
        m_window->form->Text1->setText(QStringLiteral("/some/folder/"));
        const QString before = m_window->settings->GetSetting("Text1");
        openWithCtrlI();
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        inspector()->resize(640, 360);
        // Geometry is saved a moment after the resize, so this waits until it appears.
        QTRY_VERIFY(!m_window->settings->GetGroupSetting("Inspector", "Geometry").isEmpty());
        const QByteArray saved =
            m_window->settings->GetGroupSetting("Inspector", "Geometry").toLatin1();
        QTRY_COMPARE(m_window->settings->GetGroupSetting("Inspector", "Geometry").toLatin1(),
                     saved);

        // The program ends with the window open: the next start opens it again.
        m_window->close();
        makeForm();
        // A new form does not open the inspector by itself; restoreInspector does, because Open
        // was true when the form closed.
        QVERIFY(!inspector());
        m_window->form->restoreInspector();
        QVERIFY(inspector());
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
        QCOMPARE(inspector()->size(), QSize(640, 360));
        QCOMPARE(m_window->settings->GetSetting("Text1"), before);

        // Closed by the user, it stays closed at the next start.
        inspector()->close();
        m_window->close();
        makeForm();
        m_window->form->restoreInspector();
        QVERIFY(!inspector());

        // The program's own section holds only its own keys.
        QSettings ini(settingsPath(), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Quorvane"));
        QVERIFY(!ini.childKeys().contains(QStringLiteral("Geometry")));
        QVERIFY(!ini.childKeys().contains(QStringLiteral("Open")));
    }
};

// On the offscreen platform, writes a screen layout to a temporary JSON file and points the
// platform at it. This must happen before QApplication is built, because the platform reads it
// then.
int main(int argc, char *argv[])
{
    // One screen wide enough for both windows side by side, frames included.
    QTemporaryFile screens(QDir::tempPath() + QStringLiteral("/tst_inspector-XXXXXX.json"));
    // Only the plain offscreen platform name is rewritten; any other platform, or a failed open,
    // leaves the environment as it was.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
        screens.write(R"({"windowFrameMargins": true, "screens": [{"name": "wide", "x": 0,
            "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96,
            "dpr": 1}]})");
        screens.close();
        // The temporary file lives until main returns, so it still exists when the application
        // starts.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestInspector test;
    // qExec runs the slots in declaration order, with init and cleanup around each test function.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_inspector.moc"
