// bench_window_run ROUNDS OUTPUT_FOLDER IMAGE...
// Times the window's overlay run (the real window on the offscreen platform, real
// yields and progress bars) against the same run without a window, interleaved,
// and prints the median of each and their ratio.
#include "app/Form1.h"
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "common/Product.h"
#include "overlay/OverlayRun.h"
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

    ConsoleShell consoleShell;
    consoleShell.setApplicationTitle(QLatin1String(Product::Name));
    StringItemList list(images);
    ProgressRecorder bar1, bar2;
    PointerRecorder pointer;
    Surface P(DesignSurfaceWidth, DesignSurfaceHeight);
    Surface P2(DesignSurfaceWidth, DesignSurfaceHeight);
    Surface P3(DesignSurfaceWidth, DesignSurfaceHeight);
    const auto outputFolder = [&folder] { return folder; };
    OverlayContext headless{consoleShell, list, outputFolder, bar1, bar2, pointer, P, P2, P3};

    std::vector<double> windowMs, headlessMs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const OverlayOutcome outcome = RunOverlay(headless);
        headlessMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!outcome.done || outcome.failureReports != 0)
            return 1;

        windowShell.messages.clear();
        timer.start();
        form.PushButton2->click();
        windowMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (windowShell.messages != QStringList{QStringLiteral("Done.")}) {
            std::fprintf(stderr, "window run: %s\n",
                         qPrintable(windowShell.messages.join(QStringLiteral(" | "))));
            return 1;
        }
        std::printf("round %d: headless %.1f ms, window %.1f ms\n", round + 1, headlessMs.back(),
                    windowMs.back());
    }
    const double h = median(headlessMs), w = median(windowMs);
    std::printf("median: headless %.1f ms, window %.1f ms, window/headless %.2f\n", h, w, w / h);
    return 0;
}
