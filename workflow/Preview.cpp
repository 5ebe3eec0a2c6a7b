/*
 * Answers from a position and the analysis's list of keeps alone, leaving the caller to carry out
 * the seek or pause.
 */
#include "workflow/Preview.h"

#include <algorithm>
#include <cmath>

namespace sorvane::preview {

TickDecision decideTick(double t, bool skipPauses, bool isPlaying, const Analysis* analysis) {
    if (!skipPauses || !isPlaying || analysis == nullptr) {
        return {};
    }
    const std::vector<Segment>& keeps = analysis->keeps;
    // A keep from 2.0 to 5.0 accepts 1.97 up to, but not including, 5.03.
    const bool inKeep = std::any_of(keeps.begin(), keeps.end(), [t](const Segment& k) {
        return k.start - kKeepMargin <= t && t < k.end + kKeepMargin;
    });
    if (inKeep) {
        return {};
    }
    // The first match is the nearest keep only if keeps are in ascending order; an empty list ends
    // in pause.
    const auto next =
        std::find_if(keeps.begin(), keeps.end(), [t](const Segment& k) { return k.start > t; });
    if (next == keeps.end()) {
        return {.action = TickDecision::Action::pause};
    }
    return {.action = TickDecision::Action::seek, .target = next->start};
}

std::optional<double> restartPoint(double playhead, const Analysis* analysis) {
    if (analysis == nullptr || playhead < analysis->duration - kNearEnd) {
        return std::nullopt;
    }
    return analysis->keeps.empty() ? 0.0 : analysis->keeps.front().start;
}

double mediaTime(double seconds) {
    // 1.001 s is 600.6 ticks, so it becomes 601/600, slightly later than asked.
    return std::round(seconds * 600.0) / 600.0;
}

} // namespace sorvane::preview
