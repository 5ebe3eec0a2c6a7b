/*
 * Turns keeps in seconds into ranges in whole units, each inserted where the output so far ends,
 * so the ranges leave no hole in the output.
 */
#include "platform/media/Composition.h"

#include <algorithm>
#include <cmath>

namespace sorvane::media {

namespace {

// NaN, infinite and negative times all give 0, so a keep whose end is not after its start gets no
// length and is skipped.
std::int64_t units(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0) {
        return 0;
    }
    // A recording of more than a few hundred years is not a recording.
    constexpr double kLimit = 1e13;
    return std::llround(std::min(seconds, kLimit) * static_cast<double>(kCompositionScale));
}

} // namespace

Composition Composition::fromKeeps(const std::vector<Segment>& keeps) {
    Composition composition;
    for (const Segment& keep : keeps) {
        const std::int64_t start = units(keep.start);
        const std::int64_t length = units(keep.end - keep.start);
        if (length <= 0) {
            continue;
        }
        composition.m_ranges.push_back(
            {.sourceStart = start, .duration = length, .insertAt = composition.m_duration});
        composition.m_duration += length;
    }
    return composition;
}

bool Composition::inSourceOrder() const {
    return std::adjacent_find(m_ranges.begin(), m_ranges.end(),
                              [](const CompositionRange& a, const CompositionRange& b) {
                                  // A keep from 0.6 to 1.4 units gets start 1 and length 1, so it
                                  // ends at 2, while a keep touching it starts at 1; the - 1 lets
                                  // that pass.
                                  return b.sourceStart < a.sourceEnd() - 1;
                              }) == m_ranges.end();
}

} // namespace sorvane::media
