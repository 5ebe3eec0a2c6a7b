#pragma once
// What the window's keys do, as pure functions of the key and of where the keyboard focus
// is, so tests need no window. Space plays and pauses and Left/Right step the preview by
// 5 s, unless the focused control uses those keys itself (a button presses on Space, a
// slider or a picker moves on the arrows, a text field types). In the timeline, Left and
// Right (or P and N) move between pauses, Space and Enter toggle the focused pause, and
// plus, minus and 0 zoom in, out and back to the whole recording. Return elsewhere keeps
// its meaning (save, run the batch). Any thread; no state.

#include "model/Records.h"

#include <optional>
#include <vector>

namespace sorvane::ui::keys {

inline constexpr double kStepSeconds = 5.0;

// The kind of control the keyboard focus is on.
enum class Focus { none, timeline, button, slider, text };

enum class Key { space, enter, left, right, next, previous, zoomIn, zoomOut, fit, other };

enum class Action {
    none,
    playPause,
    stepBack,
    stepForward,
    previousPause,
    nextPause,
    togglePause,
    zoomIn,
    zoomOut,
    fit,
    // Left to the focused control or to the window's Return key.
    passOn,
};

// `pauseFocused`: the timeline has a focused pause (Space and Enter toggle it).
[[nodiscard]] Action route(Key key, Focus focus, bool pauseFocused);

// The pause that moving `direction` (+1 next, -1 previous) from the focused one reaches.
// Without a focused pause, the first one starting after the playhead (next) or the last
// one starting before it (previous). Absent when there is none that way.
[[nodiscard]] std::optional<int> neighbourPause(const std::vector<Segment>& silences,
                                                std::optional<int> focused, double playhead,
                                                int direction);

// The playhead after a step of `seconds` (negative: back), kept inside the recording.
[[nodiscard]] double stepTarget(double playhead, double seconds, double duration);

} // namespace sorvane::ui::keys
