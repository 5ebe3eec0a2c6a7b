// Undo and redo of restored pauses: steps come back in reverse order, a new edit drops the
// redo side, equal sets make no step, and the history stays within its limit.
#include "model/OverrideHistory.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

using Set = std::set<int>;

TEST(OverrideHistory, UndoAndRedoWalkTheEditsBothWays) {
    OverrideHistory history;
    EXPECT_FALSE(history.canUndo());
    EXPECT_EQ(history.undo({}), std::nullopt);
    Set shown{};
    const auto edit = [&](Set next) {
        history.record(shown, next);
        shown = std::move(next);
    };
    edit({3});       // restore pause 3
    edit({3, 7});    // restore pause 7
    edit({0, 1, 2}); // restore all of a three-pause list… (any set will do)
    edit({});        // cut all again

    for (const Set& expected : {Set{0, 1, 2}, Set{3, 7}, Set{3}, Set{}}) {
        const std::optional<Set> back = history.undo(shown);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, expected);
        shown = *back;
    }
    EXPECT_FALSE(history.canUndo());
    EXPECT_TRUE(history.canRedo());
    for (const Set& expected : {Set{3}, Set{3, 7}}) {
        const std::optional<Set> forward = history.redo(shown);
        ASSERT_TRUE(forward);
        EXPECT_EQ(*forward, expected);
        shown = *forward;
    }
    // A new edit after undoing drops what could have been redone.
    edit({3, 7, 9});
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undo(shown), (Set{3, 7}));
}

TEST(OverrideHistory, NoStepForNoChangeAndALimitedDepth) {
    OverrideHistory history;
    history.record({1}, {1});
    EXPECT_FALSE(history.canUndo());
    Set shown{};
    for (int i = 0; i < static_cast<int>(OverrideHistory::kLimit) + 10; ++i) {
        Set next = shown;
        next.insert(i);
        history.record(shown, next);
        shown = next;
    }
    std::size_t steps = 0;
    while (const std::optional<Set> back = history.undo(shown)) {
        shown = *back;
        ++steps;
    }
    EXPECT_EQ(steps, OverrideHistory::kLimit);
    // The oldest steps went: the earliest state reachable still holds the first ten.
    EXPECT_EQ(shown.size(), 10U);
    history.clear();
    EXPECT_FALSE(history.canRedo());
}

} // namespace
} // namespace sorvane
