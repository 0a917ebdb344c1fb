/*
 * Tests what the main window shows and does from creation through its load steps to closing:
 * geometry, fonts, tab order, settings, skin, pointer, keys and shutdown. Each slot builds its own
 * Fixture, whose scripted shell stands between the form and the desktop. The shell hands out
 * queued random numbers, counts yields and program ends, and records message boxes and URL opens
 * in call order for the test to read back. `create()` gives a form whose load steps have not run
 * yet, as `windowAfterLoad` shows; `load()` and `loadAndShow()` return one they have run on. The
 * application palette and the icon theme are the only state shared across slots, and the slots
 * that change them put them back.
 */
#include "app/Form1.h"
#include "app/SampleFiles.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/ProgressBar.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// The page the load step may open; tests compare it against the text of recorded `openUrl` calls.
const QString HomePage = QStringLiteral("https://quorvane.org/");

// The failure report of the load step, as the user reads it.
QString loadReport(const QString &description, int line)
{
    // Must match the form's wording character for character, including the CR LF after the
    // description and the two bare CRs before the last sentence. `line` is the number of the load
    // step that failed, as `startupOrder` pairs them: 4 skin, 5 pointer, 7 and 8 sample list, 10
    // desktop folder.
    return description + QStringLiteral("\r\nin Ferrowind2021/08/31.Form1.Form_Load at line ") +
           QString::number(line) +
           QStringLiteral("\r\rPlease email screenshot of this message to support@quorvane.org");
}

// WCAG's contrast ratio of two colours: 4.5 and more reads as plain text.
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance: each sRGB channel is linearised, then weighted by how bright the eye
    // finds it.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            // At or below 0.03928 the curve is linear; above it, a 2.4 power. White gives 1 in
            // every channel, so luminance 1; black gives 0.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Order of arguments does not matter. White on black gives (1 + 0.05) / (0 + 0.05) = 21, and a
    // colour on itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A program folder, a desktop and a settings file, all inside one temporary folder.
struct Fixture : WindowFixture {
    // The three names become the fixture's `program`, `desktop` and `ini` paths. The queued 0.5
    // feeds the one random draw the load makes: 0.5 draws 51, not the 7 that opens the home page,
    // so a default load opens nothing.
    Fixture() : WindowFixture({"program", "Desktop", "config/Quorvane.ini"})
    {
        shell.randomNumbers << 0.5;
    }
    void addSkin(const QByteArray &bytes)
    {
        // The load step reads `x/o.cjs` under the program folder as a style sheet, as `skin`
        // shows.
        QDir().mkpath(program + QStringLiteral("/x"));
        writeFile(program + QStringLiteral("/x/o.cjs"), bytes);
    }
    void addHandPointer()
    {
        // QVERIFY inside a void helper returns only from the helper. The failure is still
        // recorded, but the calling test goes on.
        QVERIFY(QFile::copy(QStringLiteral(QUORVANE_SOURCE_DIR "/assets/HAND-M.CUR"),
                            program + QStringLiteral("/HAND-M.CUR")));
    }
    QString stored(const QString &key) const
    {
        // A fresh store reads the file as it is now. `<missing>` lets tests tell an absent key
        // from one stored as an empty string.
        return SettingsStore(ini).GetSetting(key, QStringLiteral("<missing>"));
    }
};

// The form is not its own child, and `findChild` only searches descendants, so `Form1` is mapped
// by hand. Any other name that matches no widget gives a null pointer.
QWidget *control(Form1 &form, const QString &name)
{
    if (name == QLatin1String("Form1"))
        return &form;
    return form.findChild<QWidget *>(name);
}

} // namespace

// Each slot builds its own Fixture, so settings, folders and shell records never carry over from
// one test to the next.
class TestForm1Startup : public QObject {
    Q_OBJECT
private slots:
    // In test mode QStandardPaths returns test locations, so no slot reads or writes the user's
    // real standard folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Rows give each control's parent, rectangle in twips and caption. Rectangles are relative to
    // the parent, so the two Frame1 children are placed within the frame.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("twipRect");
        QTest::addColumn<QString>("caption");
        // The row name doubles as the object name the test looks up.
        auto row = [](const char *name, const char *parent, QRect twips, const char *caption) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << twips
                                << QString::fromLatin1(caption);
        };
        // 15 twips to a pixel: 120, 120, 7800, 405 becomes 8, 8, 520, 27.
        row("PushButton4", "Form1", QRect(120, 120, 7800, 405), "Help");
        row("ListView1", "Form1", QRect(120, 630, 6840, 2535), "Image File(s)");
        row("PushButton5", "Form1", QRect(7065, 630, 855, 1200), "Move Up");
        row("PushButton6", "Form1", QRect(7065, 1950, 855, 1200), "Move Down");
        row("PushButton1", "Form1", QRect(120, 3270, 3840, 405), "Add Images File(s)");
        row("PushButton3", "Form1", QRect(4080, 3270, 3840, 405),
            "Add All Images File(s) In Folder");
        row("PushButton10", "Form1", QRect(120, 3780, 3840, 405), "Clear List");
        row("PushButton11", "Form1", QRect(4080, 3780, 3840, 405), "Load Sample/Example Files");
        row("Frame1", "Form1", QRect(120, 4260, 7800, 810), "Save Results To This Folder");
        // Relative to Frame1: 240, 300 is 16, 20 pixels inside the frame.
        row("Text1", "Frame1", QRect(240, 300, 6540, 345), "");
        row("PushButton7", "Frame1", QRect(6840, 300, 720, 345), "...");
        row("PushButton2", "Form1", QRect(120, 5190, 7800, 405), "Start Overlaying Images");
        row("ProgressBar1", "Form1", QRect(120, 5730, 3840, 405), "");
        row("ProgressBar2", "Form1", QRect(4080, 5730, 3840, 405), "");
        // The three surfaces start at 592, 669 and 880 pixels, all to the right of the fixed
        // 536-pixel window width.
        row("P3", "Form1", QRect(8880, 135, 3030, 4710), "");
        row("P2", "Form1", QRect(10035, 165, 3030, 4710), "");
        row("P", "Form1", QRect(13200, 135, 3030, 4710), "");
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, twipRect);
        QFETCH(QString, caption);
        Fixture f;
        Form1 &form = f.create();
        QWidget *widget = control(form, name);
        QVERIFY2(widget, qPrintable(name));
        QCOMPARE(widget->parentWidget(), control(form, parent));
        // Integer division truncates, so a rectangle that is not a multiple of 15 would round
        // down. Every row here divides exactly, for example 7065 / 15 = 471.
        const QRect pixels(twipRect.x() / 15, twipRect.y() / 15, twipRect.width() / 15,
                           twipRect.height() / 15);
        QCOMPARE(widget->geometry(), pixels);
        // Captions are compared only for buttons, frames and line edits. Other types skip the
        // column here; the list's header text is checked in `windowAfterLoad`.
        if (auto *button = qobject_cast<QPushButton *>(widget))
            QCOMPARE(button->text(), caption);
        if (auto *frame = qobject_cast<QGroupBox *>(widget))
            QCOMPARE(frame->title(), caption);
        if (auto *text = qobject_cast<QLineEdit *>(widget))
            QCOMPARE(text->text(), caption); // empty until start-up fills it
        // The surfaces must never start inside the visible client area.
        if (qobject_cast<PictureBox *>(widget))
            QVERIFY2(widget->x() >= Form1::ClientWidth, "surfaces lie outside the client area");
    }

    // Creating the form leaves the default title. Only `Form_Load` sets the product title, on the
    // window and in the shell.
    void windowAfterLoad()
    {
        Fixture f;
        Form1 &form = f.create();
        QCOMPARE(form.windowTitle(), QStringLiteral("Form1"));
        form.Form_Load();
        QCOMPARE(form.windowTitle(), QStringLiteral("Quorvane"));
        QCOMPARE(f.shell.applicationTitle(), QStringLiteral("Quorvane"));
        QVERIFY(!form.windowIcon().isNull());
        // Equal minimum and maximum sizes fix the window at 536 by 416, which goes with having no
        // maximise button.
        QCOMPARE(form.minimumSize(), QSize(536, 416));
        QCOMPARE(form.maximumSize(), QSize(536, 416));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.autoFillBackground());
        QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));

        ListView &list = *form.ListView1;
        QCOMPARE(list.columnCount(), 1);
        QCOMPARE(list.headerText(), QStringLiteral("Image File(s)"));
        // One column, 433 pixels wide.
        QCOMPARE(list.columnWidth(0), 433);
        QCOMPARE(list.toolTip(),
                 QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | "
                                "line to right and out of window to reveal full names."));
        QCOMPARE(list.count(), 0);
        // A default fixture makes every load step succeed, so nothing is reported.
        QVERIFY(f.shell.messageBoxes().isEmpty());
    }

    // Two sizes: 9 points for the form, frame, field and list, and 11.25 for all nine buttons.
    // Everything is bold Arial.
    void fonts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qreal>("pointSize");
        for (const char *name : {"Form1", "Frame1", "Text1", "ListView1"})
            QTest::newRow(name) << QString::fromLatin1(name) << qreal(9);
        for (const char *name :
             {"PushButton1", "PushButton2", "PushButton3", "PushButton4", "PushButton5",
              "PushButton6", "PushButton7", "PushButton10", "PushButton11"})
            QTest::newRow(name) << QString::fromLatin1(name) << qreal(11.25);
    }
    void fonts()
    {
        QFETCH(QString, name);
        QFETCH(qreal, pointSize);
        Fixture f;
        // The fonts are those after the load step.
        QWidget *widget = control(f.load(), name);
        QVERIFY(widget);
        QCOMPARE(widget->font().family(), QStringLiteral("Arial"));
        QVERIFY(widget->font().bold());
        QCOMPARE(widget->font().pointSizeF(), pointSize);
        // Arial itself or its metric-compatible stand-in.
        const QString shown = QFontInfo(widget->font()).family();
        // QFontInfo reports the family actually resolved on this machine, not the one asked for.
        QVERIFY2(shown == QLatin1String("Arial") || shown == QLatin1String("Liberation Sans"),
                 qPrintable(shown));
    }

    void tabOrder()
    {
        Fixture f;
        Form1 &form = f.load();
        // The order Tab visits the controls after loading.
        const QStringList expected = {"ListView1",    "PushButton5", "PushButton6", "PushButton4",
                                      "PushButton1",  "PushButton3", "PushButton2", "PushButton10",
                                      "PushButton11", "Text1",       "PushButton7"};
        QStringList order;
        QWidget *w = form.ListView1;
        // The focus chain is circular, so starting and stopping at ListView1 walks it exactly
        // once. Widgets not named here, or without Tab focus, are passed over.
        do {
            if ((w->focusPolicy() & Qt::TabFocus) && expected.contains(w->objectName()))
                order << w->objectName();
            w = w->nextInFocusChain();
        } while (w != form.ListView1);
        QCOMPARE(order, expected);
    }

    void shownCentred()
    {
        Fixture f;
        Form1 &form = f.load();
        form.showCentred();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Compared against the available geometry, which leaves out panels and docks.
        const QPoint centre = form.screen()->availableGeometry().center();
        // Two pixels of slack allow for rounding when the free space splits into halves.
        QVERIFY2((form.frameGeometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2")
                                .arg(form.frameGeometry().center().x())
                                .arg(form.frameGeometry().center().y())));
    }

    // The title comes from the product name and is at most 40 characters. A single word is kept
    // whole unless it is too long. With two or more words the last word is always dropped, and
    // words keep being dropped while the result is over 40. A word still over 40 is cut to 40
    // characters.
    void applicationTitle_data()
    {
        QTest::addColumn<QString>("productName");
        QTest::addColumn<QString>("title");
        QTest::newRow("one word") << "Quorvane"
                                  << "Quorvane";
        QTest::newRow("two words") << "Quorvane Pro"
                                   << "Quorvane";
        QTest::newRow("first cut always made") << "Quorvane Image Overlay"
                                               << "Quorvane Image";
        // After the first cut the rest is still over 40, and even with `Edition` it would be 44,
        // so the expected title stops at `Deluxe`, 36 characters.
        QTest::newRow("cut until 40")
            << "Quorvane Image Overlay Studio Deluxe Edition For Every Desktop"
            << "Quorvane Image Overlay Studio Deluxe";
        // Dropping `x` leaves exactly 40 characters, which is allowed, so no second cut is made.
        QTest::newRow("exactly 40 after first cut") << "Quorvane Overlay Tool For Images Of Many x"
                                                    << "Quorvane Overlay Tool For Images Of Many";
        // Dropping `Pro` leaves one 45-character word, cut to its first 40.
        QTest::newRow("long word left")
            << QString(45, u'Q') + QStringLiteral(" Pro") << QString(40, u'Q');
        QTest::newRow("long single word") << QString(50, u'Q') << QString(40, u'Q');
    }
    void applicationTitle()
    {
        QFETCH(QString, productName);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitleFor(productName), title);
        QVERIFY(ApplicationTitleFor(productName).size() <= 40);
    }

    // With nothing stored, the output folder becomes the desktop path plus a separator, both shown
    // and stored. The sample folder's contents are stored scrambled under `Snapshot`; unscrambling
    // with the same key must give back the one sample path.
    void firstStart()
    {
        Fixture f;
        QDir().mkpath(f.program + QStringLiteral("/Samples"));
        writeFile(f.program + QStringLiteral("/Samples/a.jpg"), "x");
        Form1 &form = f.load();
        const QString desktop = f.desktop + u'/';
        QCOMPARE(form.Text1->text(), desktop);
        QCOMPARE(f.stored(QStringLiteral("Text1")), desktop);
        const QString sample = f.program + QStringLiteral("/Samples/a.jpg");
        QCOMPARE(SampleFiles::UnscrambleText(f.shell, f.stored(QStringLiteral("Snapshot")),
                                             SampleFiles::ScrambleKey),
                 sample);
        QVERIFY(f.shell.messageBoxes().isEmpty());
    }

    // A settings file that cannot be read yields the defaults silently. The damaged bytes are kept
    // next to it under a `.damaged` suffix, and a fresh file holds the new value.
    void damagedSettingsGiveDefaults()
    {
        Fixture f;
        // The literal is split in two so the hex escape ends after its two digits instead of
        // taking in the letters after it.
        static const char bytes[] = "\x7f"
                                    "ELF\0\0\x01[Quorvane]\nText1=/old/\n";
        // `sizeof - 1` drops only the terminating NUL and keeps the embedded ones, which a plain
        // C-string constructor would stop at.
        const QByteArray garbled(bytes, sizeof bytes - 1);
        writeFile(f.ini, garbled);
        Form1 &form = f.load();
        QCOMPARE(form.Text1->text(), f.desktop + u'/');
        QCOMPARE(f.stored(QStringLiteral("Text1")), f.desktop + u'/');
        QCOMPARE(readFile(f.ini + QStringLiteral(".damaged")), garbled);
        QVERIFY(f.shell.messageBoxes().isEmpty());
    }

    // Whatever was stored, even an empty string or a name with no separator, is shown and kept
    // unchanged; the desktop default is used only when nothing is stored.
    void storedOutputFolder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("a folder") << "/data/out/";
        QTest::newRow("empty text") << "";
        QTest::newRow("typed, no separator") << "relative dir";
    }
    void storedOutputFolder()
    {
        QFETCH(QString, stored);
        Fixture f;
        SettingsStore(f.ini).SaveSetting(QStringLiteral("Text1"), stored);
        Form1 &form = f.load();
        QCOMPARE(form.Text1->text(), stored);
        QCOMPARE(f.stored(QStringLiteral("Text1")), stored);
    }

    // With the desktop folder unknown, step 10 reports an error. The field stays empty even when a
    // value was stored, and the store is left as it was.
    void desktopUnknown_data()
    {
        QTest::addColumn<QString>("stored"); // null: nothing stored
        QTest::newRow("first start") << QString();
        QTest::newRow("stored value is not used") << "/kept/";
    }
    void desktopUnknown()
    {
        QFETCH(QString, stored);
        Fixture f;
        // An empty desktop path is what makes step 10 fail.
        f.shell.desktopFolderPath.clear();
        if (!stored.isNull())
            SettingsStore(f.ini).SaveSetting(QStringLiteral("Text1"), stored);
        Form1 &form = f.load();
        QCOMPARE(f.shell.messageTexts(),
                 QStringList{loadReport(QStringLiteral("Invalid procedure call or argument"), 10)});
        QCOMPARE(f.shell.messageBoxes().first().style, 48);
        QCOMPARE(f.shell.messageBoxes().first().title, QStringLiteral("Application Error"));
        // The stored value is not put into the field in this case.
        QCOMPARE(form.Text1->text(), QString());
        QCOMPARE(f.stored(QStringLiteral("Text1")),
                 stored.isNull() ? QStringLiteral("<missing>") : stored);
        // The steps before it all ran.
        QCOMPARE(form.ListView1->headerText(), QStringLiteral("Image File(s)"));
    }

    // From the row names, the draw is the whole part of r × 100 plus one. Only a draw of 7 opens
    // the home page.
    void homePageDraw_data()
    {
        QTest::addColumn<double>("r");
        QTest::addColumn<bool>("launched");
        // 0.06 × 100 = 6, plus one is 7: launched. 0.0599999 gives 5 + 1 = 6, and 0.07 gives 7 + 1
        // = 8, so neither launches.
        QTest::newRow("0.06 draws 7") << 0.06 << true;
        QTest::newRow("0.0699 draws 7") << 0.0699999 << true;
        QTest::newRow("0.0599 draws 6") << 0.0599999 << false;
        QTest::newRow("0.07 draws 8") << 0.07 << false;
        QTest::newRow("0 draws 1") << 0.0 << false;
        QTest::newRow("0.99 draws 100") << 0.9999999 << false;
    }
    void homePageDraw()
    {
        QFETCH(double, r);
        QFETCH(bool, launched);
        Fixture f;
        f.shell.randomNumbers = {r};
        f.load();
        QStringList urls;
        for (const auto &call : f.shell.callsOf(QStringLiteral("openUrl")))
            urls << call.text;
        QCOMPARE(urls, launched ? QStringList{HomePage} : QStringList{});
        // The queue held only `r`, so an empty queue means the load took exactly one number.
        QVERIFY(f.shell.randomNumbers.isEmpty()); // exactly one draw
    }

    // A missing skin, or a folder where the file should be, leaves the white background with no
    // sheet and no report. A readable sheet switches the window and frame to the desktop's button
    // face and applies the sheet. Unreadable bytes still switch the background, but set no sheet
    // and report step 4.
    void skin_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("buttonFace");
        QTest::addColumn<QString>("styleSheet");
        QTest::addColumn<QStringList>("reports");
        const QString sheet = QStringLiteral("QPushButton { color: rgb(10, 20, 30); }");
        QTest::newRow("absent") << "absent" << false << "" << QStringList();
        QTest::newRow("a folder, not a file") << "folder" << false << "" << QStringList();
        QTest::newRow("style sheet") << "sheet" << true << sheet << QStringList();
        QTest::newRow("unreadable")
            << "binary" << true << ""
            << QStringList{loadReport(QStringLiteral("Path/File access error"), 4)};
    }
    void skin()
    {
        QFETCH(QString, kind);
        QFETCH(bool, buttonFace);
        QFETCH(QString, styleSheet);
        QFETCH(QStringList, reports);
        Fixture f;
        if (kind == QLatin1String("folder"))
            QDir().mkpath(f.program + QStringLiteral("/x/o.cjs"));
        if (kind == QLatin1String("sheet"))
            f.addSkin(QByteArrayLiteral("QPushButton { color: rgb(10, 20, 30); }"));
        if (kind == QLatin1String("binary"))
            f.addSkin(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        Form1 &form = f.load();

        const QColor face = QApplication::palette().color(QPalette::Button);
        // If the desktop's button face were white, the two expected backgrounds could not be told
        // apart.
        QVERIFY(face != QColor(Qt::white));
        const QColor expected = buttonFace ? face : QColor(Qt::white);
        QCOMPARE(form.palette().color(QPalette::Window), expected);
        QCOMPARE(form.Frame1->palette().color(QPalette::Window), expected);
        QCOMPARE(form.styleSheet(), styleSheet);
        QCOMPARE(f.shell.messageTexts(), reports);
        // The style sheet takes effect on the palette only once the button is polished.
        form.PushButton1->ensurePolished();
        // The sheet's text colour reaches the button only when a sheet was applied.
        QCOMPARE(form.PushButton1->palette().color(QPalette::ButtonText) == QColor(10, 20, 30),
                 !styleSheet.isEmpty());
    }

    // The window keeps its white background under any desktop palette; every text on
    // it keeps a colour that reads on what lies behind it.
    void textsReadableUnderAnyPalette_data()
    {
        // Dark and light desktop palettes, each with and without a skin.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("skinned");
        QTest::newRow("dark desktop") << true << false;
        QTest::newRow("dark desktop, skinned") << true << true;
        QTest::newRow("light desktop") << false << false;
        QTest::newRow("light desktop, skinned") << false << true;
    }
    void textsReadableUnderAnyPalette()
    {
        QFETCH(bool, dark);
        QFETCH(bool, skinned);
        const QPalette before = QApplication::palette();
        // The guard puts the palette back even when a QVERIFY leaves the slot early, so later
        // slots see the original.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        QPalette desktop = QApplication::style()->standardPalette();
        if (dark) {
            // Built from one button colour, with the field background and selection colours set by
            // hand for a dark desktop.
            desktop = QPalette(QColor(53, 53, 53));
            desktop.setColor(QPalette::Base, QColor(35, 35, 35));
            desktop.setColor(QPalette::Highlight, QColor(42, 130, 218));
            desktop.setColor(QPalette::HighlightedText, Qt::white);
        }
        QApplication::setPalette(desktop);
        Fixture f;
        if (skinned)
            f.addSkin(QByteArrayLiteral("QLineEdit { }"));
        Form1 &form = f.loadAndShow();

        const QColor behindFrame = form.Frame1->palette().color(QPalette::Window);
        // Unskinned, the window stays white whatever the desktop palette; skinned, it takes the
        // desktop's button colour.
        QCOMPARE(form.palette().color(QPalette::Window),
                 skinned ? desktop.color(QPalette::Button) : QColor(Qt::white));
        // The frame shares the window's background, so its caption is judged against the same
        // colour.
        QCOMPARE(behindFrame, form.palette().color(QPalette::Window));
        struct Pair {
            const char *what;
            QColor text, background;
        };
        QList<Pair> pairs{
            {"window caption", form.palette().color(QPalette::WindowText),
             form.palette().color(QPalette::Window)},
            {"frame caption", form.Frame1->palette().color(QPalette::WindowText), behindFrame},
            {"output folder", form.Text1->palette().color(QPalette::Text),
             form.Text1->palette().color(QPalette::Base)},
            {"list entries", form.ListView1->palette().color(QPalette::Text),
             form.ListView1->palette().color(QPalette::Base)},
            {"list header", form.ListView1->header()->palette().color(QPalette::ButtonText),
             form.ListView1->header()->palette().color(QPalette::Button)},
        };
        // The cast gives the initializer list one element type for both bars.
        for (QProgressBar *bar : {static_cast<QProgressBar *>(form.ProgressBar1),
                                  static_cast<QProgressBar *>(form.ProgressBar2)})
            pairs.append({"progress caption", bar->palette().color(QPalette::Text),
                          bar->palette().color(QPalette::Base)});
        // This finds every button under the form, including PushButton7 inside the frame.
        for (QPushButton *button : form.findChildren<QPushButton *>())
            pairs.append({"button caption", button->palette().color(QPalette::ButtonText),
                          button->palette().color(QPalette::Button)});
        // Each text needs a contrast of at least 4.5 against its own background.
        for (const Pair &pair : pairs)
            QVERIFY2(contrast(pair.text, pair.background) >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 on %3")
                                    .arg(QLatin1String(pair.what), pair.text.name(),
                                         pair.background.name())));
        // On a light desktop the frame caption keeps the desktop's text colour instead of a colour
        // of its own.
        if (!dark)
            QCOMPARE(form.Frame1->palette().color(QPalette::WindowText),
                     desktop.color(QPalette::WindowText));

        // What is painted: the frame's caption stands out from the window behind it.
        const QImage shot = form.Frame1->grab().toImage();
        int caption = 0;
        // Counts pixels above Text1 and left of PushButton7, where the caption is drawn, that
        // stand out from the frame background with a contrast of 3 or more. More than 30 means
        // some caption text is actually visible.
        for (int y = 0; y < form.Text1->y(); ++y)
            for (int x = 0; x < form.PushButton7->x(); ++x)
                caption += contrast(shot.pixelColor(x, y), behindFrame) >= 3;
        QVERIFY2(caption > 30, qPrintable(QString::number(caption)));
    }

    // A missing pointer file gives no custom pointer and no report. The asset copy loads as a 32
    // by 32 pointer with its hot spot at 7, 1. Bytes that are not a cursor report step 5.
    void handPointer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("absent") << "absent" << false << QStringList();
        QTest::newRow("our hand") << "hand" << true << QStringList();
        QTest::newRow("not a picture")
            << "garbage" << false << QStringList{loadReport(QStringLiteral("Invalid picture"), 5)};
    }
    void handPointer()
    {
        QFETCH(QString, kind);
        QFETCH(bool, loaded);
        QFETCH(QStringList, reports);
        Fixture f;
        if (kind == QLatin1String("hand"))
            f.addHandPointer();
        if (kind == QLatin1String("garbage"))
            writeFile(f.program + QStringLiteral("/HAND-M.CUR"), "not a cursor at all");
        Form1 &form = f.loadAndShow();
        QCOMPARE(f.shell.messageTexts(), reports);
        QCOMPARE(form.customPointer().has_value(), loaded);
        if (loaded) {
            QCOMPARE(form.customPointer()->pixmap().size(), QSize(32, 32));
            QCOMPARE(form.customPointer()->hotSpot(), QPoint(7, 1));
        }

        // Over a button the pointer value becomes 99. The custom bitmap is used if it loaded,
        // otherwise the arrow stays.
        QTest::mouseMove(form.PushButton1, form.PushButton1->rect().center());
        QCOMPARE(form.mousePointer(), 99);
        QCOMPARE(form.cursor().shape(), loaded ? Qt::BitmapCursor : Qt::ArrowCursor);
        // Back over the background the value returns to 0 and the arrow comes back.
        QTest::mouseMove(&form, QPoint(3, 3));
        QCOMPARE(form.mousePointer(), 0);
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    }

    // Every button turns 0 into 99. The background, the frame and the field turn 99 into 0. A
    // value of 11 is left as it is everywhere. The progress bar changes nothing.
    void pointerFeedback_data()
    {
        QTest::addColumn<QString>("target");
        // A null point means the target's centre, which is why most rows pass `QPoint()`.
        QTest::addColumn<QPoint>("point"); // in the target; null: its centre
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        for (const char *name :
             {"PushButton1", "PushButton2", "PushButton3", "PushButton4", "PushButton5",
              "PushButton6", "PushButton7", "PushButton10", "PushButton11"}) {
            QTest::addRow("%s sets 99", name) << QString::fromLatin1(name) << QPoint() << 0 << 99;
            QTest::addRow("%s keeps 11", name) << QString::fromLatin1(name) << QPoint() << 11 << 11;
        }
        QTest::newRow("background sets 0") << "Form1" << QPoint(3, 3) << 99 << 0;
        // PushButton1 ends at x 8 + 256 = 264 and PushButton3 starts at 272. The point 268, 230
        // lies in that gap, inside the buttons' row from y 218 to 245.
        QTest::newRow("gap between buttons sets 0") << "Form1" << QPoint(268, 230) << 99 << 0;
        QTest::newRow("background keeps 11") << "Form1" << QPoint(3, 3) << 11 << 11;
        // Text1 starts 16 pixels into the frame, so x 4 hits the frame itself.
        QTest::newRow("Frame1 sets 0") << "Frame1" << QPoint(4, 40) << 99 << 0;
        QTest::newRow("Frame1 keeps 11") << "Frame1" << QPoint(4, 40) << 11 << 11;
        QTest::newRow("Text1 sets 0") << "Text1" << QPoint() << 99 << 0;
        QTest::newRow("Text1 keeps 11") << "Text1" << QPoint() << 11 << 11;
        QTest::newRow("progress bar leaves it") << "ProgressBar1" << QPoint() << 99 << 99;
    }
    void pointerFeedback()
    {
        QFETCH(QString, target);
        QFETCH(QPoint, point);
        QFETCH(int, before);
        QFETCH(int, after);
        Fixture f;
        Form1 &form = f.loadAndShow();
        QWidget *widget = control(form, target);
        QVERIFY(widget);
        // Start from somewhere else, so the move below is a real one.
        QTest::mouseMove(&form, QPoint(530, 410));
        // Set after the first move, so that move cannot change the value under test.
        form.setMousePointer(before);
        QTest::mouseMove(widget, point.isNull() ? widget->rect().center() : point);
        QCOMPARE(form.mousePointer(), after);
    }

    // The sample list is built only when no snapshot is stored. A stored one is kept untouched,
    // and with no samples an empty snapshot is stored rather than none.
    void startupSamples_data()
    {
        QTest::addColumn<QString>("storedSnapshot"); // null: nothing stored
        QTest::addColumn<QStringList>("samples");
        QTest::addColumn<bool>("built");
        QTest::newRow("first start builds once") << QString() << QStringList{"a.jpg"} << true;
        QTest::newRow("stored list is kept") << "kept" << QStringList{"a.jpg"} << false;
        QTest::newRow("no samples stores empty") << QString() << QStringList() << true;
    }
    void startupSamples()
    {
        QFETCH(QString, storedSnapshot);
        QFETCH(QStringList, samples);
        QFETCH(bool, built);
        Fixture f;
        // The sample folder exists in every row; only its contents change.
        QDir().mkpath(f.program + QStringLiteral("/Samples"));
        for (const QString &name : samples)
            writeFile(f.program + QStringLiteral("/Samples/") + name, "x");
        if (!storedSnapshot.isNull())
            SettingsStore(f.ini).SaveSetting(QStringLiteral("Snapshot"), storedSnapshot);
        f.load();
        // Read straight after loading so later calls cannot add to the count.
        const int yields = f.shell.yieldCount;
        if (samples.isEmpty()) // stored, though empty
            QCOMPARE(f.stored(QStringLiteral("Snapshot")), QString());
        QStringList paths;
        for (const QString &name : samples)
            paths << f.program + QStringLiteral("/Samples/") + name;
        // The snapshot's plain form is the full sample paths joined with `|`.
        const QString plain = paths.join(u'|');
        if (built) {
            QCOMPARE(SampleFiles::UnscrambleText(f.shell, f.stored(QStringLiteral("Snapshot")),
                                                 SampleFiles::ScrambleKey),
                     plain);
        } else {
            QCOMPARE(f.stored(QStringLiteral("Snapshot")), storedSnapshot);
        }
        // One yield a scrambled byte: a list that was found is built once, not twice.
        QCOMPARE(yields, built ? int(plain.toUtf8().size()) : 0);
        QVERIFY(f.shell.messageBoxes().isEmpty());
    }

    // One fixture with five failing steps and one launch. Each failure is reported in step order,
    // and the load goes on to every later step.
    void startupOrder()
    {
        Fixture f;
        f.addSkin(QByteArray("\0\0\0", 3));                                   // step 4 fails
        writeFile(f.program + QStringLiteral("/HAND-M.CUR"), "not a cursor"); // step 5 fails
        // 0.065 × 100 = 6.5, whole part 6, plus one: a draw of 7, so the home page opens.
        f.shell.randomNumbers = {0.065};                                      // step 6 launches
        // A sample list too long to scramble: steps 7 and 8 both try and fail.
        QDir().mkpath(f.program + QStringLiteral("/Samples"));
        // Each name is the index padded with zeros to 240 characters. 140 of them, each with its
        // full path, make one list.
        for (int i = 0; i < 140; ++i)
            writeFile(f.program + QStringLiteral("/Samples/%1").arg(i, 240, 10, QChar(u'0')), "x");
        f.shell.desktopFolderPath.clear(); // step 10 fails

        Form1 &form = f.load();
        QStringList seen;
        // Only message boxes and URL opens count, in the order the shell recorded them.
        for (const auto &call : f.shell.calls) {
            if (call.kind == QLatin1String("messageBox") || call.kind == QLatin1String("openUrl"))
                seen << call.text;
        }
        const QStringList expected = {
            loadReport(QStringLiteral("Path/File access error"), 4),
            loadReport(QStringLiteral("Invalid picture"), 5),
            HomePage,
            loadReport(QStringLiteral("Overflow"), 7),
            loadReport(QStringLiteral("Overflow"), 8),
            loadReport(QStringLiteral("Invalid procedure call or argument"), 10),
        };
        QCOMPARE(seen, expected);
        // Every step between the failures ran.
        QCOMPARE(form.windowTitle(), QStringLiteral("Quorvane"));
        QCOMPARE(f.shell.applicationTitle(), QStringLiteral("Quorvane"));
        QCOMPARE(form.ListView1->columnWidth(0), 433);
        // Both tries failed, so no snapshot was stored.
        QCOMPARE(f.stored(QStringLiteral("Snapshot")), QStringLiteral("<missing>"));
    }

    // Clicking Help shows exactly one box, titled with the product name and style 0. Its
    // paragraphs are separated only by bare CRs: four of them and no LF.
    void helpBox()
    {
        Fixture f;
        Form1 &form = f.loadAndShow();
        QTest::mouseClick(form.PushButton4, Qt::LeftButton);
        const auto boxes = f.shell.messageBoxes();
        QCOMPARE(boxes.size(), 1);
        const QString text = boxes.first().text;
        QCOMPARE(text,
                 QStringLiteral("This software will put images \"on top of each other\" but make "
                                "them transparent in such a way that all images can be seen at "
                                "once.\r\rTo prevent the output from being cropped, all images "
                                "should be the same size or the first image should be larger "
                                "than the rest.\r\rQuestions? Please contact Team Tarnwick at "
                                "https://quorvane.org/contact"));
        QCOMPARE(text.count(u'\r'), 4);
        QVERIFY(!text.contains(u'\n'));
        QCOMPARE(boxes.first().style, 0);
        QCOMPARE(boxes.first().title, QStringLiteral("Quorvane"));
    }

    // The window shows the program's one icon: the desktop theme's copy where one is
    // installed, else the copy built into the program, which is the drawing that
    // goes into the theme (assets/icon) at every size.
    void windowIcon_data()
    {
        // Each row checks one of the two sources of the window icon.
        QTest::addColumn<bool>("themeHasIcon");
        QTest::newRow("built in") << false;
        QTest::newRow("from the theme") << true;
    }
    void windowIcon()
    {
        QFETCH(bool, themeHasIcon);
        // Declared before the scope guard, so the guard runs first on exit and the original theme
        // paths come back while the folder still exists.
        QTemporaryDir themes;
        const QString theme = themes.filePath(QStringLiteral("hicolor"));
        QDir().mkpath(theme + QStringLiteral("/48x48/apps"));
        // A minimal theme with one fixed 48-pixel directory.
        writeFile(theme + QStringLiteral("/index.theme"),
                  "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                  "[48x48/apps]\nSize=48\nType=Fixed\n");
        // A stand-in that no size of our drawing matches.
        const QImage themed = TestSupport::solidImage(48, 48, QColor(10, 200, 90))
                                  .convertToFormat(QImage::Format_ARGB32);
        // The themed icon exists only in the row that asks for it.
        if (themeHasIcon)
            themed.save(theme + QStringLiteral("/48x48/apps/org.quorvane.Quorvane.png"));
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString themeName = QIcon::themeName();
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(searchPaths);
            QIcon::setThemeName(themeName);
        });
        // Only the temporary folder is searched, so no installed theme can supply the icon.
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));

        Fixture f;
        const QIcon icon = f.load().windowIcon();

        if (themeHasIcon) {
            // The theme copy is checked at its one size, 48.
            QCOMPARE(icon.pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32), themed);
            return;
        }
        // Each built-in size must match its drawing pixel for pixel, so the icon must hold a
        // drawing per size rather than scale one.
        for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QImage drawn(
                QStringLiteral(QUORVANE_SOURCE_DIR "/assets/icon/quorvane-%1.png").arg(size));
            QCOMPARE(drawn.size(), QSize(size, size));
            // The drawings have transparent corners.
            QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);
            QCOMPARE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                     drawn.convertToFormat(QImage::Format_ARGB32));
        }
    }

    // The keys of a desktop program: F1 for help and Ctrl+Q to close, from
    // wherever the focus is.
    void keys_data()
    {
        // F1 and Ctrl+Q are each pressed with focus in different controls.
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("focus");
        const Qt::KeyboardModifiers none, ctrl(Qt::ControlModifier);
        QTest::newRow("F1 in the list") << Qt::Key_F1 << none << "ListView1";
        QTest::newRow("F1 in the output folder field") << Qt::Key_F1 << none << "Text1";
        QTest::newRow("Ctrl+Q in the list") << Qt::Key_Q << ctrl << "ListView1";
        QTest::newRow("Ctrl+Q on a button") << Qt::Key_Q << ctrl << "PushButton2";
    }
    void keys()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, focus);
        Fixture f;
        Form1 &form = f.loadAndShow();
        // The window must be active before key events reach the focused control.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *target = form.findChild<QWidget *>(focus);
        QVERIFY(target);
        target->setFocus();
        const QString before = form.Text1->text();
        QTest::keyClick(target, key, modifiers);
        // F1 shows the help text in a box titled with the product name and leaves the program
        // running. Ctrl+Q ends it once and hides the window without showing any box.
        if (key == Qt::Key_F1) {
            QCOMPARE(f.shell.messageTexts(), QStringList{Form1::HelpText});
            QCOMPARE(f.shell.messageBoxes().first().title, QStringLiteral("Quorvane"));
            QCOMPARE(f.shell.endProgramCount, 0);
            QVERIFY(form.isVisible());
        } else {
            QCOMPARE(f.shell.endProgramCount, 1);
            QVERIFY(!form.isVisible());
            QCOMPARE(f.shell.messageTexts(), QStringList());
        }
        // Neither key may type into the field or touch the list.
        QCOMPARE(form.Text1->text(), before); // the key went nowhere else
        QCOMPARE(form.ListView1->count(), 0);
    }

    // Closing the window ends the program once.
    void closeEndsTheProgram()
    {
        Fixture f;
        Form1 &form = f.loadAndShow();
        // The keys are added after the desktop path and separator already in the field.
        QTest::keyClicks(form.Text1, QStringLiteral("out"));
        // `close()` returns true only if the close was accepted.
        QVERIFY(form.close());
        QCOMPARE(f.shell.endProgramCount, 1);
        // Nothing waits for the end: what was typed is already in the store.
        QCOMPARE(f.stored(QStringLiteral("Text1")), f.desktop + QStringLiteral("/out"));
    }

    // A close that arrives in the middle of an overlay run ends the program before the run can
    // report completion.
    void closeDuringARun()
    {
        Fixture f;
        Form1 &form = f.loadAndShow();
        const QString a = TestSupport::writeImage(f.root.filePath(QStringLiteral("a.bmp")),
                                                  TestSupport::solidImage(4, 4, Qt::red), "bmp");
        const QString b = TestSupport::writeImage(f.root.filePath(QStringLiteral("b.bmp")),
                                                  TestSupport::solidImage(4, 4, Qt::blue), "bmp");
        form.ListView1->append(a);
        form.ListView1->append(b);
        // 0 means not closed yet. The first yield of the run closes the form and records the
        // number it was given.
        int closedAt = 0;
        f.shell.onYield = [&](int n) {
            if (closedAt == 0) {
                closedAt = n;
                form.close();
            }
        };
        // Runs the overlay on the two listed images, so the run yields at least once.
        form.PushButton2_Click();
        QVERIFY(closedAt > 0);
        QCOMPARE(f.shell.endProgramCount, 1);
        // The end came in the middle of the run, before it could say "Done.".
        const auto calls = f.shell.calls;
        // -1 means the call was never seen; otherwise the index of the last one.
        qsizetype end = -1, done = -1;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if (calls[i].kind == QLatin1String("endProgram"))
                end = i;
            if (calls[i].text == QLatin1String("Done."))
                done = i;
        }
        QVERIFY(end >= 0);
        // `Done.` either never appears or comes after the end.
        QVERIFY(done < 0 || end < done);
    }
};

// Creates the widget application and runs every private slot, and its `_data` rows, in declaration
// order.
QTEST_MAIN(TestForm1Startup)
#include "tst_form1startup.moc"
