#include "overlay/OverlayRun.h"

#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "common/PathRoutines.h"
#include "common/Shell.h"
#include "overlay/BlendKernel.h"
#include "overlay/Combiner.h"
#include "platform/imageio/BitmapEncoder.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/PictureLoader.h"
#include "platform/imageio/Surface.h"
#include "platform/system/FileReplacement.h"

#include <QSize>

#include <algorithm>
#include <memory>
#include <thread>

OverlayOutcome RunOverlay(OverlayContext &c)
{
    // Statement numbers below are the line numbers the failure report names.
    ReportAndGoOn step(c.shell,
                       FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click")));
    OverlayOutcome outcome;
    bool stop = false;
    const auto inHand = [&c](const QString &path) {
        if (c.fileInHand)
            c.fileInHand(path);
    };

    step(10, [&] {
        if (c.list.count() == 0) {
            c.shell.messageBox(QStringLiteral("No files added."));
            stop = true;
        }
    });
    if (stop)
        return outcome;
    step(20, [&] {
        if (c.list.count() == 1) {
            c.shell.messageBox(QStringLiteral("Must have at least two image to overlay."));
            stop = true;
        }
    });
    if (stop)
        return outcome;
    step(30, [&] {
        if (!Main::FolderExists(c.outputFolder())) {
            c.shell.messageBox(
                QStringLiteral("Folder does not exist. Please select another folder."));
            stop = true;
        }
    });
    if (stop)
        return outcome;

    QString outputPath;
    step(40,
         [&] { outputPath = Main::CollapseBackslashes(c.outputFolder() + u'/' + OutputFileName); });
    // The modes that weigh every image; none for the halving blend.
    std::unique_ptr<Combiner> combiner;
    step(41, [&] { combiner = Combiner::make(c.blend, c.outputFolder()); });
    // Readable images combined so far, in those modes: an unreadable one is left out,
    // and the first readable one sets the canvas.
    int combined = 0;
    int n = 0;
    // After a blend made in place, P holds the composite and P3 is stale until the
    // run ends: copying the composite every step would cost as much as the blend.
    bool composedInP = false;
    // A pixel block the workers are done with, for the copy into P3 at the end.
    Surface spare;
    bool copiedAhead = false;
    {
        // Decodes the next entries on the other cores while the current one is
        // blended and written. Each entry's text is still read at its own turn, and a
        // decode made for another text, or from a file that has changed since, is
        // not used.
        PictureLoader loader;
        // Only a head start: the entry's own turn reads and reports.
        ReportAndGoOn headStart(c.shell, QString(), ReportAndGoOn::Silent);
        // The first two entries start while the old output is removed: the second as
        // soon as the first one's header has given the canvas.
        headStart(0, [&] { loader.prefetchFirstAndNext(c.list.text(1), c.list.text(2)); });
        // Each save overwrites the file the one before displaced, where it can.
        ReplacementSeries outputs(outputPath);
        inHand(outputPath);
        step(50, [&] {
            // The old output's storage is where the first save goes, where the series
            // can take it; its name goes all the same.
            if (outputs.setAsideOld()) {
                c.shell.yieldEvents();
                return;
            }
            // A synced old output takes long to give back: not on this thread.
            const HeldFile oldOutput(outputPath);
            Main::DeleteFileIfPresent(c.shell, outputPath);
        });
        inHand({});
        step(60, [&] { n = c.list.count(); });

        // Images after the first only show inside the canvas, the first image's
        // size: nothing outside it is decoded.
        const auto canvas = [&] { return QSize(c.P.width(), c.P.height()); };
        const auto prefetchAfter = [&](int entry) {
            headStart(0, [&] {
                QStringList next;
                const int last = std::min({n, c.list.count(), entry + PictureLoader::Workers});
                for (int e = entry + 1; e <= last; ++e)
                    next << c.list.text(e);
                loader.prefetch(next, canvas());
            });
        };

        for (int i = 1; i <= n; ++i) {
            QString path;
            step(71, [&] { path = c.list.text(i); });
            step(72, [&] {
                const int count = c.list.count();
                if (count == 0)
                    Raise(Err::DivisionByZero);
                c.bar1.setProgress(double(i) / double(count) * 100.0);
            });
            step(73, [&] {
                c.bar1.setCaption(QStringLiteral("Processing: ") + Main::GetFileName(path));
            });
            step(74, [&] { c.shell.yieldEvents(); });
            step(75, [&] { c.pointer.setMousePointer(PointerHost::Hourglass); });
            // The next ones are decoded once the canvas is known.
            inHand(path);
            const bool asBase = combiner ? combined == 0 : i == 1;
            bool loaded = false;
            step(76, [&] {
                if (asBase)
                    loader.load(path, c.P);
                else
                    loader.load(path, c.P2, canvas());
                loaded = true;
            });
            inHand({});
            prefetchAfter(i);
            if (combiner && loaded && asBase) {
                inHand(path);
                step(771, [&] {
                    combiner->start(c.P);
                    ++combined;
                });
                inHand({});
            }
            if (i >= 2) {
                // What P3 held shows in the result only where a failing blend stops
                // early; otherwise the blend may as well be made in P. The other modes
                // always make it in P.
                const bool inPlace = combiner || composedInP || BlendSetsEveryPixel(c.P);
                // The median is made, and saved, once: at the last image.
                bool last = i == n;
                const bool once = combiner && !combiner->resultEachStep();
                if (once && !last)
                    last = c.stopRequested && c.stopRequested();
                inHand(path);
                const bool blended = step(771, [&] {
                    if (!combiner) {
                        BlendPictures(c.P, c.P2, inPlace ? c.P : c.P3, c.bar2, c.shell);
                        return;
                    }
                    if (loaded && !asBase) {
                        combiner->add(c.P, c.P2, c.bar2, c.shell);
                        ++combined;
                    }
                    if (once && last && combined > 0)
                        combiner->finish(c.P, c.bar2, c.shell);
                });
                inHand({});
                step(772, [&] {
                    if (inPlace)
                        composedInP = true;
                    else
                        c.P = c.P3;
                });
                // The copy into P3 the run ends with is made while the last output
                // goes to disk, where it needs no fresh memory and so cannot fail.
                std::jthread copying; // joined however this step is left
                Surface *copy = nullptr;
                if (i == n && composedInP) {
                    const qsizetype needed = c.P.byteCount();
                    if (c.P3.byteCount() >= needed) {
                        copy = &c.P3;
                    } else {
                        spare = loader.takeSpare();
                        if (spare.byteCount() >= needed && spare.byteCount() / 2 <= needed)
                            copy = &spare;
                    }
                    // Without a thread to be had the copy is made at the end as ever.
                    if (copy)
                        headStart(0, [&] { copying = std::jthread([copy, &c] { *copy = c.P; }); });
                }
                // Only the last output has to survive a crash of the system; each
                // earlier one is replaced moments later.
                last = last || (c.stopRequested && c.stopRequested());
                // Nothing to save before a first readable image, nor a median before
                // its end or after a failed pass.
                const bool saving = !combiner || (combined > 0 && (!once || (last && blended)));
                bool saved = false;
                inHand(outputPath);
                step(773, [&] {
                    if (!saving)
                        return;
                    BitmapEncoder::Save(composedInP ? c.P : c.P3, outputs,
                                        last ? Sync::ToDisk : Sync::Later);
                    saved = true;
                });
                inHand({});
                if (copying.joinable()) {
                    copying.join();
                    if (copy == &spare)
                        std::swap(c.P3, spare);
                    copiedAhead = true;
                }
                if (saved && c.stepSaved) {
                    try {
                        c.stepSaved(composedInP ? c.P : c.P3, outputPath, i, n);
                    } catch (...) {
                        // A watcher never changes the run.
                    }
                }
                if (last)
                    break;
            }
        }
        if (composedInP && !copiedAhead)
            spare = loader.takeSpare();
    }
    // The workers' surfaces are gone by now, so this copy does not raise the peak;
    // into a block a worker left it costs no fresh memory at all. It completes the
    // last image's step, and fails as that step would, leaving P3 as it was.
    step(772, [&] {
        if (!composedInP || copiedAhead)
            return;
        const qsizetype needed = c.P.byteCount();
        if (c.P3.byteCount() < needed && spare.byteCount() >= needed &&
            spare.byteCount() / 2 <= needed)
            std::swap(c.P3, spare);
        c.P3 = c.P;
    });

    step(80, [&] { c.pointer.setMousePointer(PointerHost::Default); });
    step(90, [&] {
        c.bar1.setProgress(0);
        c.bar1.setCaption(QStringLiteral("Progress Bar"));
        c.bar2.setProgress(0);
        c.bar2.setCaption(QStringLiteral("Progress Bar"));
    });
    step(100, [&] { c.shell.messageBox(QStringLiteral("Done.")); });
    outcome.done = true;
    outcome.failureReports = step.reportCount();
    return outcome;
}
