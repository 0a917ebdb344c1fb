// Every list editing command on a window whose list holds 1,000 or 150,000 entries
// (a large folder tree dropped on it), each followed by the view's own relayout and
// repaint, as the user would see it. Each must stay within a frame (16 ms). The
// argument "inspected" 1 runs it with the inspector open, its table following the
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

#include <map>
#include <memory>
#include <utility>

namespace {

constexpr int Small = 1000;
constexpr int Large = 150000;

struct Window {
    QTemporaryDir dir;
    ScriptedShell shell;
    SettingsStore settings{dir.filePath(QStringLiteral("q.ini"))};
    Form1 form{shell, settings};
    int entries;

    Window(int count, bool inspected) : entries(count)
    {
        shell.programFolderPath = dir.path();
        shell.desktopFolderPath = dir.path();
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
        for (int i = 1; i <= entries; ++i)
            form.ListView1->append(QStringLiteral("/home/user/Pictures/holiday/img_%1.jpg").arg(i));
        settle();
    }
    // Twice: what the first pass started for the next one (the inspector's summary,
    // the list's shown appends) counts too. The inspector's headers are read on its
    // worker meanwhile: the processor time counts that thread, the real time only
    // what the window waits for.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    ListView &list() { return *form.ListView1; }
    void mouse(QEvent::Type type, Qt::MouseButtons buttons, QPoint at)
    {
        QMouseEvent event(type, at, list().viewport()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(list().viewport(), &event);
    }
};

// Closed before the application ends, so their temporary folders go with them.
std::map<std::pair<int, bool>, std::unique_ptr<Window>> &windows()
{
    static std::map<std::pair<int, bool>, std::unique_ptr<Window>> all;
    return all;
}

Window &window(int64_t entries, int64_t inspected)
{
    std::unique_ptr<Window> &w = windows()[{int(entries), inspected != 0}];
    if (!w)
        w = std::make_unique<Window>(int(entries), inspected != 0);
    return *w;
}

// A position in the list: 0 the first, 1 the middle, 2 the last but one.
int positionIn(const Window &w, int64_t where)
{
    return where == 0 ? 1 : where == 1 ? w.entries / 2 : w.entries - 1;
}

void entriesAndInspector(benchmark::internal::Benchmark *b, std::vector<int64_t> where)
{
    b->ArgNames({"where", "entries", "inspected"});
    b->ArgsProduct({std::move(where), {Small, Large}, {0, 1}});
    b->Unit(benchmark::kMillisecond);
}

// Moves the entry at `position` down and back up again.
void BM_MoveDownAndUp(benchmark::State &state)
{
    Window &w = window(state.range(1), state.range(2));
    const int position = positionIn(w, state.range(0));
    w.list().select(position);
    for (auto _ : state) {
        w.form.PushButton6_Click();
        Window::settle();
        w.form.PushButton5_Click();
        Window::settle();
    }
    if (w.list().selectedPosition() != position || !w.shell.calls.isEmpty())
        state.SkipWithError("the moves did not return to the start");
}
BENCHMARK(BM_MoveDownAndUp)->Apply([](auto *b) { entriesAndInspector(b, {0, 1, 2}); });

// Deletes the selected entry and puts it back.
void BM_DeleteKey(benchmark::State &state)
{
    Window &w = window(state.range(1), state.range(2));
    const int position = state.range(0) == 0 ? 1 : w.entries;
    for (auto _ : state) {
        state.PauseTiming();
        w.list().select(position);
        const QString text = w.list().text(position);
        state.ResumeTiming();
        w.form.ListView1_KeyDown(46, 0);
        Window::settle();
        state.PauseTiming();
        w.list().insert(position, text);
        Window::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteKey)->Apply([](auto *b) { entriesAndInspector(b, {0, 2}); });

void BM_ClearList(benchmark::State &state)
{
    Window &w = window(state.range(1), state.range(2));
    for (auto _ : state) {
        w.form.PushButton10_Click();
        Window::settle();
        state.PauseTiming();
        w.refill();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClearList)->Apply([](auto *b) {
    entriesAndInspector(b, {0});
    b->Iterations(5);
});

// One drag move event over the neighbouring entry, back and forth, deep in the list.
void BM_DragMove(benchmark::State &state)
{
    Window &w = window(state.range(1), state.range(2));
    ListView &list = w.list();
    list.scrollToBottom();
    Window::settle();
    const int last = w.entries;
    const QPoint first = list.entryRect(last - 2).center();
    const QPoint second = list.entryRect(last - 1).center();
    w.mouse(QEvent::MouseButtonPress, Qt::LeftButton, first);
    bool forth = true;
    for (auto _ : state) {
        w.mouse(QEvent::MouseMove, Qt::LeftButton, forth ? second : first);
        Window::settle();
        forth = !forth;
    }
    w.mouse(QEvent::MouseButtonRelease, Qt::NoButton, first);
    if (w.form.dragSourcePosition() != (forth ? last - 2 : last - 1))
        state.SkipWithError("the drag did not follow the pointer");
}
BENCHMARK(BM_DragMove)->Apply([](auto *b) { entriesAndInspector(b, {2}); });

// The whole list in the other order (each run undoes the one before).
void BM_ReverseOrder(benchmark::State &state)
{
    Window &w = window(state.range(1), state.range(2));
    w.list().select(10);
    for (auto _ : state) {
        w.form.mnuReverseOrder_Click();
        Window::settle();
    }
    if (w.list().count() != w.entries)
        state.SkipWithError("entries were lost");
}
BENCHMARK(BM_ReverseOrder)->Apply([](auto *b) { entriesAndInspector(b, {0}); });

// The reversed list sorted by name again (the reversal is not timed).
void BM_SortByName(benchmark::State &state)
{
    Window &w = window(state.range(1), state.range(2));
    w.list().select(10);
    for (auto _ : state) {
        state.PauseTiming();
        w.form.mnuReverseOrder_Click();
        Window::settle();
        state.ResumeTiming();
        w.form.mnuSortByName_Click();
        Window::settle();
    }
    if (w.list().count() != w.entries)
        state.SkipWithError("entries were lost");
}
BENCHMARK(BM_SortByName)->Apply([](auto *b) { entriesAndInspector(b, {0}); });

void BM_ListContains(benchmark::State &state)
{
    Window &w = window(state.range(1), state.range(2));
    const QString missing = QStringLiteral("/home/user/Pictures/holiday/IMG_1.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(ListContains(w.list(), missing));
}
BENCHMARK(BM_ListContains)->Apply([](auto *b) {
    b->ArgNames({"where", "entries", "inspected"});
    b->ArgsProduct({{0}, {Small, Large}, {0}});
    b->Unit(benchmark::kMillisecond);
});

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    windows().clear();
    return 0;
}
