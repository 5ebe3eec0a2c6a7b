#pragma once
// One engine operation handed to a work queue, with a stop request that sticks.
// The engine clears its own cancel flag whenever an operation starts. A cancel that
// arrives while the job still waits in the queue, or just as it starts, would be dropped
// and the operation would run to its end: a save that cannot be cancelled, a superseded
// analysis that holds up the next one, a quit that waits for a whole export. A stopped
// job therefore does not start its operation, and while it runs every progress report
// hands the stop to the engine again (the engine reports about every 0.2 s while
// writing and every second of sound while measuring).
// stop() may be called from any thread; the rest runs on the work queue.

#include "engine/TambleEngine.h"
#include "engine/TambleError.h"

#include <atomic>
#include <memory>
#include <utility>

namespace sorvane {

class EngineJob {
public:
    explicit EngineJob(std::shared_ptr<TambleEngine> engine) : m_engine{std::move(engine)} {}
    EngineJob(const EngineJob&) = delete;
    EngineJob& operator=(const EngineJob&) = delete;

    [[nodiscard]] const std::shared_ptr<TambleEngine>& engine() const { return m_engine; }

    void stop() {
        m_stopped.store(true);
        m_engine->cancel();
    }
    [[nodiscard]] bool stopped() const { return m_stopped.load(); }

    // Throws the engine's cancelled error when the job was stopped before it started.
    void throwIfStopped() const {
        if (stopped()) {
            throw TambleError::cancelled();
        }
    }

    // `onProgress` (which may be empty) behind a look at the stop request. The result
    // refers to this job and is meant for the operation the job runs.
    [[nodiscard]] TambleEngine::Progress watch(TambleEngine::Progress onProgress) const {
        return [this, onProgress = std::move(onProgress)](double fraction) {
            if (stopped()) {
                m_engine->cancel();
            }
            if (onProgress) {
                onProgress(fraction);
            }
        };
    }

private:
    std::shared_ptr<TambleEngine> m_engine;
    std::atomic<bool> m_stopped{false};
};

} // namespace sorvane
