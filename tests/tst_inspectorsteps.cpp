// The inspector's "Keep steps as…": the main window's Start keeps every step as a
// frame or a video through the console program's keeper, counts them as they grow,
// names what it made and reports a failure in the inspector alone.
#include "app/BlendChoiceRow.h"
#include "app/Form1.h"
#include "app/Inspector.h"
#include "app/StepKeepingRow.h"
#include "platform/imageio/VideoWriter.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/ProgressBar.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace TestSupport;

// Each test function, and each data row, gets a fresh WindowFixture from init() and loses it in
// cleanup(). The helpers drive the inspector's keep row with real key and mouse events.
// ScriptedShell answers folder and save dialogs from queued answers and records each call, so
// tests can count and inspect them.
class TestInspectorSteps : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_window;

    Form1 &form() const { return *m_window->form; }
    Inspector *inspector() const { return m_window->form->inspector(); }
    // The keep row is looked up through the inspector on each call, so these accessors only work
    // while the inspector exists.
    StepKeepingRow *row() const { return inspector()->KeepRow; }
    ScriptedShell &shell() const { return m_window->shell; }
    QString file(const QString &name) const { return m_window->file(name); }
    // The output bitmap lands here because listImages() puts the fixture's "out" folder, with a
    // trailing slash, into Text1.
    QString output() const { return file(QStringLiteral("out/output.bmp")); }

    // Loads and activates the window, then clears the recorded shell calls so later counts see
    // only what the test itself triggers.
    void startProgram()
    {
        m_window->load();
        QVERIFY(m_window->activate());
        shell().calls.clear();
    }

    void openInspector()
    {
        // Opens the inspector from its menu action, then waits until it is exposed so key and
        // mouse events reach its widgets.
        form().mnuInspector->trigger();
        QVERIFY(inspector());
        QVERIFY(QTest::qWaitForWindowExposed(inspector()));
    }

    // Images of one size in the list, and the output folder "out".
    QList<QImage> listImages(int count, QSize size = QSize(20, 12))
    {
        QList<QImage> images;
        // The index 1..count varies the pattern, so every image differs and each composite step
        // changes the result.
        for (int i = 1; i <= count; ++i) {
            images << patternImage(size.width(), size.height(), i);
            form().ListView1->append(
                writeImage(file(QStringLiteral("s%1.bmp").arg(i)), images.last(), "bmp"));
        }
        // The folder must exist before Start writes output.bmp into it.
        QDir(m_window->root.path()).mkpath(QStringLiteral("out"));
        form().Text1->setText(file(QStringLiteral("out")) + u'/');
        // Images come back in list order, so tests can build the expected composites from prefixes
        // of this list.
        return images;
    }

    // Picks "Keep steps as" with the keyboard, as many entries down as kind is, then
    // target in the dialog "Choose…" opens.
    void chooseKeeping(StepKeepingRow::Kind kind, const QString &target = {})
    {
        QComboBox *box = row()->KindBox;
        box->setFocus();
        // Home, then kind presses of Down, only lands on the right entry if each kind's value
        // equals its position in the box; the QCOMPARE below checks exactly that.
        QTest::keyClick(box, Qt::Key_Home);
        for (int step = 0; step < int(kind); ++step)
            QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(row()->kind(), kind);
        if (target.isEmpty())
            return;
        // The answer is queued before the click because the dialog takes its answer from the queue
        // at once. Frames asks for a folder and the other kinds ask for a file to save.
        if (kind == StepKeepingRow::Frames)
            shell().folderAnswers << target;
        else
            shell().saveFileAnswers << target;
        QTest::mouseClick(row()->ChooseButton, Qt::LeftButton);
        QCOMPARE(row()->target(), target);
    }

    // Same keyboard walk as chooseKeeping, counted down from the first blend mode; the data rows
    // below use 0 for a mode with steps and 2 for the median.
    void chooseBlend(int steps)
    {
        QComboBox *box = inspector()->BlendRow->ModeBox;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int step = 0; step < steps; ++step)
            QTest::keyClick(box, Qt::Key_Down);
    }

    static void typeInto(QAbstractSpinBox *box, const QString &text)
    {
        box->setFocus();
        // Selecting all first makes the typed text replace the old value instead of joining it;
        // Enter then commits it to value().
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Enter);
    }
    static void typeInto(QComboBox *box, const QString &text)
    {
        box->setFocus();
        // An editable combo box takes its text through its line edit, so that is where the keys
        // go.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
    }

    // Every check after start() runs as soon as the click returns, so these tests expect the whole
    // run to finish within the click.
    void start() { QTest::mouseClick(form().PushButton2, Qt::LeftButton); }

    // The main window ends every run as it always has.
    void mainWindowAsAlways()
    {
        // These five checks describe what the main window shows after every run, whatever the
        // inspector kept.
        QCOMPARE(shell().messageTexts(), QStringList{"Done."});
        QCOMPARE(form().ProgressBar1->caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(form().ProgressBar2->caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(form().ProgressBar2->progress(), 0.0);
        QCOMPARE(form().mousePointer(), 0);
    }

    static QStringList entries(const QString &folder)
    {
        // System is included so special files and links, such as the links to /dev/full made
        // below, are listed too. Sorting by name keeps comparisons with literal lists stable.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                      QDir::Name);
    }

    static QByteArray tool(const QString &program, const QStringList &args,
                           QString *errors = nullptr)
    {
        QProcess process;
        process.start(program, args);
        // Waits at most 120000 ms, then reads whatever the process wrote, so a hung tool yields
        // partial output and fails the comparison instead of the wait.
        process.waitForFinished(120000);
        if (errors)
            *errors = QString::fromLocal8Bit(process.readAllStandardError());
        return process.readAllStandardOutput();
    }

private slots:
    // Test mode sends QStandardPaths locations to test folders, keeping the program's saved
    // settings away from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // A new fixture per test and per data row means no choice or file carries over between
        // cases.
        m_window = std::make_unique<WindowFixture>(WindowLayout{"", "", "Quorvane.ini"});
        startProgram();
    }

    void cleanup() { m_window.reset(); }

    // Frames equal to output.bmp after every step, counted as they come; Show in
    // folder opens their folder. The choice holds for later runs and every start of
    // the program keeps nothing.
    void framesAreTheStepsAndLastUntilTheProgramEnds()
    {
        // Four images make three steps, because the first is the base. Frame n must equal the
        // composite of the first n+1 images; for example frame-00002.png is the composite of
        // images 1 to 3.
        const QList<QImage> images = listImages(4);
        const QString frames = file(QStringLiteral("frames"));
        QVERIFY(QDir().mkpath(frames));
        openInspector();
        QCOMPARE(row()->KeepLabel->text(), QStringLiteral("Keep steps as…"));
        // Show stays hidden until a run has kept something.
        QVERIFY(row()->ShowButton->isHidden());
        chooseKeeping(StepKeepingRow::Frames, frames);
        // Exactly one folder dialog is expected, from the single Choose click inside
        // chooseKeeping.
        QCOMPARE(shell().callsOf(QStringLiteral("browseForFolder")).size(), 1);
        QCOMPARE(row()->target(), frames);
        QVERIFY(row()->VideoOptions->isHidden());
        QCOMPARE(row()->StatusLabel->text(),
                 "Every step goes to " + frames + " as frame-00001.png, frame-00002.png, …");

        // Run 0 has the inspector open. Run 1 closes it and empties the folder first, so the files
        // counted afterwards can only come from run 1.
        for (int run = 0; run < 2; ++run) {
            // Closed or open, the choice holds.
            if (run == 1) {
                inspector()->close();
                for (const QString &name : entries(frames))
                    QVERIFY(QFile::remove(frames + u'/' + name));
            }
            // The count beside each step's preview is that step's.
            QStringList counts;
            bool choiceLocked = true;
            // On each preview, the status text is recorded and choiceLocked is ANDed with the
            // disabled state of all three controls. It stays true only if every preview saw the
            // choice locked during the run.
            const QMetaObject::Connection watching =
                connect(inspector(), &Inspector::previewUpdated, this, [&] {
                    counts << row()->StatusLabel->text();
                    choiceLocked &= !row()->KindBox->isEnabled() &&
                                    !row()->ChooseButton->isEnabled() &&
                                    !row()->TargetEdit->isEnabled();
                });
            shell().calls.clear();
            start();
            // Disconnecting here matters because the lambda captures counts and choiceLocked by
            // reference, and they go out of scope at the end of this iteration.
            disconnect(watching);
            mainWindowAsAlways();
            QVERIFY(choiceLocked);
            // The lock is lifted once the run is over.
            QVERIFY(row()->KindBox->isEnabled());
            const QStringList growing{"Frames: 1", "Frames: 2", "Frames: 3"};
            // While the inspector is closed no count is expected, yet the frames below must still
            // be written.
            QCOMPARE(counts, run == 0 ? growing : QStringList());
            QCOMPARE(entries(frames),
                     (QStringList{"frame-00001.png", "frame-00002.png", "frame-00003.png"}));
            for (int step = 1; step <= 3; ++step) {
                // The "0000%1" pattern matches the five-digit names only for steps 1 to 9, which
                // covers these three steps.
                const QImage frame(frames + QStringLiteral("/frame-0000%1.png").arg(step));
                QCOMPARE(Surface::fromImage(frame), runningComposite(images.mid(0, step + 1)));
            }
            // Keeping frames must leave the normal output unchanged: it is still the composite of
            // all four images.
            QCOMPARE(readBitmap(output()), runningComposite(images));
            QCOMPARE(row()->StatusLabel->text(),
                     "Done: 3 frames in " + frames + ", frame-00001.png to frame-00003.png");
        }

        openInspector();
        QVERIFY(row()->ShowButton->isVisible());
        shell().calls.clear();
        // After frames were kept, Show makes one openFolder call, and that call names the frames
        // folder.
        QTest::mouseClick(row()->ShowButton, Qt::LeftButton);
        QCOMPARE(shell().calls.size(), 1);
        QCOMPARE(shell().calls[0].kind, QStringLiteral("openFolder"));
        QCOMPARE(shell().calls[0].text, frames);

        // A new start of the program keeps nothing until asked.
        m_window->close();
        startProgram();
        listImages(4);
        for (const QString &name : entries(frames))
            QVERIFY(QFile::remove(frames + u'/' + name));
        openInspector();
        // The choice is not restored across program starts: kind is Nothing and the box is back at
        // its first entry.
        QCOMPARE(row()->kind(), StepKeepingRow::Nothing);
        QCOMPARE(row()->KindBox->currentIndex(), 0);
        start();
        mainWindowAsAlways();
        QCOMPARE(entries(frames), QStringList());
        QVERIFY(row()->StatusLabel->isHidden());
    }

    // The folder or file is typed or chosen in a dialog; a cancelled dialog changes
    // nothing, and each kind keeps its own while another is chosen.
    void targetIsTypedOrChosen()
    {
        openInspector();
        const QString frames = file(QStringLiteral("frames"));
        QVERIFY(QDir().mkpath(frames));
        // The target field is hidden while Nothing is chosen.
        QVERIFY(row()->TargetEdit->isHidden());
        chooseKeeping(StepKeepingRow::Frames);
        QVERIFY(row()->TargetEdit->isVisible());
        QCOMPARE(row()->StatusLabel->text(),
                 QStringLiteral("Type or choose the folder for the frames"));
        // No folder answer is queued, so this click behaves as a cancel and the empty target
        // stays.
        QTest::mouseClick(row()->ChooseButton, Qt::LeftButton);
        QCOMPARE(row()->target(), QString());
        shell().folderAnswers << frames;
        QTest::mouseClick(row()->ChooseButton, Qt::LeftButton);
        QCOMPARE(row()->TargetEdit->text(), frames);
        // Cancelled, opened where the frames go.
        QTest::mouseClick(row()->ChooseButton, Qt::LeftButton);
        // The third click is cancelled too; the earlier folder stays, and that dialog was opened
        // with the folder as its preset.
        QCOMPARE(row()->target(), frames);
        const QList<ScriptedShell::Call> asked = shell().callsOf(QStringLiteral("browseForFolder"));
        // Three dialogs were opened: the first cancel, the answered one and the second cancel.
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked[0].text, QStringLiteral("Keep every step as a picture in this folder:"));
        QCOMPARE(asked[2].preset, frames);

        chooseKeeping(StepKeepingRow::Video);
        // Video starts with its own empty target and does not take over the frames folder.
        QCOMPARE(row()->TargetEdit->text(), QString());
        QVERIFY(row()->VideoOptions->isVisible());
        const QString typed = file(QStringLiteral("typed.webm"));
        // A typed path counts as the target without any dialog.
        QTest::keyClicks(row()->TargetEdit, typed);
        QCOMPARE(row()->target(), typed);
        QCOMPARE(row()->StatusLabel->text(), "Every step becomes a frame of " + typed);
        // With no save answer queued this click is a cancel. The dialog still opens on the typed
        // path, which stays the target.
        QTest::mouseClick(row()->ChooseButton, Qt::LeftButton);
        QCOMPARE(shell().callsOf(QStringLiteral("saveFileDialog")).last().preset, typed);
        QCOMPARE(row()->target(), typed);

        chooseKeeping(StepKeepingRow::Frames);
        // Going back to Frames brings back the folder chosen for it earlier.
        QCOMPARE(row()->target(), frames);
        QVERIFY(row()->VideoOptions->isHidden());
        chooseKeeping(StepKeepingRow::Nothing);
        QVERIFY(row()->TargetEdit->isHidden());
        QVERIFY(row()->StatusLabel->isHidden());
    }

    // The video is made while the run goes on, with the choices of the command line,
    // and plays: n steps and the hold at the size and rate asked.
    void videoIsMadeWithTheChosenOptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("MP4") << "steps.mp4";
        QTest::newRow("WebM") << "steps.webm";
    }
    void videoIsMadeWithTheChosenOptions()
    {
        QFETCH(QString, name);
        // The encoder lives in a separate module beside the test binary, so without it the case is
        // skipped and not failed.
        if (!QFileInfo::exists(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/video/quorvane-video.so")))
            QSKIP("the video module is not built beside the tests");
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffprobe and ffmpeg are not installed (scripts/install-deps.sh --test)");
        listImages(4, QSize(64, 48));
        openInspector();
        const QString video = file(name);
        chooseKeeping(StepKeepingRow::Video, video);
        const QList<ScriptedShell::Call> asked = shell().callsOf(QStringLiteral("saveFileDialog"));
        QCOMPARE(asked.size(), 1);
        // The filter lists label and pattern pairs separated by '|', one pair for each supported
        // container.
        QCOMPARE(asked[0].fileSettings.filter,
                 QStringLiteral(
                     "MP4 video (H.264)|*.mp4|WebM video (VP9)|*.webm|Animated WebP|*.webp|"));
        QVERIFY(row()->VideoOptions->isVisible());
        // Ten frames a second, fit inside 32x32, and a hold of half a second.
        typeInto(row()->FpsBox, QStringLiteral("10"));
        typeInto(row()->SizeBox, QStringLiteral("fit:32x32"));
        typeInto(row()->HoldBox, QStringLiteral("0.5"));
        QCOMPARE(row()->FpsBox->value(), 10);
        QCOMPARE(row()->HoldBox->value(), 0.5);
        QCOMPARE(row()->StatusLabel->text(), "Every step becomes a frame of " + video);

        shell().calls.clear();
        start();
        mainWindowAsAlways();
        // 3 steps and 0.5 s of the last at 10 frames a second.
        QCOMPARE(row()->StatusLabel->text(), "Done: " + video + ", 8 frames");
        // ffmpeg decodes the whole file into the null muxer, and any error text fails the check,
        // so the video must decode from start to end.
        QString complaint;
        tool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", video, "-f", "null", "-"}, &complaint);
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        // -count_frames makes ffprobe decode every frame to count them. Fitting 64x48 into 32x32
        // keeps the 4:3 shape and gives 32x24. The count is 3 step frames plus 0.5 s × 10 fps = 5
        // hold frames, so 8.
        const QString probe = QString::fromLatin1(tool(
            QStringLiteral("ffprobe"),
            {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=width,height,r_frame_rate,nb_read_frames", "-of", "default=nw=1", video}));
        QCOMPARE(probe,
                 QStringLiteral("width=32\nheight=24\nr_frame_rate=10/1\nnb_read_frames=8\n"));

        // Show opens the folder that holds the video, which here is the fixture root.
        QTest::mouseClick(row()->ShowButton, Qt::LeftButton);
        QCOMPARE(shell().calls.last().kind, QStringLiteral("openFolder"));
        QCOMPARE(shell().calls.last().text, m_window->root.path());
    }

    // A choice that cannot work says why in the inspector before the run and after
    // it; Start runs as always and keeps nothing.
    void keepingThatCannotWorkIsRefused_data()
    {
        QTest::addColumn<int>("blendSteps"); // down from halving: 2 is the median
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("refusal");
        // Shared tail of the two median refusals; each row puts its own subject in front.
        const QString stepless = QStringLiteral(
            " keeps the steps of a run, and the median mode has none: it composes all images "
            "at once");
        // ROOT stands for the fixture root and is replaced in the test, because the root is only
        // known once the fixture exists.
        QTest::newRow("median with frames") << 2 << int(StepKeepingRow::Frames) << "ROOT/frames"
                                            << QString() << "A frames folder" + stepless;
        QTest::newRow("median with a video")
            << 2 << int(StepKeepingRow::Video) << "ROOT/v.mp4" << QString() << "A video" + stepless;
        // Only .mp4, .webm and .webp are accepted, so .avi is refused by its extension.
        QTest::newRow("unknown video type")
            << 0 << int(StepKeepingRow::Video) << "ROOT/v.avi" << QString()
            << "Cannot keep the steps: the video 'ROOT/v.avi' has an unknown type: name it "
               ".mp4, .webm or .webp";
        // A side of 0 falls outside the allowed 2 to 8192.
        QTest::newRow("a size of 0")
            << 0 << int(StepKeepingRow::Video) << "ROOT/v.mp4"
            << "fit:0x480"
            << "Cannot keep the steps: the video size 'fit:0x480' is not from 2 to 8192 "
               "pixels a side";
        // 641 is odd, and the refusal says that video frames need even sides.
        QTest::newRow("odd sides")
            << 0 << int(StepKeepingRow::Video) << "ROOT/v.mp4"
            << "641x480"
            << "Cannot keep the steps: the video size '641x480' has an odd side: video frames "
               "need even sides";
        // "gone" is never created, unlike "frames", which this test always makes.
        QTest::newRow("frames folder missing")
            << 0 << int(StepKeepingRow::Frames) << "ROOT/gone" << QString()
            << "Cannot keep the steps: the frames folder 'ROOT/gone' does not exist";
    }
    void keepingThatCannotWorkIsRefused()
    {
        QFETCH(int, blendSteps);
        QFETCH(int, kind);
        QFETCH(QString, target);
        QFETCH(QString, size);
        QFETCH(QString, refusal);
        const QString root = m_window->root.path();
        // Both the target and the expected text get the real root, so the paths in the message
        // match exactly.
        target.replace(QStringLiteral("ROOT"), root);
        refusal.replace(QStringLiteral("ROOT"), root);
        // The frames folder exists in every row, so only the "gone" row is refused for a folder
        // that does not exist.
        QVERIFY(QDir().mkpath(file(QStringLiteral("frames"))));
        listImages(3);
        openInspector();
        chooseBlend(blendSteps);
        chooseKeeping(StepKeepingRow::Kind(kind), target);
        if (!size.isEmpty())
            typeInto(row()->SizeBox, size);
        // The refusal already shows before Start is pressed.
        QCOMPARE(row()->StatusLabel->text(), refusal);

        shell().calls.clear();
        start();
        mainWindowAsAlways();
        // After the run the same refusal is still shown, and nothing was kept.
        QCOMPARE(row()->StatusLabel->text(), refusal);
        QVERIFY(row()->ShowButton->isHidden());
        // The run itself still happens: output.bmp is written and is the only file in "out".
        QCOMPARE(entries(file(QStringLiteral("out"))), QStringList{"output.bmp"});
        QCOMPARE(entries(file(QStringLiteral("frames"))), QStringList());
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("v.mp4"))));
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("v.avi"))));

        // Back to a blend with steps, or to nothing, the refusal goes.
        if (blendSteps == 2) {
            // Going back to the first blend mode, which has steps, clears the median refusal,
            // because that row's target is otherwise valid.
            chooseBlend(0);
            QVERIFY(row()->StatusLabel->text().startsWith(QLatin1String("Every step")));
        }
        // Choosing Nothing hides the status whatever was refused before.
        chooseKeeping(StepKeepingRow::Nothing);
        QVERIFY(row()->StatusLabel->isHidden());
    }

    // A target that takes nothing, or an encoder that cannot start, is told once in
    // the inspector, naming the file; the run goes on to a right output.bmp and the
    // main window shows what it always shows.
    void failuresAreToldInTheInspector_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("full"); // made a link to /dev/full
        QTest::addColumn<bool>("noEncoder");
        QTest::addColumn<QString>("told");
        // Only frame-00002.png is linked to /dev/full, so frame 1 writes normally and frame 2
        // fails with "No space left on device".
        QTest::newRow("frames on a full disk")
            << int(StepKeepingRow::Frames) << "frames/frame-00002.png" << false
            << "Cannot write ROOT/frames/frame-00002.png: No space left on device. The run "
               "goes on without it.";
        // Only the start of the message is fixed; the cause after it comes from the video writer.
        QTest::newRow("video on a full disk") << int(StepKeepingRow::Video) << "v.mp4" << false
                                              << "Cannot make the video ROOT/v.mp4: ";
        // No link here. Instead the module folder is pointed at an empty directory, so the encoder
        // cannot be loaded.
        QTest::newRow("encoder cannot start")
            << int(StepKeepingRow::Video) << QString() << true
            << "Cannot make the video ROOT/v.mp4: the video encoder cannot be loaded (";
    }
    void failuresAreToldInTheInspector()
    {
        QFETCH(int, kind);
        QFETCH(QString, full);
        QFETCH(bool, noEncoder);
        QFETCH(QString, told);
        if (!full.isEmpty() && !QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full to stand for a full disk");
        if (kind == StepKeepingRow::Video && !noEncoder &&
            !QFileInfo::exists(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/video/quorvane-video.so")))
            QSKIP("the video module is not built beside the tests");
        const QString root = m_window->root.path();
        told.replace(QStringLiteral("ROOT"), root);
        const QString frames = file(QStringLiteral("frames"));
        QVERIFY(QDir().mkpath(frames));
        if (!full.isEmpty())
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), file(full)));
        QTemporaryDir noModule;
        if (noEncoder)
            VideoWriter::useModuleFolderForTesting(noModule.path());
        // The guard resets the module folder even when a QVERIFY returns early, so later tests
        // load the real module again.
        const auto restore = qScopeGuard([] { VideoWriter::useModuleFolderForTesting(QString()); });

        const QList<QImage> images = listImages(4);
        openInspector();
        const QString video = file(QStringLiteral("v.mp4"));
        chooseKeeping(StepKeepingRow::Kind(kind), kind == StepKeepingRow::Frames ? frames : video);
        start();
        mainWindowAsAlways();
        // A failed keep does not change the composite in output.bmp.
        QCOMPARE(readBitmap(output()), runningComposite(images));
        const QString shown = row()->StatusLabel->text();
        QVERIFY2(shown.startsWith(told), qPrintable(shown));
        QVERIFY2(shown.endsWith(QLatin1String(". The run goes on without it.")), qPrintable(shown));
        // The root appears exactly once, so the file is named once and the message is not
        // repeated.
        QCOMPARE(shown.count(root), 1);
        if (kind == StepKeepingRow::Frames) {
            // Frames stop at the first that fails; the one before it is whole and shown.
            QCOMPARE(entries(frames), QStringList{"frame-00001.png"});
            // Frame 1 is the composite of the first two images.
            QCOMPARE(Surface::fromImage(QImage(frames + QStringLiteral("/frame-00001.png"))),
                     runningComposite(images.mid(0, 2)));
            QVERIFY(row()->ShowButton->isVisible());
        } else {
            // isSymLink is checked separately because exists() follows links, and a link to
            // /dev/full would still exist; both the file and the link must be gone.
            QVERIFY2(!QFileInfo(video).isSymLink() && !QFileInfo::exists(video),
                     "a failed video is removed");
            QVERIFY(row()->ShowButton->isHidden());
            if (!full.isEmpty())
                QVERIFY2(shown.contains(QLatin1String("No space left on device")),
                         qPrintable(shown));
        }
    }
};

// QTEST_MAIN builds the application object and runs every private slot above as a test, with the
// _data slots supplying rows.
QTEST_MAIN(TestInspectorSteps)
#include "tst_inspectorsteps.moc"
