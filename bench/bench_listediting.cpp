// Every list editing command on a window whose list holds 150,000 entries (a large
// folder tree dropped on it), each followed by the view's own relayout and repaint,
// as the user would see it. Each must stay within a frame (16 ms).
#include "app/Form1.h"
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

constexpr int Entries = 150000;

// One window shared by all benchmarks. Members are built in declaration order, so the temporary
// folder exists before the settings file is placed in it, and the shell and settings exist before
// the form that takes them.
struct Window {
    QTemporaryDir dir;
    ScriptedShell shell;
    SettingsStore settings{dir.filePath(QStringLiteral("q.ini"))};
    Form1 form{shell, settings};

    Window()
    {
        shell.programFolderPath = dir.path();
        shell.desktopFolderPath = dir.path();
        form.Form_Load();
        form.cursorPosition = [] { return QPoint(0, 330); };
        form.show();
        refill();
    }
    // Rebuilds the list as img_1 to img_150000 under one folder, then lets the view lay itself out
    // so that later timings do not pay for this filling.
    void refill()
    {
        form.ListView1->clear();
        for (int i = 1; i <= Entries; ++i)
            form.ListView1->append(QStringLiteral("/home/user/Pictures/holiday/img_%1.jpg").arg(i));
        settle();
    }
    // Runs the queued relayout and repaint, so each step's timing includes what the user would
    // wait for.
    static void settle() { QCoreApplication::processEvents(); }
    ListView &list() { return *form.ListView1; }
    // A move reports no changed button, only the buttons held. A press or release reports the left
    // button. The global position is mapped from the viewport point.
    void mouse(QEvent::Type type, Qt::MouseButtons buttons, QPoint at)
    {
        QMouseEvent event(type, at, list().viewport()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(list().viewport(), &event);
    }
};

// The static is built on first use, after main has created the QApplication. Each benchmark must
// leave the list as it found it, because the next one reuses it.
Window &window()
{
    static Window w;
    return w;
}

// Moves the entry at `position` down and back up again.
void BM_MoveDownAndUp(benchmark::State &state)
{
    Window &w = window();
    const int position = int(state.range(0));
    w.list().select(position);
    for (auto _ : state) {
        w.form.PushButton6_Click();
        Window::settle();
        w.form.PushButton5_Click();
        Window::settle();
    }
    // Fails the run if an equal number of moves down and up did not bring the selection back, or
    // if the form turned to the shell (for example with a message box).
    if (w.list().selectedPosition() != position || !w.shell.calls.isEmpty())
        state.SkipWithError("the moves did not return to the start");
}
BENCHMARK(BM_MoveDownAndUp)
    ->Arg(1)
    ->Arg(Entries / 2)
    ->Arg(Entries - 1)
    ->Unit(benchmark::kMillisecond);

// Deletes the selected entry and puts it back.
void BM_DeleteKey(benchmark::State &state)
{
    Window &w = window();
    const int position = int(state.range(0));
    for (auto _ : state) {
        // Only the key press and the settling are timed. Selecting and saving the text happen with
        // timing paused.
        state.PauseTiming();
        w.list().select(position);
        const QString text = w.list().text(position);
        state.ResumeTiming();
        // Key code 46 with no modifiers.
        w.form.ListView1_KeyDown(46, 0);
        Window::settle();
        state.PauseTiming();
        // Puts the entry back, so every iteration and later benchmark sees all 150,000 entries.
        w.list().insert(position, text);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteKey)->Arg(1)->Arg(Entries)->Unit(benchmark::kMillisecond);

void BM_ClearList(benchmark::State &state)
{
    Window &w = window();
    for (auto _ : state) {
        w.form.PushButton10_Click();
        Window::settle();
        state.PauseTiming();
        w.refill();
        state.ResumeTiming();
    }
}
// Each untimed refill still costs wall time, so the iteration count is fixed at five.
BENCHMARK(BM_ClearList)->Unit(benchmark::kMillisecond)->Iterations(5);

// One drag move event over the neighbouring entry, back and forth, deep in the list.
void BM_DragMove(benchmark::State &state)
{
    Window &w = window();
    ListView &list = w.list();
    // Brings the last entries into view before their rectangles are read.
    list.scrollToBottom();
    Window::settle();
    const QPoint first = list.entryRect(Entries - 2).center();
    const QPoint second = list.entryRect(Entries - 1).center();
    w.mouse(QEvent::MouseButtonPress, Qt::LeftButton, first);
    bool forth = true;
    for (auto _ : state) {
        w.mouse(QEvent::MouseMove, Qt::LeftButton, forth ? second : first);
        Window::settle();
        forth = !forth;
    }
    w.mouse(QEvent::MouseButtonRelease, Qt::NoButton, first);
    // The moves alternate, starting with the later entry. After one move forth is false and the
    // drag should sit on Entries - 1; after two it is true and it should sit on Entries - 2.
    if (w.form.dragSourcePosition() != (forth ? Entries - 2 : Entries - 1))
        state.SkipWithError("the drag did not follow the pointer");
}
BENCHMARK(BM_DragMove)->Unit(benchmark::kMillisecond);

void BM_ListContains(benchmark::State &state)
{
    Window &w = window();
    // Differs from the first entry only in the case of its file name.
    const QString missing = QStringLiteral("/home/user/Pictures/holiday/IMG_1.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(ListContains(w.list(), missing));
}
BENCHMARK(BM_ListContains)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless one is chosen, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
