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

} // namespace sorvane
