#pragma once
// Which decoded sound and pictures of one sequential reading go into the output, and
// where. Pure logic over positions; the transcoders feed it and act on its answers.
// Internal to platform/media/.
//
// SampleSelector: the spans in samples of the source, each a run of source samples that
// follows the previous run in the output. Decoded samples are offered in order as runs
// (position, count); the parts inside spans come back with their span and their offset in
// it, so the caller can copy them and apply gain(): a short fade out at the end of every
// span that another follows and a fade in at the start of every span after the first, so
// that a join never clicks. The output length is the sum of the span lengths; fades do
// not change it.
//
// FrameSelector: the spans in the video's time base. Each decoded picture is offered with
// its presentation time; the answer says where it goes in the output, and where the picture
// before it goes when that one was still on screen at the start of a span (a span that
// starts between two pictures starts with the earlier one, as the input showed it).
//
// FrameSpacer: the placed pictures in output order, thinned so that none follows the one
// before by less than a frame. Within a span the input's pictures keep their places; where a
// cut leaves pictures closer than that, they share one picture's time, and the one that
// would have been on screen longest in that time is shown for all of it.

#include "platform/media/SpanPlan.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sorvane::media {

struct SampleSpan {
    std::int64_t start{0}; // first source sample
    std::int64_t count{0};
};

// The spans of `plan` at `sampleRate`: each output run is placed where its output time
// falls, so runs add up to the output duration at that rate exactly.
[[nodiscard]] std::vector<SampleSpan> sampleSpans(const SpanPlan& plan, int sampleRate);

class SampleSelector {
public:
    SampleSelector(std::vector<SampleSpan> spans, std::int64_t fadeLength);

    struct Part {
        std::int64_t chunkOffset; // in the offered run
        std::int64_t count;
        std::size_t span;
        std::int64_t spanOffset;
    };

    // Calls take(Part) for each piece of [position, position + count) inside a span, in
    // order. Runs must be offered in order without overlap.
    template <typename Take> void select(std::int64_t position, std::int64_t count, Take&& take) {
        const std::int64_t end = position + count;
        while (m_next < m_spans.size() && position < end) {
            const SampleSpan& span = m_spans[m_next];
            const std::int64_t from = std::max(position, span.start);
            const std::int64_t to = std::min(end, span.start + span.count);
            if (from < to) {
                take(Part{.chunkOffset = from - (end - count),
                          .count = to - from,
                          .span = m_next,
                          .spanOffset = from - span.start});
            }
            if (end >= span.start + span.count) {
                ++m_next;
                position = std::max(position, span.start + span.count);
            } else {
                break;
            }
        }
    }

    [[nodiscard]] float gain(std::size_t span, std::int64_t offset) const;
    [[nodiscard]] bool finished() const { return m_next >= m_spans.size(); }
    // The first source sample still wanted (the end of the last span once finished).
    [[nodiscard]] std::int64_t wanted() const;

private:
    std::vector<SampleSpan> m_spans;
    std::int64_t m_fadeLength;
    std::size_t m_next{0};
};

class FrameSelector {
public:
    explicit FrameSelector(std::vector<Span> spans) : m_spans{std::move(spans)} {}

    struct Placement {
        bool previous; // the picture offered before this one, not this one
        std::int64_t out;
    };

    // The picture shown from `time` on. Pictures must be offered in presentation order.
    [[nodiscard]] std::vector<Placement> offer(std::int64_t time);
    // The input has no more pictures: spans not reached show the last one.
    [[nodiscard]] std::vector<Placement> finish();
    [[nodiscard]] bool finished() const { return m_next >= m_spans.size(); }

private:
    std::vector<Span> m_spans;
    std::size_t m_next{0};
    bool m_placedInSpan{false};
    bool m_havePrevious{false};
};

class FrameSpacer {
public:
    // `gap`: the shortest time between two written pictures, in their ticks.
    explicit FrameSpacer(std::int64_t gap) : m_gap{gap} {}

    struct Step {
        bool ignored{false};    // the picture comes no later than the last one: leave it out
        bool lastIsBest{false}; // the picture offered before is now the one to show
        std::optional<std::int64_t> write; // then write the one to show at this time
    };

    // A picture placed at `out`. Unless it is ignored, it is the last one offered from now on.
    [[nodiscard]] Step offer(std::int64_t out);
    // No more pictures; the output ends at `end`.
    [[nodiscard]] Step finish(std::int64_t end);

private:
    std::int64_t m_gap;
    std::optional<std::int64_t> m_slot; // time of the picture to write next
    std::int64_t m_last{0};             // where the last picture offered was placed
    std::int64_t m_bestLength{-1};      // how long the one to show covers of the slot
};

} // namespace sorvane::media
