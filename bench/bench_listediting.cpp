// Every list editing command on a window whose list holds a thousand entries,
// each followed by the view's own relayout and repaint, as the user would see it;
// the last argument 1 runs it with the inspector open, its table following the
// list (headers read on its worker, answers handled as they come).
#include "app/Form1.h"
#include "app/Inspector.h"
#include "imagelist/ImageList.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "tests/support/ScriptedShell.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Entries = 1000;

struct Window {
    QTemporaryDir dir;
    ScriptedShell shell;
    SettingsStore settings{dir.filePath(QStringLiteral("q.ini"))};
    Form1 form{shell, settings};

    explicit Window(bool inspected)
    {
        shell.programFolderPath = dir.path();
        form.Form_Load();
        form.cursorPosition = [] { return QPoint(0, 330); };
        form.show();
        if (inspected)
            form.mnuInspector_Click();
        refill();
    }
    void refill()
    {
        form.ListView1->clear();
        for (int i = 1; i <= Entries; ++i)
            form.ListView1->append(QStringLiteral("/home/user/Pictures/holiday/img_%1.jpg").arg(i));
        settle();
    }
    // The inspector's headers are read on its worker meanwhile: the processor
    // time counts that thread too, the real time only what the window waits for.
    void settle() { QCoreApplication::processEvents(); }
    ListView &list() { return *form.ListView1; }
    void mouse(QEvent::Type type, Qt::MouseButtons buttons, QPoint at)
    {
        QMouseEvent event(type, at, list().viewport()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(list().viewport(), &event);
    }
};

Window &window(bool inspected)
{
    static Window plain(false);
    static Window withInspector(true);
    return inspected ? withInspector : plain;
}

// Moves the entry at `position` down and back up again.
void BM_MoveDownAndUp(benchmark::State &state)
{
    Window &w = window(state.range(1));
    const int position = int(state.range(0));
    w.list().select(position);
    for (auto _ : state) {
        w.form.PushButton6_Click();
        w.settle();
        w.form.PushButton5_Click();
        w.settle();
    }
    if (w.list().selectedPosition() != position || !w.shell.calls.isEmpty())
        state.SkipWithError("the moves did not return to the start");
}
BENCHMARK(BM_MoveDownAndUp)->ArgsProduct({{1, 500, Entries - 1}, {0, 1}});

// Deletes the selected entry and puts it back.
void BM_DeleteKey(benchmark::State &state)
{
    Window &w = window(state.range(1));
    const int position = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        w.list().select(position);
        const QString text = w.list().text(position);
        state.ResumeTiming();
        w.form.ListView1_KeyDown(46, 0);
        w.settle();
        state.PauseTiming();
        w.list().insert(position, text);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteKey)->ArgsProduct({{1, Entries}, {0, 1}});

void BM_ClearList(benchmark::State &state)
{
    Window &w = window(state.range(0));
    for (auto _ : state) {
        w.form.PushButton10_Click();
        w.settle();
        state.PauseTiming();
        w.refill();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClearList)->Arg(0)->Arg(1);

// One drag move event over the neighbouring entry, back and forth, deep in the list.
void BM_DragMove(benchmark::State &state)
{
    Window &w = window(state.range(0));
    ListView &list = w.list();
    list.scrollToBottom();
    w.settle();
    const QPoint first = list.visualItemRect(list.topLevelItem(Entries - 3)).center();
    const QPoint second = list.visualItemRect(list.topLevelItem(Entries - 2)).center();
    w.mouse(QEvent::MouseButtonPress, Qt::LeftButton, first);
    bool forth = true;
    for (auto _ : state) {
        w.mouse(QEvent::MouseMove, Qt::LeftButton, forth ? second : first);
        w.settle();
        forth = !forth;
    }
    w.mouse(QEvent::MouseButtonRelease, Qt::NoButton, first);
    if (w.form.dragSourcePosition() != (forth ? Entries - 2 : Entries - 1))
        state.SkipWithError("the drag did not follow the pointer");
}
BENCHMARK(BM_DragMove)->Arg(0)->Arg(1);

// The whole list in another order, and back.
void BM_ReverseOrder(benchmark::State &state)
{
    Window &w = window(state.range(0));
    w.list().select(10);
    for (auto _ : state) {
        w.form.mnuReverseOrder_Click();
        w.settle();
    }
    if (w.list().count() != Entries)
        state.SkipWithError("entries were lost");
}
BENCHMARK(BM_ReverseOrder)->Arg(0)->Arg(1);

void BM_ListContains(benchmark::State &state)
{
    Window &w = window(state.range(0));
    const QString missing = QStringLiteral("/home/user/Pictures/holiday/IMG_1.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(ListContains(w.list(), missing));
}
BENCHMARK(BM_ListContains)->Arg(0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
