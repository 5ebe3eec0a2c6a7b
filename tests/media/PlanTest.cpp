// The pure planning of an export: compositions in 1/600 s, key frame snapping for
// copied video, and which samples and pictures a sequential reading keeps.

#include "platform/media/Composition.h"
#include "platform/media/Selection.h"
#include "platform/media/SpanPlan.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <gtest/gtest.h>

namespace sorvane::media {
namespace {

// Values are in units of 1/600 s. In the "fractions" row 0.0012 s is 0.72 units and becomes 1,
// while the second length, 0.1009 s, is 60.54 units and becomes 61. It is inserted at 74, where
// the first ends, for a total of 135.
TEST(Composition, RoundsEachKeepOnItsOwnAndLaysThemEndToEnd) {
    const struct {
        const char* name;
        std::vector<Segment> keeps;
        std::vector<CompositionRange> expected;
        std::int64_t duration;
    } cases[] = {
        {.name = "two keeps",
         .keeps = {{1.0, 2.0}, {3.0, 3.5}},
         .expected = {{.sourceStart = 600, .duration = 600, .insertAt = 0},
                      {.sourceStart = 1800, .duration = 300, .insertAt = 600}},
         .duration = 900},
        // 0.1234 s is 74.04 units: start and length are rounded separately.
        {.name = "fractions",
         .keeps = {{0.0012, 0.1246}, {0.5, 0.6009}},
         .expected = {{.sourceStart = 1, .duration = 74, .insertAt = 0},
                      {.sourceStart = 300, .duration = 61, .insertAt = 74}},
         .duration = 135},
        {.name = "too short to count, and broken values",
         .keeps = {{1.0, 1.0004}, {2.0, 1.0}, {-1.0, 0.5}},
         .expected = {{.sourceStart = 0, .duration = 900, .insertAt = 0}},
         .duration = 900},
        {.name = "none", .keeps = {}, .expected = {}, .duration = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the row of broken values, 0.0004 s rounds to 0 units and is dropped, as is the keep
        // that ends before it starts. The one from -1.0 to 0.5 starts at 0 and has a length of
        // 900.
        const Composition composition = Composition::fromKeeps(c.keeps);
        EXPECT_EQ(composition.ranges(), c.expected);
        EXPECT_EQ(composition.duration(), c.duration);
    }
}

TEST(Composition, KnowsWhetherOneReadingCanProduceIt) {
    const struct {
        std::vector<Segment> keeps;
        bool inOrder;
    } cases[] = {
        {.keeps = {{0.0, 1.0}, {1.0, 2.0}}, .inOrder = true},
        // Rounding on their own makes these touching keeps overlap by one unit.
        {.keeps = {{0.0009, 1.0008}, {1.0008, 2.0}}, .inOrder = true},
        {.keeps = {{0.0, 1.0}, {0.9, 2.0}}, .inOrder = false},
        {.keeps = {{2.0, 3.0}, {0.0, 1.0}}, .inOrder = false},
    };
    for (const auto& c : cases) {
        // In the second row the first keep runs from 1 to 601 and the next starts at 600. That
        // single unit is accepted, whereas the 60 units shared by the keeps in the third row are
        // not.
        EXPECT_EQ(Composition::fromKeeps(c.keeps).inSourceOrder(), c.inOrder);
    }
    // The plan moves the one-unit overlap behind the previous range, keeping the length.
    const SpanPlan plan =
        planFromComposition(Composition::fromKeeps({{0.0009, 1.0008}, {1.0008, 2.0}}));
    ASSERT_EQ(plan.spans.size(), 2U);
    // The second span moves as a whole, from 600..1200 to 601..1201, so both keep their 600 units
    // and the total stays 1200.
    EXPECT_EQ(plan.spans[1].start, plan.spans[0].end);
    EXPECT_EQ(plan.spans[1].start, 601); // not 600
    EXPECT_EQ(plan.duration(), 1200);
}

// Packets in decode order at 25 frames per second in a 1/25 time base: `pattern` gives
// each packet's picture number, K marking key frames.
std::vector<VideoPacket> packets(const std::vector<std::pair<int, bool>>& pattern) {
    std::vector<VideoPacket> result;
    // Decode stamps rise by one per packet and start at -2, which keeps each at or below its
    // picture's own stamp in the patterns used here, even where pictures are reordered.
    std::int64_t dts = -2;
    for (const auto& [pts, key] : pattern) {
        result.push_back({.pts = pts, .dts = dts++, .duration = 1, .key = key});
    }
    return result;
}

TEST(SnapToKeyFrames, StartsAtKeyFramesAndCutsWhereDecodeOrderAllows) {
    constexpr AVRational k25{1, 25};
    // I-frames every 10 pictures, no reordering.
    std::vector<std::pair<int, bool>> plain;
    for (int i = 0; i < 40; ++i) {
        plain.emplace_back(i, i % 10 == 0);
    }
    // I0 P3 B1 B2 P6 B4 B5 I9 B7 B8 P12 B10 B11 ...: B-frames shown before the P they follow.
    const std::vector<std::pair<int, bool>> reordered{
        {0, true}, {3, false}, {1, false}, {2, false},  {6, false},  {4, false}, {5, false},
        {9, true}, {7, false}, {8, false}, {12, false}, {10, false}, {11, false}};
    // Keeps are in seconds, spans in pictures of 1/25 s, and packet ranges are indexes into the
    // decode order; all ends are exclusive. For 0.5 to 0.9 s the start, 12.5, goes back to the key
    // frame at 10, and the end, 22.5, goes up to 23.
    const struct {
        const char* name;
        std::vector<std::pair<int, bool>> pattern;
        std::vector<Segment> keeps;
        std::vector<Span> spans;
        // With reordering these differ from the spans. Picture 9 is the packet at index 7, and the
        // range from there also carries pictures 7 and 8, which are decoded after it but shown
        // before the span begins.
        std::vector<PacketRange> ranges;
    } cases[] = {
        {.name = "start snaps back, end stays on the picture grid",
         .pattern = plain,
         .keeps = {{0.5, 0.9}}, // pictures 12.5 .. 22.5
         .spans = {{.start = 10, .end = 23, .out = 0}},
         .ranges = {{.first = 10, .last = 23}}},
        {.name = "each span snaps on its own",
         .pattern = plain,
         .keeps = {{0.1, 0.3}, {0.5, 0.6}}, // 2.5..7.5 and 12.5..15: the second snaps to 10
         .spans = {{.start = 0, .end = 8, .out = 0}, {.start = 10, .end = 15, .out = 8}},
         .ranges = {{.first = 0, .last = 8}, {.first = 10, .last = 15}}},
        {.name = "joined when the snapped start falls inside the span before",
         .pattern = plain,
         .keeps = {{0.1, 0.5}, {0.52, 0.8}}, // 2.5..12.5 and 13..20, snapped to 10
         .spans = {{.start = 0, .end = 20, .out = 0}},
         .ranges = {{.first = 0, .last = 20}}},
        {.name = "a cut between reordered pictures waits for the ones shown before it",
         .pattern = reordered,
         .keeps = {{0.0, 0.18}}, // pictures 0 .. 4.5: B4 comes after P6
         .spans = {{.start = 0, .end = 7, .out = 0}},
         .ranges = {{.first = 0, .last = 7}}},
        {.name = "the end of the stream ends the last span",
         .pattern = reordered,
         .keeps = {{0.38, 1.0}}, // from picture 9.5 on
         .spans = {{.start = 9, .end = 13, .out = 0}},
         .ranges = {{.first = 7, .last = 13}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cutting the reordered stream at 4.5 needs picture 4, which is decoded after 6. Since 6
        // is then in the copy, 5 has to come along too, and the span ends at 7 instead of 5.
        const PassthroughPlan plan =
            snapToKeyFrames(Composition::fromKeeps(c.keeps), packets(c.pattern), k25);
        EXPECT_EQ(plan.plan.spans, c.spans);
        EXPECT_EQ(plan.packets, c.ranges);
    }
}

// The packets a copy writes and their stamps: leading pictures of an open GOP left out, a
// join's decode times pushed forward, and a packet two ranges share written once.
TEST(CopiedPackets, StampsFollowTheSpansAndNeverGoBack) {
    // I0 P3 B1 B2 P6 B4 B5 I9 B7 B8 P12 B10 B11; decode times -2, -1, 0, ...
    const std::vector<VideoPacket> stream = packets({{0, true},
                                                     {3, false},
                                                     {1, false},
                                                     {2, false},
                                                     {6, false},
                                                     {4, false},
                                                     {5, false},
                                                     {9, true},
                                                     {7, false},
                                                     {8, false},
                                                     {12, false},
                                                     {10, false},
                                                     {11, false}});
    PassthroughPlan plan;
    plan.plan.timeBase = {1, 25};
    plan.plan.spans = {{.start = 0, .end = 7, .out = 0}, {.start = 9, .end = 13, .out = 7}};
    plan.packets = {{.first = 0, .last = 7}, {.first = 5, .last = 13}};
    const std::vector<CopiedPacket> expected{
        {.index = 0, .pts = 0, .dts = -2},
        {.index = 1, .pts = 3, .dts = -1},
        {.index = 2, .pts = 1, .dts = 0},
        {.index = 3, .pts = 2, .dts = 1},
        {.index = 4, .pts = 6, .dts = 2},
        {.index = 5, .pts = 4, .dts = 3},
        {.index = 6, .pts = 5, .dts = 4},
        // I9 moves to 7; its decode time (3) would go back behind 4.
        {.index = 7, .pts = 7, .dts = 5},
        // B7 and B8 are shown before I9: left out.
        {.index = 10, .pts = 10, .dts = 6},
        {.index = 11, .pts = 8, .dts = 7},
        {.index = 12, .pts = 9, .dts = 8}};
    EXPECT_EQ(copiedPackets(plan, stream), expected);
}

TEST(SampleSelector, KeepsTheSpansSamplesWithFadesAtTheJoinsOnly) {
    // Spans of 10 and 6 samples; fades of 4 samples.
    SampleSelector selector{{{.start = 5, .count = 10}, {.start = 30, .count = 6}}, 4};
    std::vector<std::pair<std::int64_t, float>> kept; // (source sample, gain)
    // Returns the callback for one run. The run's start is captured by value because the inner
    // lambda outlives the call that made it. A part gives its place twice: chunkOffset within the
    // run and spanOffset within the span, which the gain depends on.
    const auto take = [&](std::int64_t runStart) {
        return [&, runStart](const SampleSelector::Part& part) {
            for (std::int64_t i = 0; i < part.count; ++i) {
                kept.emplace_back(runStart + part.chunkOffset + i,
                                  selector.gain(part.span, part.spanOffset + i));
            }
        };
    };
    // Runs of 8 samples from 0 to 40, as a decoder would hand them over.
    for (std::int64_t at = 0; at < 40 && !selector.finished(); at += 8) {
        selector.select(at, 8, take(at));
    }
    EXPECT_TRUE(selector.finished());
    ASSERT_EQ(kept.size(), 16U);
    // Indexes 0 to 9 are the first span, source samples 5 to 14, and 10 to 15 the second, samples
    // 30 to 35. The join lies between 9 and 10.
    EXPECT_EQ(kept.front().first, 5);
    EXPECT_EQ(kept[9].first, 14);
    EXPECT_EQ(kept[10].first, 30);
    EXPECT_EQ(kept.back().first, 35);
    // No fade at the very start or end; down to the join and up from it.
    EXPECT_FLOAT_EQ(kept[0].second, 1.0f);
    // The fade down covers the last four samples, 6 to 9, so index 5 is still at full level.
    EXPECT_FLOAT_EQ(kept[5].second, 1.0f);
    EXPECT_LT(kept[9].second, kept[8].second);
    EXPECT_LT(kept[9].second, 0.2f);
    EXPECT_LT(kept[10].second, 0.2f);
    EXPECT_GT(kept[11].second, kept[10].second);
    EXPECT_FLOAT_EQ(kept.back().second, 1.0f);
}

TEST(SampleSpans, AddUpToTheOutputDurationAtAnyRate) {
    // Three keeps whose ends fall between samples at 44.1 kHz.
    const SpanPlan plan =
        planFromComposition(Composition::fromKeeps({{0.1, 0.4013}, {1.0, 1.2}, {2.0017, 2.5}}));
    for (const int rate : {8000, 44100, 48000, 96000}) {
        std::int64_t total = 0;
        for (const SampleSpan& span : sampleSpans(plan, rate)) {
            total += span.count;
        }
        // The keeps are 181, 120 and 299 units, together 600 or one second. At 44.1 kHz they are
        // 13303.5, 8820 and 21976.5 samples; rounding each count up on its own would give 44101,
        // one sample too many, and sound would drift from picture.
        EXPECT_EQ(total, av_rescale(plan.duration(), rate, 600)) << rate;
    }
}

TEST(FrameSelector, ShowsWhatTheInputShowedAtEveryOutputMoment) {
    using P = FrameSelector::Placement;
    const struct {
        const char* name;
        std::vector<Span> spans;
        std::vector<std::int64_t> pictures; // presentation times offered
        // Each entry lists what one offered picture causes, either showing that picture or the one
        // before it, and the output time. With a span from 15 to 30, picture 10 cannot be settled
        // until 20 arrives: then 10 is placed at 0 and 20 at 5.
        std::vector<std::vector<P>> placed; // per picture, then finish()
    } cases[] = {
        {.name = "span on picture boundaries",
         .spans = {{.start = 10, .end = 30, .out = 0}},
         .pictures = {0, 10, 20, 30},
         .placed = {{}, {{false, 0}}, {{false, 10}}, {}, {}}},
        {.name = "span starting between pictures starts with the earlier one",
         .spans = {{.start = 15, .end = 30, .out = 0}},
         .pictures = {0, 10, 20, 30},
         .placed = {{}, {}, {{true, 0}, {false, 5}}, {}, {}}},
        {.name = "span shorter than a picture gets the one on screen",
         .spans = {{.start = 12, .end = 14, .out = 0}, {.start = 25, .end = 40, .out = 2}},
         .pictures = {0, 10, 20, 30},
         .placed = {{}, {}, {{true, 0}}, {{true, 2}, {false, 7}}, {}}},
        {.name = "spans past the last picture freeze it",
         .spans = {{.start = 0, .end = 10, .out = 0}, {.start = 50, .end = 60, .out = 10}},
         .pictures = {0, 10},
         .placed = {{{false, 0}}, {}, {{true, 10}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameSelector selector{c.spans};
        std::vector<std::vector<P>> placed;
        for (const std::int64_t t : c.pictures) {
            placed.push_back(selector.offer(t));
        }
        // Needed after the last picture, since a span beyond it has no later picture to trigger
        // it. In the last row the span from 50 to 60 gets picture 10 here, at output 10.
        placed.push_back(selector.finish());
        // Fatal, as are the inner size checks, because the loops index both lists with the same
        // numbers.
        ASSERT_EQ(placed.size(), c.placed.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            ASSERT_EQ(placed[i].size(), c.placed[i].size()) << "picture " << i;
            for (std::size_t j = 0; j < placed[i].size(); ++j) {
                EXPECT_EQ(placed[i][j].previous, c.placed[i][j].previous) << i << "/" << j;
                EXPECT_EQ(placed[i][j].out, c.placed[i][j].out) << i << "/" << j;
            }
        }
    }
}

// Pictures closer than a frame compete for one place, and the one on screen longer wins. For 0,
// 10, 15, 25 the picture at 10 lasts 5 and the one at 15 lasts 10, so the latter is written, but
// at 10.
TEST(FrameSpacer, WritesNoPictureSoonerThanAFrameAfterTheOneBefore) {
    // Where a picture is written, and which one (its index in the offered ones).
    using Written = std::pair<std::int64_t, std::size_t>;
    const struct {
        const char* name;
        std::vector<std::int64_t> placed; // where the pictures were placed, frames of 10
        std::int64_t end;
        std::vector<Written> written;
    } cases[] = {
        {.name = "a constant rate keeps every picture in its place",
         .placed = {0, 10, 20, 30},
         .end = 40,
         .written = {{0, 0}, {10, 1}, {20, 2}, {30, 3}}},
        {.name = "a cut half a frame after a picture: the longer of the two fills both",
         .placed = {0, 10, 15, 25, 35},
         .end = 45,
         .written = {{0, 0}, {10, 2}, {25, 3}, {35, 4}}},
        {.name = "the picture on screen at the cut, then one a little later",
         .placed = {0, 10, 20, 22, 32},
         .end = 42,
         .written = {{0, 0}, {10, 1}, {20, 3}, {32, 4}}},
        {.name = "a picture cut short before a cut, then the one after it",
         .placed = {0, 10, 12, 22},
         .end = 30,
         .written = {{0, 0}, {10, 2}, {22, 3}}},
        {.name = "a picture no later than the one before is left out",
         .placed = {0, 10, 10, 20},
         .end = 30,
         .written = {{0, 0}, {10, 1}, {20, 3}}},
        {.name = "a single picture", .placed = {5}, .end = 7, .written = {{5, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameSpacer spacer{10};
        std::vector<Written> written;
        std::size_t placed = 0;
        std::size_t shown = 0;
        const auto act = [&](const FrameSpacer::Step& step) {
            // This refers to the picture accepted before the one just offered. act therefore has
            // to run before placed moves on, or the wrong index would be recorded.
            if (step.lastIsBest) {
                shown = placed;
            }
            if (step.write) {
                written.push_back({*step.write, shown});
            }
        };
        for (std::size_t i = 0; i < c.placed.size(); ++i) {
            const FrameSpacer::Step step = spacer.offer(c.placed[i]);
            // An ignored picture leaves no trace: in the row 0, 10, 10, 20 the second 10 never
            // becomes the last accepted one.
            if (!step.ignored) {
                act(step);
                placed = i;
            }
        }
        // Settles what is still pending. The end is passed in because no further picture tells how
        // long the last one stays on screen.
        act(spacer.finish(c.end));
        EXPECT_EQ(written, c.written);
        for (std::size_t i = 1; i < written.size(); ++i) {
            // The rule behind the whole table: two written pictures are at least one frame of 10
            // apart, wherever the cuts fall.
            EXPECT_GE(written[i].first - written[i - 1].first, 10) << i;
        }
    }
}

// Each end is moved by the span it falls in. For 2 to 6, the start becomes 0 + (2 - 1) = 1 and the
// end 2 + (6 - 5) = 3, so the removed time from 3 to 5 closes up.
TEST(MoveRange, ClosesUpTheCutsInsideAStretchAndDropsWhatWasRemoved) {
    // Kept: 1-3 s at 0, 5-6 s at 2, 8-10 s at 3 (in seconds, time base 1).
    SpanPlan plan{.timeBase = {1, 1},
                  .spans = {{.start = 1, .end = 3, .out = 0},
                            {.start = 5, .end = 6, .out = 2},
                            {.start = 8, .end = 10, .out = 3}}};
    const struct {
        const char* name;
        std::int64_t start;
        std::int64_t end;
        // Empty when nothing of the stretch was kept. Ends are exclusive, so 6 to 8 touches two
        // spans without sharing any time with them.
        std::optional<OutputRange> expected;
    } cases[] = {
        {"inside one span", 1, 2, OutputRange{.start = 0, .end = 1}},
        {"starting in removed time", 0, 2, OutputRange{.start = 0, .end = 1}},
        {"across a cut", 2, 6, OutputRange{.start = 1, .end = 3}},
        {"across two cuts", 0, 12, OutputRange{.start = 0, .end = 5}},
        {"entirely removed", 3, 5, std::nullopt},
        {"after the end", 10, 12, std::nullopt},
        {"touching a span's end only", 6, 8, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moveRange(plan, c.start, c.end), c.expected);
    }
}

} // namespace
} // namespace sorvane::media
