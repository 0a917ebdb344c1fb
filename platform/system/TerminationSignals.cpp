#include "platform/system/TerminationSignals.h"

#include <atomic>
#include <csignal>

#include <pthread.h>
#include <unistd.h>

namespace {

// How many steps are running that a signal must not cut; -1 once the program ends.
std::atomic<int> g_steps{0};
// The signal that came while a step ran.
std::atomic<int> g_pending{0};

static_assert(std::atomic<int>::is_always_lock_free);

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// Ends the program by the signal itself, so the parent sees which one it was.
[[noreturn]] void endBySignal(int signo)
{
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
