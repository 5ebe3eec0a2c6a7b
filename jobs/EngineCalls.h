#pragma once
// The two engine operations as the models run them on their work queues. By default they
// call the engine itself; tests substitute scripted operations (which can block, fail or
// wait for the engine's cancel flag) so that the models' rules can be checked without
// decoding media. Called on the work queue; the functions must be safe to copy there.

#include "engine/TambleEngine.h"

#include <filesystem>
#include <functional>

namespace sorvane {

struct EngineCalls {
    using Analyze = std::function<Analysis(TambleEngine&, const std::filesystem::path& input,
                                           const TambleSettings&, const TambleEngine::Progress&,
                                           const TambleEngine::LevelsArrived&)>;
    // Returns how long the written file lasts (see TambleEngine::encode).
    using Encode = std::function<double(TambleEngine&, const std::filesystem::path& input,
                                        const std::filesystem::path& output, const Analysis&,
                                        const TambleSettings&, const TambleEngine::Progress&)>;

    Analyze analyze;
    Encode encode;

    // The engine's own analyze() and encode().
    [[nodiscard]] static EngineCalls real() {
        return EngineCalls{
            .analyze =
                [](TambleEngine& engine, const std::filesystem::path& input,
                   const TambleSettings& settings, const TambleEngine::Progress& progress,
                   const TambleEngine::LevelsArrived& levels) {
                    return engine.analyze(input, settings, progress, levels);
                },
            .encode =
                [](TambleEngine& engine, const std::filesystem::path& input,
                   const std::filesystem::path& output, const Analysis& analysis,
                   const TambleSettings& settings, const TambleEngine::Progress& progress) {
                    return engine.encode(input, output, analysis, settings, progress);
                },
        };
    }
};

} // namespace sorvane
