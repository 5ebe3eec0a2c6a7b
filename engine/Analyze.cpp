// analyze(): open, check, measure, detect, keep, plan. FFmpeg reads a recording's
// properties synchronously while it opens it, so the engine simply asks the MediaInput;
// there are no asynchronous loads to wait for.

#include "engine/LevelCache.h"
#include "engine/LevelMeter.h"
#include "engine/TambleEngine.h"
#include "engine/TambleError.h"
#include "model/Localization.h"
#include "platform/media/AudioMixReader.h"
#include "platform/media/ChunkedEncoder.h"
#include "platform/media/ExportSession.h"
#include "platform/media/MediaError.h"
#include "platform/media/MediaInput.h"

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

constexpr double kLevelWindow = TambleEngine::kLevelWindow;
// Levels, about one second of sound: how often the one pass reports progress and hands
// on the levels it measured since.
constexpr std::size_t kProgressEvery = 20;

// A damaged header or sample table may claim any length, and the level reader fills the
// time between sound stamped far apart with silence: longer claims are refused rather
// than measured for hours.
constexpr double kLongestRecording = 100.0 * 3600.0; // seconds

// The level list is reserved for the whole recording up front, but a damaged header
// may claim any length: never reserve more than about 58 hours' worth on its word.
constexpr std::size_t kMostLevelsReserved = std::size_t{1} << 22;

// Why reading the sound failed, in the user's words.
std::string readingFailure(const media::SampleSource& source) {
    const std::optional<media::MediaError> error = source.error();
    std::string text = error ? mediaDescription(*error) : std::string{};
    return text.empty() ? l10n::text("diag.audioRead") : text;
}

std::unique_ptr<media::MediaInput> openForMeasuring(const std::filesystem::path& input) {
    try {
        return media::MediaInput::open(input, media::MediaInput::Use::measuring);
    } catch (const media::MediaError& e) {
        // Opening is where FFmpeg creates its reader: a file it cannot open is unreadable.
        throw TambleError::unreadable(mediaDescription(e));
    }
}

} // namespace

Analysis TambleEngine::analyze(const std::filesystem::path& input, const TambleSettings& settings,
                               const Progress& onProgress, const LevelsArrived& onLevels) {
    m_cancelRequested.store(false);

    // The levels do not depend on the settings: a file measured before, and not written
    // since, is only detected anew.
    const std::optional<FileStamp> stamp =
        m_levelCache ? FileStamp::of(input) : std::optional<FileStamp>{};
    std::shared_ptr<const Measurement> measured = stamp ? m_levelCache->find(*stamp) : nullptr;
    if (!measured) {
        measured = measure(input, onProgress, onLevels);
        // A file that changed while it was read may have given a mixture of both.
        if (stamp && FileStamp::of(input) == stamp) {
            m_levelCache->store(*stamp, measured);
        }
    } else if (onProgress) {
        onProgress(1.0);
    }
    return detect(*measured, settings);
}

std::size_t TambleEngine::expectedLevels(double duration) {
    return static_cast<std::size_t>(std::max(std::ceil(duration / kLevelWindow), 1.0));
}

std::shared_ptr<const Measurement> TambleEngine::measure(const std::filesystem::path& input,
                                                         const Progress& onProgress,
                                                         const LevelsArrived& onLevels) {
    std::unique_ptr<media::MediaInput> asset = openForMeasuring(input);

    const double duration = asset->duration();
    if (!std::isfinite(duration) || duration <= 0.0) {
        throw TambleError::unreadable(l10n::text("diag.zeroDuration"));
    }
    if (duration > kLongestRecording) {
        throw TambleError::unreadable(l10n::text("diag.tooLong"));
    }
    const std::vector<int> audioTracks = asset->audioStreams();
    if (audioTracks.empty()) {
        throw TambleError::noAudioTrack();
    }
    const std::vector<int> videoTracks = asset->videoStreams();

    auto measured = std::make_shared<Measurement>();
    measured->duration = duration;
    measured->hasVideo = !videoTracks.empty();
    measured->audio = asset->audioFormat(audioTracks.front());
    if (measured->hasVideo) {
        measured->video = asset->videoFormat(videoTracks.front());
        // One codec per FFmpeg stream; a stream whose codec is unknown has no code to differ.
        const std::optional<std::uint32_t> code = asset->codecTag(videoTracks.front());
        measured->mp4VideoCodec = !code || *code == media::kCodecAvc1 ||
                                  *code == media::kCodecHvc1 || *code == media::kCodecMp4v;
        measured->quickTimeCopiesVideo =
            media::canCopyStream(*asset, videoTracks.front(), OutputFileType::quickTimeMovie);
    }
    m_measuredInChunks = false;
    if (onLevels) {
        onLevels({.expected = expectedLevels(duration)});
    }
    Progress progress = onProgress;
    // On one core, chunks measured in turn would only add their pre-rolls to the one
    // pass; a thread count given outright measures in chunks all the same.
    const bool inChunks = m_measuring.threads != 0 || media::usableCores() > 1;
    if (inChunks && audioTracks.size() == 1 && duration >= m_measuring.shortestChunked) {
        double reached = 0.0;
        bool readFrom = false;
        std::optional<std::vector<float>> levels = readLevelsInChunks(
            *asset, audioTracks.front(), duration,
            [&](double fraction) {
                reached = fraction;
                if (onProgress) {
                    onProgress(fraction);
                }
            },
            onLevels, readFrom);
        if (levels) {
            m_measuredInChunks = true;
            measured->levels = std::move(*levels);
            return measured;
        }
        // Chunks that began read the file up: the one pass opens it anew, and its
        // progress goes on from where the chunks left it.
        if (readFrom) {
            asset = openForMeasuring(input);
        }
        if (onProgress && reached > 0.0) {
            progress = [&onProgress, reached](double fraction) {
                onProgress(reached + (1.0 - reached) * fraction);
            };
        }
    }
    measured->levels = readLevels(*asset, audioTracks, duration, progress, onLevels);
    return measured;
}

Analysis TambleEngine::detect(const Measurement& measured, const TambleSettings& settings) {
    const double duration = measured.duration;
    Analysis analysis;
    analysis.duration = duration;
    analysis.levels = measured.levels;
    analysis.silences = detectSilences(analysis.levels, kLevelWindow, settings.thresholdDB,
                                       settings.minPause, duration);
    analysis.keeps = planKeeps(analysis.silences, duration, keepRules(settings));
    // Padding alone would keep a few tenths of a second of a recording that is silent from
    // start to end; there is nothing in it worth writing.
    const float threshold = linearThreshold(settings.thresholdDB);
    const bool allQuiet = !analysis.levels.empty() &&
                          std::all_of(analysis.levels.begin(), analysis.levels.end(),
                                      [threshold](float level) { return level < threshold; });
    if (analysis.keeps.empty() || allQuiet) {
        throw TambleError::allSilent();
    }
    OutputPlan plan = outputPlan(measured, settings.frameAccurate);
    analysis.levelWindow = kLevelWindow;
    analysis.hasVideo = measured.hasVideo;
    analysis.video = measured.video;
    analysis.audio = measured.audio;
    analysis.outputFileType = plan.fileType;
    analysis.outputExtension = std::move(plan.extension);
    return analysis;
}

std::vector<float> TambleEngine::readLevels(media::MediaInput& asset,
                                            const std::vector<int>& audioTracks, double duration,
                                            const Progress& onProgress,
                                            const LevelsArrived& onLevels) {
    media::AudioMixReader reader{asset, audioTracks};
    if (!reader.prepare()) {
        throw TambleError::unreadable(l10n::text("diag.audioFormat"));
    }
    // On one core a decoding thread of its own would only hand each frame over.
    const unsigned threads = m_measuring.threads != 0 ? m_measuring.threads : media::usableCores();
    if (!reader.startReading(threads > 1)) {
        throw TambleError::unreadable(readingFailure(reader));
    }
    return measureLevels(reader, duration, onProgress, onLevels);
}

std::vector<float> TambleEngine::measureLevels(media::SampleSource& source, double duration,
                                               const Progress& onProgress,
                                               const LevelsArrived& onLevels) {
    const double expected = std::max(duration / kLevelWindow, 1.0);
    const std::size_t expectedCount = expectedLevels(duration);
    LevelMeter meter;
    std::vector<float>& levels = meter.levels();
    levels.reserve(std::min(static_cast<std::size_t>(expected) + 1, kMostLevelsReserved));
    // Reported on each whole second of levels, also where a buffer of several levels
    // steps over one.
    std::size_t before = 0;
    // The levels measured since the last batch handed on.
    std::size_t handedOn = 0;
    const auto handOn = [&] {
        if (levels.size() > handedOn) {
            onLevels({.first = handedOn,
                      .levels = std::span<const float>{levels}.subspan(handedOn),
                      .expected = expectedCount});
            handedOn = levels.size();
        }
    };
    while (const auto buffer = source.nextBuffer()) {
        if (m_cancelRequested.load()) {
            source.cancelReading();
            throw TambleError::cancelled();
        }
        const std::size_t measured = levels.size();
        if (onProgress && (measured % kProgressEvery == 0 ||
                           measured / kProgressEvery > before / kProgressEvery)) {
            onProgress(std::min(static_cast<double>(measured) / expected, 1.0));
        }
        if (onLevels && measured - handedOn >= kProgressEvery) {
            handOn();
        }
        before = measured;
        meter.add(*buffer);
    }
    if (source.failed()) {
        throw TambleError::unreadable(readingFailure(source));
    }
    meter.finish();
    if (onLevels) {
        handOn();
    }
    return std::move(levels);
}

TambleEngine::OutputPlan TambleEngine::outputPlan(const Measurement& measured, bool frameAccurate) {
    const auto plan = [](OutputFileType type) {
        return OutputPlan{type, std::string{extensionFor(type)}};
    };
    if (!measured.hasVideo) {
        return plan(OutputFileType::appleM4A);
    }
    if (frameAccurate) {
        return plan(OutputFileType::mpeg4);
    }
    if (measured.mp4VideoCodec) {
        return plan(OutputFileType::mpeg4);
    }
    // Otherwise the container that can hold the picture as it is: QuickTime first, then
    // MPEG-4 (VP9 goes only there). A picture neither holds (VP8) is re-encoded to H.264
    // by the copy, and H.264 goes into MPEG-4 like any other.
    return plan(measured.quickTimeCopiesVideo ? OutputFileType::quickTimeMovie
                                              : OutputFileType::mpeg4);
}

} // namespace sorvane
