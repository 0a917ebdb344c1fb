// bench_window_run ROUNDS OUTPUT_FOLDER IMAGE...
// Times the window's overlay run (the real window on the offscreen platform, real
// yields and progress bars), once with the inspector closed and once with it open
// (its table and a new preview after every step), against the same run without a
// window, interleaved round by round, and prints the medians and their ratios, of
// the wall time and of the process's processor time (which the other programs of a
// busy machine disturb less).
#include "app/Form1.h"
#include "app/Inspector.h"
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "common/Product.h"
#include "overlay/OverlayRun.h"
#include "platform/imageio/PictureHeaderCache.h"
#include "platform/imageio/Surface.h"
#include "platform/system/ConsoleShell.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/QtShell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

// The desktop seam with real yields; its boxes are recorded instead of shown, so
// that the "Done." box does not wait for a click.
class RecordingShell : public QtShell {
public:
    int messageBox(const QString &text, int style, const QString &) override
    {
        messages << text;
        return (style & 7) == YesNo ? No : Ok;
    }
    QStringList messages;
};

// Processor time of every thread of this process so far, in milliseconds.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Wall and processor time of one run.
struct Times {
    std::vector<double> wall, cpu;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_window_run ROUNDS OUTPUT_FOLDER IMAGE...\n");
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    const int rounds = std::max(1, args[0].toInt());
    const QString &folder = args[1];
    const QStringList images = args.mid(2);

    QTemporaryDir home;
    SettingsStore settings(home.filePath(QStringLiteral("settings.ini")));
    RecordingShell windowShell;
    Form1 form(windowShell, settings);
    form.Form_Load();
    form.show();
    for (const QString &image : images)
        form.ListView1->append(image);
    form.Text1->setText(folder);
    QCoreApplication::processEvents();

    // Opened once so that its table has read the list's headers before timing.
    form.mnuInspector_Click();
    Inspector *inspector = form.inspector();
    if (!inspector)
        return 1;
    while (inspector->headers().busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    inspector->close();
    QCoreApplication::processEvents();

    ConsoleShell consoleShell;
    consoleShell.setApplicationTitle(QLatin1String(Product::Name));
    StringItemList list(images);
    ProgressRecorder bar1, bar2;
    PointerRecorder pointer;
    Surface P(DesignSurfaceWidth, DesignSurfaceHeight);
    Surface P2(DesignSurfaceWidth, DesignSurfaceHeight);
    Surface P3(DesignSurfaceWidth, DesignSurfaceHeight);
    const auto outputFolder = [&folder] { return folder; };
    OverlayContext headless{.shell = consoleShell,
                            .list = list,
                            .outputFolder = outputFolder,
                            .bar1 = bar1,
                            .bar2 = bar2,
                            .pointer = pointer,
                            .P = P,
                            .P2 = P2,
                            .P3 = P3};

    Times window, inspected, headlessTimes;
    const auto timed = [](Times &times, const auto &run) {
        QElapsedTimer timer;
        const double cpuBefore = cpuMs();
        timer.start();
        const bool ok = run();
        times.wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        times.cpu.push_back(cpuMs() - cpuBefore);
        return ok;
    };
    const auto windowRun = [&](bool withInspector) {
        if (withInspector)
            inspector->open(form, false);
        else
            inspector->close();
        QCoreApplication::processEvents();
        windowShell.messages.clear();
        return timed(withInspector ? inspected : window, [&] {
            form.PushButton2->click();
            if (windowShell.messages == QStringList{QStringLiteral("Done.")})
                return true;
            std::fprintf(stderr, "window run: %s\n",
                         qPrintable(windowShell.messages.join(QStringLiteral(" | "))));
            return false;
        });
    };
    for (int round = 0; round < rounds; ++round) {
        if (!timed(headlessTimes, [&] {
                const OverlayOutcome outcome = RunOverlay(headless);
                return outcome.done && outcome.failureReports == 0;
            }))
            return 1;
        // Which window run comes first alternates, so neither always follows the other.
        const bool inspectedFirst = round % 2 == 1;
        if (!windowRun(inspectedFirst) || !windowRun(!inspectedFirst))
            return 1;
        std::printf("round %d: headless %.1f ms, window %.1f ms, window with inspector %.1f ms "
                    "(processor %.1f, %.1f, %.1f ms)\n",
                    round + 1, headlessTimes.wall.back(), window.wall.back(), inspected.wall.back(),
                    headlessTimes.cpu.back(), window.cpu.back(), inspected.cpu.back());
    }
    const double hc = median(headlessTimes.cpu), wc = median(window.cpu),
                 ic = median(inspected.cpu);
    std::printf("processor time: headless %.1f ms, window %.1f ms, window with inspector %.1f ms; "
                "window/headless %.2f, window with inspector/headless %.2f\n",
                hc, wc, ic, wc / hc, ic / hc);
    const double h = median(headlessTimes.wall), w = median(window.wall),
                 i = median(inspected.wall);
    std::printf("median: headless %.1f ms, window %.1f ms, window with inspector %.1f ms\n", h, w,
                i);
    std::printf("window/headless %.2f, window with inspector/headless %.2f\n", w / h, i / h);
    return 0;
}
