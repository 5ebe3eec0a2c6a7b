// The preview: skipping cut pauses while playing, play/pause near the end, seeking, and
// isPlaying following the player.
#include "AppModelFixture.h"

#include "workflow/Preview.h"

#include <limits>

namespace sorvane::test {
namespace {

using Action = preview::TickDecision::Action;

// Ten seconds in which the keeps and the silences tile the whole length. The last keep ends at
// 8.0, before the end of the recording, so a time past 8.0 has no later keep to jump to.
Analysis twoKeeps() {
    Analysis a;
    a.duration = 10.0;
    a.silences = {{2.0, 5.0}, {8.0, 10.0}};
    a.keeps = {{0.0, 2.0}, {5.0, 8.0}};
    return a;
}

TEST(PreviewDecisions, TickTable) {
    const Analysis keeps = twoKeeps();
    Analysis none = keeps;
    none.keeps.clear();
    struct Case {
        double t;
        bool skip{true};
        bool playing{true};
        const Analysis* analysis{nullptr};
        preview::TickDecision expected;
    };
    // The pairs around each edge pin the slack at a keep's bounds between 0.02 and 0.04 s: 2.02
    // and 4.98 play on, while 2.04 and 4.96 seek to 5.0. With no keep ahead the decision is to
    // pause, at 8.5 as well as with an empty keep list. Skipping off, a paused player or a null
    // analysis each leave the default decision.
    const Case cases[] = {
        {.t = 1.0, .analysis = &keeps, .expected = {}},
        {.t = 2.02, .analysis = &keeps, .expected = {}},
        {.t = 2.04, .analysis = &keeps, .expected = {Action::seek, 5.0}},
        {.t = 4.98, .analysis = &keeps, .expected = {}},
        {.t = 4.96, .analysis = &keeps, .expected = {Action::seek, 5.0}},
        {.t = 8.5, .analysis = &keeps, .expected = {Action::pause}},
        {.t = 0.0, .analysis = &none, .expected = {Action::pause}},
        {.t = 3.0, .skip = false, .analysis = &keeps, .expected = {}},
        {.t = 3.0, .playing = false, .analysis = &keeps, .expected = {}},
        {.t = 3.0, .analysis = nullptr, .expected = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(preview::decideTick(c.t, c.skip, c.playing, c.analysis), c.expected);
    }
}

class PreviewModel : public AppModelFixture {
public:
    // The engine gets its scripted result before the load, so that the analysis run for this file
    // returns it. Calls made while loading are then dropped, and tests count only their own.
    void loadTwoKeeps() {
        engine->script(path(QStringLiteral("talk.m4a")).toStdString(), {.result = twoKeeps()});
        loadReady();
        player().clearCalls();
    }
    void startPlaying() {
        model->togglePlayback();
        // The toggle only commands the player. The model turns to playing when the player's report
        // arrives through the event loop, so the test has to wait for it.
        ASSERT_TRUE(waitFor([&] { return model->isPlaying(); }));
        player().clearCalls();
    }
};

TEST_F(PreviewModel, WhilePlayingCutPausesAreSkippedAndTheEndPauses) {
    loadTwoKeeps();
    startPlaying();
    player().reportTime(2.02);
    EXPECT_TRUE(player().calls.empty());
    EXPECT_EQ(model->playhead(), 2.02);

    player().reportTime(2.04);
    const auto seeks = player().callsOf(FakePlayer::Call::seek);
    ASSERT_EQ(seeks.size(), 1U);
    EXPECT_EQ(seeks[0].seconds, 5.0);
    // No tolerance before the target, or the seek could land back inside the cut pause. Up to 0.05
    // s into the keep is accepted.
    EXPECT_EQ(seeks[0].toleranceBefore, 0.0);
    EXPECT_DOUBLE_EQ(seeks[0].toleranceAfter, 0.05);
    // The playhead takes the target at once: neither the reported 2.04 nor a wait for the next
    // report.
    EXPECT_EQ(model->playhead(), 5.0);

    player().clearCalls();
    player().reportTime(8.5);
    EXPECT_EQ(player().callsOf(FakePlayer::Call::pause).size(), 1U);
    // isPlaying follows the player's report, not the command.
    EXPECT_TRUE(waitFor([&] { return !model->isPlaying(); }));
}

TEST_F(PreviewModel, SkippingOffOrPausedOnlyMovesThePlayhead) {
    loadTwoKeeps();
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    model->setSkipPausesInPreview(false);
    startPlaying();
    // 3.0 lies in a cut pause and 9.0 after the last keep. With skipping on they would bring a
    // seek and a pause.
    player().reportTime(3.0);
    player().reportTime(9.0);
    EXPECT_TRUE(player().calls.empty());
    EXPECT_EQ(model->playhead(), 9.0);

    // Skipping goes back on so that the paused state alone accounts for the missing seek at 3.5.
    model->setSkipPausesInPreview(true);
    model->togglePlayback(); // pause
    ASSERT_TRUE(waitFor([&] { return !model->isPlaying(); }));
    player().clearCalls();
    player().reportTime(3.5);
    // A time that is not a number is dropped, and the playhead stays at the last good value, 3.5.
    player().reportTime(notANumber);
    EXPECT_TRUE(player().calls.empty());
    EXPECT_EQ(model->playhead(), 3.5);
}

TEST_F(PreviewModel, PlayNearTheEndStartsAgainFromTheFirstKeep) {
    struct Case {
        double playhead;
        bool restarts;
    };
    // The restart margin lies between 0.05 and 0.2 s before the 10 s end: 9.95 restarts, 9.8 does
    // not. 4.0 is inside a cut pause, yet pressing play does not seek by itself there.
    const Case cases[] = {{9.95, true}, {10.0, true}, {9.8, false}, {4.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playhead);
        reset();
        loadTwoKeeps();
        model->seek(c.playhead);
        player().clearCalls();
        model->togglePlayback();
        const auto seeks = player().callsOf(FakePlayer::Call::seek);
        ASSERT_EQ(seeks.size(), c.restarts ? 1U : 0U);
        if (c.restarts) {
            EXPECT_EQ(seeks[0].seconds, 0.0);
            // The seek must be issued before play, or the tail would be heard before the jump.
            EXPECT_LT(seeks[0].sequence, player().callsOf(FakePlayer::Call::play)[0].sequence);
        }
        EXPECT_EQ(player().callsOf(FakePlayer::Call::play).size(), 1U);
    }
}

TEST_F(PreviewModel, PlayWithoutAnAnalysisPlaysFromWhereItIs) {
    model->seek(3.0);
    player().clearCalls();
    model->togglePlayback();
    EXPECT_TRUE(player().callsOf(FakePlayer::Call::seek).empty());
    EXPECT_EQ(player().callsOf(FakePlayer::Call::play).size(), 1U);
    // The second toggle is meant as a pause, so the model must have seen the playing report first.
    ASSERT_TRUE(waitFor([&] { return model->isPlaying(); }));
    model->togglePlayback();
    EXPECT_EQ(player().callsOf(FakePlayer::Call::pause).size(), 1U);
}

TEST_F(PreviewModel, SeeksMoveThePlayheadFirstAndNeverStartPlayback) {
    model->seek(1.2345);
    EXPECT_EQ(model->playhead(), 1.2345);
    const auto seeks = player().callsOf(FakePlayer::Call::seek);
    ASSERT_EQ(seeks.size(), 1U);
    // The seek is rounded to whole units of 1/600 s: 1.2345 * 600 = 740.7, which becomes 741, or
    // 1.235 s. The playhead keeps the exact value asked for.
    EXPECT_DOUBLE_EQ(seeks[0].seconds, 741.0 / 600.0) << "a media time of timescale 600";
    EXPECT_TRUE(player().callsOf(FakePlayer::Call::play).empty());
}

TEST_F(PreviewModel, OneObserverAtAThirtiethOfASecond) {
    ASSERT_EQ(player().observerIntervals.size(), 1U);
    EXPECT_DOUBLE_EQ(player().observerIntervals.begin()->second, 1.0 / 30.0);
    player().reportStatus(Player::TimeControlStatus::waitingToPlay);
    // Lets the event loop run, so that a report wrongly taken as playing would have reached the
    // model before the check.
    QTest::qWait(10);
    EXPECT_FALSE(model->isPlaying());
    player().reportStatus(Player::TimeControlStatus::playing);
    EXPECT_TRUE(waitFor([&] { return model->isPlaying(); }));
}

} // namespace
} // namespace sorvane::test
