// The timeline's geometry (bars, classes, the bars of levels still being measured, pause
// buttons, playhead, scrubbing) as pure functions, and the bar widget's pointer handling
// and repaint discipline offscreen.
#include "ui/TimelineBar.h"

#include "model/Detection.h"
#include "support/PaintRecorder.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace sorvane::ui {
namespace {

using namespace timeline;

// Bars sit three points apart and only whole ones count: 599.9 / 3 is 199.97 and gives 199, and 5
// / 3 gives 1. Widths too small for a bar, down to 0, still give one.
TEST(TimelineGeometry, BarCountIsOnePerThreePointsAndAtLeastOne) {
    struct Case {
        double width;
        int bars;
    };
    for (const Case c : {Case{.width = 300, .bars = 100}, Case{.width = 4, .bars = 1},
                         Case{.width = 5, .bars = 1}, Case{.width = 6, .bars = 2},
                         Case{.width = 0, .bars = 1}, Case{.width = 599.9, .bars = 199}}) {
        EXPECT_EQ(barCount(c.width), c.bars) << c.width;
    }
}

TEST(TimelineGeometry, SilentRecordingDrawsAFlatLineThreePointsHigh) {
    // With every level at zero the loudest level is zero too, so this also covers scaling by a
    // peak of nothing: the heights must come out as the 3-point minimum.
    const Data data{.duration = 10, .keeps = {{0, 10}}, .levels = std::vector<float>(200, 0.0f)};
    const auto bars = waveformBars(data, {300, 44});
    ASSERT_EQ(bars.size(), 100u);
    for (const WaveformBar& bar : bars) {
        EXPECT_DOUBLE_EQ(bar.rect.height(), 3.0);
        EXPECT_DOUBLE_EQ(bar.rect.top(), 22.0 - 1.5);
        EXPECT_DOUBLE_EQ(bar.rect.width(), 2.0);
    }
    // Bar i starts at 3 * i, here 7 * 3 = 21. At 2 points wide it leaves a gap of one before the
    // next.
    EXPECT_DOUBLE_EQ(bars[7].rect.left(), 21.0);
}

TEST(TimelineGeometry, NothingIsDrawnWithoutDurationOrLevels) {
    // Either input missing is enough: first levels without a duration, then a duration without
    // levels.
    EXPECT_TRUE(waveformBars({.duration = 0, .levels = {0.5f}}, {300, 44}).empty());
    EXPECT_TRUE(waveformBars({.duration = 5, .levels = {}}, {300, 44}).empty());
}

TEST(TimelineGeometry, BarHeightsFollowPeakOverNormToThePowerPointSix) {
    // Two windows of 50 s under 100 bars: each window feeds 50 bars, none reads nothing.
    const Data data{.duration = 100, .levels = {0.5f, 0.125f}, .levelWindow = 50};
    const auto bars = waveformBars(data, {300, 44});
    ASSERT_EQ(bars.size(), 100u);
    // The norm is the loudest level, 0.5, so the quieter window scales to 0.125 / 0.5 = 0.25. 0.25
    // to the power 0.6 is about 0.435, which makes the half height about 8.27 and the bar about
    // 16.5. The 19 is half of the tallest bar, 38 points in a 44-point area.
    const double quieter = 19.0 * std::pow(0.25, 0.6);
    EXPECT_DOUBLE_EQ(bars[0].rect.height(), 2 * 19.0);
    EXPECT_DOUBLE_EQ(bars[49].rect.height(), 2 * 19.0);
    EXPECT_NEAR(bars[50].rect.height(), 2 * quieter, 1e-9);
    EXPECT_NEAR(bars[99].rect.height(), 2 * quieter, 1e-9);
    // Bars grow equally up and down from the middle line at 44 / 2 = 22.
    EXPECT_NEAR(bars[99].rect.center().y(), 22.0, 1e-12);
}

TEST(TimelineGeometry, PeakIsTheLoudestWindowUnderTheBar) {
    // 10 bars over 80 windows: bar 3 covers windows 24..31, one of which is loud.
    std::vector<float> levels(80, 0.1f);
    // Sets the norm to 1, so every other level is its own ratio. It lies in the middle of bar 3's
    // windows, where reading just the first or last window would miss it.
    levels[28] = 1.0f;
    levels[32] = 0.5f; // first window of bar 4, never of bar 3
    const auto bars =
        waveformBars({.duration = 10, .levels = levels, .levelWindow = 0.125}, {30, 44});
    ASSERT_EQ(bars.size(), 10u);
    EXPECT_DOUBLE_EQ(bars[3].rect.height(), 38.0);
    EXPECT_NEAR(bars[4].rect.height(), 38.0 * std::pow(0.5, 0.6), 1e-9);
    // The tolerance is wider than for bar 4 because 0.1f is not exactly 0.1, while 0.5f is exact.
    EXPECT_NEAR(bars[2].rect.height(), 38.0 * std::pow(0.1, 0.6), 1e-6);
}

TEST(TimelineGeometry, LevelsEndingBeforeTheRecordingRepeatTheLastOne) {
    // 10 bars over 10 s but only 4 windows of 1 s: bars 4 to 9 start past the levels and
    // all read the last window.
    const auto bars = waveformBars(
        {.duration = 10, .levels = {0.2f, 0.2f, 0.2f, 0.8f}, .levelWindow = 1}, {30, 44});
    ASSERT_EQ(bars.size(), 10u);
    // 0.2 / 0.8 = 0.25 of the loudest level, raised to 0.6 as for any bar.
    EXPECT_NEAR(bars[0].rect.height(), 38.0 * std::pow(0.25, 0.6), 1e-6);
    // Starts at bar 3, whose own window holds the 0.8; the bars after it must match it at full
    // height.
    for (std::size_t i = 3; i < bars.size(); ++i) {
        EXPECT_DOUBLE_EQ(bars[i].rect.height(), 38.0) << i;
    }
}

// measuringBars gets no duration: it spreads the levels it is given over the width. Bars with
// nothing measured are left out of the result, so a position in the returned list is not a bar
// number.
TEST(TimelineGeometry, MeasuringBarsShowOnlyWhatIsMeasuredWhereTheWaveformWillBe) {
    // NaN marks a level that is expected but not measured yet, which keeps it distinct from a
    // measured silence of 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 10 bars over 20 levels: bar i reads levels 2i and 2i + 1.
    std::vector<float> levels(20, nan);
    levels[0] = 0.5f;
    levels[1] = 0.125f;
    levels[7] = 0.125f; // half of bar 3
    levels[19] = 0.0f;  // silence is measured too: a flat bar
    // bars holds the numbers of the bars that must be drawn and heights their heights, index for
    // index. In the first case bar 0 peaks at 0.5, the loudest level so far, and gets 38; bar 3
    // has one measured level, 0.125, a quarter of that, and gets about 16.5; bar 9 gets the
    // 3-point minimum.
    const struct {
        const char* name;
        std::vector<float> levels;
        std::vector<int> bars{}; // drawn, left to right
        std::vector<double> heights{};
    } cases[] = {
        {.name = "chunks in any order",
         .levels = levels,
         .bars = {0, 3, 9},
         .heights = {38.0, 38.0 * std::pow(0.25, 0.6), 3.0}},
        {.name = "nothing measured yet", .levels = std::vector<float>(20, nan)},
        {.name = "no levels expected", .levels = {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QRectF> bars = measuringBars(c.levels, {30, 44});
        ASSERT_EQ(bars.size(), c.bars.size());
        for (std::size_t i = 0; i < bars.size(); ++i) {
            // The i-th rectangle is compared with the place of bar c.bars[i]: the second one drawn
            // is bar 3, so it must start at 9 and not at 3.
            EXPECT_DOUBLE_EQ(bars[i].left(), 3.0 * c.bars[i]);
            EXPECT_DOUBLE_EQ(bars[i].width(), 2.0);
            EXPECT_NEAR(bars[i].height(), c.heights[i], 1e-5);
            EXPECT_NEAR(bars[i].center().y(), 22.0, 1e-12);
        }
    }

    // Once everything is measured the bars are the waveform's, in place and height.
    std::vector<float> all(200);
    // A ramp from 0 to 0.36 that restarts every 37 levels, so neighbouring bars differ and a shift
    // by one bar would show.
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = 0.01f * static_cast<float>(i % 37);
    }
    // Both calls pair the levels alike: 200 levels under 100 bars here, and 200 windows of 1 s
    // over 200 s below, so bar i reads levels 2i and 2i + 1 in each.
    const std::vector<QRectF> measuring = measuringBars(all, {300, 44});
    const std::vector<WaveformBar> waveform = waveformBars(
        {.duration = 200, .keeps = {{0, 200}}, .levels = all, .levelWindow = 1}, {300, 44});
    ASSERT_EQ(measuring.size(), waveform.size());
    for (std::size_t i = 0; i < measuring.size(); ++i) {
        EXPECT_EQ(measuring[i], waveform[i].rect) << i;
    }
}

// Writes one letter per bar, k for kept, r for restored and c for the rest, so a mismatch prints
// as two strings that can be compared by eye.
std::string classes(const std::vector<WaveformBar>& bars) {
    std::string out;
    for (const WaveformBar& bar : bars) {
        out += bar.kind == BarClass::kept ? 'k' : bar.kind == BarClass::restored ? 'r' : 'c';
    }
    return out;
}

// The disabled set holds indices into silences and names the restored pauses. A bar gets a single
// class however many segments cross it.
TEST(TimelineGeometry, ClassIsDecidedAtEachBarsMiddle) {
    // 10 bars of one second each: the middles are 0.5, 1.5, …, 9.5.
    struct Case {
        const char* name;
        std::vector<Segment> keeps{};
        std::vector<Segment> silences{};
        std::set<int> disabled{};
        std::string expected;
    };
    // Keeps include both ends: middle 1.5 lies on the end of {0, 1.5} and 3.5 on the start of
    // {3.5, 10}, so bars 1 and 3 are kept and only bar 2 is cut. In the second case {3.2, 4.8}
    // holds the middles 3.5 and 4.5, while {6, 6.4} ends before 6.5 and marks no bar. In the
    // shortened pause the middles 2.5 and 7.5 stay kept and 3.5 to 6.5 are cut.
    const Case cases[] = {
        {.name = "middle on a keep's end is kept",
         .keeps = {{0, 1.5}, {3.5, 10}},
         .silences = {{1.5, 3.5}},
         .expected = "kkckkkkkkk"},
        {.name = "restored wins over the keep around it",
         .keeps = {{0, 10}},
         .silences = {{1, 2}, {3.2, 4.8}, {6, 6.4}},
         .disabled = {1, 2},
         .expected = "kkkrrkkkkk"},
        {.name = "restored pause that no middle touches changes nothing",
         .keeps = {{0, 2}, {8, 10}},
         .silences = {{2.6, 2.9}, {3, 8}},
         .disabled = {0},
         .expected = "kkcccccckk"},
        {.name = "no keeps at all", .silences = {{0, 10}}, .expected = "cccccccccc"},
        {.name = "a shortened pause shows the part of it that stays",
         .keeps = planKeeps({{2, 8}}, 10, {.padding = 0.15, .shortenTo = 2.0}),
         .silences = {{2, 8}},
         .expected = "kkkcccckkk"},
        {.name = "several restored pauses between cut ones",
         .keeps = {{0, 1}, {9, 10}},
         .silences = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 9}},
         .disabled = {0, 2, 4},
         .expected = "krcrcrrrrk"},
    };
    for (const Case& c : cases) {
        // The levels are all equal because only the classes are compared; they are needed since
        // without levels there would be no bars.
        const Data data{.duration = 10,
                        .keeps = c.keeps,
                        .silences = c.silences,
                        .disabled = c.disabled,
                        .levels = std::vector<float>(200, 0.3f)};
        EXPECT_EQ(classes(waveformBars(data, {30, 44})), c.expected) << c.name;
    }
}

// The left edge is start / duration * width, and only the width has a minimum. The 0.1 s pause
// would be 0.1 points wide and grows to 8 to the right, keeping its start at 300; one second of
// ten over 300 points is 30 and stays as it is.
TEST(TimelineGeometry, PauseButtonsAreAtLeastEightPointsWide) {
    struct Case {
        Segment pause;
        double duration;
        double width;
        QRectF expected;
    };
    const Case cases[] = {
        {.pause = {300, 300.1}, .duration = 600, .width = 600, .expected = {300, 0, 8, 44}},
        {.pause = {60, 120}, .duration = 600, .width = 600, .expected = {60, 0, 60, 44}},
        {.pause = {0, 1}, .duration = 10, .width = 300, .expected = {0, 0, 30, 44}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pauseButtonRect(c.pause, c.duration, {c.width, 44}), c.expected);
    }
}

TEST(TimelineGeometry, HitTestingPrefersTheLaterOfOverlappingPauses) {
    // At one point per second the first two pauses widen to 100 to 108 and 102 to 110. At 103 and
    // 107.5 both match and index 1 wins; 101 lies only in the first, 109 only in the second, and
    // 111 is past both. A point at y = 50 is below the 44-point bar.
    const std::vector<Segment> silences{{100, 100.1}, {102, 102.1}, {300, 360}};
    const QSizeF size{600, 44};
    struct Case {
        QPointF at;
        std::optional<int> pause;
    };
    const Case cases[] = {
        {.at = {101, 20}, .pause = 0},
        {.at = {103, 20}, .pause = 1},
        {.at = {107.5, 20}, .pause = 1},
        {.at = {109, 20}, .pause = 1},
        {.at = {111, 20}, .pause = std::nullopt},
        {.at = {330, 43}, .pause = 2},
        {.at = {330, 50}, .pause = std::nullopt},
        {.at = {50, 10}, .pause = std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pauseAt(silences, 600, size, c.at), c.pause) << c.at.x() << "," << c.at.y();
    }
}

// The playhead is 3 points wide, so its left edge stops at 600 - 3 = 597. The position is scaled
// by the full width and then clamped: half of the recording gives 300, not 298.5. A zero duration
// or a NaN playhead gives 0 instead of carrying a bad number into painting.
TEST(TimelineGeometry, PlayheadStaysInsideTheBar) {
    struct Case {
        double playhead;
        double duration;
        double offset;
    };
    const Case cases[] = {
        {.playhead = 0, .duration = 60, .offset = 0},
        {.playhead = 30, .duration = 60, .offset = 300},
        {.playhead = 60, .duration = 60, .offset = 597},
        {.playhead = 90, .duration = 60, .offset = 597},
        {.playhead = -5, .duration = 60, .offset = 0},
        {.playhead = 5, .duration = 0, .offset = 0},
        {.playhead = std::nan(""), .duration = 60, .offset = 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(playheadOffset(c.playhead, c.duration, 600), c.offset) << c.playhead;
    }
}

TEST(TimelineGeometry, ScrubbingStartsAtTenPointsAndClampsToTheRecording) {
    // The distance from the press decides, with 10 itself included, and vertical movement counts
    // as much as horizontal.
    EXPECT_FALSE(scrubStarts({100, 20}, {109.9, 20}));
    EXPECT_TRUE(scrubStarts({100, 20}, {110, 20}));
    EXPECT_TRUE(scrubStarts({100, 20}, {100, 30}));
    struct Case {
        double x;
        double time;
    };
    // 150 / 600 * 120 = 30. Positions beyond either end clamp to 0 or to the duration, since a
    // drag can leave the bar.
    for (const Case c : {Case{.x = 150, .time = 30}, Case{.x = 700, .time = 120},
                         Case{.x = -40, .time = 0}, Case{.x = 600, .time = 120}}) {
        EXPECT_DOUBLE_EQ(scrubTime(c.x, 600, 120), c.time) << c.x;
    }
}

// The bar widget, shown offscreen, driven with synthetic pointer events.
class TimelineBarWidget : public ::testing::Test {
protected:
    void SetUp() override {
        Analysis analysis;
        analysis.duration = 120;
        // At 600 px for 120 s a second is 5 px, so pause 0 starts at x = 150 and pause 1 covers
        // 300 to 350. The pointer tests rely on these places.
        analysis.silences = {{30, 31}, {60, 70}};
        analysis.keeps = {{0, 30.15}, {30.85, 60.15}, {69.85, 120}};
        analysis.levels = std::vector<float>(2400, 0.2f);
        bar.setAnalysis(analysis);
        bar.setOnSeek([this](double t) { seeks.push_back(t); });
        bar.setOnToggle([this](int i) { toggles.push_back(i); });
        bar.resize(600, kHeight);
        bar.show();
        // The window has to be exposed before a test can count repaints.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }

    // button is the one that caused the event, so a move has none; held is the state after the
    // event, so a release passes no button. sendEvent delivers at once, so the callbacks have run
    // when this returns, and positions outside the bar reach it too.
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event{type, at, bar.mapToGlobal(at), button, held, Qt::NoModifier};
        QApplication::sendEvent(&bar, &event);
    }
    void press(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void drag(QPointF at) { send(QEvent::MouseMove, at, Qt::LeftButton); }
    // Differs from drag only in the held buttons, which is how the bar can tell pointing from
    // scrubbing.
    void hover(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::NoButton); }

    TimelineBar bar;
    std::vector<double> seeks;
    std::vector<int> toggles;
};

TEST_F(TimelineBarWidget, DragSeeksOnlyAfterTenPointsThenOnEveryMove) {
    press({100, 20});
    drag({105, 20});
    // Still under the threshold: 9 across and 2 down from the press is about 9.2 points.
    drag({109, 22});
    EXPECT_TRUE(seeks.empty());
    drag({112, 20});
    drag({700, 20});
    drag({-30, 20});
    release({-30, 20});
    // The first seek comes from the move that crosses the threshold, 112 / 600 * 120 = 22.4 s. The
    // moves to 700 and -30 clamp to 120 and 0, and the release adds no seek of its own.
    EXPECT_EQ(seeks, (std::vector<double>{112.0 / 600 * 120, 120, 0}));
    EXPECT_TRUE(toggles.empty());
}

TEST_F(TimelineBarWidget, ClickWithoutMovementDoesNothingOnTheBackground) {
    press({100, 20});
    release({100, 20});
    EXPECT_TRUE(seeks.empty());
    EXPECT_TRUE(toggles.empty());
}

TEST_F(TimelineBarWidget, ClickOnAPauseTogglesItAndNeverScrubs) {
    // Pause 0 is 5 px wide, widened to 8: x 150 … 158.
    press({156, 20});
    // Both points lie past the pause's true end at x = 155, so the click counts only because of
    // the widening.
    release({157, 20});
    EXPECT_EQ(toggles, std::vector<int>{0});

    // Starts inside pause 1. The 40 px move that follows would be far enough to scrub had the
    // press been on the background.
    press({320, 20});
    drag({360, 20});
    release({500, 20});
    EXPECT_TRUE(seeks.empty()) << "a press on a pause is not a scrub";
    EXPECT_EQ(toggles, std::vector<int>{0}) << "released off the pause: no click";
}

TEST_F(TimelineBarWidget, HoverFollowsThePointerOverPauses) {
    EXPECT_EQ(bar.hoveredSilence(), std::nullopt);
    hover({330, 20});
    EXPECT_EQ(bar.hoveredSilence(), 1);
    hover({200, 20});
    EXPECT_EQ(bar.hoveredSilence(), std::nullopt);
    // Puts the pointer on pause 0 first, so the leave event has a hovered pause to clear.
    hover({152, 20});
    QEvent leave{QEvent::Leave};
    QApplication::sendEvent(&bar, &leave);
    EXPECT_EQ(bar.hoveredSilence(), std::nullopt);
}

TEST_F(TimelineBarWidget, PlayheadRepaintsOnlyItsStripAndKeepsTheWaveform) {
    // Finishes the paints still pending from showing the bar, so the recorder sees just those
    // caused below.
    QApplication::processEvents();
    test::PaintRecorder recorder;
    bar.installEventFilter(&recorder);
    const int builds = bar.waveformBuilds();

    bar.setPlayhead(60); // x 0 -> 300
    QApplication::processEvents();
    // The old and the new place of the playhead arrive in a single paint event.
    ASSERT_EQ(recorder.regions.size(), 1u);
    const QRegion region = recorder.regions.front();
    EXPECT_TRUE(region.contains(QRect{0, 0, 3, kHeight}));
    EXPECT_TRUE(region.contains(QRect{300, 0, 3, kHeight}));
    // A point between the two strips: repainting one rectangle around both would include it.
    EXPECT_FALSE(region.contains(QPoint{150, 20}));
    // The rectangles of a QRegion do not overlap, so their areas add up to the painted area.
    int area = 0;
    for (const QRect& r : region) {
        area += r.width() * r.height();
    }
    // Allows up to 6 px for each 3 px strip, which leaves room for rounding and margins but not
    // for a repaint of the 600 px bar.
    EXPECT_LE(area, 2 * 6 * kHeight);
    EXPECT_EQ(bar.waveformBuilds(), builds);

    recorder.regions.clear();
    bar.setPlayhead(60);
    QApplication::processEvents();
    EXPECT_TRUE(recorder.regions.empty()) << "an unchanged playhead repaints nothing";

    // Restoring a pause changes the class of its bars, so the waveform has to be built again, and
    // exactly once.
    bar.setDisabled({1});
    QApplication::processEvents();
    EXPECT_EQ(bar.waveformBuilds(), builds + 1);
    bar.removeEventFilter(&recorder);
}

} // namespace
} // namespace sorvane::ui
