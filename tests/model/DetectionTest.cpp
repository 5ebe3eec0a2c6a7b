/*
 * Checks the path from loudness to cuts one step at a time: levels per window become pauses,
 * pauses become the stretches to keep, and the user's settings become the rules for that. Most
 * tests are tables whose rows hold one input and the segments expected from it, compared by
 * `expectSegments` to within a nanosecond. Where the exact bits matter, as for the threshold and
 * the window boundaries, the tests compare for equality instead. The pauses passed to the keep
 * tests are written by hand, so a fault in detection doesn't show up there.
 */
#include "model/Detection.h"
#include "engine/TambleEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sorvane {
namespace {

// The two levels lie far to either side of the -35 dB threshold used for detection here, which is
// about 0.0178, so rounding can't change which side they fall on.
constexpr float L = 0.5f;   // loud
constexpr float Q = 0.001f; // quiet

// Compares in order and by index. A different number of segments ends only this function, before
// an index can run past the shorter list, and the caller goes on with its next row.
void expectSegments(const std::vector<Segment>& actual, const std::vector<Segment>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9) << "segment " << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, 1e-9) << "segment " << i;
    }
}

TEST(LinearThreshold, IsRoundedToFloat) {
    // The exact value is 10^(-35/20) = 0.0177827941..., and the result must be the nearest float.
    // The levels are floats too, so a threshold kept in higher precision could decide differently
    // for a level equal to it.
    EXPECT_EQ(linearThreshold(-35), 0.017782794f);
    EXPECT_EQ(linearThreshold(-45), 0.0056234132f);
    EXPECT_EQ(linearThreshold(-30), 0.031622775f);
}

// The rows are filled by position, and three doubles follow one another: seconds per level,
// shortest pause, length of the recording. Swapping them would still compile.
struct DetectCase {
    const char* name;
    std::vector<float> levels;
    double window;
    double minPause;
    double duration;
    std::vector<Segment> expected;
};

TEST(DetectSilences, Cases) {
    const float T = linearThreshold(-35);
    // In the first row windows 3 to 6 are quiet, which gives 3 × 0.1 to 7 × 0.1. A run that
    // reaches the last window ends at the duration instead, so five windows of 0.1 can yield an
    // end of 0.53. In the last row 0.30000000000000004 - 0.1 comes out just above 0.2, so the
    // pause meets the minimum.
    const DetectCase cases[] = {
        {"inner run", {L, L, L, Q, Q, Q, Q, L, L, L}, 0.1, 0.2, 1.0, {{0.3, 0.7}}},
        {"run shorter than minimum", {L, Q, L}, 0.1, 0.2, 0.3, {}},
        {"trailing run ends at duration", {L, L, Q, Q, Q}, 0.1, 0.2, 0.5, {{0.2, 0.5}}},
        {"trailing run reaches a longer duration", {L, L, Q, Q, Q}, 0.1, 0.2, 0.53, {{0.2, 0.53}}},
        {"single silent last window admitted", {L, L, Q}, 0.1, 0.05, 0.3, {{0.2, 0.3}}},
        {"single silent last window too short", {L, L, Q}, 0.1, 0.2, 0.3, {}},
        {"all silent", {Q, Q, Q, Q}, 0.1, 0.2, 0.4, {{0.0, 0.4}}},
        {"all silent but shorter than minimum", {Q}, 0.1, 0.2, 0.1, {}},
        {"level equal to threshold is loud", {L, T, T, T, L}, 0.1, 0.2, 0.5, {}},
        {"just below threshold is quiet",
         {L, std::nextafter(T, 0.0f), std::nextafter(T, 0.0f), L},
         0.1,
         0.2,
         0.4,
         {{0.1, 0.3}}},
        {"leading run starts at zero", {Q, Q, Q, L, L}, 0.1, 0.2, 0.5, {{0.0, 0.3}}},
        {"empty envelope", {}, 0.1, 0.2, 1.0, {}},
        {"runs split by one loud window stay apart",
         {L, Q, Q, Q, L, Q, Q, Q, L},
         0.1,
         0.2,
         0.9,
         {{0.1, 0.4}, {0.5, 0.8}}},
        {"exact minimum counts (as the subtraction gives it)",
         {L, Q, Q, L},
         0.1,
         0.2,
         0.4,
         {{0.1, 0.30000000000000004}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSegments(detectSilences(c.levels, c.window, -35, c.minPause, c.duration), c.expected);
    }
}

TEST(DetectSilences, BoundariesAreProductsNotSums) {
    // Three hours of 0.05 s windows: a pause near the end must start exactly at k * 0.05.
    const size_t n = 216000;
    std::vector<float> levels(n, L);
    const size_t k = n - 100;
    for (size_t i = k; i < k + 40; ++i) {
        levels[i] = Q;
    }
    // The pause starts at 215900 × 0.05 = 10795 s and lasts 40 windows, or 2 s. As 0.05 has no
    // exact binary form, adding it up window by window would gather an error, which the exact
    // comparisons below would show.
    const auto pauses = detectSilences(levels, 0.05, -35, 0.6, n * 0.05);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].start, static_cast<double>(k) * 0.05);
    EXPECT_EQ(pauses[0].end, static_cast<double>(k + 40) * 0.05);
}

TEST(DetectSilences, EngineStaticForwards) {
    EXPECT_EQ(TambleEngine::detectSilences({L, Q, Q, Q, L}, 0.1, -35, 0.2, 0.5).size(), 1u);
}

struct KeepCase {
    const char* name;
    std::vector<Segment> silences;
    double duration;
    double padding;
    std::vector<Segment> expected;
};

TEST(KeepSegments, Cases) {
    // Each cut runs from the pause's start plus the padding to its end minus the padding. With
    // 0.15, a pause from 3.0 to 3.2 would be cut from 3.15 to 3.05, so nothing is removed. The
    // minimum keep is 0.05 in every row, which is why the 0.03 s between 6 and 6.03 goes, as do
    // the two 0.04 s ends of the silent recording.
    const KeepCase cases[] = {
        {"one pause", {{3, 6}}, 10, 0, {{0, 3}, {6, 10}}},
        {"padding shrinks the cut", {{3, 6}}, 10, 0.25, {{0, 3.25}, {5.75, 10}}},
        {"no pauses keeps all", {}, 10, 0.15, {{0, 10}}},
        {"two pauses", {{3, 6}, {12, 16}}, 20, 0, {{0, 3}, {6, 12}, {16, 20}}},
        {"first pause restored", {{12, 16}}, 20, 0, {{0, 12}, {16, 20}}},
        {"pause not longer than twice the padding is kept whole",
         {{3.0, 3.2}},
         10,
         0.15,
         {{0, 10}}},
        {"pause beyond duration is cut to duration minus padding",
         {{8, 12}},
         10,
         0.15,
         {{0, 8.15}, {9.85, 10}}},
        {"gap shorter than minKeep is cut", {{3, 6}, {6.03, 9}}, 10, 0, {{0, 3}, {9, 10}}},
        {"leading pause without padding", {{0, 2}}, 10, 0, {{2, 10}}},
        {"leading pause with padding", {{0, 2}}, 10, 0.15, {{0, 0.15}, {1.85, 10}}},
        {"all silent with padding", {{0, 10}}, 10, 0.15, {{0, 0.15}, {9.85, 10}}},
        {"all silent without padding", {{0, 10}}, 10, 0, {}},
        {"all silent with padding below minKeep", {{0, 10}}, 10, 0.04, {}},
        {"overlapping cuts never move the cursor back", {{2, 8}, {3, 5}}, 10, 0, {{0, 2}, {8, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSegments(keepSegments(c.silences, c.duration, c.padding, 0.05), c.expected);
    }
}

TEST(KeepSegments, RestoringAPauseGivesItsWholeSpanBack) {
    const auto both = keepSegments({{3, 6}, {12, 16}}, 20, 0, 0.05);
    const auto one = keepSegments({{12, 16}}, 20, 0, 0.05);
    // With both pauses cut, 3 + 6 + 4 seconds remain; with the first restored, 12 + 4. The
    // difference is the full 3 s of that pause.
    EXPECT_NEAR(keptSeconds(both), 13, 1e-9);
    EXPECT_NEAR(keptSeconds(one), 16, 1e-9);
}

struct PlanCase {
    const char* name;
    std::vector<Segment> silences;
    double duration;
    KeepRules rules;
    std::vector<Segment> expected;
};

TEST(PlanKeeps, Cases) {
    // What stays at each end of a pause is the larger of the padding and half of `shortenTo`: 0.5
    // gives 0.25, while 0.2 gives 0.1 and loses to 0.15. The limit for short sounds is measured
    // between the pauses, without those ends: the sound from 6 to 6.3 is 0.3 long and falls below
    // 0.4, although its keep would span 5.75 to 6.55. It applies only between two pauses that are
    // really cut.
    const PlanCase cases[] = {
        {"removing is keepSegments", {{3, 6}}, 10, {.padding = 0.15}, {{0, 3.15}, {5.85, 10}}},
        {"shortening keeps half of N at each end",
         {{3, 6}},
         10,
         {.padding = 0.15, .shortenTo = 0.5},
         {{0, 3.25}, {5.75, 10}}},
        {"N below twice the padding changes nothing",
         {{3, 6}},
         10,
         {.padding = 0.15, .shortenTo = 0.2},
         {{0, 3.15}, {5.85, 10}}},
        {"pause shorter than N is left whole", {{3, 3.8}}, 10, {.shortenTo = 1.0}, {{0, 10}}},
        {"pause exactly N long is left whole", {{3, 4}}, 10, {.shortenTo = 1.0}, {{0, 10}}},
        {"pause at the start", {{0, 2}}, 10, {.shortenTo = 0.5}, {{0, 0.25}, {1.75, 10}}},
        {"pause at the end reaching past the duration",
         {{8, 12}},
         10,
         {.shortenTo = 0.5},
         {{0, 8.25}, {9.75, 10}}},
        {"adjacent pauses keep the sound and both shortened ends",
         {{3, 6}, {6.3, 9}},
         10,
         {.padding = 0.15, .shortenTo = 0.5},
         {{0, 3.25}, {5.75, 6.55}, {8.75, 10}}},
        {"pauses whose kept ends meet leave no sliver",
         {{3, 6}, {6.02, 9}},
         10,
         {.padding = 0.15},
         {{0, 3.15}, {5.85, 6.17}, {8.85, 10}}},
        {"a short sound between cut pauses is dropped",
         {{3, 6}, {6.3, 9}},
         10,
         {.padding = 0.15, .shortenTo = 0.5, .dropSoundsShorterThan = 0.4},
         {{0, 3.25}, {8.75, 10}}},
        {"a sound as long as the limit stays",
         {{3, 6}, {6.5, 9}},
         10,
         {.padding = 0, .dropSoundsShorterThan = 0.5},
         {{0, 3}, {6, 6.5}, {9, 10}}},
        {"a chain of short sounds goes in one",
         {{1, 2}, {2.1, 3}, {3.1, 4}},
         10,
         {.padding = 0, .dropSoundsShorterThan = 0.2},
         {{0, 1}, {4, 10}}},
        {"a sound beside a pause left whole stays",
         {{3, 3.2}, {3.3, 6}},
         10,
         {.padding = 0.15, .dropSoundsShorterThan = 0.5},
         {{0, 3.45}, {5.85, 10}}},
        {"a sound before the first pause is not between two",
         {{0.2, 3}},
         10,
         {.padding = 0.15, .dropSoundsShorterThan = 0.5},
         {{0, 0.35}, {2.85, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSegments(planKeeps(c.silences, c.duration, c.rules), c.expected);
    }
}

TEST(PlanKeeps, RulesFollowTheSettings) {
    TambleSettings settings;
    EXPECT_EQ(keepRules(settings).shortenTo, 0.0) << "removing is the default";
    EXPECT_EQ(keepRules(settings).dropSoundsShorterThan, 0.0) << "dropping is off by default";
    EXPECT_EQ(keepRules(settings).minKeep, 0.05);
    // Set before the handling is switched, to show that the length alone has no effect. Once
    // shortening is chosen, half of 0.8 exceeds the padding, and the effective padding becomes
    // 0.4.
    settings.shortenTo = 0.8;
    EXPECT_EQ(keepRules(settings).shortenTo, 0.0) << "the length only counts when shortening";
    settings.pauseHandling = PauseHandling::shorten;
    settings.dropSoundsShorterThan = 0.25;
    EXPECT_EQ(keepRules(settings).shortenTo, 0.8);
    EXPECT_EQ(keepRules(settings).dropSoundsShorterThan, 0.25);
    EXPECT_EQ(effectivePadding(keepRules(settings)), 0.4);
}

} // namespace
} // namespace sorvane
