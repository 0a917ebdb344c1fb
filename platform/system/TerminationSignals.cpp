#include "platform/system/TerminationSignals.h"

#include <atomic>
#include <cassert>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// How many steps are running that a signal must not cut; -1 once the program ends.
std::atomic<int> g_steps{0};
// The signal that came while a step ran.
std::atomic<int> g_pending{0};

static_assert(std::atomic<int>::is_always_lock_free);

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// The name removed before a signal ends the program. Written only while a step runs
// (g_steps above 0), and read only by the one that set g_steps to -1 after the last
// step: the counter orders the two.
int g_litterFolder = -1;
char g_litterName[NAME_MAX + 1];

void removeLitter()
{
    if (g_litterFolder >= 0)
        ::unlinkat(g_litterFolder, g_litterName, 0);
    g_litterFolder = -1;
}

// Ends the program by the signal itself, so the parent sees which one it was.
[[noreturn]] void endBySignal(int signo)
{
    removeLitter();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signo);
    ::_exit(128 + signo);
}

void onTerminationSignal(int signo)
{
    g_pending.store(signo);
    int idle = 0;
    if (g_steps.compare_exchange_strong(idle, -1))
        endBySignal(signo);
    // A step runs: it ends the program when it is done.
}

} // namespace

void DeferTerminationSignals()
{
    for (const int signo : Signals) {
        struct sigaction old {};
        if (::sigaction(signo, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        for (const int other : Signals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        ::sigaction(signo, &action, nullptr);
    }
}

TerminationDeferred::TerminationDeferred()
{
    int steps = g_steps.load();
    for (;;) {
        if (steps < 0) {
            // A signal is ending the program on another thread; this step never starts.
            for (;;)
                ::pause();
        }
        if (g_steps.compare_exchange_weak(steps, steps + 1))
            return;
    }
}

TerminationDeferred::~TerminationDeferred()
{
    if (g_steps.fetch_sub(1) != 1)
        return;
    const int signo = g_pending.load();
    int idle = 0;
    if (signo != 0 && g_steps.compare_exchange_strong(idle, -1))
        endBySignal(signo);
}

bool RegisterTerminationLitter(int folder, const char *name)
{
    assert(g_steps.load() > 0);
    const std::size_t length = std::strlen(name);
    if (folder < 0 || length >= sizeof g_litterName ||
        (g_litterFolder >= 0 && g_litterFolder != folder))
        return false;
    std::memcpy(g_litterName, name, length + 1);
    g_litterFolder = folder;
    return true;
}

void UnregisterTerminationLitter(int folder)
{
    assert(g_steps.load() > 0);
    if (folder >= 0 && g_litterFolder == folder)
        g_litterFolder = -1;
}

void RemoveTerminationLitter()
{
    const TerminationDeferred deferred;
    removeLitter();
}
