// Placing decoded sound by its sample count: which timestamps are believed and which are
// jitter, in runs of 10 samples with a tolerance of 3 and decisions over 50 samples.

#include "platform/media/SampleClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace sorvane::media {
namespace {

using Stamp = std::optional<std::int64_t>;
constexpr auto kNone = std::nullopt;

// The positions of runs of 10 samples stamped `stamps`, taking each as soon as it is
// decided; the stream ends after the last.
std::vector<std::int64_t> place(const std::vector<Stamp>& stamps, Stamp declaredStart) {
    SampleClock clock{3, 50, declaredStart};
    std::vector<std::int64_t> positions;
    for (const Stamp& stamp : stamps) {
        clock.offer(stamp, 10);
        while (const auto position = clock.next()) {
            positions.push_back(*position);
        }
    }
    clock.finish();
    while (const auto position = clock.next()) {
        positions.push_back(*position);
    }
    return positions;
}

TEST(SampleClock, FollowsTheCountAndOnlyTimestampsThatPersist) {
    const struct {
        const char* name;
        std::vector<Stamp> stamps;
        std::vector<std::int64_t> expected;
        Stamp declared{}; // where the container says the track starts
    } cases[] = {
        {.name = "stamps that agree", .stamps = {0, 10, 20, 30}, .expected = {0, 10, 20, 30}},
        {.name = "a track that starts late starts at its stamp",
         .stamps = {25, 35, 45},
         .expected = {25, 35, 45}},
        {.name = "a late start the container agrees with",
         .stamps = {25, 35, 45},
         .expected = {25, 35, 45},
         .declared = 24},
        {.name = "a first stamp that later ones keep to",
         .stamps = {12, 22, 32, 42},
         .expected = {12, 22, 32, 42},
         .declared = 0},
        // An Ogg reader's guess after empty packets: far too early, then catching up.
        {.name = "a first stamp that later ones contradict",
         .stamps = {-40, -20, 0, 20, 40, 50, 60},
         .expected = {0, 10, 20, 30, 40, 50, 60},
         .declared = 0},
        {.name = "a track that starts early", .stamps = {-15, -5, 5}, .expected = {-15, -5, 5}},
        {.name = "no stamp at the start, nor later",
         .stamps = {kNone, kNone, 20, kNone},
         .expected = {0, 10, 20, 30}},
        {.name = "rounding within the tolerance",
         .stamps = {0, 12, 19, 33, 38, 52},
         .expected = {0, 10, 20, 30, 40, 50}},
        // Durations of 14 and 6 stored for runs of 10: every other stamp is 4 late.
        {.name = "a sample table that alternates",
         .stamps = {0, 14, 20, 34, 40, 54, 60},
         .expected = {0, 10, 20, 30, 40, 50, 60}},
        // Guessed inside a page, put right by the next one.
        {.name = "stamps that go back and return",
         .stamps = {0, 10, 20, 8, 18, 50, 60},
         .expected = {0, 10, 20, 30, 40, 50, 60}},
        {.name = "stamps that fall behind and catch up",
         .stamps = {0, 10, 20, 0, 20, 40, 60, 70},
         .expected = {0, 10, 20, 30, 40, 50, 60, 70}},
        {.name = "one damaged stamp",
         .stamps = {0, 10, 9999, 30, 40},
         .expected = {0, 10, 20, 30, 40}},
        {.name = "a stamp near the end of the range",
         .stamps = {-20, -10, INT64_MAX, 10},
         .expected = {-20, -10, 0, 10}},
        {.name = "a stamp near the start of the range",
         .stamps = {10, 20, INT64_MIN, 40},
         .expected = {10, 20, 30, 40}},
        {.name = "a lasting gap is filled",
         .stamps = {0, 10, 50, 60, 70, 80},
         .expected = {0, 10, 50, 60, 70, 80}},
        {.name = "a lasting overlap is dropped",
         .stamps = {0, 10, 20, 15, 25, 35, 45},
         .expected = {0, 10, 20, 15, 25, 35, 45}},
        // The gap is followed by the part every later stamp agrees on.
        {.name = "a gap with jitter after it",
         .stamps = {0, 10, 50, 64, 70, 84, 90},
         .expected = {0, 10, 50, 60, 70, 80, 90}},
        {.name = "a gap within the tolerance",
         .stamps = {0, 10, 22, 32, 42, 52},
         .expected = {0, 10, 20, 30, 40, 50}},
        {.name = "stamps drifting ahead of the count",
         .stamps = {0, 11, 22, 33, 44, 55, 66, 77},
         .expected = {0, 10, 20, 30, 44, 54, 64, 74}},
        // 10 samples of it are too few to tell, 20 are a gap that lasts to the end.
        {.name = "a disagreement too short to tell at the end",
         .stamps = {0, 10, 50},
         .expected = {0, 10, 20}},
        {.name = "a gap shortly before the end",
         .stamps = {0, 10, 50, 60},
         .expected = {0, 10, 50, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(place(c.stamps, c.declared), c.expected);
    }
}

TEST(SampleClock, HoldsARunUntilItsStampIsDecided) {
    SampleClock clock{3, 30};
    clock.offer(0, 10);
    EXPECT_EQ(clock.next(), 0);
    clock.offer(50, 10); // 40 late: a gap, or a damaged stamp?
    EXPECT_EQ(clock.next(), std::nullopt);
    clock.offer(60, 10);
    EXPECT_EQ(clock.next(), std::nullopt);
    EXPECT_EQ(clock.waiting(), 2U);
    clock.offer(70, 10); // 30 samples of it: a gap
    EXPECT_EQ(clock.next(), 50);
    EXPECT_EQ(clock.next(), 60);
    EXPECT_EQ(clock.next(), 70);
    EXPECT_EQ(clock.next(), std::nullopt);
}

} // namespace
} // namespace sorvane::media
