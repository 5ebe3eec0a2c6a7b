#include "platform/media/IndexRoom.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <limits>

namespace sorvane::media {

namespace {

constexpr std::int64_t kChunkBytes = std::int64_t{1} << 20; // a chunk ends before this
constexpr std::int64_t kFileBytes = 2048;  // movie header, tags' frame, the file's own boxes
constexpr std::int64_t kTrackBytes = 1536; // headers, edit list, sample description
constexpr std::int64_t kSlack = std::int64_t{32} * 1024;
constexpr std::int64_t kTableHeader = 16;

struct Chunks {
    std::int64_t count{0};
    std::int64_t countRuns{0}; // runs of chunks holding the same number of packets
    std::int64_t packets{0};   // in the chunk being laid
    std::int64_t bytes{0};     // of the chunk being laid
    std::int64_t lastPackets{-1};

    void close() {
        if (packets > 0) {
            ++count;
            countRuns += packets != lastPackets ? 1 : 0;
            lastPackets = packets;
        }
        packets = 0;
        bytes = 0;
    }
};

// Runs of equal values among `count` values given by `at`.
template <typename At> std::int64_t runs(std::int64_t count, At at) {
    std::int64_t n = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        n += i == 0 || at(i) != at(i - 1) ? 1 : 0;
    }
    return n;
}

// Lays the tracks' packets out in decode order, across the tracks, as the writer does.
std::vector<Chunks> layChunks(std::span<const TrackLayout> tracks) {
    std::vector<Chunks> chunks(tracks.size());
    std::vector<std::int64_t> next(tracks.size(), 0);
    std::vector<std::int64_t> packetBytes(tracks.size(), 0);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const std::int64_t n = tracks[t].packets();
        packetBytes[t] = n > 0 ? tracks[t].bytes / n : 0;
    }
    std::size_t previous = tracks.size();
    for (;;) {
        std::size_t pick = tracks.size();
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            if (next[t] >= tracks[t].packets()) {
                continue;
            }
            if (pick == tracks.size() ||
                av_compare_ts(tracks[t].dtsAt(next[t]), tracks[t].timeBase,
                              tracks[pick].dtsAt(next[pick]), tracks[pick].timeBase) < 0) {
                pick = t;
            }
        }
        if (pick == tracks.size()) {
            break;
        }
        Chunks& c = chunks[pick];
        if (pick != previous || c.bytes + packetBytes[pick] >= kChunkBytes) {
            c.close();
        }
        ++c.packets;
        c.bytes += packetBytes[pick];
        ++next[pick];
        previous = pick;
    }
    for (Chunks& c : chunks) {
        c.close();
    }
    return chunks;
}

} // namespace

std::int64_t indexRoomFor(std::span<const TrackLayout> tracks, std::int64_t otherBytes) {
    const std::vector<Chunks> chunks = layChunks(tracks);
    std::int64_t data = 0;
    for (const TrackLayout& track : tracks) {
        data += track.bytes;
    }
    // Offsets are 64-bit once the file outgrows 32 bits (counted with room to spare).
    const std::int64_t offsetBytes =
        data + std::int64_t{64} * 1024 * 1024 >= std::numeric_limits<std::uint32_t>::max() ? 8 : 4;
    std::int64_t index = kFileBytes + otherBytes;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const TrackLayout& track = tracks[t];
        const std::int64_t packets = track.packets();
        index += kTrackBytes + track.setupBytes;
        // Durations: the gaps between decode times, the last one its own.
        index +=
            kTableHeader + 8 * (packets < 2 ? 1 : runs(packets - 1, [&](std::int64_t i) {
                                                      return track.dtsAt(i + 1) - track.dtsAt(i);
                                                  }) + 1);
        // Display offsets, and a byte per packet of how it depends on others.
        if (!track.pts.empty() && static_cast<std::int64_t>(track.pts.size()) == packets) {
            const std::int64_t offsets = runs(packets, [&](std::int64_t i) {
                return track.pts[static_cast<std::size_t>(i)] - track.dtsAt(i);
            });
            if (offsets > 1) {
                index += kTableHeader + 8 * offsets + kTableHeader + packets;
            }
        }
        if (track.keyFrames >= 0) {
            index += kTableHeader + 4 * track.keyFrames;
        }
        index += kTableHeader + 4 + 4 * packets; // sizes
        index += kTableHeader + 12 * chunks[t].countRuns;
        index += kTableHeader + offsetBytes * chunks[t].count;
    }
    return index + index / 8 + kSlack;
}

} // namespace sorvane::media
