#pragma once
// The shortened timeline: the keeps of an analysis laid end to end, in units of 1/600 s.
// Each keep's start and length are rounded to that unit on their own, so the output
// lasts exactly the sum of the rounded lengths. A plain value; free of libav.

#include "model/Records.h"

#include <cstdint>
#include <vector>

namespace sorvane::media {

inline constexpr std::int64_t kCompositionScale = 600; // units per second

struct CompositionRange {
    std::int64_t sourceStart{0}; // in the input, from the start of the recording
    std::int64_t duration{0};
    std::int64_t insertAt{0}; // in the output

    [[nodiscard]] std::int64_t sourceEnd() const { return sourceStart + duration; }
    friend bool operator==(const CompositionRange&, const CompositionRange&) = default;
};

class Composition {
public:
    // Keeps that round to no length are left out; negative starts count from 0.
    [[nodiscard]] static Composition fromKeeps(const std::vector<Segment>& keeps);

    [[nodiscard]] const std::vector<CompositionRange>& ranges() const { return m_ranges; }
    [[nodiscard]] bool empty() const { return m_ranges.empty(); }
    [[nodiscard]] std::int64_t duration() const { return m_duration; }
    // True when every range starts at or after the end of the one before (less the one
    // unit by which rounding start and length on their own can make touching keeps
    // overlap): the order in which one sequential reading of the input can produce them.
    [[nodiscard]] bool inSourceOrder() const;

private:
    std::vector<CompositionRange> m_ranges;
    std::int64_t m_duration{0};
};

} // namespace sorvane::media
