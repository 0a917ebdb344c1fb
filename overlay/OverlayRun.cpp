#include "overlay/OverlayRun.h"

#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "common/PathRoutines.h"
#include "common/Shell.h"
#include "overlay/BlendKernel.h"
#include "overlay/CompositeStore.h"
#include "platform/imageio/BitmapEncoder.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/PictureLoader.h"
#include "platform/imageio/Surface.h"
#include "platform/system/FileReplacement.h"

#include <QSize>

#include <algorithm>
#include <utility>

namespace {

void tellSaved(const OverlayContext &c, const Surface &saved, const QString &path, int image,
               int images)
{
    if (!c.stepSaved)
        return;
    try {
        c.stepSaved(saved, path, image, images);
    } catch (...) {
        // A watcher never changes the run.
    }
}

// The run's look-ahead: decodes the next entries on the other cores while the
// current one is blended and written. Each entry's text is still read at its own
// turn, and a decode made for another text, or from a file that has changed since,
// is not used; so the head start never reports anything itself.
class LookAhead {
public:
    explicit LookAhead(OverlayContext &c)
        : m_c(c), m_headStart(c.shell, QString(), ReportAndGoOn::Silent)
    {
    }

    // The first two entries start at once: the second as soon as the first one's
    // header has given the canvas.
    void startFirstTwo()
    {
        m_headStart(0, [&] { m_loader.prefetchFirstAndNext(m_c.list.text(1), m_c.list.text(2)); });
    }
    // Image i of the run: the first into P, the others into P2, cut to the canvas.
    void load(int i, const QString &path)
    {
        if (i == 1)
            m_loader.load(path, m_c.P);
        else
            m_loader.load(path, m_c.P2, canvas());
    }
    // The entries after this one, up to n, once the canvas is known.
    void prefetchAfter(int entry, int n)
    {
        m_headStart(0, [&] {
            QStringList next;
            const int last = std::min({n, m_c.list.count(), entry + PictureLoader::Workers});
            for (int e = entry + 1; e <= last; ++e)
                next << m_c.list.text(e);
            m_loader.prefetch(next, canvas());
        });
    }
    // What a worker holds and no longer needs.
    CompositeStore::SpareSource spares()
    {
        return [this] { return m_loader.takeSpare(); };
    }
    // Runs what only helps: a failure goes without a word.
    template <class Statement> void headStart(Statement &&statement)
    {
        m_headStart(0, std::forward<Statement>(statement));
    }

private:
    // Images after the first only show inside the canvas, the first image's size:
    // nothing outside it is decoded.
    QSize canvas() const { return QSize(m_c.P.width(), m_c.P.height()); }

    OverlayContext &m_c;
    PictureLoader m_loader;
    ReportAndGoOn m_headStart;
};

} // namespace

OverlayOutcome RunOverlay(OverlayContext &c)
{
    // Statement numbers below are the line numbers the failure report names.
    const QString location =
        FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click"));
    int entryInHand = 0; // whose load or blend a failure belongs to
    ReportAndGoOn step(
        c.shell, location, [&c, &location, &entryInHand](const Failure &failure, int line) {
            if (c.failureReported) {
                try {
                    c.failureReported(entryInHand, FailureReportText(failure, location, line));
                } catch (...) {
                    // A watcher never changes the run.
                }
            }
            return Verdict::Report;
        });
    // A step that works on one file: the console names it before a failure report.
    const auto stepOn = [&](const QString &file, int line, const auto &statement) {
        if (c.fileInHand)
            c.fileInHand(file);
        step(line, statement);
        if (c.fileInHand)
            c.fileInHand({});
    };
    // A check that shows its message and stops the run; one that fails goes on.
    const auto refuses = [&](int line, const QString &message, const auto &holds) {
        bool stop = false;
        step(line, [&] {
            if (holds()) {
                c.shell.messageBox(message);
                stop = true;
            }
        });
        return stop;
    };
    const auto imageInHand = [&c, &entryInHand](int image) {
        entryInHand = image;
        if (c.imageInHand) {
            try {
                c.imageInHand(image);
            } catch (...) {
                // A watcher never changes the run.
            }
        }
    };

    if (refuses(10, QStringLiteral("No files added."), [&] { return c.list.count() == 0; }) ||
        refuses(20, QStringLiteral("Must have at least two image to overlay."),
                [&] { return c.list.count() == 1; }) ||
        refuses(30, QStringLiteral("Folder does not exist. Please select another folder."),
                [&] { return !Main::FolderExists(c.outputFolder()); }))
        return {};

    QString outputPath;
    step(40,
         [&] { outputPath = Main::CollapseBackslashes(c.outputFolder() + u'/' + OutputFileName); });
    int n = 0;
    CompositeStore store(c.P, c.P3);
    {
        LookAhead lookAhead(c);
        lookAhead.startFirstTwo();
        // Each save overwrites the file the one before displaced, where it can.
        ReplacementSeries outputs(outputPath);
        stepOn(outputPath, 50, [&] {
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
        step(60, [&] { n = c.list.count(); });

        // Outside the loop: an entry that cannot be read leaves the one before it,
        // which is then shown and loaded again.
        QString path;
        for (int i = 1; i <= n; ++i) {
            imageInHand(i);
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
            stepOn(path, 76, [&] { lookAhead.load(i, path); });
            // The next ones are decoded once the canvas is known.
            lookAhead.prefetchAfter(i, n);
            if (i < 2)
                continue;

            // P2 is combined into the composite here. What P3 held shows in the
            // result only where a failing blend stops early; otherwise the blend may
            // as well be made in P.
            Surface &blended = store.blendOutput(BlendSetsEveryPixel(c.P));
            stepOn(path, 771, [&] { BlendPictures(c.P, c.P2, blended, c.bar2, c.shell); });
            step(772, [&] { store.takeBlend(); });
            // Without a thread to be had, the copy is made at the end as ever.
            if (i == n)
                lookAhead.headStart([&] { store.startCopy(lookAhead.spares()); });
            // Only the last output has to survive a crash of the system; each
            // earlier one is replaced moments later.
            const bool last = i == n || (c.stopRequested && c.stopRequested());
            bool saved = false;
            // A failed save is the output's, not the entry's.
            entryInHand = 0;
            stepOn(outputPath, 773, [&] {
                BitmapEncoder::Save(store.composite(), outputs, last ? Sync::ToDisk : Sync::Later);
                saved = true;
            });
            store.joinCopy();
            if (saved)
                tellSaved(c, store.composite(), outputPath, i, n);
            if (last)
                break;
        }
        imageInHand(0);
        store.keepSpare(lookAhead.spares());
    }
    // The workers' surfaces are gone by now, so this copy does not raise the peak.
    // It completes the last image's step, and fails as that step would.
    step(772, [&] { store.finish(); });

    step(80, [&] { c.pointer.setMousePointer(PointerHost::Default); });
    step(90, [&] {
        c.bar1.setProgress(0);
        c.bar1.setCaption(RestCaption);
        c.bar2.setProgress(0);
        c.bar2.setCaption(RestCaption);
    });
    step(100, [&] { c.shell.messageBox(QStringLiteral("Done.")); });
    return {.done = true, .failureReports = step.reportCount()};
}
