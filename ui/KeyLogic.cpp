/*
 * Decides what a key does from the focus alone and works out where a move between pauses or a step
 * in time ends. Nothing is changed here; the caller carries out the returned action or target.
 */
#include "ui/KeyLogic.h"

#include <algorithm>
#include <cmath>

namespace sorvane::ui::keys {

Action route(Key key, Focus focus, bool pauseFocused) {
    if (focus == Focus::text) {
        return Action::passOn;
    }
    if (focus == Focus::timeline) {
        // Each key returns from this switch, so the general rules below never apply to the
        // timeline.
        switch (key) {
        case Key::left:
        case Key::previous:
            return Action::previousPause;
        case Key::right:
        case Key::next:
            return Action::nextPause;
        case Key::space:
        case Key::enter:
            // Without a focused pause, Space falls back to playing while Enter is left to the
            // window.
            return pauseFocused ? Action::togglePause
                                : (key == Key::space ? Action::playPause : Action::passOn);
        case Key::zoomIn:
            return Action::zoomIn;
        case Key::zoomOut:
            return Action::zoomOut;
        case Key::fit:
            return Action::fit;
        case Key::other:
            return Action::passOn;
        }
    }
    switch (key) {
    case Key::space:
        return focus == Focus::button ? Action::passOn : Action::playPause;
    case Key::left:
        return focus == Focus::slider ? Action::passOn : Action::stepBack;
    case Key::right:
        return focus == Focus::slider ? Action::passOn : Action::stepForward;
    default:
        return Action::passOn;
    }
}

std::optional<int> neighbourPause(const std::vector<Segment>& silences, std::optional<int> focused,
                                  double playhead, int direction) {
    const int count = static_cast<int>(silences.size());
    if (count == 0 || direction == 0) {
        return std::nullopt;
    }
    // An index outside the list counts as no focus, and the search goes by the playhead instead.
    if (focused && *focused >= 0 && *focused < count) {
        const int target = *focused + (direction > 0 ? 1 : -1);
        // Stops at both ends instead of wrapping round.
        return target >= 0 && target < count ? std::optional<int>{target} : std::nullopt;
    }
    if (direction > 0) {
        // Relies on the pauses being sorted by start. One starting exactly at the playhead counts
        // as next, not as previous.
        const auto it = std::find_if(silences.begin(), silences.end(),
                                     [playhead](const Segment& p) { return p.start >= playhead; });
        return it == silences.end() ? std::nullopt
                                    : std::optional<int>{static_cast<int>(it - silences.begin())};
    }
    for (int i = count - 1; i >= 0; --i) {
        if (silences[static_cast<std::size_t>(i)].start < playhead) {
            return i;
        }
    }
    return std::nullopt;
}

double stepTarget(double playhead, double seconds, double duration) {
    const double target = playhead + seconds;
    // The negated comparison also catches NaN; a step of -5 from 3 s ends at 0.
    if (!(target > 0.0) || !std::isfinite(target)) {
        return 0.0;
    }
    // A step of 5 from 58 s in a 60 s recording ends at 60.
    return duration > 0.0 ? std::min(target, duration) : 0.0;
}

} // namespace sorvane::ui::keys
