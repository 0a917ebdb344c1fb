#include "overlay/OverlayRun.h"

#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "common/PathRoutines.h"
#include "common/Shell.h"
#include "overlay/BlendKernel.h"
#include "overlay/Combiner.h"
#include "overlay/CompositeStore.h"
#include "platform/imageio/BitmapEncoder.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/PictureLoader.h"
#include "platform/imageio/Surface.h"
#include "platform/system/FileReplacement.h"

#include <QSize>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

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
    // The base into P, the others into P2, cut to the canvas.
    void load(bool intoBase, const QString &path)
    {
        if (intoBase)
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

// Calls a watcher; a watcher never changes the run.
template <class Watcher, class... Args> void tell(const Watcher &watcher, Args &&...args)
{
    if (!watcher)
        return;
    try {
        watcher(std::forward<Args>(args)...);
    } catch (...) {
    }
}

// The run's numbered statements: each runs through one reporter that tells the
// watchers which entry a failure report belongs to and goes on.
class RunSteps {
public:
    explicit RunSteps(OverlayContext &c)
        : m_c(c),
          m_location(FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click"))),
          m_step(c.shell, m_location, [this](const Failure &failure, int line) {
              tell(m_c.failureReported, m_entryInHand,
                   FailureReportText(failure, m_location, line));
              return Verdict::Report;
          })
    {
    }

    template <class Statement> void operator()(int line, Statement &&statement)
    {
        m_step(line, std::forward<Statement>(statement));
    }
    // A statement that works on one file: the console names it before a failure report.
    template <class Statement> void on(const QString &file, int line, Statement &&statement)
    {
        tell(m_c.fileInHand, file);
        m_step(line, std::forward<Statement>(statement));
        tell(m_c.fileInHand, QString());
    }
    // A check that shows its message and stops the run; one that fails goes on.
    template <class Holds> bool refuses(int line, const QString &message, Holds &&holds)
    {
        bool stop = false;
        m_step(line, [&] {
            if (holds()) {
                m_c.shell.messageBox(message);
                stop = true;
            }
        });
        return stop;
    }
    // Whose load or blend the next failures belong to; 0 for none (the output's).
    void imageInHand(int image)
    {
        m_entryInHand = image;
        tell(m_c.imageInHand, image);
    }
    void outputInHand() { m_entryInHand = 0; }
    int reportCount() const { return m_step.reportCount(); }

private:
    OverlayContext &m_c;
    const QString m_location;
    int m_entryInHand = 0;
    ReportAndGoOn m_step; // last: its policy reads the members above
};

// How the images meet: the halving blend, or a combiner of another mode, which
// leaves an unreadable entry out (its first readable image is the base) and may
// know its result only at the end.
class Combining {
public:
    explicit Combining(std::unique_ptr<Combiner> combiner) : m_combiner(std::move(combiner)) {}

    // Whether entry i is loaded into P as the base rather than into P2.
    bool asBase(int i) const { return m_combiner ? m_combined == 0 : i == 1; }
    // Whether a loaded base starts a combiner (the halving blend needs no start).
    bool startsWith(bool loaded, bool asBase) const { return m_combiner && loaded && asBase; }
    void start(Surface &P)
    {
        m_combiner->start(P);
        ++m_combined;
    }
    // Whether the result is made once, at the last image or a stop (the median).
    bool once() const { return m_combiner && !m_combiner->resultEachStep(); }
    // Whether the blend may be made in P: the other modes always make it there.
    bool inPlace(const Surface &P) const { return m_combiner || BlendSetsEveryPixel(P); }
    // Combines the incoming P2 (when it was read and is not the base) into blended.
    void combine(OverlayContext &c, Surface &blended, bool incoming, bool last)
    {
        if (!m_combiner) {
            BlendPictures(c.P, c.P2, blended, c.bar2, c.shell);
            return;
        }
        if (incoming) {
            m_combiner->add(c.P, c.P2, c.bar2, c.shell);
            ++m_combined;
        }
        if (once() && last && m_combined > 0)
            m_combiner->finish(c.P, c.bar2, c.shell);
    }
    // Whether this step has a result to save: none before a first readable image,
    // nor a median before its end or after a failed pass.
    bool hasResult(bool last, bool madeWhole) const
    {
        return !m_combiner || (m_combined > 0 && (!once() || (last && madeWhole)));
    }

private:
    std::unique_ptr<Combiner> m_combiner; // none for the halving blend
    int m_combined = 0;                   // readable images combined so far
};

bool stopRequested(const OverlayContext &c)
{
    return c.stopRequested && c.stopRequested();
}

} // namespace

OverlayOutcome RunOverlay(OverlayContext &c)
{
    // Statement numbers below are the line numbers the failure report names.
    RunSteps step(c);
    if (step.refuses(10, QStringLiteral("No files added."), [&] { return c.list.count() == 0; }) ||
        step.refuses(20, QStringLiteral("Must have at least two image to overlay."),
                     [&] { return c.list.count() == 1; }) ||
        step.refuses(30, QStringLiteral("Folder does not exist. Please select another folder."),
                     [&] { return !Main::FolderExists(c.outputFolder()); }))
        return {};

    QString outputPath;
    step(40,
         [&] { outputPath = Main::CollapseBackslashes(c.outputFolder() + u'/' + OutputFileName); });
    std::unique_ptr<Combiner> combiner;
    step(41, [&] { combiner = Combiner::make(c.blend, c.outputFolder()); });
    Combining combining(std::move(combiner));
    int n = 0;
    CompositeStore store(c.P, c.P3);
    {
        LookAhead lookAhead(c);
        lookAhead.startFirstTwo();
        // Each save overwrites the file the one before displaced, where it can.
        ReplacementSeries outputs(outputPath);
        step.on(outputPath, 50, [&] {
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
            step.imageInHand(i);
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
            const bool asBase = combining.asBase(i);
            bool loaded = false;
            step.on(path, 76, [&] {
                lookAhead.load(asBase, path);
                loaded = true;
            });
            // The next ones are decoded once the canvas is known.
            lookAhead.prefetchAfter(i, n);
            if (combining.startsWith(loaded, asBase))
                step.on(path, 771, [&] { combining.start(c.P); });
            if (i < 2)
                continue;

            // P2 is combined into the composite here. What P3 held shows in the
            // result only where a failing blend stops early; otherwise the blend may
            // as well be made in P.
            Surface &blended = store.blendOutput(combining.inPlace(c.P));
            bool last = i == n || (combining.once() && stopRequested(c));
            bool madeWhole = false;
            step.on(path, 771, [&] {
                combining.combine(c, blended, loaded && !asBase, last);
                madeWhole = true;
            });
            step(772, [&] { store.takeBlend(); });
            // Without a thread to be had, the copy is made at the end as ever.
            if (i == n)
                lookAhead.headStart([&] { store.startCopy(lookAhead.spares()); });
            // Only the last output has to survive a crash of the system; each
            // earlier one is replaced moments later.
            last = last || stopRequested(c);
            const bool saving = combining.hasResult(last, madeWhole);
            bool saved = false;
            step.outputInHand();
            step.on(outputPath, 773, [&] {
                if (!saving)
                    return;
                BitmapEncoder::Save(store.composite(), outputs, last ? Sync::ToDisk : Sync::Later);
                saved = true;
            });
            store.joinCopy();
            if (saved)
                tell(c.stepSaved, store.composite(), outputPath, i, n);
            if (last)
                break;
        }
        step.imageInHand(0);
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
