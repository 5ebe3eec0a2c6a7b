#pragma once
// How much room to leave in front of an MPEG-4 file's media data for its index, so that the
// index can be written there once the file is complete instead of all the data being moved
// up to make room for it (see Muxer::reserveIndexRoom()).
//
// Per track the index holds each packet's size, runs of equal durations and of equal
// display offsets, the key frames, and the chunks (runs of one track's packets lying
// together in the file) with their offsets and the runs of equal packet counts among them.
// The estimate counts these from the packets the tracks will hold, laid out as FFmpeg's
// writer lays them (interleaved by decode time, a chunk ending at a packet of another track
// or at a megabyte), and adds an eighth and a little more: it is meant to be somewhat too
// large, not short. (When it is short all the same, the data is moved as it would have been
// without it.)
// Pure functions; no I/O. Internal to platform/media/.

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <span>
#include <vector>

namespace sorvane::media {

struct TrackLayout {
    std::vector<std::int64_t> dts{}; // each packet's decode time, in `timeBase`, ascending
    std::vector<std::int64_t> pts{}; // their display times; empty: the decode times
    // With no decode times given: `evenPackets` packets, each `evenStep` long, from 0.
    std::int64_t evenPackets{0};
    std::int64_t evenStep{1};
    AVRational timeBase{1, 1};
    std::int64_t bytes{0};      // all packets together
    std::int64_t keyFrames{-1}; // packets that are key frames; -1: every packet is one
    std::int64_t setupBytes{0}; // the decoder's setup (extradata) and side data

    [[nodiscard]] std::int64_t packets() const {
        return dts.empty() ? evenPackets : static_cast<std::int64_t>(dts.size());
    }
    [[nodiscard]] std::int64_t dtsAt(std::int64_t i) const {
        return dts.empty() ? i * evenStep : dts[static_cast<std::size_t>(i)];
    }
};

// Bytes to leave for the index of a file holding `tracks`, in the order of the file's
// streams, and `otherBytes` of tags and chapters.
[[nodiscard]] std::int64_t indexRoomFor(std::span<const TrackLayout> tracks,
                                        std::int64_t otherBytes);

} // namespace sorvane::media
