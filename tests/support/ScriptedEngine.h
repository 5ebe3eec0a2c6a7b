#pragma once
// Scripted engine operations for model tests: EngineCalls that record every call and
// behave as each input's script says, without decoding anything.
//
//   auto engine = std::make_shared<ScriptedEngine>();
//   engine->script("/x/a.m4a", {.analysis = ScriptedEngine::Step::hold});
//   model.setEngineCalls(engine->calls());
//   engine->release("/x/a.m4a");          // lets a held step go on
//
// A held step waits until it is released (then goes on as scripted) or until the engine
// it runs on is cancelled (then it throws the engine's cancelled error, as the level
// reader or a running export would). Calls run on the models' work queues; everything
// here is guarded by one mutex.

#include "engine/TambleError.h"
#include "jobs/EngineCalls.h"
#include "model/Detection.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::test {

class ScriptedEngine : public std::enable_shared_from_this<ScriptedEngine> {
public:
    enum class Step { succeed, fail, hold, holdThenFail };

    struct LevelBatch {
        std::size_t first{0};
        std::vector<float> levels{};
    };

    struct Script {
        Step analysis{Step::succeed};
        Step encode{Step::succeed};
        // What a successful analysis returns; without it, cannedAnalysis(settings).
        std::optional<Analysis> result{};
        // What a failing step throws; an unreadable error by default.
        std::exception_ptr error{};
        // Progress reported by a held step once released, before it goes on.
        std::vector<double> progress{};
        // How long a successful encode says its file lasts; the keeps' total without it.
        std::optional<double> written{};
        // Levels the analysis hands on as it starts (before it holds), after announcing
        // `expectedLevels`; none are announced without batches.
        std::size_t expectedLevels{0};
        std::vector<LevelBatch> levels{};
    };

    struct AnalyzeCall {
        std::string input;
        TambleSettings settings;
        bool cancelSeen{false}; // the engine was cancelled by the time the call ended
    };
    struct EncodeCall {
        std::string input;
        std::string output;
        std::vector<Segment> keeps;
        TambleSettings settings;
    };

    // Ten seconds with three pauses (2-3, 5-6.5, 8-9 s), keeps from the settings' padding.
    [[nodiscard]] static Analysis cannedAnalysis(const TambleSettings& settings,
                                                 double duration = 10.0) {
        Analysis a;
        a.duration = duration;
        a.silences = {{2.0, 3.0}, {5.0, 6.5}, {8.0, 9.0}};
        a.keeps = keepSegments(a.silences, duration, settings.padding, 0.05);
        a.levels.assign(static_cast<std::size_t>(duration / 0.05), 0.1f);
        return a;
    }

    void script(const std::string& input, Script script) {
        std::lock_guard lock{m_mutex};
        m_scripts[input] = std::move(script);
    }

    void release(const std::string& input) {
        {
            std::lock_guard lock{m_mutex};
            m_released[input] = true;
        }
        m_changed.notify_all();
    }

    // Whether a step for `input` is waiting now.
    [[nodiscard]] bool isHolding(const std::string& input) const {
        std::lock_guard lock{m_mutex};
        const auto it = m_holding.find(input);
        return it != m_holding.end() && it->second > 0;
    }

    [[nodiscard]] std::vector<AnalyzeCall> analyses() const {
        std::lock_guard lock{m_mutex};
        return m_analyses;
    }
    [[nodiscard]] std::vector<EncodeCall> encodes() const {
        std::lock_guard lock{m_mutex};
        return m_encodes;
    }

    [[nodiscard]] EngineCalls calls() {
        std::weak_ptr<ScriptedEngine> weak = weak_from_this();
        return EngineCalls{
            .analyze =
                [weak](TambleEngine& engine, const std::filesystem::path& input,
                       const TambleSettings& settings, const TambleEngine::Progress& progress,
                       const TambleEngine::LevelsArrived& levels) {
                    return weak.lock()->runAnalyze(engine, input.string(), settings, progress,
                                                   levels);
                },
            .encode =
                [weak](TambleEngine& engine, const std::filesystem::path& input,
                       const std::filesystem::path& output, const Analysis& analysis,
                       const TambleSettings& settings, const TambleEngine::Progress& progress) {
                    return weak.lock()->runEncode(engine, input.string(), output.string(), analysis,
                                                  settings, progress);
                },
        };
    }

private:
    Script scriptFor(const std::string& input) const {
        std::lock_guard lock{m_mutex};
        const auto it = m_scripts.find(input);
        return it == m_scripts.end() ? Script{} : it->second;
    }

    [[noreturn]] static void fail(const Script& script) {
        if (script.error) {
            std::rethrow_exception(script.error);
        }
        throw TambleError::unreadable("scripted failure");
    }

    // Waits for release() or the engine's cancel; throws cancelled on the latter.
    void hold(TambleEngine& engine, const std::string& input) {
        std::unique_lock lock{m_mutex};
        ++m_holding[input];
        while (!m_released[input] && !engine.cancelRequested()) {
            m_changed.wait_for(lock, std::chrono::milliseconds{2});
        }
        --m_holding[input];
        const bool released = m_released[input];
        m_released[input] = false;
        if (!released) {
            throw TambleError::cancelled();
        }
    }

    Analysis runAnalyze(TambleEngine& engine, const std::string& input,
                        const TambleSettings& settings, const TambleEngine::Progress& progress,
                        const TambleEngine::LevelsArrived& onLevels) {
        const Script script = scriptFor(input);
        if (onLevels && !script.levels.empty()) {
            onLevels({.expected = script.expectedLevels});
            for (const LevelBatch& batch : script.levels) {
                onLevels({.first = batch.first,
                          .levels = batch.levels,
                          .expected = script.expectedLevels});
            }
        }
        AnalyzeCall call{input, settings, false};
        const auto record = [&] {
            call.cancelSeen = engine.cancelRequested();
            std::lock_guard lock{m_mutex};
            m_analyses.push_back(call);
        };
        try {
            if (script.analysis == Step::hold || script.analysis == Step::holdThenFail) {
                hold(engine, input);
                for (const double p : script.progress) {
                    if (progress) {
                        progress(p);
                    }
                }
            }
            if (script.analysis == Step::fail || script.analysis == Step::holdThenFail) {
                fail(script);
            }
        } catch (...) {
            record();
            throw;
        }
        record();
        return script.result.value_or(cannedAnalysis(settings));
    }

    double runEncode(TambleEngine& engine, const std::string& input, const std::string& output,
                     const Analysis& analysis, const TambleSettings& settings,
                     const TambleEngine::Progress& progress) {
        const Script script = scriptFor(input);
        {
            std::lock_guard lock{m_mutex};
            m_encodes.push_back({input, output, analysis.keeps, settings});
        }
        if (progress) {
            progress(0.5);
        }
        if (script.encode == Step::hold || script.encode == Step::holdThenFail) {
            hold(engine, input);
        }
        if (script.encode == Step::fail || script.encode == Step::holdThenFail) {
            fail(script);
        }
        if (progress) {
            progress(1.0);
        }
        return script.written.value_or(keptSeconds(analysis.keeps));
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Script> m_scripts;
    std::map<std::string, bool> m_released;
    std::map<std::string, int> m_holding;
    std::vector<AnalyzeCall> m_analyses;
    std::vector<EncodeCall> m_encodes;
};

} // namespace sorvane::test
