/*
 * Works out chunk borders, feed ranges, thread count and chunk size by plain arithmetic, raising
 * frame counts below 1 to 1 where chunks are laid out.
 */
#include "platform/media/EncodeChunks.h"

#include <algorithm>

namespace sorvane::media {

namespace {

constexpr int kMinimumChunkFrames = 32;
constexpr int kMaximumChunkFrames = 1024;

} // namespace

EncodeChunk firstChunk(int chunkFrames) {
    return {.first = 0, .end = std::max(chunkFrames, 1), .feedFrom = 0};
}

EncodeChunk chunkAfter(const EncodeChunk& chunk, int chunkFrames, int prerollFrames) {
    const std::int64_t first = chunk.end.value_or(chunk.first);
    return {.first = first,
            .end = first + std::max(chunkFrames, 1),
            .feedFrom = std::max<std::int64_t>(first - std::max(prerollFrames, 1), 0)};
}

// Counted from feedFrom, so the pre-roll is included: end 200, post-roll 2 and feedFrom 84 give
// 118 frames.
std::int64_t framesToFeed(const EncodeChunk& chunk, int postrollFrames) {
    return chunk.end.value_or(chunk.first) + std::max(postrollFrames, 1) - chunk.feedFrom;
}

unsigned encodeThreads(const EncodeChunking& chunking, double seconds, unsigned usableCores) {
    const unsigned threads =
        chunking.threads > 0 ? chunking.threads : std::min(usableCores, kDefaultMaximumThreads);
    // Written as a negated >= so that a NaN duration also gives one thread.
    if (threads <= 1 || !(seconds >= chunking.minimumSeconds)) {
        return 1;
    }
    return threads;
}

int chunkFramesFor(const EncodeChunking& chunking, unsigned threads, std::int64_t frameBytes,
                   std::int64_t budgetBytes) {
    if (chunking.chunkFrames > 0) {
        return chunking.chunkFrames;
    }
    const std::int64_t inFlight = std::int64_t{threads} + 1;
    // With 8 threads, 8192-byte frames and a budget of 14745600 bytes, 14745600 / (9 * 8192) = 200
    // frames fit per chunk, less 16 and 2 gives 182. A small budget can make this negative; the
    // clamp lifts it to the minimum, which may then exceed the budget.
    const std::int64_t fit = budgetBytes / std::max<std::int64_t>(inFlight * frameBytes, 1) -
                             chunking.prerollFrames - chunking.postrollFrames;
    return static_cast<int>(
        std::clamp<std::int64_t>(fit, kMinimumChunkFrames, kMaximumChunkFrames));
}

} // namespace sorvane::media
