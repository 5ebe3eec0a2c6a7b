// The timeline section on a real AppModel with fake services: what the legend shows,
// the levels drawn while measuring, the bar's wiring to the model, and the pause list it
// opens.
#include "ui/TimelineSection.h"

#include "model/Localization.h"
#include "support/AppModelTestAccess.h"
#include "support/FakeServices.h"
#include "ui/PauseListView.h"
#include "ui/TimelineBar.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace sorvane::ui {
namespace {

using Phase = AppModel::Phase;

// The one keep spans the whole recording whatever pauses are passed, so these analyses suit checks
// on pause counts, restored indices and wiring, not on what gets cut. 1200 levels over 60 s are 20
// per second.
Analysis analysisWith(std::vector<Segment> silences) {
    Analysis analysis;
    analysis.duration = 60;
    analysis.silences = std::move(silences);
    analysis.keeps = {{0, 60}};
    analysis.levels = std::vector<float>(1200, 0.2f);
    return analysis;
}

// layout depends only on its two arguments, so it is tested without a widget. No analysis gives a
// default Layout with no bar. pauseCount includes restored pauses: it stays 3 when one of three is
// restored.
TEST(TimelineSectionLayout, FollowsTheAnalysisAndTheRestoredPauses) {
    using timelineSection::Layout;
    struct Case {
        const char* name;
        std::optional<Analysis> analysis;
        std::set<int> disabled{};
        Layout expected;
    };
    const Case cases[] = {
        {.name = "first analysis running", .analysis = std::nullopt, .expected = {}},
        {.name = "no pauses", .analysis = analysisWith({}), .expected = {.showsBar = true}},
        {.name = "pauses, none restored",
         .analysis = analysisWith({{1, 2}, {5, 6}, {9, 10}}),
         .expected = {.showsBar = true, .pauseCount = 3}},
        {.name = "one restored",
         .analysis = analysisWith({{1, 2}, {5, 6}, {9, 10}}),
         .disabled = {1},
         .expected = {.showsBar = true, .showsRestored = true, .pauseCount = 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timelineSection::layout(c.analysis, c.disabled), c.expected) << c.name;
    }
}

class TimelineSectionWidget : public ::testing::Test {
protected:
    // Puts the model straight into the ready phase with a finished analysis, so no analysis has to
    // run first.
    void load(std::vector<Segment> silences) {
        AppModelTestAccess::setLoaded(model, QStringLiteral("/tmp/talk.mp4"),
                                      analysisWith(std::move(silences)), Phase::ready);
    }
    // Asks whether the widget would be visible if the section were, so the answer does not depend
    // on the section itself being on screen.
    [[nodiscard]] bool shown(QWidget* widget) const { return widget->isVisibleTo(&section); }

    // The order matters: the model is built from services and the section from the model, and
    // destruction runs in reverse, so the section goes before its model.
    Services services = test::fakeServices();
    AppModel model{services};
    TimelineSection section{model};
};

TEST_F(TimelineSectionWidget, PlaceholderUntilTheFirstAnalysisThenTheBar) {
    section.resize(600, 80);
    section.show();
    EXPECT_TRUE(shown(section.placeholder()));
    EXPECT_FALSE(shown(section.bar()));
    EXPECT_FALSE(shown(section.pauseCountButton()));

    load({{10, 12}, {30, 31}});
    EXPECT_TRUE(shown(section.bar()));
    EXPECT_FALSE(shown(section.placeholder()));
    EXPECT_EQ(section.bar()->data().silences.size(), 2u);
    EXPECT_TRUE(shown(section.pauseCountButton()));
    EXPECT_EQ(section.pauseCountButton()->text().toStdString(),
              l10n::format("timeline.pausesCount", 2));
}

// How many pixels of column `x` of `widget` differ from its background (taken at the
// top of that column), and the colour in the middle of the column.
struct Column {
    int marked{0};
    QColor middle;
};
// Row 0 serves as the background, so the count holds only where nothing is drawn at the very top
// of the column.
Column column(QWidget* widget, int x) {
    const QImage image = widget->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // x is in widget pixels while the grabbed image may be denser: at a ratio of 2, x = 61 is
    // image column 122.
    const int px = static_cast<int>(x * ratio);
    const QRgb background = image.pixel(px, 0);
    Column result;
    for (int y = 0; y < image.height(); ++y) {
        result.marked += image.pixel(px, y) != background ? 1 : 0;
    }
    result.middle = QColor{image.pixel(px, image.height() / 2)};
    // Back to widget pixels, so the limits in the tests hold on any screen: 76 marked rows at a
    // ratio of 2 count as 38.
    result.marked = static_cast<int>(result.marked / ratio);
    return result;
}

TEST_F(TimelineSectionWidget, WhileMeasuringTheLevelsSoFarAreDrawnGreyed) {
    section.resize(300, 80);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    // No analysis and no levels yet, so the placeholder has just the busy indicator to show.
    AppModelTestAccess::setLoaded(model, QStringLiteral("/tmp/talk.mp4"), std::nullopt,
                                  Phase::analyzing);
    EXPECT_TRUE(shown(section.placeholder()));
    EXPECT_TRUE(shown(section.busyIndicator()));

    // The levels to expect, none measured yet: the baseline, still busy.
    std::vector<float> levels(600, std::numeric_limits<float>::quiet_NaN());
    AppModelTestAccess::setMeasuredLevels(model, levels);
    EXPECT_TRUE(shown(section.busyIndicator()));
    // Bar 20 covers x = 60 and 61, so 3 * 20 + 1 hits its second pixel and not the gap after it.
    // Up to 2 marked pixels allow for the baseline.
    EXPECT_LE(column(section.placeholder(), 3 * 20 + 1).marked, 2);

    // The first half measured: 100 bars over 600 levels, bars 0 to 49 drawn.
    std::fill(levels.begin(), levels.begin() + 300, 0.5f);
    AppModelTestAccess::setMeasuredLevels(model, levels);
    EXPECT_TRUE(shown(section.placeholder()));
    EXPECT_FALSE(shown(section.busyIndicator()));
    // Each bar reads 600 / 100 = 6 levels. Bar 20 reads levels 120 to 125, which are measured; bar
    // 70 further down reads 420 to 425, which are still NaN.
    const Column measured = column(section.placeholder(), 3 * 20 + 1);
    EXPECT_GE(measured.marked, 30) << "a full-height bar";
    // Qt gives saturation from 0 to 255, so below 40 is close to grey.
    EXPECT_LT(measured.middle.hsvSaturation(), 40) << "greyed, not in the brand's colours";
    EXPECT_LE(column(section.placeholder(), 3 * 70 + 1).marked, 2) << "only the baseline";

    // Emptied (cancelled, failed): nothing stays drawn.
    AppModelTestAccess::setMeasuredLevels(model, {});
    // Zero, not 2: an empty list removes the baseline as well, unlike a list full of NaN.
    EXPECT_EQ(column(section.placeholder(), 3 * 20 + 1).marked, 0);
    EXPECT_TRUE(shown(section.busyIndicator()));

    // The analysis replaces it with the waveform of kept and cut time.
    AppModelTestAccess::setMeasuredLevels(model, levels);
    // The levels were set again just before, so the switch to the bar is tested with measured bars
    // on display.
    AppModelTestAccess::setAnalysis(model, analysisWith({{10, 12}}));
    EXPECT_TRUE(shown(section.bar()));
    EXPECT_FALSE(shown(section.placeholder()));
}

TEST_F(TimelineSectionWidget, FileWithoutPausesHasNoPauseCountButton) {
    section.show();
    load({});
    EXPECT_FALSE(shown(section.pauseCountButton()));
}

TEST_F(TimelineSectionWidget, RestoredLegendAndResetShowOnlyWhileSomethingIsRestored) {
    section.show();
    load({{10, 12}, {30, 31}, {40, 45}});
    EXPECT_FALSE(shown(section.restoredItem()));

    model.toggleSilence(1);
    EXPECT_TRUE(shown(section.restoredItem()));
    EXPECT_TRUE(shown(section.resetButton()));
    EXPECT_EQ(section.bar()->data().disabled, std::set<int>{1});
    // The toggle can change what is kept, so the bar must hold the model's current keeps and not
    // those it was loaded with.
    EXPECT_EQ(section.bar()->data().keeps, model.analysis()->keeps);

    model.toggleSilence(1);
    EXPECT_FALSE(shown(section.restoredItem())) << "the last restored pause was cut again";

    // Two pauses are restored so that reset has to clear the whole set, not just the latest one.
    model.toggleSilence(0);
    model.toggleSilence(2);
    section.resetButton()->click();
    EXPECT_TRUE(model.disabledSilences().empty());
    EXPECT_FALSE(shown(section.restoredItem()));
    EXPECT_FALSE(shown(section.resetButton()));
}

TEST_F(TimelineSectionWidget, BarSeeksAndTogglesThroughTheModel) {
    load({{10, 12}, {30, 31}});
    // The section has not been shown yet: the bar must follow the model's playhead even then.
    AppModelTestAccess::setPlayhead(model, 20);
    EXPECT_EQ(section.bar()->playhead(), 20);

    section.resize(600, 80);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    TimelineBar* bar = section.bar();
    // Pause 1 starts at 30 s of 60: x = 300 on a 600 px bar.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint{302, 20});
    EXPECT_EQ(model.disabledSilences(), std::set<int>{1});

    // x = 450 is 45 s, clear of both pauses, so this press can become a scrub.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint{450, 20});
    // Carries the left button as held, which makes it a drag and not a hover. The 30 px from the
    // press are well past the ten that start a scrub, and 480 / 600 * 60 = 48 s.
    QMouseEvent move{QEvent::MouseMove, QPointF{480, 20}, bar->mapToGlobal(QPointF{480, 20}),
                     Qt::NoButton,      Qt::LeftButton,   Qt::NoModifier};
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint{480, 20});
    EXPECT_DOUBLE_EQ(model.playhead(), 48.0);
    // The seek must reach the player as well as the model's own playhead. Only the last one is
    // checked, so earlier seeks do not matter.
    const auto seeks = test::fakePlayer(model.player()).callsOf(test::FakePlayer::Call::seek);
    ASSERT_FALSE(seeks.empty());
    EXPECT_DOUBLE_EQ(seeks.back().seconds, 48.0);
}

TEST_F(TimelineSectionWidget, PauseListTogglesAndFollowsTheModelWhileOpen) {
    section.resize(600, 80);
    section.show();
    load({{0.4, 1.5}, {10, 12}, {30, 31}});
    section.pauseCountButton()->click();
    ASSERT_TRUE(section.isPauseListShown());
    PauseListView* list = section.pauseList();
    ASSERT_EQ(list->rowCount(), 3);

    // A checked row is a pause that is cut, so clicking it off restores the pause and adds its
    // index to the disabled set.
    list->clickCheckBox(1);
    EXPECT_EQ(model.disabledSilences(), std::set<int>{1});
    EXPECT_FALSE(list->isRowChecked(1));

    // The change comes from the model and not from the list, so the open list has to pick it up.
    model.toggleSilence(2); // from the timeline
    EXPECT_FALSE(list->isRowChecked(2));

    // Listening starts one second before the pause: the one at 10 s gives 9, and the one at 0.4 s
    // would give -0.6 and clamps to 0.
    list->clickListen(0);
    EXPECT_DOUBLE_EQ(model.playhead(), 0.0);
    list->clickListen(1);
    EXPECT_DOUBLE_EQ(model.playhead(), 9.0);
    EXPECT_FALSE(model.isPlaying()) << "listening only moves the preview";

    // While saving the model refuses toggles; the list keeps showing its state.
    AppModelTestAccess::setPhase(model, Phase::encoding);
    // Row 0 has not been toggled so far, so it is checked. A checkbox that flipped on its own
    // click would now disagree with the model.
    list->clickCheckBox(0);
    EXPECT_TRUE(list->isRowChecked(0));

    AppModelTestAccess::setAnalysis(model, analysisWith({}));
    EXPECT_FALSE(section.isPauseListShown()) << "no pauses left to list";
}

} // namespace
} // namespace sorvane::ui
