#pragma once
// TambleEngine analyses one recording into an Analysis and writes its shortened copy.
// Both operations are synchronous: they block the calling thread (a work queue in the
// desktop application, the main thread in the command-line mode), report progress
// through a callback on that thread, and fail by throwing a TambleError or, unchanged,
// a media::MediaError of the media layer.
// One engine runs one operation at a time. cancel() may be called from any thread: the
// flag is atomic and the slot of the running export is guarded by a mutex.

#include "model/Detection.h"
#include "model/Records.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sorvane {

namespace media {
class ExportSession;
class MediaInput;
class SampleSource;
} // namespace media

class LevelCache;
struct Measurement;

class TambleEngine {
public:
    using Progress = std::function<void(double)>;

    // Seconds of sound per level of the loudness envelope.
    static constexpr double kLevelWindow = 0.05;

    // Levels of the envelope as they are measured, for showing it while it grows.
    struct MeasuredLevels {
        // The envelope's index of levels[0].
        std::size_t first{0};
        std::span<const float> levels{};
        // About how many levels the whole recording gives, from the length it states.
        std::size_t expected{0};
    };
    // Called on the thread that runs analyze(), never on a measuring thread of its own;
    // it should return quickly. The first call, before any level, has none and says how
    // many to expect. Then every level arrives once, with the value it has in the
    // analysis, in batches in any order; only where the measurement starts over (chunks
    // that failed their final check, measured again in one pass) do levels arrive again
    // from 0, and the later value holds. Nothing arrives for levels the cache holds.
    using LevelsArrived = std::function<void(const MeasuredLevels&)>;

    // With a cache, analyze() keeps the levels it measures there and takes them from there
    // for a file measured before; the cache may be shared with other engines.
    explicit TambleEngine(std::shared_ptr<LevelCache> levelCache = nullptr);
    ~TambleEngine();
    TambleEngine(const TambleEngine&) = delete;
    TambleEngine& operator=(const TambleEngine&) = delete;

    [[nodiscard]] static std::vector<Segment> detectSilences(const std::vector<float>& levels,
                                                             double window, double thresholdDB,
                                                             double minPause, double duration) {
        return sorvane::detectSilences(levels, window, thresholdDB, minPause, duration);
    }
    [[nodiscard]] static std::vector<Segment> keepSegments(const std::vector<Segment>& silences,
                                                           double duration, double padding,
                                                           double minKeep) {
        return sorvane::keepSegments(silences, duration, padding, minKeep);
    }

    // Decodes, measures and plans `input` (or takes its measurement from the level cache),
    // handing the levels to `onLevels` as they are measured.
    // Throws TambleError or media::MediaError.
    [[nodiscard]] Analysis analyze(const std::filesystem::path& input,
                                   const TambleSettings& settings, const Progress& onProgress = {},
                                   const LevelsArrived& onLevels = {});

    // Writes the keeps of `analysis` from `input` to `output`, replacing a file there only
    // once the new one is complete, and returns how long the written file lasts: the kept
    // time, or more where copying without re-encoding (frameAccurate false) had to start
    // cuts at earlier key frames. Throws TambleError or media::MediaError.
    double encode(const std::filesystem::path& input, const std::filesystem::path& output,
                  const Analysis& analysis, const TambleSettings& settings,
                  const Progress& onProgress);

    // Throws TambleError::exportFailed when encode() could not write `output`: the name is
    // taken by something that is not a regular file, or its folder is missing or not
    // writable. For refusing before an analysis that would be wasted.
    static void checkDestination(const std::filesystem::path& output);

    // How analyze() measures: in chunks on a pool of `threads` threads (0: one per core,
    // and on a single core in one pass) for recordings of at least `shortestChunked`
    // seconds whose sound allows it, else in one pass. `chunkSeconds` 0 lets the engine
    // choose the chunks' length (from the recording's length and bytes a second alone:
    // the levels do not depend on the number of threads).
    struct MeasuringOptions {
        unsigned threads{0};
        double chunkSeconds{0.0};
        double shortestChunked{60.0};
    };
    void setMeasuringOptions(const MeasuringOptions& options) { m_measuring = options; }
    // Whether the last measurement was made in chunks (rather than in one pass).
    [[nodiscard]] bool measuredInChunks() const { return m_measuredInChunks; }

    // Asks the running operation to stop; returns at once. Harmless when idle.
    void cancel();

    [[nodiscard]] bool cancelRequested() const { return m_cancelRequested.load(); }

private:
    friend struct TambleEngineTestAccess; // the level reader's own tests

    // Opens and measures `input`.
    std::shared_ptr<const Measurement> measure(const std::filesystem::path& input,
                                               const Progress& onProgress,
                                               const LevelsArrived& onLevels);
    // How many levels a recording of `duration` seconds is expected to give.
    [[nodiscard]] static std::size_t expectedLevels(double duration);
    // The pauses, keeps and output plan of a measured file under `settings`.
    [[nodiscard]] static Analysis detect(const Measurement& measured,
                                         const TambleSettings& settings);
    // The loudness envelope of `audioTracks` (stream indices of `asset`, at least one).
    std::vector<float> readLevels(media::MediaInput& asset, const std::vector<int>& audioTracks,
                                  double duration, const Progress& onProgress,
                                  const LevelsArrived& onLevels);
    // The envelope of `stream` of `asset` measured in chunks, or none when it cannot be;
    // then the caller measures in one pass, on a new opening of the file if `readFrom`
    // says that `asset` has been read from. Throws TambleError::cancelled.
    std::optional<std::vector<float>>
    readLevelsInChunks(media::MediaInput& asset, int stream, double duration,
                       const Progress& onProgress, const LevelsArrived& onLevels, bool& readFrom);
    // The envelope of whatever `source` delivers; readLevels' measuring loop.
    std::vector<float> measureLevels(media::SampleSource& source, double duration,
                                     const Progress& onProgress, const LevelsArrived& onLevels);
    struct OutputPlan {
        OutputFileType fileType;
        std::string extension;
    };
    // The container of the shortened copy.
    [[nodiscard]] static OutputPlan outputPlan(const Measurement& measured, bool frameAccurate);
    void setExportSession(std::shared_ptr<media::ExportSession> session);

    std::shared_ptr<LevelCache> m_levelCache;
    MeasuringOptions m_measuring;
    bool m_measuredInChunks{false};
    std::atomic<bool> m_cancelRequested{false};
    std::mutex m_exportMutex;
    std::shared_ptr<media::ExportSession> m_exportSession; // guarded by m_exportMutex
};

} // namespace sorvane
