// Phases, loading, analysing, the levels measured so far, the generation rule, cancel and
// clear, and the two pipelines (re-analysis and preference save) of AppModel.
#include "AppModelFixture.h"

#include "model/Localization.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvane::test {
namespace {

using Phase = AppModel::Phase;
using Step = ScriptedEngine::Step;

// Drives AppModel through its public operations while a scripted engine decides whether work on a
// path succeeds, fails or holds. Work runs on a queue and its outcome reaches the model through
// the event loop, so the tests wait with phaseIs or waitFor before they check a result, and with a
// plain delay where nothing more should happen. A script has to be set before the operation that
// uses it. The table tests call reset() for each case, so the model, services and engine log start
// afresh.
class AppModelLifecycle : public AppModelFixture {};

TEST_F(AppModelLifecycle, LoadNotesTheFileGivesThePlayerAnItemAndAnalyses) {
    loadReady();
    const QString file = path(QStringLiteral("talk.m4a"));
    EXPECT_EQ(model->inputURL(), file);
    EXPECT_EQ(fakeRecent(services).paths, std::vector<QString>{file});
    EXPECT_EQ(player().currentItem, file);
    ASSERT_EQ(engine->analyses().size(), 1U);
    EXPECT_EQ(engine->analyses()[0].settings, model->settings());
    ASSERT_TRUE(model->analysis());
    EXPECT_EQ(model->analysis()->silences.size(), 3U);
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(AppModelLifecycle, LoadingAFileStartsItsPreviewAtTheBeginning) {
    loadReady();
    // A playhead away from zero is needed first, or the check after the second load would pass
    // without the model having done anything.
    model->seek(12.5);
    ASSERT_EQ(model->playhead(), 12.5);
    model->load(path(QStringLiteral("other.m4a")));
    EXPECT_EQ(model->playhead(), 0.0) << "before its analysis arrives";
    ASSERT_TRUE(phaseIs(Phase::ready));
    EXPECT_EQ(model->playhead(), 0.0);
}

TEST_F(AppModelLifecycle, FiveQuickChangesMakeOneAnalysisHalfASecondAfterTheLast) {
    loadReady();
    QElapsedTimer clock;
    qint64 analyzingAt = -1;
    // Connected after loadReady so that the analysis made by the load is not recorded. The test on
    // a negative value keeps the first start and ignores later ones.
    QObject::connect(model.get(), &AppModel::phaseChanged, model.get(), [&] {
        if (model->phase() == Phase::analyzing && analyzingAt < 0) {
            analyzingAt = clock.elapsed();
        }
    });
    TambleSettings settings = model->settings();
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            QTest::qWait(100);
        }
        // The pause runs through 0.3, 0.4, 0.5, 0.6 and 0.7, so each write really differs from the
        // one before it, and the last value is the one the analysis must use.
        settings.minPause = 0.3 + 0.1 * i;
        model->setSettings(settings);
        // Restarted on each pass, so analyzingAt counts from the last change and not from the
        // first.
        clock.start();
    }
    ASSERT_TRUE(waitFor([&] { return engine->analyses().size() == 2; }));
    // The count has already reached two, one for the load and one for the changes. This wait is
    // longer than the half second delay, so an extra analysis from an earlier change would show up
    // as a third.
    QTest::qWait(700);
    const auto analyses = engine->analyses();
    ASSERT_EQ(analyses.size(), 2U);
    EXPECT_EQ(analyses[1].settings, settings);
    EXPECT_GE(analyzingAt, AppModel::kReanalyzeDelayMs);
}

TEST_F(AppModelLifecycle, AnEqualWriteStartsNothingButTheFirstWriteCounts) {
    loadReady();
    // The first write after construction counts although it changes nothing.
    model->setSettings(model->settings());
    ASSERT_TRUE(waitFor([&] { return engine->analyses().size() == 2; }));
    ASSERT_TRUE(phaseIs(Phase::ready));
    model->setSettings(model->settings());
    // Waits past the delay, since a count read straight after the write would still be two even if
    // another analysis were pending.
    QTest::qWait(AppModel::kReanalyzeDelayMs + 300);
    EXPECT_EQ(engine->analyses().size(), 2U);
    EXPECT_EQ(model->phase(), Phase::ready);
}

TEST_F(AppModelLifecycle, SettingsChangesWithoutAFileStartNothing) {
    TambleSettings settings = model->settings();
    settings.thresholdDB = -20.0;
    model->setSettings(settings);
    QTest::qWait(AppModel::kReanalyzeDelayMs + 300);
    EXPECT_TRUE(engine->analyses().empty());
    EXPECT_EQ(model->phase(), Phase::idle);
}

TEST_F(AppModelLifecycle, PresetsWriteTheirValuesAndCustomOnlyOpensTheAdvancedBox) {
    loadReady();
    model->setSensitivity(Sensitivity::aggressive);
    EXPECT_EQ(model->settings(), (TambleSettings{-30.0, 0.4, 0.1, true}));
    ASSERT_TRUE(waitFor([&] { return engine->analyses().size() == 2; }));
    ASSERT_TRUE(phaseIs(Phase::ready));

    // Custom has no values of its own: the settings stay as the aggressive preset left them, and
    // with nothing changed there is no reason to analyse again.
    model->setSensitivity(Sensitivity::custom);
    EXPECT_EQ(model->sensitivity(), Sensitivity::custom);
    EXPECT_TRUE(model->showAdvanced());
    EXPECT_EQ(model->settings(), (TambleSettings{-30.0, 0.4, 0.1, true}));
    QTest::qWait(AppModel::kReanalyzeDelayMs + 300);
    EXPECT_EQ(engine->analyses().size(), 2U);
}

TEST_F(AppModelLifecycle, PreferencesAreSavedOnceThreeHundredMillisecondsAfterTheLastChange) {
    MemoryStore& store = fakeStore(services);
    // The preset that is already selected still counts as a change.
    model->setSensitivity(Sensitivity::standard);
    QTest::qWait(AppModel::kPreferenceSaveDelayMs - 100);
    EXPECT_TRUE(store.values().isEmpty());
    model->setSkipPausesInPreview(false);
    // With a delay of 300 ms the two waits add up to about 400 ms. That is past the deadline of
    // the first change but 100 ms short of the second one's, so a timer that was not restarted
    // would have saved by now.
    QTest::qWait(AppModel::kPreferenceSaveDelayMs - 100);
    EXPECT_TRUE(store.values().isEmpty()) << "each change restarts the wait";
    ASSERT_TRUE(waitFor([&] { return !store.values().isEmpty(); }));
    EXPECT_EQ(store.value(QStringLiteral("pref.sensitivity")),
              QVariant{QStringLiteral("standard")});
    EXPECT_EQ(store.value(QStringLiteral("pref.skipPausesInPreview")), QVariant{false});
}

TEST_F(AppModelLifecycle, StoredPreferencesLoadedAtConstructionStartNoSave) {
    MemoryStore& store = fakeStore(services);
    // Has to be in the store before makeModel, because the preferences are read during
    // construction.
    store.setValue(QStringLiteral("pref.minPause"), 1.5);
    model = makeModel();
    EXPECT_EQ(model->settings().minPause, 1.5);
    QTest::qWait(AppModel::kPreferenceSaveDelayMs + 200);
    // The test stored the minimum pause and nothing else, so a padding value could have come only
    // from a save.
    EXPECT_FALSE(store.value(QStringLiteral("pref.padding")));
}

TEST_F(AppModelLifecycle, ASecondLoadDuringAnAnalysisTakesOnlyTheSecondResult) {
    const std::string first = path(QStringLiteral("first.m4a")).toStdString();
    // The two scripts differ in duration, 40 against 20 seconds, and 0.77 appears in the first one
    // alone. A late result or progress report can therefore be told from the second file's own.
    engine->script(first, {.analysis = Step::hold,
                           .result = ScriptedEngine::cannedAnalysis({}, 40.0),
                           .progress = {0.77}});
    engine->script(path(QStringLiteral("second.m4a")).toStdString(),
                   {.result = ScriptedEngine::cannedAnalysis({}, 20.0)});
    QList<double> progress;
    QObject::connect(model.get(), &AppModel::analysisProgressChanged, model.get(),
                     [&] { progress.append(model->analysisProgress()); });

    model->load(path(QStringLiteral("first.m4a")));
    ASSERT_TRUE(waitFor([&] { return engine->isHolding(first); }));
    model->load(path(QStringLiteral("second.m4a")));
    // The first analysis ignores the cancel and finishes after all: it is still dropped.
    engine->release(first);
    // Both analyses must be in the engine's log before the checks, otherwise the first could still
    // deliver something after them.
    ASSERT_TRUE(waitFor([&] { return engine->analyses().size() == 2; }));
    ASSERT_TRUE(phaseIs(Phase::ready));
    QTest::qWait(50);

    EXPECT_TRUE(engine->analyses()[0].cancelSeen);
    EXPECT_EQ(model->inputURL(), path(QStringLiteral("second.m4a")));
    ASSERT_TRUE(model->analysis());
    EXPECT_EQ(model->analysis()->duration, 20.0);
    EXPECT_FALSE(progress.contains(0.77));
}

TEST_F(AppModelLifecycle, AFailedReanalysisKeepsThePreviousAnalysisOnScreen) {
    loadReady();
    // A copy, because the model's own analysis may change while the second one runs and the
    // comparison needs the earlier keeps.
    const Analysis before = *model->analysis();
    // Replaces the script for the same path, so the analysis that loadReady waited for succeeded
    // and the next one fails.
    engine->script(path(QStringLiteral("talk.m4a")).toStdString(), {.analysis = Step::fail});
    model->analyze();
    ASSERT_TRUE(phaseIs(Phase::failed));
    ASSERT_TRUE(model->errorMessage());
    EXPECT_EQ(model->errorMessage()->toStdString(),
              TambleError::unreadable("scripted failure").description());
    ASSERT_TRUE(model->analysis());
    EXPECT_EQ(model->analysis()->keeps, before.keeps);
}

// The levels measured so far are there while a file's analysis runs, and gone once it
// ends in any way but a newer analysis of the same file.
TEST_F(AppModelLifecycle, TheLevelsMeasuredSoFarLastAsLongAsTheAnalysis) {
    const QString talk = QStringLiteral("talk.m4a");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto release = [](AppModelLifecycle& t) {
        t.engine->release(t.path(QStringLiteral("talk.m4a")).toStdString());
    };
    const struct {
        const char* name;
        Step step;
        // Ends or replaces the running analysis once its levels have been seen. It gets the
        // fixture and not just the model, because some cases must also script or release the
        // engine.
        std::function<void(AppModelLifecycle&)> act;
        Phase phase;
        // True where the levels must still be there after the act, which holds just for a new
        // analysis of the same file.
        bool kept;
    } cases[] = {
        {"the analysis arrives", Step::hold, release, Phase::ready, false},
        {"the analysis fails", Step::holdThenFail, release, Phase::failed, false},
        {"the analysis is cancelled", Step::hold,
         [](AppModelLifecycle& t) { t.model->cancelAnalysis(); }, Phase::idle, false},
        {"the file is closed", Step::hold, [](AppModelLifecycle& t) { t.model->clear(); },
         Phase::idle, false},
        {"another file is loaded", Step::hold,
         [](AppModelLifecycle& t) {
             // Held so that the model stays in the analysing phase while the test checks that the
             // first file's levels are gone.
             t.engine->script(t.path(QStringLiteral("other.m4a")).toStdString(),
                              {.analysis = Step::hold});
             t.model->load(t.path(QStringLiteral("other.m4a")));
         },
         Phase::analyzing, false},
        // The same levels again: the next analysis measures nothing new at first.
        {"the settings change", Step::hold,
         [](AppModelLifecycle& t) {
             // This script delivers no levels, so those still shown afterwards must be the ones
             // measured by the first analysis.
             t.engine->script(t.path(QStringLiteral("talk.m4a")).toStdString(),
                              {.analysis = Step::hold});
             t.model->analyze();
             // The first analysis has stopped and the next one holds.
             ASSERT_TRUE(waitFor([&] {
                 // Both analyses use the same path, so isHolding alone could still mean the first
                 // one. The log entry shows that the first has ended and that the hold belongs to
                 // the second.
                 return t.engine->analyses().size() == 1 &&
                        t.engine->isHolding(t.path(QStringLiteral("talk.m4a")).toStdString());
             }));
         },
         Phase::analyzing, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Chunks in any order, and a level that arrives again (measured over in one pass).
        engine->script(path(talk).toStdString(), {.analysis = c.step,
                                                  .expectedLevels = 8,
                                                  .levels = {{.first = 4, .levels = {0.3f, 0.4f}},
                                                             {.first = 0, .levels = {0.1f, 0.2f}},
                                                             {.first = 4, .levels = {0.5f}}}});
        // Created before the load so that the first announcement cannot be missed, and inside the
        // loop because reset() has just made a new model.
        QSignalSpy announced{model.get(), &AppModel::measuredLevelsChanged};
        EXPECT_TRUE(model->measuredLevels().empty());
        model->load(path(talk));
        ASSERT_TRUE(waitFor([&] { return !announced.isEmpty(); }));
        const std::vector<float> expected{0.1f, 0.2f, nan, nan, 0.5f, 0.4f, nan, nan};
        // NaN does not compare equal to itself, so a plain vector comparison would fail on the
        // unmeasured places even when both lists agree.
        const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](float x, float y) {
                return x == y || (std::isnan(x) && std::isnan(y));
            });
        };
        EXPECT_TRUE(same(model->measuredLevels(), expected));
        EXPECT_FALSE(model->analysis());

        // Forgets the announcements made while measuring, so that a later one must come from the
        // act or what follows it.
        announced.clear();
        c.act(*this);
        ASSERT_TRUE(phaseIs(c.phase));
        if (c.kept) {
            EXPECT_TRUE(same(model->measuredLevels(), expected));
        } else {
            EXPECT_TRUE(model->measuredLevels().empty());
            EXPECT_FALSE(announced.isEmpty());
        }
        // Two cases leave an analysis held. Releasing both paths lets whichever is running finish,
        // and its arrival must then clear the levels, including those that were kept until now.
        if (c.phase == Phase::analyzing) {
            release(*this);
            engine->release(path(QStringLiteral("other.m4a")).toStdString());
            ASSERT_TRUE(phaseIs(Phase::ready));
            EXPECT_TRUE(model->measuredLevels().empty());
        }
    }
}

TEST_F(AppModelLifecycle, CancelAndClearInEachPhase) {
    struct Case {
        const char* name;
        std::function<void(AppModelLifecycle&)> reach;
        std::function<void(AppModel&)> act;
        Phase expected;
        bool fileKept;
        bool analysisKept;
    };
    const auto cancel = [](AppModel& m) { m.cancelAnalysis(); };
    const auto clear = [](AppModel& m) { m.clear(); };
    const auto firstAnalysis = [](AppModelLifecycle& t) { t.loadHeld(); };
    const auto reanalysis = [](AppModelLifecycle& t) {
        t.loadReady();
        // Gives the re-analysis case a pause choice that could be lost; the comparison of disabled
        // silences below shows that it survives the cancel.
        t.model->toggleSilence(1);
        t.engine->script(t.path(QStringLiteral("talk.m4a")).toStdString(),
                         {.analysis = Step::hold});
        t.model->analyze();
        ASSERT_TRUE(waitFor(
            [&] { return t.engine->isHolding(t.path(QStringLiteral("talk.m4a")).toStdString()); }));
    };
    const auto ready = [](AppModelLifecycle& t) { t.loadReady(); };
    const auto done = [](AppModelLifecycle& t) {
        t.loadReady();
        t.saveDone();
    };
    const auto failed = [](AppModelLifecycle& t) {
        t.engine->script(t.path(QStringLiteral("talk.m4a")).toStdString(),
                         {.analysis = Step::fail});
        t.model->load(t.path(QStringLiteral("talk.m4a")));
        ASSERT_TRUE(t.phaseIs(Phase::failed));
    };
    const auto encoding = [](AppModelLifecycle& t) {
        t.engine->script(t.path(QStringLiteral("talk.m4a")).toStdString(), {.encode = Step::hold});
        t.loadReady();
        t.model->tamble(t.path(QStringLiteral("out.m4a")));
        // Checked without waiting: the phase changes inside the call to tamble, before the engine
        // has finished anything.
        ASSERT_EQ(t.model->phase(), Phase::encoding);
    };
    // Cancelling a first analysis drops the file, since there is no result to go back to, while
    // cancelling a re-analysis returns to the earlier one. During a save both operations leave the
    // phase, the file and the analysis as they are.
    const Case cases[] = {
        {"cancel first analysis", firstAnalysis, cancel, Phase::idle, false, false},
        {"cancel re-analysis", reanalysis, cancel, Phase::ready, true, true},
        {"clear while analysing", firstAnalysis, clear, Phase::idle, false, false},
        {"clear when ready", ready, clear, Phase::idle, false, false},
        {"clear when done", done, clear, Phase::idle, false, false},
        {"clear when failed", failed, clear, Phase::idle, false, false},
        {"clear while saving", encoding, clear, Phase::encoding, true, true},
        {"cancel while saving", encoding, cancel, Phase::encoding, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.reach(*this);
        // A failed ASSERT inside a lambda returns from that lambda alone, so the loop has to stop
        // here itself.
        if (HasFatalFailure()) {
            return;
        }
        const std::set<int> disabled = model->disabledSilences();
        c.act(*model);
        EXPECT_EQ(model->phase(), c.expected);
        EXPECT_EQ(model->inputURL().has_value(), c.fileKept);
        EXPECT_EQ(model->analysis().has_value(), c.analysisKept);
        // The saving cases are left out because releasing the path would let the held save finish
        // and move the model out of the encoding phase.
        if (c.expected != Phase::encoding) {
            // Whatever the abandoned analysis still delivers changes nothing.
            engine->release(path(QStringLiteral("talk.m4a")).toStdString());
            QTest::qWait(50);
            EXPECT_EQ(model->phase(), c.expected);
            EXPECT_EQ(model->disabledSilences(), disabled);
        }
        // Closing the file must also reach the player: it has been paused at least once and no
        // longer has an item.
        if (c.expected == Phase::idle) {
            EXPECT_TRUE(player().callsOf(FakePlayer::Call::pause).size() >= 1);
            EXPECT_TRUE(player().currentItem.isEmpty());
        }
    }
}

TEST_F(AppModelLifecycle, PhaseTable) {
    struct Case {
        const char* name;
        std::function<void(AppModelLifecycle&)> run;
        Phase expected;
    };
    const QString talk = QStringLiteral("talk.m4a");
    const auto script = [talk](AppModelLifecycle& t, ScriptedEngine::Script s) {
        t.engine->script(t.path(talk).toStdString(), std::move(s));
    };
    const Case cases[] = {
        {"load", [](auto& t) { t.loadHeld(); }, Phase::analyzing},
        {"analysis succeeds", [](auto& t) { t.loadReady(); }, Phase::ready},
        {"analysis fails",
         [&](auto& t) {
             script(t, {.analysis = Step::fail});
             t.model->load(t.path(talk));
             ASSERT_TRUE(t.phaseIs(Phase::failed));
         },
         Phase::failed},
        {"retry after failure",
         [&](auto& t) {
             script(t, {.analysis = Step::fail});
             t.model->load(t.path(talk));
             ASSERT_TRUE(t.phaseIs(Phase::failed));
             // An empty script replaces the failing one. The retry needs no new load, because the
             // file stays loaded after a failure.
             script(t, {});
             t.model->analyze();
             ASSERT_TRUE(t.phaseIs(Phase::ready));
         },
         Phase::ready},
        {"save starts",
         [&](auto& t) {
             script(t, {.encode = Step::hold});
             t.loadReady();
             t.model->tamble(t.path(QStringLiteral("out.m4a")));
         },
         Phase::encoding},
        {"save succeeds",
         [](auto& t) {
             t.loadReady();
             t.saveDone();
         },
         Phase::done},
        {"save cancelled",
         [&](auto& t) {
             script(t, {.encode = Step::hold});
             t.loadReady();
             t.model->tamble(t.path(QStringLiteral("out.m4a")));
             // The save is held, so it cannot finish before the cancel. The model goes back to
             // ready, not to done or failed.
             t.model->cancelEncoding();
             ASSERT_TRUE(t.phaseIs(Phase::ready));
         },
         Phase::ready},
        {"save fails",
         [&](auto& t) {
             script(t, {.encode = Step::fail});
             t.loadReady();
             t.model->tamble(t.path(QStringLiteral("out.m4a")));
             ASSERT_TRUE(t.phaseIs(Phase::failed));
         },
         Phase::failed},
        {"pause restored after saving",
         [](auto& t) {
             t.loadReady();
             t.saveDone();
             // Changing a pause after a save means the saved file no longer matches the choices,
             // and the phase falls back from done to ready.
             t.model->toggleSilence(0);
         },
         Phase::ready},
        {"load while saving is ignored",
         [&](auto& t) {
             script(t, {.encode = Step::hold});
             t.loadReady();
             t.model->tamble(t.path(QStringLiteral("out.m4a")));
             t.model->load(t.path(QStringLiteral("other.m4a")));
             // A new analysis is refused during a save just as a load is; either one taking effect
             // would move the phase away from encoding.
             t.model->analyze();
         },
         Phase::encoding},
        {"save without an analysis is ignored",
         [](auto& t) { t.model->tamble(t.path(QStringLiteral("out.m4a"))); }, Phase::idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.run(*this);
        if (HasFatalFailure()) {
            return;
        }
        EXPECT_EQ(model->phase(), c.expected);
        // Lets go of an analysis or a save that the case left held, after the phase has been
        // checked.
        engine->release(path(talk).toStdString());
    }
}

TEST_F(AppModelLifecycle, TheLaunchFileIsLoadedOnceAfterConstruction) {
    const QString file = path(QStringLiteral("launch.m4a"));
    model = makeModel(file);
    EXPECT_FALSE(model->inputURL()) << "the load is posted, not run during construction";
    ASSERT_TRUE(phaseIs(Phase::ready));
    // Gives a second load time to appear before the counts of analyses and recent files are
    // compared with one.
    QTest::qWait(50);
    EXPECT_EQ(model->inputURL(), file);
    EXPECT_EQ(engine->analyses().size(), 1U);
    EXPECT_EQ(fakeRecent(services).paths.size(), 1U);
}

TEST_F(AppModelLifecycle, ResultsPostedAfterTheModelIsGoneDoNothing) {
    loadHeld();
    model.reset(); // cancels the held analysis and joins the queue
    // Runs the event loop once the model is destroyed, so that a result still queued for it would
    // be delivered now. The engine belongs to the fixture and outlives the model, which is why its
    // log can still be read.
    QTest::qWait(20);
    ASSERT_EQ(engine->analyses().size(), 1U);
    EXPECT_TRUE(engine->analyses()[0].cancelSeen);
}

} // namespace
} // namespace sorvane::test
