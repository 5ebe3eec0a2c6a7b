// readLevelsInChunks(): the loudness envelope measured in time chunks on a bounded pool
// of threads. The calling thread reads the packets once and hands out chunks; the pool
// decodes and measures them side by side; the calling thread reports progress, watches
// for cancel and puts the levels together in order. Where two chunks meet, the first one
// measures a little way into the next, and the two must agree there: the check that the
// second one's decoder and resampler had settled, and that the packets' timestamps put
// both in the same place. Anything unusual gives no levels, and the caller measures in
// one pass.

#include "engine/LevelMeter.h"
#include "engine/TambleEngine.h"
#include "engine/TambleError.h"
#include "platform/media/AudioChunks.h"
#include "platform/media/ChunkedEncoder.h"
#include "platform/media/MediaError.h"
#include "platform/media/MediaInput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace sorvane {

namespace {

constexpr int kRate = 16000;
constexpr std::int64_t kWindow = LevelMeter::kWindowSamples;
// The stretch two neighbouring chunks both measure: ten levels.
constexpr std::int64_t kOverlapSamples = 10 * kWindow;
// Chunks of a whole number of seconds, chosen from the recording's length (and, for raw
// sound, its bytes a second) alone, so that any number of threads measures the same chunks
// and gives the same levels to the bit:
// about a hundred of them keep sixteen threads busy to the end, each long enough that its
// pre-roll (a second) is a small share of it, and few enough packets in memory at once.
constexpr double kChunksPerRecording = 100.0;
constexpr double kShortestChunk = 20.0; // seconds
constexpr double kLongestChunk = 60.0;  // seconds
// Raw sound at a high rate and of many channels takes a hundred times the bytes of coded
// sound: its chunks are made shorter, so that each holds at most this much of the file and
// the chunks in flight stay within tens of megabytes (an hour of 8 channels at 96 kHz and
// 24 bits would otherwise hold more than 2 GB in a pool of 16). Shorter still would cost
// more in pre-rolls and in resampler set-ups (a millisecond each) than it saves.
constexpr double kChunkBits = 8.0 * 4 * 1024 * 1024;
constexpr double kShortestShortenedChunk = 4.0; // seconds: its pre-roll stays a small share
// Chunks read ahead of the pool, beyond the one each thread measures.
constexpr std::size_t kQueuedChunks = 2;
constexpr auto kReportEvery = std::chrono::milliseconds{20};
// How often a chunk hands the packets it has decoded back to the reading thread: every
// second of sound measured.
constexpr std::size_t kSamplesPerGiveBack = kRate;
// Where two chunks overlap, their levels agree within a thousandth of a decibel (they
// differ by the rounding of the resampler's blocks at most), or both are far below
// anything audible. The check is for a decoder that has not settled (a missing overlap,
// an empty bit reservoir), which differs by far more; where the sound is placed the
// chunks check exactly, by its timestamps.
constexpr float kAgreement = 1.2e-4f; // relative, 0.001 dB
constexpr float kInaudible = 1e-5f;   // -100 dBFS
// Besides: the rounding of the resampler's sums, which follows the louder sound its filter
// reaches and so matters for quiet levels beside speech (a noise floor near -95 dBFS), and
// keeps every level above -100 dBFS within 0.01 dB.
constexpr float kRounding = 1e-8f; // -160 dBFS
// As the mix reader: sound that ends this much before its track says is truncated.
constexpr double kEndSlack = 0.25;
constexpr double kEndSlackShare = 1e-3;

struct ChunkResult {
    std::vector<float> levels;
    std::vector<media::RunPlace> head; // where its first and last runs went
    std::vector<media::RunPlace> tail;
    double soundEnd{0.0};
    bool done{false};
};

bool agree(float a, float b) {
    return std::fabs(a - b) <= kAgreement * std::max(a, b) + kRounding ||
           std::max(a, b) < kInaudible;
}

// Whether `next`, the chunk after `chunk`, measured as far as `chunk` reaches into it (the
// sound ends no sooner for it) and alike there. `own` levels are each chunk's own part,
// `shared` more the stretch both measure; `chunk` must reach past its own part.
bool joinAgrees(const ChunkResult& chunk, const ChunkResult& next, std::size_t own,
                std::size_t shared) {
    const std::size_t compared = std::min(chunk.levels.size() - own, shared);
    if (next.levels.size() < compared || !media::placesAgree(chunk.tail, next.head)) {
        return false;
    }
    for (std::size_t i = 0; i < compared; ++i) {
        if (!agree(chunk.levels[own + i], next.levels[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::vector<float>> TambleEngine::readLevelsInChunks(media::MediaInput& asset,
                                                                   int stream, double duration,
                                                                   const Progress& onProgress,
                                                                   const LevelsArrived& onLevels,
                                                                   bool& readFrom) {
    readFrom = false;
    const unsigned threads = m_measuring.threads != 0 ? m_measuring.threads : media::usableCores();
    double chunkSeconds = m_measuring.chunkSeconds;
    if (chunkSeconds <= 0.0) {
        chunkSeconds =
            std::clamp(std::round(duration / kChunksPerRecording), kShortestChunk, kLongestChunk);
        if (const std::int64_t bits = asset.bitRate(stream); bits > 0) {
            chunkSeconds = std::min(chunkSeconds,
                                    std::max(kShortestShortenedChunk,
                                             std::floor(kChunkBits / static_cast<double>(bits))));
        }
    }
    const int wholeSeconds = static_cast<int>(std::clamp(std::round(chunkSeconds), 1.0, 3600.0));
    const std::int64_t chunkSamples = std::int64_t{wholeSeconds} * kRate;
    const auto own = static_cast<std::size_t>(chunkSamples / kWindow);
    const auto shared = static_cast<std::size_t>(kOverlapSamples / kWindow);
    const std::unique_ptr<media::AudioChunker> chunker =
        media::AudioChunker::create(asset, stream, wholeSeconds, kOverlapSamples);
    if (!chunker) {
        return std::nullopt;
    }
    readFrom = true;

    std::mutex mutex;
    std::condition_variable changed; // a chunk was queued, taken or measured
    std::deque<std::unique_ptr<media::AudioChunkReader>> queue;
    // The packets of the chunks measured, freed on this thread, which read them (see
    // AudioChunkReader::releaseDecodedPackets).
    std::vector<media::AudioChunk> spent;
    std::vector<ChunkResult> results;
    bool reading = true;  // the calling thread still hands out chunks
    bool abandon = false; // irregular, failed or cancelled: stop everything
    std::atomic<std::size_t> measuredLevels{0};

    // Measures one chunk; false when it cannot stand for the one pass.
    const auto measureChunk = [&](media::AudioChunkReader& reader, ChunkResult& result) {
        LevelMeter meter;
        meter.levels().reserve(
            static_cast<std::size_t>((chunkSamples + kOverlapSamples) / kWindow) + 1);
        std::size_t sinceGiveBack = 0;
        while (const auto buffer = reader.nextBuffer()) {
            if (m_cancelRequested.load()) {
                return false;
            }
            sinceGiveBack += buffer->size();
            if (sinceGiveBack >= kSamplesPerGiveBack) {
                sinceGiveBack = 0;
                media::AudioChunk decoded = reader.releaseDecodedPackets();
                std::lock_guard lock{mutex};
                spent.push_back(std::move(decoded));
            }
            const std::size_t before = meter.levels().size();
            meter.add(*buffer);
            measuredLevels.fetch_add(meter.levels().size() - before, std::memory_order_relaxed);
        }
        if (reader.irregular() || reader.failed() || m_cancelRequested.load()) {
            return false;
        }
        meter.finish();
        result.levels = std::move(meter.levels());
        result.soundEnd = reader.soundEnd();
        result.head = reader.head();
        result.tail = reader.tail();
        result.done = true;
        return true;
    };

    // Whether the joins of chunk `index` with its neighbours, as far as they are measured,
    // are sound; a join that is not means the one pass must measure (a decoder that
    // does not settle, like AAC's noise filling, shows at the first joins), so the chunks
    // stop at once. The final assembly checks every join again. Under `mutex`.
    const auto joinsHold = [&](std::size_t index) {
        const auto holds = [&](std::size_t k) {
            const ChunkResult& chunk = results[k];
            const ChunkResult& next = results[k + 1];
            return !chunk.done || !next.done || chunk.levels.size() <= own ||
                   joinAgrees(chunk, next, own, shared);
        };
        return (index == 0 || holds(index - 1)) && (index + 1 >= results.size() || holds(index));
    };

    const auto worker = [&] {
        for (;;) {
            std::unique_ptr<media::AudioChunkReader> reader;
            std::size_t index = 0;
            {
                std::unique_lock lock{mutex};
                changed.wait(lock, [&] { return abandon || !queue.empty() || !reading; });
                if (abandon || queue.empty()) {
                    return;
                }
                reader = std::move(queue.front());
                queue.pop_front();
                index = reader->chunkIndex();
            }
            changed.notify_all();
            ChunkResult result;
            const bool ok = measureChunk(*reader, result);
            {
                std::lock_guard lock{mutex};
                if (!ok) {
                    abandon = true;
                } else {
                    results[index] = std::move(result);
                    abandon = abandon || !joinsHold(index);
                }
                spent.push_back(reader->releaseDecodedPackets());
            }
            changed.notify_all();
        }
    };

    // A chunk's own levels, before the next chunk starts, are the envelope's from its
    // index times `own` on, once the chunks pass the final check.
    const std::size_t expectedCount = expectedLevels(duration);
    std::vector<bool> handedOn; // by chunk
    // Hands the own levels of the chunks measured since the last call to onLevels.
    const auto handOn = [&] {
        if (!onLevels) {
            return;
        }
        std::lock_guard lock{mutex};
        handedOn.resize(results.size());
        for (std::size_t k = 0; k < results.size(); ++k) {
            if (results[k].done && !handedOn[k]) {
                handedOn[k] = true;
                const std::vector<float>& mine = results[k].levels;
                if (mine.empty()) {
                    continue;
                }
                onLevels({.first = k * own,
                          .levels = std::span<const float>{mine}.first(std::min(mine.size(), own)),
                          .expected = expectedCount});
            }
        }
    };

    // Frees the packets the pool has given back. Called on every chunk read, not only
    // on reports: a pool of many threads measures chunks of raw sound faster than one
    // a report, and their packets would pile up between reports.
    const auto freeSpent = [&] {
        std::vector<media::AudioChunk> finished;
        {
            std::lock_guard lock{mutex};
            finished.swap(spent);
        }
    };

    double reported = 0.0;
    const double expected = std::max(duration * kRate / static_cast<double>(kWindow), 1.0);
    const auto report = [&] {
        freeSpent();
        // Once cancelled, nothing more is reported: the caller has been told to stop.
        if (m_cancelRequested.load()) {
            return;
        }
        handOn();
        const double value = std::min(
            static_cast<double>(measuredLevels.load(std::memory_order_relaxed)) / expected, 0.999);
        if (onProgress && value >= reported) {
            reported = value;
            onProgress(value);
        }
    };

    std::vector<std::thread> pool;
    const auto stopPool = [&] {
        {
            std::lock_guard lock{mutex};
            reading = false;
            abandon = abandon || m_cancelRequested.load();
        }
        changed.notify_all();
        for (std::thread& t : pool) {
            t.join();
        }
        pool.clear();
    };
    bool usable = true;
    try {
        if (threads > 1) {
            for (unsigned i = 0; i < threads; ++i) {
                pool.emplace_back(worker);
            }
        }
        auto last = std::chrono::steady_clock::now();
        while (usable) {
            if (m_cancelRequested.load()) {
                break;
            }
            freeSpent();
            std::optional<media::AudioChunk> chunk = chunker->next();
            if (!chunk) {
                usable = !chunker->irregular();
                break;
            }
            const std::size_t index = chunk->index();
            std::unique_ptr<media::AudioChunkReader> reader = chunker->reader(std::move(*chunk));
            if (threads <= 1) {
                // One core: no hand-over at all, the chunks are measured here in turn.
                results.resize(std::max(results.size(), index + 1));
                usable = measureChunk(*reader, results[index]) && joinsHold(index);
                report();
                continue;
            }
            std::unique_lock lock{mutex};
            results.resize(std::max(results.size(), index + 1));
            queue.push_back(std::move(reader));
            changed.notify_all();
            while (!abandon && queue.size() >= kQueuedChunks && !m_cancelRequested.load()) {
                changed.wait_for(lock, kReportEvery);
                lock.unlock();
                report();
                lock.lock();
            }
            usable = !abandon;
            lock.unlock();
            if (std::chrono::steady_clock::now() - last >= kReportEvery) {
                last = std::chrono::steady_clock::now();
                report();
            }
        }
        // Wait for the pool to measure what is queued.
        if (!pool.empty()) {
            std::unique_lock lock{mutex};
            reading = false;
            changed.notify_all();
            const auto allDone = [&] {
                return abandon ||
                       (queue.empty() && std::all_of(results.begin(), results.end(),
                                                     [](const ChunkResult& r) { return r.done; }));
            };
            while (usable && !allDone() && !m_cancelRequested.load()) {
                changed.wait_for(lock, kReportEvery);
                lock.unlock();
                report();
                lock.lock();
            }
            usable = usable && !abandon;
        }
    } catch (const media::MediaError&) {
        usable = false;
    } catch (const std::system_error&) {
        // No thread to be had: the threads started are stopped, and one pass measures.
        usable = false;
    }
    stopPool();
    if (m_cancelRequested.load()) {
        throw TambleError::cancelled();
    }
    if (!usable || results.empty()) {
        return std::nullopt;
    }

    // One envelope from the chunks, each checked against the end of the one before.
    std::vector<float> levels;
    levels.reserve(results.size() * own);
    double soundEnd = 0.0;
    bool ended = false; // the sound ended in an earlier chunk
    for (std::size_t k = 0; k < results.size(); ++k) {
        const std::vector<float>& mine = results[k].levels;
        soundEnd = std::max(soundEnd, results[k].soundEnd);
        if (ended) {
            if (!mine.empty()) {
                return std::nullopt;
            }
            continue;
        }
        const bool lastChunk = k + 1 == results.size();
        if (lastChunk || mine.size() <= own) {
            levels.insert(levels.end(), mine.begin(), mine.end());
            ended = true;
            continue;
        }
        levels.insert(levels.end(), mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(own));
        if (!joinAgrees(results[k], results[k + 1], own, shared)) {
            return std::nullopt;
        }
    }
    // A file whose sound stops well before its track says is truncated: the one pass
    // tells so.
    const double trackEnd = asset.streamEnd(stream);
    if (levels.empty() || (std::isfinite(trackEnd) &&
                           soundEnd < trackEnd - std::max(kEndSlack, trackEnd * kEndSlackShare))) {
        return std::nullopt;
    }
    // The chunks measured since the last report, and what the last one measured beyond
    // its own levels.
    handOn();
    const std::size_t lastStart = (results.size() - 1) * own;
    if (onLevels && levels.size() > lastStart + own) {
        onLevels({.first = lastStart + own,
                  .levels = std::span<const float>{levels}.subspan(lastStart + own),
                  .expected = expectedCount});
    }
    return levels;
}

} // namespace sorvane
