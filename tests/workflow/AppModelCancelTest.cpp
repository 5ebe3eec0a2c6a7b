// Cancels that reach an analysis or a save before the engine has begun it, a second save
// while one runs, and quitting while a save begins.
#include "AppModelFixture.h"

#include "batch/EngineStart.h"

namespace sorvane::test {
namespace {

using Phase = AppModel::Phase;
using Step = ScriptedEngine::Step;

// Holds jobs at the start of the engine, before the scripted operations run, to pin down what a
// cancel, a newer request or the model's destruction does at that moment. SetUp puts the calls of
// start in front of the engine's own, so a held analysis keeps the queue busy until openGate lets
// it go. Calling reset() here would replace the engine and leave start wrapping the old one.
class AppModelCancel : public AppModelFixture {
public:
    void SetUp() override {
        AppModelFixture::SetUp();
        model->setEngineCalls(start.calls());
    }

    [[nodiscard]] std::string talk() const {
        return path(QStringLiteral("talk.m4a")).toStdString();
    }

    // A re-analysis that has begun and is held, then abandoned: it still holds the queue.
    void abandonHeldReanalysis() {
        start.holdNextAnalysis();
        model->analyze();
        ASSERT_TRUE(waitFor([&] { return start.analysisHeld(); }));
        model->cancelAnalysis();
        ASSERT_EQ(model->phase(), Phase::ready);
    }

    // Takes the calls of the fixture's engine, which exists by now because base members are built
    // first.
    EngineStart start{engine->calls()};
};

TEST_F(AppModelCancel, ASaveCancelledBeforeItBeganWritesNothing) {
    loadReady();
    // Were the cancelled save to begin after all, this hold would keep it from ending by itself;
    // the release at the end frees it.
    engine->script(talk(), {.encode = Step::hold});
    abandonHeldReanalysis();
    model->tamble(path(QStringLiteral("out.m4a")));
    model->cancelEncoding();
    start.openGate();
    EXPECT_TRUE(phaseIs(Phase::ready));
    EXPECT_TRUE(engine->encodes().empty());
    EXPECT_FALSE(model->outputURL());
    engine->release(talk());
}

TEST_F(AppModelCancel, AnAnalysisSupersededWhileItWaitsNeverRuns) {
    loadReady();
    start.holdNextAnalysis();
    model->analyze(); // begins and is held
    ASSERT_TRUE(waitFor([&] { return start.analysisHeld(); }));
    model->analyze(); // waits behind it, then is superseded
    model->analyze();
    start.openGate();
    // One analysis comes from loading, one was held and one is the last request. The short wait
    // afterwards gives a fourth time to show up before the exact count.
    ASSERT_TRUE(waitFor([&] { return engine->analyses().size() >= 3; }));
    ASSERT_TRUE(phaseIs(Phase::ready));
    QTest::qWait(50);
    EXPECT_EQ(engine->analyses().size(), 3U) << "the first, the held one and the last";
}

TEST_F(AppModelCancel, ASecondSaveWhileOneRunsIsIgnored) {
    engine->script(talk(), {.encode = Step::hold});
    loadReady();
    model->tamble(path(QStringLiteral("first.m4a")));
    model->tamble(path(QStringLiteral("second.m4a")));
    ASSERT_TRUE(waitFor([&] { return engine->isHolding(talk()); }));
    engine->release(talk());
    ASSERT_TRUE(phaseIs(Phase::done));
    QTest::qWait(50);
    ASSERT_EQ(engine->encodes().size(), 1U);
    EXPECT_EQ(engine->encodes()[0].output, path(QStringLiteral("first.m4a")).toStdString());
    EXPECT_EQ(model->outputURL(), path(QStringLiteral("first.m4a")));
    EXPECT_EQ(fakeNotifier(services).notices.size(), 1U);
}

TEST_F(AppModelCancel, QuittingAsASaveBeginsDoesNotWaitForTheWholeExport) {
    engine->script(talk(), {.encode = Step::hold});
    loadReady();
    start.cancelBeforeWrite();
    model->tamble(path(QStringLiteral("out.m4a")));
    ASSERT_TRUE(waitFor([&] { return start.writeWaiting(); }));
    const auto took =
        EngineStart::timeToDestroy([&] { model.reset(); }, [&] { engine->release(talk()); });
    EXPECT_LT(took.count(), 2000);
    ASSERT_EQ(engine->encodes().size(), 1U);
}

} // namespace
} // namespace sorvane::test
