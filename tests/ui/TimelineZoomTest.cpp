// The timeline's zoom and scroll (pure view arithmetic), the zoomed bar's geometry, and
// the bar widget driven by wheel, keys and focus offscreen.
#include "ui/TimelineZoom.h"
#include "ui/TimelineBar.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace sorvane::ui {
namespace {

using zoom::View;

// 600 s over 600 px makes the fitted scale exactly one second per pixel, so at fit a pixel's
// number and its time are the same and the expected values below can be worked out by hand.
constexpr double kDuration = 600.0;
constexpr double kWidth = 600.0;

TEST(TimelineZoom, FitShowsTheWholeRecordingAndIsNotZoomed) {
    const View fitted = zoom::fit(kDuration, kWidth);
    EXPECT_DOUBLE_EQ(fitted.start, 0.0);
    EXPECT_DOUBLE_EQ(fitted.secondsPerPixel, 1.0);
    EXPECT_FALSE(zoom::isZoomed(fitted, kDuration, kWidth));
    EXPECT_EQ(zoom::scrollRange(fitted, kDuration, kWidth), 0);
    // Nothing to show: no scale at all, never zoomed.
    EXPECT_EQ(zoom::fit(0.0, kWidth), View{});
    // The scale of 0.5 is a usable one, so it is the zero duration alone that has to make this
    // false.
    EXPECT_FALSE(zoom::isZoomed(View{.start = 0, .secondsPerPixel = 0.5}, 0.0, kWidth));
}

// Zooming changes scale and start together so that the time at anchorX stays put. With start 100
// and scale 0.5, pixel 300 shows 250 s; factor 2 halves the scale to 0.25, so the start has to
// become 250 - 300 × 0.25 = 175.
TEST(TimelineZoom, ZoomKeepsTheTimeUnderThePointerInPlace) {
    struct Case {
        double factor;
        double anchorX;
    };
    // None of these results reaches an end of the recording, so no clamping shifts the start. An
    // anchor near an end could not keep its time exactly, and such a case would fail here for a
    // good reason.
    for (const Case c : {Case{2.0, 0.0}, Case{2.0, 300.0}, Case{4.0, 599.0}, Case{1.25, 123.0},
                         Case{8.0, 450.0}}) {
        const View before{.start = 100.0, .secondsPerPixel = 0.5};
        const double anchored = zoom::timeAt(before, c.anchorX);
        const View after = zoom::zoomAround(before, c.factor, c.anchorX, kDuration, kWidth);
        EXPECT_NEAR(after.secondsPerPixel, 0.5 / c.factor, 1e-12) << c.factor;
        EXPECT_NEAR(zoom::timeAt(after, c.anchorX), anchored, 1e-9) << c.anchorX;
    }
}

TEST(TimelineZoom, ScaleStopsAtTheFinestAndAtFit) {
    View view = zoom::fit(kDuration, kWidth);
    // Forty doublings would divide the scale by about 10^12, so the loop is sure to run into the
    // limit. The exact comparison after it shows that the scale lands on the limit itself.
    for (int i = 0; i < 40; ++i) {
        view = zoom::zoomAround(view, 2.0, 300.0, kDuration, kWidth);
    }
    EXPECT_DOUBLE_EQ(view.secondsPerPixel, zoom::kFinestSecondsPerPixel);
    // At 0.1 s per pixel the 600 px strip shows 60 s, so this bound promises that a tenth of the
    // test recording can fill the strip.
    EXPECT_LE(zoom::kFinestSecondsPerPixel, 0.1);
    // The way out uses another anchor than the way in. The end is still exactly the fitted view,
    // because at that scale the recording fills the strip and the only possible start is 0.
    for (int i = 0; i < 40; ++i) {
        view = zoom::zoomAround(view, 0.5, 10.0, kDuration, kWidth);
    }
    EXPECT_EQ(view, zoom::fit(kDuration, kWidth));
    EXPECT_FALSE(zoom::isZoomed(view, kDuration, kWidth));
    // A recording shorter than the strip at the finest scale cannot be zoomed at all.
    EXPECT_EQ(zoom::zoomAround(zoom::fit(3.0, kWidth), 4.0, 100.0, 3.0, kWidth),
              zoom::fit(3.0, kWidth));
}

TEST(TimelineZoom, ViewNeverLeavesTheRecording) {
    const View zoomed{.start = 200.0, .secondsPerPixel = 0.1}; // shows 60 s
    EXPECT_DOUBLE_EQ(zoom::scrollBy(zoomed, -1e9, kDuration, kWidth).start, 0.0);
    // The last possible start leaves the strip full: 600 s - 600 px × 0.1 = 540 s.
    EXPECT_DOUBLE_EQ(zoom::scrollBy(zoomed, 1e9, kDuration, kWidth).start, 540.0);
    // The distance is given in pixels and converted with the scale: 100 px × 0.1 = 10 s, so 200
    // becomes 210.
    EXPECT_DOUBLE_EQ(zoom::scrollBy(zoomed, 100, kDuration, kWidth).start, 210.0);
    // NaN compares false with every number, so it can slip through plain range checks. Clamp has
    // to turn it into a start of 0, or the times computed from the view would be NaN too.
    EXPECT_DOUBLE_EQ(
        zoom::clamp({.start = std::nan(""), .secondsPerPixel = 0.1}, kDuration, kWidth).start, 0.0);
    // The scroll bar counts in whole pixels of the current scale. The 540 s outside the view are
    // 5400 px, and the start of 200 s is at position 2000.
    EXPECT_EQ(zoom::scrollRange(zoomed, kDuration, kWidth), 5400);
    EXPECT_EQ(zoom::scrollPosition(zoomed), 2000);
    EXPECT_DOUBLE_EQ(zoom::atScrollPosition(zoomed, 5400, kDuration, kWidth).start, 540.0);
}

// The view moves only if the playhead was inside it before the step and is outside after it. It
// then starts 6 s ahead of the playhead, a tenth of the 60 s shown, so some context stays visible
// on the left: 160.1 gives a start of 154.1, and 97 gives 91.
TEST(TimelineZoom, PlaybackRunningOutOfTheViewPagesAlong) {
    const View zoomed{.start = 100.0, .secondsPerPixel = 0.1}; // 100 … 160 s
    struct Case {
        const char* name;
        double before;
        double after;
        double expectedStart;
    };
    const Case cases[] = {
        {"inside stays", 120.0, 121.0, 100.0},
        {"runs off the right edge", 159.9, 160.1, 160.1 - 6.0},
        {"steps back off the left edge", 102.0, 97.0, 97.0 - 6.0},
        {"user scrolled away: stays", 300.0, 300.1, 100.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(zoom::follow(zoomed, c.before, c.after, kDuration, kWidth).start,
                    c.expectedStart, 1e-9)
            << c.name;
    }
    const View fitted = zoom::fit(kDuration, kWidth);
    // At fit both 10 s and 500 s are on the strip, so even a long jump leaves the view as it is.
    EXPECT_EQ(zoom::follow(fitted, 10, 500, kDuration, kWidth), fitted);
}

TEST(TimelineZoom, EveryPauseGetsAnEightPixelTargetAtSomeZoom) {
    // A dense stretch: short pauses 0.3 s apart, the closest starts detection produces.
    std::vector<Segment> pauses;
    // Pause i starts at 10 + 0.3 i and lasts 0.1 s, so the last one starts at 69.7 s, well inside
    // the recording.
    for (int i = 0; i < 200; ++i) {
        pauses.push_back({10.0 + i * 0.3, 10.0 + i * 0.3 + 0.1});
    }
    const View fitted = zoom::fit(kDuration, kWidth);
    // At one second per pixel, neighbouring starts are only 0.3 px apart, which leaves no room for
    // a target of 8 px.
    EXPECT_LT(zoom::targetWidth(pauses, 5, fitted, timeline::kMinPauseWidth), 8.0);
    View finest = fitted;
    // Starts 0.3 s apart are 8 px apart only at 0.0375 s per pixel or finer. Twenty doublings from
    // 1 s per pixel go far past that, so the loop ends at the finest scale; a coarser limit there
    // could fail the check below.
    for (int i = 0; i < 20; ++i) {
        finest = zoom::zoomAround(finest, 2.0, 0.0, kDuration, kWidth);
    }
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        EXPECT_GE(zoom::targetWidth(pauses, i, finest, timeline::kMinPauseWidth), 8.0) << i;
    }
}

TEST(ZoomedTimelineGeometry, BarsButtonsAndPlayheadFollowTheView) {
    using namespace timeline;
    // 12000 levels over 600 s are 20 per second, all equally loud, so the tests of the bars depend
    // on their position and number only.
    const Data data{.duration = kDuration,
                    .keeps = {{0, kDuration}},
                    .silences = {{100.0, 100.5}, {130.0, 134.0}},
                    .levels = std::vector<float>(12000, 0.2f)};
    // At 0.1 s per pixel each second takes 10 px, and the strip shows 100 to 160 s.
    const View view{.start = 100.0, .secondsPerPixel = 0.1};
    const QSizeF size{kWidth, kHeight};

    const auto bars = waveformBars(data, size, view);
    ASSERT_FALSE(bars.empty());
    // Bars on a 3 px grid fixed in time cover the strip from edge to edge.
    EXPECT_LE(bars.front().rect.left(), 0.0);
    // The last bar may stop short of the right edge by one pitch at most, since the grid is fixed
    // in time and need not end exactly at the edge.
    EXPECT_GE(bars.back().rect.right(), kWidth - kBarPitch);
    EXPECT_NEAR(bars[1].rect.left() - bars[0].rect.left(), kBarPitch, 1e-9);

    // Half a second would be 5 px wide here, so the button is widened to 8 px while its left edge
    // stays at the start of the pause.
    EXPECT_EQ(pauseButtonRect(data.silences[0], view, kHeight), QRectF(0.0, 0.0, 8.0, kHeight));
    // The pause starts 30 s into the view, at 300 px, and its 4 s take 40 px, so no widening
    // applies.
    EXPECT_EQ(pauseButtonRect(data.silences[1], view, kHeight), QRectF(300.0, 0.0, 40.0, kHeight));
    // Hits are tested against the button rectangles above: 320 lies in 300 to 340, 3 lies in 0 to
    // 8, and 200 lies between the two buttons.
    EXPECT_EQ(pauseAt(data.silences, view, kHeight, {320.0, 20.0}), 1);
    EXPECT_EQ(pauseAt(data.silences, view, kHeight, {3.0, 20.0}), 0);
    EXPECT_EQ(pauseAt(data.silences, view, kHeight, {200.0, 20.0}), std::nullopt);

    // The time marks the left edge of the 3 px playhead, not its middle. A playhead outside the
    // view has no rectangle at all, rather than one pinned to the edge.
    EXPECT_EQ(playheadRect(130.0, view, kDuration, size), QRectF(300.0, 0.0, 3.0, kHeight));
    EXPECT_EQ(playheadRect(20.0, view, kDuration, size), std::nullopt);
    EXPECT_DOUBLE_EQ(scrubTime(300.0, view, kDuration), 130.0);
    // A drag can go on outside the widget and deliver negative positions. Here -50 px would mean
    // -5 s, which is held at 0.
    EXPECT_DOUBLE_EQ(scrubTime(-50.0, View{.start = 0, .secondsPerPixel = 0.1}, kDuration), 0.0);
    // At fit, the view-based geometry is the fitted one.
    const View fitted = zoom::fit(kDuration, kWidth);
    EXPECT_EQ(pauseButtonRect(data.silences[1], fitted, kHeight),
              pauseButtonRect(data.silences[1], kDuration, size));
    EXPECT_EQ(waveformBars(data, size, fitted).size(), waveformBars(data, size).size());
}

// Puts a real bar on screen with a known analysis, sends it events and reads the result from its
// view, its focused pause and the toggled indices.
class TimelineBarZoom : public ::testing::Test {
protected:
    void SetUp() override {
        Analysis analysis;
        analysis.duration = kDuration;
        analysis.keeps = {{0, kDuration}};
        analysis.levels = std::vector<float>(12000, 0.2f);
        for (int i = 0; i < 50; ++i) {
            // Pause i runs from 10 + 11 i to 11 + 11 i seconds. The tests rely on this: pause 2
            // starts at 32 s, pause 40 at 450 s, and the last ends at 550 s.
            analysis.silences.push_back({10.0 + i * 11.0, 11.0 + i * 11.0});
        }
        bar.setAnalysis(analysis);
        bar.resize(static_cast<int>(kWidth), timeline::kHeight);
        bar.setOnToggle([this](int index) { toggled.push_back(index); });
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }

    // Delta is in the units of Qt's angle delta, where 120 is one notch of a common wheel. The
    // pixel delta is left null, so the bar has to go by the angle. The event is delivered at once,
    // so the view can be read straight after the call.
    void wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event{QPointF{at},       QPointF{bar.mapToGlobal(at)},
                          QPoint{},          QPoint{0, delta},
                          Qt::NoButton,      modifiers,
                          Qt::NoScrollPhase, false};
        QApplication::sendEvent(&bar, &event);
    }

    TimelineBar bar;
    std::vector<int> toggled;
};

TEST_F(TimelineBarZoom, CtrlWheelZoomsAroundThePointerAndPlainWheelScrolls) {
    const double anchored = zoom::timeAt(bar.view(), 250.0);
    wheel({250, 20}, 120 * 4, Qt::ControlModifier);
    ASSERT_TRUE(bar.isZoomed());
    EXPECT_NEAR(zoom::timeAt(bar.view(), 250.0), anchored, 1e-6);
    const double start = bar.view().start;
    wheel({250, 20}, -120, Qt::NoModifier);
    // One notch towards the user moves the view later by kWheelStep pixels, converted at the
    // zoomed scale. The start is therefore read after zooming and not before.
    EXPECT_NEAR(bar.view().start, start + timeline::kWheelStep * bar.view().secondsPerPixel, 1e-6);
    bar.fitAll();
    EXPECT_FALSE(bar.isZoomed());
    EXPECT_EQ(bar.view(), zoom::fit(kDuration, kWidth));
}

TEST_F(TimelineBarZoom, PinchZoomsAroundTheFingersAndClicksStillToggle) {
    // Sends one native gesture event and returns whether the bar accepted it. The same point
    // serves as local and scene position, and only the global one is mapped.
    const auto gesture = [&](Qt::NativeGestureType type, QPointF at, double value) {
        QNativeGestureEvent event{type,  QPointingDevice::primaryPointingDevice(),
                                  2,     at,
                                  at,    bar.mapToGlobal(at),
                                  value, QPointF{},
                                  1};
        QApplication::sendEvent(&bar, &event);
        return event.isAccepted();
    };
    const QPointF fingers{250, 20};
    const double anchored = zoom::timeAt(bar.view(), fingers.x());
    const double fitScale = bar.view().secondsPerPixel;
    gesture(Qt::BeginNativeGesture, fingers, 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(gesture(Qt::ZoomNativeGesture, fingers, 0.5));
    }
    gesture(Qt::EndNativeGesture, fingers, 0.0);
    ASSERT_TRUE(bar.isZoomed());
    // Qt reports a zoom gesture as a change of scale, so 0.5 means a factor of 1.5. Three such
    // events multiply to 3.375 and take the scale from 1 to about 0.296 s per pixel.
    EXPECT_NEAR(bar.view().secondsPerPixel, fitScale / (1.5 * 1.5 * 1.5), 1e-9);
    EXPECT_NEAR(zoom::timeAt(bar.view(), fingers.x()), anchored, 1e-6);

    // Spreading the other way zooms out; a nonsense value changes nothing.
    const zoom::View zoomed = bar.view();
    // A change of -1.5 would give the factor 1 - 1.5 = -0.5, which is no scale, so the view has to
    // stay exactly equal.
    gesture(Qt::ZoomNativeGesture, fingers, -1.5);
    EXPECT_EQ(bar.view(), zoomed);
    // A change of -0.2 gives the factor 0.8, so the scale coarsens from about 0.296 to 0.370 s per
    // pixel, still short of fit.
    gesture(Qt::ZoomNativeGesture, fingers, -0.2);
    EXPECT_GT(bar.view().secondsPerPixel, zoomed.secondsPerPixel);

    // The gesture holds back no pointer events: a click on a pause in view still toggles it.
    std::optional<int> shown;
    QRectF face;
    // Finds the first pause whose button is wholly in view, because the click goes to the button's
    // centre and has to land inside the widget.
    for (int i = 0; i < static_cast<int>(bar.data().silences.size()) && !shown; ++i) {
        face = timeline::pauseButtonRect(bar.data().silences[static_cast<std::size_t>(i)],
                                         bar.view(), bar.height());
        if (face.left() >= 0.0 && face.right() <= kWidth) {
            shown = i;
        }
    }
    ASSERT_TRUE(shown.has_value());
    QTest::mouseClick(&bar, Qt::LeftButton, {}, face.center().toPoint());
    // Comparing the whole list also catches a click that toggles twice or toggles a neighbour.
    EXPECT_EQ(toggled, std::vector<int>{*shown});
}

TEST_F(TimelineBarZoom, TabFocusesAPauseArrowsMoveAndSpaceToggles) {
    bar.clearFocus();
    // Without a focused pause the bar has to choose one from the playhead when Tab arrives. With
    // pauses starting at 10, 21 and 32 s, the first after 30 s has index 2.
    bar.setFocusedPause(std::nullopt);
    bar.setPlayhead(30.0);
    bar.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The first pause after the playhead.
    EXPECT_EQ(bar.focusedPause(), 2);
    QTest::keyClick(&bar, Qt::Key_Right);
    EXPECT_EQ(bar.focusedPause(), 3);
    // N goes forward from 3 to 4, P back to 3 and Left back to 2, so the letters and arrows move
    // the same focus.
    QTest::keyClick(&bar, Qt::Key_N);
    QTest::keyClick(&bar, Qt::Key_P);
    QTest::keyClick(&bar, Qt::Key_Left);
    EXPECT_EQ(bar.focusedPause(), 2);
    // Space and Return both toggle, and the focus stays on pause 2, so the index is recorded
    // twice.
    QTest::keyClick(&bar, Qt::Key_Space);
    QTest::keyClick(&bar, Qt::Key_Return);
    EXPECT_EQ(toggled, (std::vector<int>{2, 2}));
}

TEST_F(TimelineBarZoom, AFocusedPauseIsAlwaysInView) {
    bar.setView({.start = 0.0, .secondsPerPixel = 0.05}); // 0 … 30 s
    // Pause 40 runs from 450 to 451 s, far outside the 30 s shown, so focusing it has to scroll
    // the view until both ends are visible.
    bar.setFocusedPause(40);
    const Segment& pause = bar.data().silences[40];
    EXPECT_TRUE(zoom::shows(bar.view(), pause.start, kWidth));
    EXPECT_TRUE(zoom::shows(bar.view(), pause.end, kWidth));
}

// Runs the same step over the right edge at 30 s twice, first without following and then with it.
// The playhead goes back to 29 s in between, because only a playhead that was in view before the
// step takes the view along.
TEST_F(TimelineBarZoom, ZoomedBarFollowsThePlayheadOnlyWhilePlaying) {
    bar.setView({.start = 0.0, .secondsPerPixel = 0.05});
    bar.setPlayhead(29.0);
    bar.setPlayhead(31.0);
    EXPECT_DOUBLE_EQ(bar.view().start, 0.0);
    bar.setFollowPlayhead(true);
    bar.setPlayhead(29.0);
    bar.setPlayhead(31.0);
    EXPECT_TRUE(zoom::shows(bar.view(), 31.0, kWidth));
}

} // namespace
} // namespace sorvane::ui
