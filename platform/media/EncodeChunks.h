#pragma once
// How a long encode of sound is cut into chunks that encoders on several threads can work
// on at once, and how their packets join into the one stream a single encoder would give.
//
// The output is a run of frames of `frameSize` samples (the last may be shorter). A chunk
// owns the frames [first, end); its encoder is fed from `preroll` frames earlier (so that
// the transform's overlap, the window decisions and the rate control have settled by the
// first frame it owns) to `postroll` frames later (the look-ahead of the last frames it
// owns), with the timestamps the single encoder would have given them. Of its packets it
// keeps exactly those a single encoder would have put at the frames it owns, told by
// their timestamps: a packet at `pts` is the one whose decoded sound starts at `pts` in
// the padded timeline (an encoder with `padding` samples of priming gives its first
// packet at -padding), and the chunk keeps the packets from first * frameSize - padding
// up to end * frameSize - padding. The first chunk keeps everything before, the last
// everything after: its encoder is drained at the end, as the single one would be.
//
// Pure decisions; no libav, no threads. Internal to platform/media/.

#include <cstdint>
#include <optional>

namespace sorvane::media {

// Each encoder at work holds about a megabyte of state (FFmpeg's AAC encoder keeps a
// 512 KB cost cache): the default pool stops at this many threads, where the encode is
// already several times faster than the reading and cutting, so that a save's memory
// stays near what one encoder needs.
inline constexpr unsigned kDefaultMaximumThreads = 8;

// How the sound of one export is encoded: how many threads, and in what chunks. Zeros
// choose the defaults (one thread per usable core, up to kDefaultMaximumThreads; chunks
// sized to a memory budget).
struct EncodeChunking {
    unsigned threads{0};
    int chunkFrames{0}; // frames owned by a chunk
    int prerollFrames{16};
    int postrollFrames{2};
    double minimumSeconds{60.0}; // shorter outputs are encoded by one encoder
};

struct EncodeChunk {
    std::int64_t first{0};
    std::optional<std::int64_t> end; // none: the last chunk, which owns the rest
    std::int64_t feedFrom{0};

    [[nodiscard]] bool last() const { return !end.has_value(); }
    // Whether the packet at `pts` (samples, padded timeline) is this chunk's to give.
    [[nodiscard]] bool keeps(std::int64_t pts, int frameSize, int padding) const {
        if (first > 0 && pts < first * frameSize - padding) {
            return false;
        }
        return !end || pts < *end * frameSize - padding;
    }
};

// The chunk that owns the first `chunkFrames` frames.
[[nodiscard]] EncodeChunk firstChunk(int chunkFrames);
// The chunk that follows `chunk` (which must not be the last).
[[nodiscard]] EncodeChunk chunkAfter(const EncodeChunk& chunk, int chunkFrames, int prerollFrames);
// Frames `chunk` must be fed before it can be handed to an encoder, when it is not the last.
[[nodiscard]] std::int64_t framesToFeed(const EncodeChunk& chunk, int postrollFrames);

// How many threads encode an output of `seconds`: one for short outputs, or when there is
// a single core to run on or a single thread asked for.
[[nodiscard]] unsigned encodeThreads(const EncodeChunking& chunking, double seconds,
                                     unsigned usableCores);

// Frames per chunk: as asked, or what keeps the sound waiting for and inside the encoders
// (`threads` + 1 chunks) within `budgetBytes`, at `frameBytes` a frame, within
// sensible bounds (a chunk much shorter than its pre-roll wastes the work).
[[nodiscard]] int chunkFramesFor(const EncodeChunking& chunking, unsigned threads,
                                 std::int64_t frameBytes, std::int64_t budgetBytes);

} // namespace sorvane::media
