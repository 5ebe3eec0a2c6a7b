// Where the window's keys go: the same key does different things in the timeline, on a
// button, on a slider and elsewhere; pauses are reached in order from the playhead.
#include "ui/KeyLogic.h"

#include <gtest/gtest.h>

namespace sorvane::ui::keys {
namespace {

TEST(KeyRouting, EachKeyGoesWhereTheFocusWantsIt) {
    struct Case {
        Key key;
        Focus focus;
        bool pauseFocused;
        Action expected;
    };
    const Case cases[] = {
        // Nothing in particular focused: the window's meanings.
        {Key::space, Focus::none, false, Action::playPause},
        {Key::left, Focus::none, false, Action::stepBack},
        {Key::right, Focus::none, false, Action::stepForward},
        {Key::enter, Focus::none, false, Action::passOn}, // Return keeps its meaning
        {Key::next, Focus::none, false, Action::passOn},
        // A button presses on Space; arrows still step.
        {Key::space, Focus::button, false, Action::passOn},
        {Key::right, Focus::button, false, Action::stepForward},
        // Sliders and pickers move on the arrows; Space still plays.
        {Key::left, Focus::slider, false, Action::passOn},
        {Key::space, Focus::slider, false, Action::playPause},
        // Text fields keep every key.
        {Key::space, Focus::text, false, Action::passOn},
        {Key::left, Focus::text, false, Action::passOn},
        // The timeline: arrows and N/P between pauses, Space/Enter toggle the focused one.
        {Key::left, Focus::timeline, true, Action::previousPause},
        {Key::previous, Focus::timeline, true, Action::previousPause},
        {Key::right, Focus::timeline, false, Action::nextPause},
        {Key::next, Focus::timeline, true, Action::nextPause},
        {Key::space, Focus::timeline, true, Action::togglePause},
        {Key::enter, Focus::timeline, true, Action::togglePause},
        {Key::space, Focus::timeline, false, Action::playPause},
        {Key::enter, Focus::timeline, false, Action::passOn},
        {Key::zoomIn, Focus::timeline, false, Action::zoomIn},
        {Key::zoomOut, Focus::timeline, false, Action::zoomOut},
        {Key::fit, Focus::timeline, false, Action::fit},
        {Key::zoomIn, Focus::none, false, Action::passOn},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(route(c.key, c.focus, c.pauseFocused), c.expected)
            << static_cast<int>(c.key) << " on " << static_cast<int>(c.focus);
    }
}

TEST(KeyRouting, NeighbourPausesInOrderFromTheFocusOrThePlayhead) {
    const std::vector<Segment> pauses{{5, 6}, {10, 11}, {20, 22}};
    struct Case {
        std::optional<int> focused;
        double playhead;
        int direction;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {std::nullopt, 0.0, +1, 0},
        {std::nullopt, 10.0, +1, 1},
        {std::nullopt, 10.5, +1, 2},
        {std::nullopt, 30.0, +1, std::nullopt},
        {std::nullopt, 10.5, -1, 1},
        {std::nullopt, 5.0, -1, std::nullopt},
        {1, 0.0, +1, 2},
        {2, 0.0, +1, std::nullopt},
        {0, 50.0, -1, std::nullopt},
        {2, 0.0, -1, 1},
        {7, 0.0, +1, 0}, // a stale index counts as none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(neighbourPause(pauses, c.focused, c.playhead, c.direction), c.expected)
            << c.playhead << " " << c.direction;
    }
    EXPECT_EQ(neighbourPause({}, std::nullopt, 0.0, +1), std::nullopt);
}

TEST(KeyRouting, StepsStayInsideTheRecording) {
    EXPECT_DOUBLE_EQ(stepTarget(10.0, kStepSeconds, 60.0), 15.0);
    EXPECT_DOUBLE_EQ(stepTarget(3.0, -kStepSeconds, 60.0), 0.0);
    EXPECT_DOUBLE_EQ(stepTarget(58.0, kStepSeconds, 60.0), 60.0);
    EXPECT_DOUBLE_EQ(stepTarget(10.0, kStepSeconds, 0.0), 0.0);
}

} // namespace
} // namespace sorvane::ui::keys
