#include "app/InterruptWatcher.h"

#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace sorvane {

namespace {

// The signals whose default action ends the process and that a program may catch. The
// faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) are left alone: they
// belong to the thread that caused them, and a run that hit one has nothing to finish.
sigset_t terminatingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
                        SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSTKFLT}) {
        sigaddset(&set, s);
    }
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
        sigaddset(&set, s);
    }
    return set;
}

} // namespace

InterruptWatcher::InterruptWatcher(std::function<void()> onInterrupt)
    : m_onInterrupt{std::move(onInterrupt)}, m_signals{terminatingSignals()} {
    m_blocked = pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous) == 0;
    if (m_blocked) {
        m_thread = std::thread{[this] { watch(); }};
    }
}

InterruptWatcher::~InterruptWatcher() {
    if (m_thread.joinable()) {
        m_stopping.store(true);
        // Wakes the watcher; a signal it takes once stopping is asked for is only that.
        pthread_kill(m_thread.native_handle(), SIGUSR2);
        m_thread.join();
    }
    if (m_blocked) {
        // Signals that came too late to stop anything are dropped rather than let loose
        // on the process as the mask is restored: the run they meant to end has ended.
        const timespec now{};
        while (sigtimedwait(&m_signals, nullptr, &now) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
}

bool InterruptWatcher::lostReader() {
    sigset_t pending;
    if (sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE) != 1) {
        return false;
    }
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{};
    sigtimedwait(&pipe, nullptr, &now);
    interrupt(SIGPIPE);
    return true;
}

void InterruptWatcher::interrupt(int signal) {
    int none = 0;
    m_signal.compare_exchange_strong(none, signal);
    if (m_onInterrupt) {
        m_onInterrupt();
    }
}

void InterruptWatcher::watch() {
    for (;;) {
        siginfo_t info{};
        const int received = sigwaitinfo(&m_signals, &info);
        if (m_stopping.load()) {
            return;
        }
        if (received > 0) {
            interrupt(received);
        }
    }
}

} // namespace sorvane
