// The timeline section on a real AppModel with fake services: what the legend shows,
// the bar's wiring to the model, and the pause list it opens.
#include "ui/TimelineSection.h"

#include "model/Localization.h"
#include "support/AppModelTestAccess.h"
#include "support/FakeServices.h"
#include "ui/PauseListView.h"
#include "ui/TimelineBar.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace sorvane::ui {
namespace {

using Phase = AppModel::Phase;

Analysis analysisWith(std::vector<Segment> silences) {
    Analysis analysis;
    analysis.duration = 60;
    analysis.silences = std::move(silences);
    analysis.keeps = {{0, 60}};
    analysis.levels = std::vector<float>(1200, 0.2f);
    return analysis;
}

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
    void load(std::vector<Segment> silences) {
        AppModelTestAccess::setLoaded(model, QStringLiteral("/tmp/talk.mp4"),
                                      analysisWith(std::move(silences)), Phase::ready);
    }
    [[nodiscard]] bool shown(QWidget* widget) const { return widget->isVisibleTo(&section); }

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
    EXPECT_EQ(section.bar()->data().keeps, model.analysis()->keeps);

    model.toggleSilence(1);
    EXPECT_FALSE(shown(section.restoredItem())) << "the last restored pause was cut again";

    model.toggleSilence(0);
    model.toggleSilence(2);
    section.resetButton()->click();
    EXPECT_TRUE(model.disabledSilences().empty());
    EXPECT_FALSE(shown(section.restoredItem()));
    EXPECT_FALSE(shown(section.resetButton()));
}

TEST_F(TimelineSectionWidget, BarSeeksAndTogglesThroughTheModel) {
    load({{10, 12}, {30, 31}});
    AppModelTestAccess::setPlayhead(model, 20);
    EXPECT_EQ(section.bar()->playhead(), 20);

    section.resize(600, 80);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    TimelineBar* bar = section.bar();
    // Pause 1 starts at 30 s of 60: x = 300 on a 600 px bar.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint{302, 20});
    EXPECT_EQ(model.disabledSilences(), std::set<int>{1});

    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint{450, 20});
    QMouseEvent move{QEvent::MouseMove, QPointF{480, 20}, bar->mapToGlobal(QPointF{480, 20}),
                     Qt::NoButton,      Qt::LeftButton,   Qt::NoModifier};
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint{480, 20});
    EXPECT_DOUBLE_EQ(model.playhead(), 48.0);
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

    list->clickCheckBox(1);
    EXPECT_EQ(model.disabledSilences(), std::set<int>{1});
    EXPECT_FALSE(list->isRowChecked(1));

    model.toggleSilence(2); // from the timeline
    EXPECT_FALSE(list->isRowChecked(2));

    list->clickListen(0);
    EXPECT_DOUBLE_EQ(model.playhead(), 0.0);
    list->clickListen(1);
    EXPECT_DOUBLE_EQ(model.playhead(), 9.0);
    EXPECT_FALSE(model.isPlaying()) << "listening only moves the preview";

    // While saving the model refuses toggles; the list keeps showing its state.
    AppModelTestAccess::setPhase(model, Phase::encoding);
    list->clickCheckBox(0);
    EXPECT_TRUE(list->isRowChecked(0));

    AppModelTestAccess::setAnalysis(model, analysisWith({}));
    EXPECT_FALSE(section.isPauseListShown()) << "no pauses left to list";
}

} // namespace
} // namespace sorvane::ui
