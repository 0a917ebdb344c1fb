/*
 * Tests the overlay run that a click on PushButton2 starts in Form1, driving a shown window built
 * by WindowFixture whose scripted shell records message boxes and calls onYield at each yield.
 * Each test fills ListView1 with image files written to disk, points Text1 at an output folder and
 * clicks. It then checks the recorded messages, the captions and pointer modes sampled during
 * yields, and the bitmap written as output.bmp. init builds and shows a fresh window for each
 * test, and cleanup destroys it.
 */
#include "app/Form1.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/ProgressBar.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

// The whole overlay run driven through the real window.
class TestForm1Overlay : public QObject {
    Q_OBJECT
private:
    // Recreated in init and reset in cleanup, so no list entries, yield hooks or recorded calls
    // carry over from one test to the next.
    std::unique_ptr<WindowFixture> m_window;

private slots:
    // Test mode redirects QStandardPaths locations to test folders, so settings the form reads or
    // writes stay out of the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_window =
            std::make_unique<WindowFixture>(WindowLayout{"program", "desktop", "settings.ini"});
        m_window->load();
        QVERIFY(m_window->show());
        // Clearing here drops whatever loading and showing recorded, so the message lists compared
        // later hold only what the click produced.
        m_window->shell.calls.clear();
    }

    void cleanup() { m_window.reset(); }

    void clickStartOverlaysTheList()
    {
        // Two same-size patterns plus a wider, shorter solid image, so the blend also covers
        // pixels that the next image does not share with the first.
        const QList<QImage> images{patternImage(40, 30, 1), patternImage(40, 30, 2),
                                   solidImage(50, 10, QColor(250, 0, 5))};
        const QStringList names{"one.bmp", "two.jpg", "three.png"};
        // The second entry is written as PNG data under a .jpg name, so the run must read the
        // format from the content.
        const char *formats[] = {"bmp", "png", "png"};
        for (int i = 0; i < 3; ++i)
            m_window->form->ListView1->append(
                writeImage(m_window->file(names[i]), images[i], formats[i]));
        QTemporaryDir out;
        m_window->form->Text1->setText(out.path() + u'/');

        QList<QString> captionsSeen;
        QList<int> modesSeen;
        // Runs at each yield the run makes, sampling caption and pointer mode while the run is
        // still in progress.
        m_window->shell.onYield = [&](int) {
            captionsSeen << m_window->form->ProgressBar1->caption();
            modesSeen << m_window->form->mousePointer();
        };
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);

        QCOMPARE(m_window->shell.messageTexts(), QStringList{"Done."});
        QCOMPARE(m_window->shell.messageBoxes().first().title, QStringLiteral("Quorvane"));
        QVERIFY(captionsSeen.contains("Processing: two.jpg"));
        // The hourglass shows from the first image on, through every blend.
        QCOMPARE(modesSeen.first(), 0);
        QCOMPARE(modesSeen.last(), 11);
        // "two.jpg" holds PNG content: the format comes from what is inside.
        const Surface written = readBitmap(out.filePath("output.bmp"));
        Surface expected = Surface::fromImage(images[0]);
        // Builds the expected result by averaging each later image into the accumulated surface
        // channel by channel, over the first image's 40x30 size.
        for (int k = 1; k < 3; ++k) {
            const Surface next = Surface::fromImage(images[k]);
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x) {
                    const std::int32_t a = expected.pixel(x, y), b = next.pixel(x, y);
                    int v = 0;
                    // s steps through 0, 8 and 16, so v keeps only the three low bytes. Where next
                    // reads -1, every channel counts as 255, so a channel of 100 becomes
                    // average(100, 255).
                    for (int s = 0; s < 24; s += 8)
                        v |= average((a >> s) & 255, b == -1 ? 255 : (b >> s) & 255) << s;
                    expected.setPixel(x, y, v);
                }
        }
        QCOMPARE(written, expected);
        // The same surface must both be written to disk and be left shown in P.
        QCOMPARE(m_window->form->P->surface(), expected);

        // After the run both bars are back at zero with their default text, and the pointer is
        // back to an arrow.
        QCOMPARE(m_window->form->ProgressBar1->progress(), 0.0);
        QCOMPARE(m_window->form->ProgressBar1->value(), 0);
        QCOMPARE(m_window->form->ProgressBar1->text(), QStringLiteral("Progress Bar"));
        QCOMPARE(m_window->form->ProgressBar2->progress(), 0.0);
        QCOMPARE(m_window->form->ProgressBar2->text(), QStringLiteral("Progress Bar"));
        QCOMPARE(m_window->form->mousePointer(), 0);
        QCOMPARE(m_window->form->cursor().shape(), Qt::ArrowCursor);
    }

    // Names with percent signs and format-code-like sequences such as %p, %v and %m. The caption
    // must show them literally, not expanded as progress-bar codes.
    void progressCaptionShowsTheNameExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("percent sign") << "50% off.bmp";
        QTest::newRow("doubled percent") << "a%%b.bmp";
        QTest::newRow("format codes") << "%p %v %m.bmp";
        QTest::newRow("codes run together") << "x%p%%m%v%.bmp";
    }
    void progressCaptionShowsTheNameExactly()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        // The odd name is the second entry. shown collects the bar's text at every yield, and on
        // failure the message lists it all joined by '|'.
        m_window->form->ListView1->append(
            writeImage(dir.filePath("first.bmp"), solidImage(4, 4, Qt::red), "bmp"));
        m_window->form->ListView1->append(
            writeImage(dir.filePath(name), solidImage(4, 4, Qt::blue), "bmp"));
        m_window->form->Text1->setText(dir.path() + u'/');
        QStringList shown;
        m_window->shell.onYield = [&](int) { shown << m_window->form->ProgressBar1->text(); };
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);
        QCOMPARE(m_window->shell.messageTexts(), QStringList{"Done."});
        QVERIFY2(shown.contains(QStringLiteral("Processing: ") + name),
                 qPrintable(shown.join('|')));
    }

    // "Clear List" works while the first image yields (the hourglass comes after):
    // the second entry is gone at its turn, so the first one is shown and blended again.
    void clearListDuringTheFirstImageKeepsItsPath()
    {
        const QImage first = patternImage(8, 6, 1);
        m_window->form->ListView1->append(writeImage(m_window->file("one.bmp"), first, "bmp"));
        m_window->form->ListView1->append(
            writeImage(m_window->file("two.bmp"), patternImage(8, 6, 2), "bmp"));
        QTemporaryDir out;
        m_window->form->Text1->setText(out.path() + u'/');
        QStringList captions;
        // Captions are kept only when they change. The click fires while one.bmp is shown and both
        // entries still exist; after that the count is no longer 2, so it fires once.
        m_window->shell.onYield = [&](int) {
            const QString caption = m_window->form->ProgressBar1->caption();
            if (captions.isEmpty() || captions.last() != caption)
                captions << caption;
            if (caption == "Processing: one.bmp" && m_window->form->ListView1->count() == 2)
                QTest::mouseClick(m_window->form->PushButton10, Qt::LeftButton);
        };
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);

        const QString where =
            QStringLiteral("\r\nin Ferrowind2021/08/31.Form1.PushButton2_Click at line ");
        const QString tail =
            QStringLiteral("\r\rPlease email screenshot of this message to support@quorvane.org");
        // Two error reports, each naming a line, come before Done, so the run goes on to the end
        // after both.
        QCOMPARE(m_window->shell.messageTexts(),
                 (QStringList{"Index out of bounds" + where + "71" + tail,
                              "Division by zero" + where + "72" + tail, "Done."}));
        QCOMPARE(captions.last(), QStringLiteral("Processing: one.bmp"));
        // Clear List emptied the list, yet the written output is exactly the first image.
        QCOMPARE(m_window->form->ListView1->count(), 0);
        // One image blended with itself is that image.
        QCOMPARE(readBitmap(out.filePath("output.bmp")), Surface::fromImage(first));
    }

    void emptyListOnlySaysSo()
    {
        // The output folder is set but the list is empty, and only one message is expected.
        m_window->form->Text1->setText(m_window->root.path());
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);
        QCOMPARE(m_window->shell.messageTexts(), QStringList{"No files added."});
    }

    void closingDuringRunEndsTheProgram()
    {
        for (int i = 0; i < 3; ++i)
            m_window->form->ListView1->append(
                writeImage(m_window->file(QStringLiteral("c%1.bmp").arg(i)),
                           solidImage(4, 4, Qt::red), "bmp"));
        m_window->form->Text1->setText(m_window->root.path());
        // Closes the form when the hook's argument is 3; the run must then end the program exactly
        // once.
        m_window->shell.onYield = [&](int n) {
            if (n == 3)
                m_window->form->close();
        };
        QTest::mouseClick(m_window->form->PushButton2, Qt::LeftButton);
        QCOMPARE(m_window->shell.endProgramCount, 1);
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn; the moc include supplies
// the Q_OBJECT metadata for this class.
QTEST_MAIN(TestForm1Overlay)
#include "tst_form1overlay.moc"
