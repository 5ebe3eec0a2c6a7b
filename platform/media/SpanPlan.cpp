/*
 * Turns a composition's ranges into spans of source time placed in the output, either exactly or
 * widened to where a video can be cut without re-encoding. The exact plan keeps the composition's
 * own output times, while the snapped one recomputes them, since widening changes lengths. The
 * snapped plan pairs its spans with packet ranges, and copiedPackets then walks both together to
 * choose and restamp packets. It must get the same packet list the plan was made from, because
 * ranges are indices into it.
 */
#include "platform/media/SpanPlan.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <limits>

namespace sorvane::media {

namespace {

constexpr AVRational kCompositionBase{1, static_cast<int>(kCompositionScale)};

} // namespace

SpanPlan planFromComposition(const Composition& composition) {
    SpanPlan plan;
    std::int64_t previousEnd = 0;
    for (const CompositionRange& range : composition.ranges()) {
        // With ranges [0, 100) and [99, 199), the second becomes [100, 200): it moves by one unit
        // and stays 100 long.
        const std::int64_t start = std::max(range.sourceStart, previousEnd);
        plan.spans.push_back(
            {.start = start, .end = start + range.duration, .out = range.insertAt});
        previousEnd = start + range.duration;
    }
    return plan;
}

std::optional<OutputRange> moveRange(const SpanPlan& plan, std::int64_t start, std::int64_t end) {
    std::optional<OutputRange> range;
    for (const Span& span : plan.spans) {
        const std::int64_t from = std::max(start, span.start);
        const std::int64_t to = std::min(end, span.end);
        if (from >= to) {
            continue;
        }
        const std::int64_t outFrom = span.out + (from - span.start);
        const std::int64_t outTo = span.out + (to - span.start);
        // Spans come in source order, so the first overlap fixes the start and later ones only
        // extend the end. With [0, 100) at 0 and [200, 300) at 100, the stretch 50 to 250 lands at
        // 50 to 150.
        if (!range) {
            range = OutputRange{.start = outFrom, .end = outTo};
        } else {
            range->end = outTo;
        }
    }
    return range;
}

PassthroughPlan snapToKeyFrames(const Composition& composition,
                                const std::vector<VideoPacket>& packets, AVRational timeBase) {
    PassthroughPlan result;
    result.plan.timeBase = timeBase;
    const std::size_t n = packets.size();
    if (n == 0) {
        for (const Span& span : planFromComposition(composition).spans) {
            result.plan.spans.push_back(
                {.start = av_rescale_q(span.start, kCompositionBase, timeBase),
                 .end = av_rescale_q(span.end, kCompositionBase, timeBase),
                 .out = av_rescale_q(span.out, kCompositionBase, timeBase)});
        }
        return result;
    }

    // suffixMin[j]: the earliest picture among packets j.. in decode order.
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    // The extra last entry lets the backward pass read j + 1 at the final packet.
    std::vector<std::int64_t> suffixMin(n + 1, kNever);
    std::int64_t streamEnd = std::numeric_limits<std::int64_t>::min();
    for (std::size_t j = n; j-- > 0;) {
        suffixMin[j] = std::min(suffixMin[j + 1], packets[j].pts);
        // A packet without a duration counts as one unit, so the exclusive end still lies past its
        // picture.
        streamEnd =
            std::max(streamEnd, packets[j].pts + std::max<std::int64_t>(packets[j].duration, 1));
    }
    // Key frames ordered by presentation time.
    std::vector<std::size_t> keys;
    for (std::size_t j = 0; j < n; ++j) {
        if (packets[j].key) {
            keys.push_back(j);
        }
    }
    if (keys.empty()) {
        keys.push_back(0);
    }
    // The binary search below needs presentation order, which can differ from decode order.
    std::stable_sort(keys.begin(), keys.end(),
                     [&](std::size_t a, std::size_t b) { return packets[a].pts < packets[b].pts; });

    struct Snapped {
        std::int64_t start;
        std::int64_t end;
        PacketRange range;
    };
    std::vector<Snapped> snapped;
    for (const CompositionRange& range : composition.ranges()) {
        const std::int64_t s = av_rescale_q(range.sourceStart, kCompositionBase, timeBase);
        const std::int64_t e = av_rescale_q(range.sourceEnd(), kCompositionBase, timeBase);
        auto after =
            std::upper_bound(keys.begin(), keys.end(), s,
                             [&](std::int64_t t, std::size_t k) { return t < packets[k].pts; });
        const std::size_t first = after == keys.begin() ? keys.front() : *std::prev(after);
        const std::int64_t start = packets[first].pts;

        std::size_t last = first + 1;
        std::int64_t shownBefore = packets[first].pts;
        for (; last < n; ++last) {
            shownBefore = std::max(shownBefore, packets[last - 1].pts);
            // For pts 0, 3, 1, 2, 4 in decode order and e = 2, the cut before pts 2 fails because
            // 3 is already taken; the cut before 4 holds, so the span ends at 4.
            if (suffixMin[last] >= e && suffixMin[last] > shownBefore) {
                break;
            }
        }
        const std::int64_t end = last < n ? suffixMin[last] : streamEnd;
        if (end <= start) {
            continue;
        }
        // Two ranges inside one key frame interval snap to the same start, so they merge and the
        // gap between them stays in the copy.
        if (!snapped.empty() && start <= snapped.back().end) {
            Snapped& previous = snapped.back();
            previous.end = std::max(previous.end, end);
            previous.range.last = std::max(previous.range.last, last);
            continue;
        }
        snapped.push_back({.start = start, .end = end, .range = {.first = first, .last = last}});
    }

    std::int64_t out = 0;
    for (const Snapped& s : snapped) {
        result.plan.spans.push_back({.start = s.start, .end = s.end, .out = out});
        result.packets.push_back(s.range);
        out += s.end - s.start;
    }
    return result;
}

std::vector<CopiedPacket> copiedPackets(const PassthroughPlan& plan,
                                        const std::vector<VideoPacket>& packets) {
    std::vector<CopiedPacket> copied;
    std::int64_t lastDts = 0;
    std::size_t next = 0; // a packet goes out once, with the first span that holds it
    // A plan made without packets has spans but no packet ranges, so nothing is copied.
    for (std::size_t r = 0; r < plan.packets.size() && r < plan.plan.spans.size(); ++r) {
        const Span& span = plan.plan.spans[r];
        const std::int64_t shift = span.out - span.start;
        const std::size_t last = std::min(plan.packets[r].last, packets.size());
        for (std::size_t i = std::max(plan.packets[r].first, next); i < last; ++i) {
            const VideoPacket& info = packets[i];
            if (info.pts < span.start) {
                continue;
            }
            std::int64_t dts = info.dts + shift;
            // The first packet keeps its shifted stamp, even a negative one. After that, a shifted
            // 48 following 49 becomes 50, and pts is raised to at least that.
            if (!copied.empty() && dts <= lastDts) {
                dts = lastDts + 1;
            }
            lastDts = dts;
            copied.push_back({.index = i, .pts = std::max(info.pts + shift, dts), .dts = dts});
        }
        next = std::max(next, last);
    }
    return copied;
}

} // namespace sorvane::media
