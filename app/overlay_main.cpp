// quorvane-overlay OUTPUT_FOLDER IMAGE...
// Runs the window's overlay run without a window: messages and failure reports go
// to stderr, progress too when stderr is a terminal.
#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "common/Product.h"
#include "overlay/OverlayRun.h"
#include "platform/imageio/Surface.h"
#include "platform/system/ConsoleShell.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// Both bars drawn on one terminal line, redrawn when a shown figure changes.
class TerminalBars {
public:
    class Bar : public ProgressIndicator {
    public:
        explicit Bar(TerminalBars &owner) : m_owner(owner) {}
        void setProgress(double value) override
        {
            m_value = value;
            const int shown = int(std::lround(value));
            if (shown != m_shown) {
                m_shown = shown;
                m_owner.draw();
            }
        }
        double progress() const override { return m_value; }
        void setCaption(const QString &caption) override
        {
            m_caption = caption;
            m_owner.draw();
        }
        QString caption() const override { return m_caption; }
        int shown() const { return m_shown; }

    private:
        TerminalBars &m_owner;
        double m_value = 0;
        int m_shown = 0;
        QString m_caption = QStringLiteral("Progress Bar");
    };

    explicit TerminalBars(bool enabled) : m_enabled(enabled) {}
    ~TerminalBars()
    {
        if (m_enabled)
            std::fprintf(stderr, "\r\033[K");
    }

    Bar bar1{*this};
    Bar bar2{*this};

private:
    void draw() const
    {
        if (!m_enabled)
            return;
        const QString line = QStringLiteral("%1 %2%  |  %3%")
                                 .arg(bar1.caption())
                                 .arg(bar1.shown())
                                 .arg(bar2.shown());
        std::fprintf(stderr, "\r\033[K%s", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }

    bool m_enabled;
};

int usage()
{
    std::fprintf(stderr, "usage: quorvane-overlay OUTPUT_FOLDER IMAGE...\n"
                         "Overlays the images in order and writes OUTPUT_FOLDER/output.bmp.\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h"))
        return usage();

    ConsoleShell shell;
    shell.setApplicationTitle(QLatin1String(Product::Name));
    StringItemList list(args.mid(1));
    TerminalBars bars(isatty(STDERR_FILENO));
    PointerRecorder pointer;
    Surface P(DesignSurfaceWidth, DesignSurfaceHeight);
    Surface P2(DesignSurfaceWidth, DesignSurfaceHeight);
    Surface P3(DesignSurfaceWidth, DesignSurfaceHeight);
    const QString folder = args.first();
    OverlayContext context{
        shell, list, [folder] { return folder; }, bars.bar1, bars.bar2, pointer, P, P2, P3};
    try {
        const OverlayOutcome outcome = RunOverlay(context);
        return outcome.done && outcome.failureReports == 0 ? 0 : 1;
    } catch (...) {
        // A failure that escaped the run is reported like any other, never an abort.
        ReportEscapedFailure(&shell);
        return 1;
    }
}
