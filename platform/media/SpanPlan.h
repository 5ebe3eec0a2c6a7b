#pragma once
// Which stretches of the input go where in the output, as the track writers see it: spans
// of source time (from the start of the recording) in one time base, each placed at an
// output time, in source order and without overlap. Pure functions; no I/O.
// Internal to platform/media/.

#include "platform/media/Composition.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sorvane::media {

struct Span {
    std::int64_t start{0}; // source, inclusive
    std::int64_t end{0};   // source, exclusive
    std::int64_t out{0};   // output time of `start`

    [[nodiscard]] std::int64_t length() const { return end - start; }
    friend bool operator==(const Span&, const Span&) = default;
};

struct SpanPlan {
    AVRational timeBase{1, static_cast<int>(kCompositionScale)};
    std::vector<Span> spans;

    [[nodiscard]] std::int64_t duration() const {
        return spans.empty() ? 0 : spans.back().out + spans.back().length();
    }
    // The end of the last span in seconds of the source: how far the input must be read.
    [[nodiscard]] double sourceEndSeconds() const {
        return spans.empty() ? 0.0 : static_cast<double>(spans.back().end) * av_q2d(timeBase);
    }
};

// Where the source stretch [start, end) (in the plan's time base) lands in the output:
// from its first kept moment to its last, with the cuts inside it closed up. None when
// nothing of it is kept. A chapter moves this way with the cuts.
struct OutputRange {
    std::int64_t start{0};
    std::int64_t end{0};
    friend bool operator==(const OutputRange&, const OutputRange&) = default;
};
[[nodiscard]] std::optional<OutputRange> moveRange(const SpanPlan& plan, std::int64_t start,
                                                   std::int64_t end);

// The composition as it is, in 1/600 s. Ranges that overlap the one before by the unit that
// rounding can add start at its end instead, keeping their length (and so the output's).
[[nodiscard]] SpanPlan planFromComposition(const Composition& composition);

// One video packet as the demuxer gives it, in decode order; times in the stream's time
// base, counted from the start of the recording.
struct VideoPacket {
    std::int64_t pts{0};
    std::int64_t dts{0};
    std::int64_t duration{0};
    bool key{false};
    std::int64_t size{0}; // bytes
};

// The packets [first, last) in decode order that make up one span of a copied video.
struct PacketRange {
    std::size_t first{0};
    std::size_t last{0};
    friend bool operator==(const PacketRange&, const PacketRange&) = default;
};

struct PassthroughPlan {
    SpanPlan plan;                    // in the video's time base
    std::vector<PacketRange> packets; // one per span of `plan`
};

// Plans copying without re-encoding. Each range starts at the key frame at or before its
// start (the first key frame, when none is). It ends at the first cut at or after its end
// where the packets before the cut in decode order are exactly the frames shown before it,
// so that no frame shown in the span is missing and none shown after it is needed (B-frames
// reorder; a cut elsewhere would drop or repeat pictures). Spans that then touch or overlap
// are joined. `timeBase` is the packets'. With no packets the composition is converted.
[[nodiscard]] PassthroughPlan snapToKeyFrames(const Composition& composition,
                                              const std::vector<VideoPacket>& packets,
                                              AVRational timeBase);

// One packet that a copy following a PassthroughPlan writes: its place in decode order and
// its stamps in the output, in the plan's time base.
struct CopiedPacket {
    std::size_t index{0};
    std::int64_t pts{0};
    std::int64_t dts{0};
    friend bool operator==(const CopiedPacket&, const CopiedPacket&) = default;
};

// The packets a copy following `plan` writes, in decode order, each moved by its span's
// shift to the output. Pictures shown before their span's key frame (the leading pictures
// of an open GOP, which cannot be decoded there) are left out. Decode times are pushed
// forward where a join would make them go back, and no picture is shown before it is
// decoded.
[[nodiscard]] std::vector<CopiedPacket> copiedPackets(const PassthroughPlan& plan,
                                                      const std::vector<VideoPacket>& packets);

} // namespace sorvane::media
