#pragma once
// The preview's decisions, free of the player: what a position report leads to while
// pauses are skipped, where pressing play near the end starts again, and the media-time
// rounding the player is handed. Pure functions; any thread.

#include "model/Records.h"

#include <optional>

namespace sorvane::preview {

// A position this close before a keep's start or after its end counts as inside it.
inline constexpr double kKeepMargin = 0.03;
// Pressing play this close to the end starts again from the first keep.
inline constexpr double kNearEnd = 0.1;
// The periodic position report, 1/30 s.
inline constexpr double kTickInterval = 1.0 / 30.0;
// Seeks land at the target or up to this much after it, never before.
inline constexpr double kSeekToleranceAfter = 0.05;

struct TickDecision {
    enum class Action { stay, seek, pause };
    Action action{Action::stay};
    double target{0.0}; // for seek
    friend bool operator==(const TickDecision&, const TickDecision&) = default;
};

// At position t: stay inside (or within kKeepMargin of) a keep, seek to the start of the
// next keep, or pause when none follows. Only while skipping, playing and analysed.
[[nodiscard]] TickDecision decideTick(double t, bool skipPauses, bool isPlaying,
                                      const Analysis* analysis);

// Where play starts over: the first keep's start (0 without keeps) when the playhead is
// at or near the end of the analysed file; nothing otherwise.
[[nodiscard]] std::optional<double> restartPoint(double playhead, const Analysis* analysis);

// Seconds as the player's rational time with timescale 600 (nearest 1/600 s).
[[nodiscard]] double mediaTime(double seconds);

} // namespace sorvane::preview
