/*
 * Decides where decoded samples and pictures go in the output, working on positions alone. Planned
 * spans become runs of samples, which a cursor passes in order. Pictures take two steps: source
 * times are mapped to output times, then placements that are too close share one slot. Both steps
 * hold something back, so finish() has to follow the last offer().
 */
#include "platform/media/Selection.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>

namespace sorvane::media {

// The count is the difference of two rounded output times, so rounding does not build up over
// adjoining runs. At 44100 Hz a tick of 1/600 s is 73.5 samples: two one-tick spans from output 0
// get 74 and 73, together 147.
std::vector<SampleSpan> sampleSpans(const SpanPlan& plan, int sampleRate) {
    const AVRational rate{1, sampleRate};
    std::vector<SampleSpan> spans;
    std::int64_t previousEnd = 0;
    for (const Span& span : plan.spans) {
        const std::int64_t outStart = av_rescale_q(span.out, plan.timeBase, rate);
        const std::int64_t outEnd = av_rescale_q(span.out + span.length(), plan.timeBase, rate);
        // Rounding can put this start a sample before the previous run's end, and select() needs
        // runs that do not overlap.
        const std::int64_t start =
            std::max(av_rescale_q(span.start, plan.timeBase, rate), previousEnd);
        if (outEnd > outStart) {
            spans.push_back({.start = start, .count = outEnd - outStart});
            previousEnd = start + (outEnd - outStart);
        }
    }
    return spans;
}

SampleSelector::SampleSelector(std::vector<SampleSpan> spans, std::int64_t fadeLength)
    : m_spans{std::move(spans)}, m_fadeLength{std::max<std::int64_t>(fadeLength, 0)} {}

// A fade takes at most half the span, so the two ramps never overlap. A fade of 4 rises through
// 0.125, 0.375, 0.625 and 0.875, and falls through the same steps.
float SampleSelector::gain(std::size_t span, std::int64_t offset) const {
    const std::int64_t count = m_spans[span].count;
    const std::int64_t fade = std::min(m_fadeLength, count / 2);
    if (fade <= 0) {
        return 1.0f;
    }
    float g = 1.0f;
    if (span > 0 && offset < fade) {
        g *= (static_cast<float>(offset) + 0.5f) / static_cast<float>(fade);
    }
    if (span + 1 < m_spans.size() && count - offset <= fade) {
        g *= (static_cast<float>(count - offset) - 0.5f) / static_cast<float>(fade);
    }
    return g;
}

std::int64_t SampleSelector::wanted() const {
    if (m_spans.empty()) {
        return 0;
    }
    if (finished()) {
        return m_spans.back().start + m_spans.back().count;
    }
    return m_spans[m_next].start;
}

std::vector<FrameSelector::Placement> FrameSelector::offer(std::int64_t time) {
    std::vector<Placement> placements;
    while (m_next < m_spans.size() && time >= m_spans[m_next].end) {
        if (!m_placedInSpan && m_havePrevious) {
            placements.push_back({.previous = true, .out = m_spans[m_next].out});
        }
        ++m_next;
        m_placedInSpan = false;
    }
    if (m_next < m_spans.size() && time >= m_spans[m_next].start) {
        const Span& span = m_spans[m_next];
        // For a span from 20 placed at 10, pictures at 18 and 23 go to 10 and 13.
        if (!m_placedInSpan && time > span.start && m_havePrevious) {
            placements.push_back({.previous = true, .out = span.out});
        }
        m_placedInSpan = true;
        placements.push_back({.previous = false, .out = time - span.start + span.out});
    }
    m_havePrevious = true;
    return placements;
}

std::vector<FrameSelector::Placement> FrameSelector::finish() {
    std::vector<Placement> placements;
    for (; m_next < m_spans.size(); ++m_next) {
        if (!m_placedInSpan && m_havePrevious) {
            placements.push_back({.previous = true, .out = m_spans[m_next].out});
        }
        m_placedInSpan = false;
    }
    return placements;
}

// With a gap of 10 and pictures at 0, 4 and 12, the second lasts 8 ticks against 4, so it is
// written at 0 and the next slot opens at 12.
FrameSpacer::Step FrameSpacer::offer(std::int64_t out) {
    Step step;
    if (!m_slot) {
        m_slot = out;
        m_last = out;
        return step;
    }
    if (out <= m_last) {
        step.ignored = true;
        return step;
    }
    // The picture before covered the slot from where it was placed to here.
    if (out - m_last > m_bestLength) {
        step.lastIsBest = true;
        m_bestLength = out - m_last;
    }
    if (out - *m_slot >= m_gap) {
        step.write = *m_slot;
        m_slot = out;
        m_bestLength = -1;
    }
    m_last = out;
    return step;
}

FrameSpacer::Step FrameSpacer::finish(std::int64_t end) {
    Step step;
    if (!m_slot) {
        return step;
    }
    // The initial -1 loses even to a length of 0, so a slot with a single picture still has one to
    // show.
    if (std::max<std::int64_t>(end - m_last, 0) > m_bestLength) {
        step.lastIsBest = true;
    }
    step.write = *m_slot;
    m_slot.reset();
    return step;
}

} // namespace sorvane::media
