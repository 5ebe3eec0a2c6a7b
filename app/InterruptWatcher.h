#pragma once
// Turns every terminating signal that can be caught (SIGHUP, SIGINT, SIGQUIT, SIGPIPE,
// SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR and
// the real-time signals) into a cancel of the engine, so that a run interrupted in any of
// these ways ends like one interrupted with Ctrl-C: its temporary file removed, the
// destination untouched, status 128 + the signal's number.
//
// The signals are blocked in the calling thread (and so in every thread started after
// it) and taken by a thread of the watcher's own with sigwaitinfo: nothing runs in a
// signal handler. With SIGPIPE blocked, a write to a closed pipe fails with EPIPE instead
// of ending the process; the writer reports that through lostReader().
// Make it on the thread that will start the engine's threads, before it starts them;
// one per process at a time.

#include <atomic>
#include <functional>
#include <thread>

#include <csignal>

namespace sorvane {

class InterruptWatcher {
public:
    // `onInterrupt` runs on the watcher's thread, once per signal; it must be thread-safe.
    explicit InterruptWatcher(std::function<void()> onInterrupt);
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    // The signal that interrupted the run; 0 when none did.
    [[nodiscard]] int signal() const { return m_signal.load(); }

    // To be called by the thread whose write failed: when the failure was a closed pipe
    // (a SIGPIPE is pending for that thread), takes that signal as an interrupt and
    // returns true.
    bool lostReader();

private:
    void watch();
    void interrupt(int signal);

    std::function<void()> m_onInterrupt;
    sigset_t m_signals{};
    sigset_t m_previous{};
    bool m_blocked{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_signal{0};
    std::thread m_thread;
};

} // namespace sorvane
