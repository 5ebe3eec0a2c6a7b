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

#include "platform/media/SpanPlan.h"

#include <cstdint>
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

} // namespace sorvane::media
