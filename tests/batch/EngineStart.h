#pragma once
// Engine operations that begin the way the engine's own do, by clearing the engine's
// cancel flag, around scripted ones: a cancel that reaches an operation before it has
// begun is dropped, as it would be with the real engine. Two ways to put a cancel there:
//
//   EngineStart start{scripted->calls()};
//   start.holdNextAnalysis();   // the next analysis, once begun, waits deaf to cancels
//   ...                         // (like a slow file open) until openGate()
//   start.cancelBeforeWrite();  // every write waits for a cancel (writeWaiting()),
//                               // then begins
//   model.setEngineCalls(start.calls());
//
// Calls run on the models' work queues; the state here is atomic.

#include "jobs/EngineCalls.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace sorvane::test {

class EngineStart {
public:
    explicit EngineStart(EngineCalls inner) : m_state{std::make_shared<State>()} {
        m_state->inner = std::move(inner);
    }

    void holdNextAnalysis() { m_state->holdNext = true; }
    [[nodiscard]] bool analysisHeld() const { return m_state->held.load(); }
    void openGate() { m_state->gateOpen = true; }
    void cancelBeforeWrite() { m_state->cancelBeforeWrite = true; }
    [[nodiscard]] bool writeWaiting() const { return m_state->writeWaiting.load(); }

    [[nodiscard]] EngineCalls calls() const {
        return EngineCalls{
            .analyze =
                [state = m_state](TambleEngine& engine, const std::filesystem::path& input,
                                  const TambleSettings& settings,
                                  const TambleEngine::Progress& progress,
                                  const TambleEngine::LevelsArrived& levels) {
                    begin(engine);
                    if (state->holdNext.exchange(false)) {
                        state->held = true;
                        waitUntil([&] { return state->gateOpen.load(); });
                        state->held = false;
                    }
                    return state->inner.analyze(engine, input, settings, progress, levels);
                },
            .encode =
                [state = m_state](TambleEngine& engine, const std::filesystem::path& input,
                                  const std::filesystem::path& output, const Analysis& analysis,
                                  const TambleSettings& settings,
                                  const TambleEngine::Progress& progress) {
                    if (state->cancelBeforeWrite) {
                        state->writeWaiting = true;
                        waitUntil([&] { return engine.cancelRequested(); });
                        state->writeWaiting = false;
                    }
                    begin(engine);
                    return state->inner.encode(engine, input, output, analysis, settings, progress);
                },
        };
    }

    // How long `destroy` takes. A watchdog calls `unblock` after `limit`, so that a
    // destruction waiting for a blocked operation ends anyway, only late.
    [[nodiscard]] static std::chrono::milliseconds
    timeToDestroy(const std::function<void()>& destroy, const std::function<void()>& unblock,
                  std::chrono::milliseconds limit = std::chrono::seconds{3}) {
        std::atomic<bool> destroyed{false};
        std::thread watchdog{[&] {
            const auto until = std::chrono::steady_clock::now() + limit;
            while (!destroyed && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds{5});
            }
            unblock();
        }};
        const auto start = std::chrono::steady_clock::now();
        destroy();
        const auto took = std::chrono::steady_clock::now() - start;
        destroyed = true;
        watchdog.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(took);
    }

private:
    struct State {
        EngineCalls inner;
        std::atomic<bool> holdNext{false};
        std::atomic<bool> held{false};
        std::atomic<bool> gateOpen{false};
        std::atomic<bool> cancelBeforeWrite{false};
        std::atomic<bool> writeWaiting{false};
    };

    // One of the engine's operations that fails at once, having cleared the flag.
    static void begin(TambleEngine& engine) {
        try {
            (void)engine.analyze("/nonexistent/sorvane-test/begin.wav", TambleSettings{});
        } catch (...) {
        }
    }

    static void waitUntil(const std::function<bool()>& condition) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds{10};
        while (!condition() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace sorvane::test
