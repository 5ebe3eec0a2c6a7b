/*
 * Turns per-window loudness levels into pauses, and pauses into the spans a shortened recording
 * keeps. detectSilences yields its pauses in time order, which planKeeps and keepSegments rely on.
 * planKeeps joins pauses around short sounds first, then hands the result to keepSegments with a
 * single margin for both ends of each pause.
 */
#include "model/Detection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sorvane {

// For example, -40 dB gives 10^-2 = 0.01; dividing by 20 suits amplitudes, not powers.
float linearThreshold(double thresholdDB) {
    return static_cast<float>(std::pow(10.0, thresholdDB / 20.0));
}

std::vector<Segment> detectSilences(const std::vector<float>& levels, double window,
                                    double thresholdDB, double minPause, double duration) {
    const float threshold = linearThreshold(thresholdDB);
    const std::size_t n = levels.size();
    // Window edges are always k * window afresh: summing would drift over hours of audio.
    const auto edge = [window](std::size_t k) { return static_cast<double>(k) * window; };
    std::vector<Segment> pauses;
    std::size_t i = 0;
    while (i < n) {
        // Negated so that a NaN level counts as sound and ends a pause.
        if (!(levels[i] < threshold)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < n && levels[j + 1] < threshold) {
            ++j;
        }
        const double start = edge(i);
        if (j == n - 1) {
            if (duration - start >= minPause) {
                pauses.push_back({start, duration});
            }
            break;
        }
        const double end = edge(j + 1);
        if (end - start >= minPause) {
            pauses.push_back({start, end});
        }
        // Window j + 1 was just found not to be below the threshold, so the scan resumes after it.
        i = j + 2;
    }
    return pauses;
}

std::vector<Segment> keepSegments(const std::vector<Segment>& silences, double duration,
                                  double padding, double minKeep) {
    std::vector<Segment> cuts;
    cuts.reserve(silences.size());
    for (const Segment& p : silences) {
        const double e = p.end > duration ? duration : p.end;
        const Segment cut{p.start + padding, e - padding};
        // With padding 0.2, a pause from 2.0 to 2.3 would become 2.2 to 2.1: nothing is left to
        // cut, so it stays whole.
        if (cut.start < cut.end) {
            cuts.push_back(cut);
        }
    }
    std::vector<Segment> keeps;
    keeps.reserve(cuts.size() + 1);
    double cursor = 0.0;
    for (const Segment& c : cuts) {
        if (c.start - cursor >= minKeep) {
            keeps.push_back({cursor, c.start});
        }
        // Overlapping cuts must not move the cursor back, or removed time would be kept again.
        if (cursor <= c.end) {
            cursor = c.end;
        }
    }
    if (duration - cursor >= minKeep) {
        keeps.push_back({cursor, duration});
    }
    return keeps;
}

KeepRules keepRules(const TambleSettings& settings) {
    return KeepRules{
        .padding = settings.padding,
        .minKeep = kMinKeep,
        .shortenTo = settings.pauseHandling == PauseHandling::shorten ? settings.shortenTo : 0.0,
        .dropSoundsShorterThan = settings.dropSoundsShorterThan,
    };
}

double effectivePadding(const KeepRules& rules) {
    return std::max(rules.padding, std::max(rules.shortenTo, 0.0) / 2.0);
}

std::vector<Segment> planKeeps(const std::vector<Segment>& silences, double duration,
                               const KeepRules& rules) {
    const double padding = effectivePadding(rules);
    if (!(rules.dropSoundsShorterThan > 0.0) || silences.size() < 2) {
        return keepSegments(silences, duration, padding, rules.minKeep);
    }
    // Only pauses that are really cut count: a sound beside a pause left whole stays.
    const auto isCut = [&](const Segment& p) {
        // Must agree with the test in keepSegments, including the clamp to duration; otherwise a
        // sound could be dropped beside a pause that stays.
        return p.start + padding < std::min(p.end, duration) - padding;
    };
    std::vector<Segment> merged;
    merged.reserve(silences.size());
    for (const Segment& p : silences) {
        // With a limit of 0.2, pauses 1.0 to 2.0 and 2.1 to 3.0 join into 1.0 to 3.0. The joined
        // pause is compared with the next one, so a chain of short sounds collapses into one.
        if (!merged.empty() && isCut(merged.back()) && isCut(p) &&
            p.start - merged.back().end < rules.dropSoundsShorterThan) {
            merged.back().end = std::max(merged.back().end, p.end);
            continue;
        }
        merged.push_back(p);
    }
    return keepSegments(merged, duration, padding, rules.minKeep);
}

} // namespace sorvane
