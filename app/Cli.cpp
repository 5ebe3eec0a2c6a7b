#include "app/Cli.h"

#include "engine/TambleEngine.h"
#include "engine/TambleError.h"
#include "model/Localization.h"
#include "platform/files/SameFile.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace sorvane {

namespace {

constexpr const char* kUsage = "usage: Sorvane --cli [--fast] <input> [output]";

// Waits for SIGINT or SIGTERM on a thread of its own and turns them into a cancel of the
// engine. The signals are blocked in every thread, so nothing runs in a signal handler.
class InterruptWatcher {
public:
    explicit InterruptWatcher(TambleEngine& engine) : m_engine{engine} {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        sigaddset(&m_signals, SIGUSR2); // our own "stop watching"
        m_blocked = pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous) == 0;
        if (m_blocked) {
            m_thread = std::thread{[this] { watch(); }};
        }
    }
    ~InterruptWatcher() {
        if (m_thread.joinable()) {
            pthread_kill(m_thread.native_handle(), SIGUSR2);
            m_thread.join();
        }
        if (m_blocked) {
            pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
        }
    }
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    [[nodiscard]] int signal() const { return m_signal.load(); }

private:
    void watch() {
        for (;;) {
            int received = 0;
            if (sigwait(&m_signals, &received) != 0 || received == SIGUSR2) {
                return;
            }
            m_signal.store(received);
            m_engine.cancel();
        }
    }

    TambleEngine& m_engine;
    sigset_t m_signals{};
    sigset_t m_previous{};
    bool m_blocked{false};
    std::atomic<int> m_signal{0};
    std::thread m_thread;
};

int fail(std::ostream& out, const std::string& text, int status = 1) {
    out << "error: " << text << '\n';
    out.flush();
    return status;
}

} // namespace

std::optional<CliRequest> parseCli(const std::vector<std::string>& args) {
    CliRequest request;
    request.fast = std::find(args.begin(), args.end(), "--fast") != args.end();
    std::vector<std::string> positions;
    for (const std::string& a : args) {
        if (a != "--cli" && a != "--fast") {
            positions.push_back(a);
        }
    }
    if (positions.size() < 2) {
        return std::nullopt;
    }
    request.input = std::filesystem::path{positions[1]};
    request.output = positions.size() > 2 ? std::filesystem::path{positions[2]}
                                          : defaultCliOutput(request.input);
    return request;
}

std::filesystem::path defaultCliOutput(const std::filesystem::path& input) {
    return input.parent_path() / (input.stem().string() + "_tambled.mp4");
}

int runCLI(const std::vector<std::string>& args, std::ostream& out) {
    const auto request = parseCli(args);
    if (!request) {
        out << kUsage << '\n';
        out.flush();
        return 2;
    }
    // Writing over the input would remove the recording before it is read.
    if (files::sameFile(request->input, request->output)) {
        return fail(out, l10n::text("error.overwrite"));
    }

    TambleEngine engine;
    InterruptWatcher watcher{engine};
    const auto interruptedStatus = [&] { return 128 + watcher.signal(); };

    const TambleSettings settings = presetSettings(Sensitivity::standard, !request->fast);

    Analysis analysis;
    try {
        analysis = engine.analyze(request->input, settings);
    } catch (const std::exception& e) {
        return fail(out, userDescription(e), watcher.signal() ? interruptedStatus() : 1);
    }
    if (watcher.signal()) {
        return fail(out, TambleError::cancelled().description(), interruptedStatus());
    }

    const double kept = keptSeconds(analysis.keeps);
    out << "duration: " << formatTime(analysis.duration) << '\n';
    out << "pauses:   " << analysis.silences.size() << ", removing "
        << formatTime(removedSeconds(analysis.duration, analysis.keeps)) << '\n';
    out << "keeping:  " << formatTime(kept) << " across " << analysis.keeps.size() << " segments\n";
    out.flush();

    bool progressShown = false;
    try {
        engine.encode(request->input, request->output, analysis, settings, [&](double fraction) {
            progressShown = true;
            char line[32];
            std::snprintf(line, sizeof line, "\r%5.1f%%", fraction * 100.0);
            out << line;
            out.flush();
        });
    } catch (const std::exception& e) {
        // The error goes on a line of its own, not after the progress figure.
        if (progressShown) {
            out << '\n';
        }
        return fail(out, userDescription(e), watcher.signal() ? interruptedStatus() : 1);
    }
    out << "\rdone: " << request->output.string() << '\n';
    out.flush();
    return 0;
}

} // namespace sorvane
