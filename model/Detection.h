#pragma once
// Pure computations of the pause model: finding the pauses in a loudness envelope and
// the spans that remain once they are cut. No state, no failure, any thread.

#include "model/Records.h"

#include <vector>

namespace sorvane {

// The linear threshold for `thresholdDB`: 10^(dB/20) in double, rounded to float.
[[nodiscard]] float linearThreshold(double thresholdDB);

// One pass over `levels`: every run of windows strictly below the threshold that lasts at
// least `minPause` becomes a pause. A run reaching the last window ends at `duration`.
[[nodiscard]] std::vector<Segment> detectSilences(const std::vector<float>& levels, double window,
                                                  double thresholdDB, double minPause,
                                                  double duration);

// The shortest span worth keeping between two cuts, in seconds.
inline constexpr double kMinKeep = 0.05;

// The spans kept when every pause in `silences` (time order) is cut, less `padding` at
// both of its ends; gaps shorter than `minKeep` are cut with their neighbours.
[[nodiscard]] std::vector<Segment> keepSegments(const std::vector<Segment>& silences,
                                                double duration, double padding, double minKeep);

// Everything besides the pauses that decides what is kept of a recording.
struct KeepRules {
    double padding{kStandardPreset.padding};
    double minKeep{kMinKeep};
    // Seconds of every cut pause that stay in place, half at each end; 0 removes pauses
    // down to their padding.
    double shortenTo{0.0};
    // A sound between two cut pauses that is shorter than this is cut with them: the two
    // pauses and the sound become one pause. 0 keeps every sound.
    double dropSoundsShorterThan{0.0};
};

// The rules a recording is cut by with `settings`, with the one minimum keep.
[[nodiscard]] KeepRules keepRules(const TambleSettings& settings);

// The padding a cut pause really keeps at each end: the larger of the padding and half the
// part of a shortened pause that stays.
[[nodiscard]] double effectivePadding(const KeepRules& rules);

// The spans kept when every pause in `silences` (time order) is cut by `rules`: short sounds
// between cut pauses are dropped first, then each pause is cut less the effective padding
// at both of its ends (a pause no longer than twice that is left whole), as keepSegments.
[[nodiscard]] std::vector<Segment> planKeeps(const std::vector<Segment>& silences, double duration,
                                             const KeepRules& rules);

} // namespace sorvane
