// Restoring and re-cutting single pauses, and saving the shortened file.
#include "AppModelFixture.h"

#include "model/Localization.h"
#include "model/MediaSuffixes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace sorvane::test {
namespace {

using Phase = AppModel::Phase;
using Step = ScriptedEngine::Step;

// Drives one model through a scripted engine and fake services, so loads, saves, failures and held
// runs happen on cue without real media. The fixture loads a 30-second recording with five pauses,
// and the tests then toggle pauses, undo, save or export and read back the phase, the keeps and
// what the fakes recorded. The restored pauses and the keeps must change together, because a save
// writes the keeps as they stand. Changing them after a save drops the output and returns the
// model to ready. Engine scripts have to be registered before the load or analysis that uses them,
// and outcomes arrive through the event loop, hence the waits. The last tests need no model and
// check how output names are built.
class AppModelSaving : public AppModelFixture {
public:
    // Five pauses in 30 s, with the engine's own keeps for the model's padding.
    void loadFivePauses(ScriptedEngine::Script script = {}) {
        // The pauses are 1, 1.5, 1, 2 and 1 s long, 6.5 s in all, and tests address them by index
        // 0 to 4. The differing lengths let the shortening test tell which pauses were cut.
        Analysis a;
        a.duration = 30.0;
        a.silences = {{2, 3}, {6, 7.5}, {11, 12}, {18, 20}, {25, 26}};
        // The padding comes from the model's current settings, so these keeps equal the ones the
        // model works out itself after a toggle. A test that changes settings has to do so before
        // calling this.
        a.keeps = keepSegments(a.silences, a.duration, model->settings().padding, 0.05);
        script.result = a;
        // Registered before loadReady(), since the load starts the analysis that looks the script
        // up by path.
        engine->script(path(QStringLiteral("talk.m4a")).toStdString(), std::move(script));
        loadReady();
    }
};

TEST_F(AppModelSaving, TogglingAPauseTwiceGivesBackExactlyTheSameKeeps) {
    loadFivePauses();
    // A copy, not a reference: toggling changes the model's analysis, and a reference would end up
    // compared with itself.
    const std::vector<Segment> original = model->analysis()->keeps;
    model->toggleSilence(2);
    EXPECT_EQ(model->disabledSilences(), std::set<int>{2});
    // The restored pause is back in the output whole: keeps cover 11-12.
    const auto& restored = model->analysis()->keeps;
    // Cutting five pauses out of the middle leaves six keeps. Restoring one joins the keeps on
    // either side of it, so five remain.
    EXPECT_EQ(restored.size(), original.size() - 1);
    EXPECT_TRUE(std::any_of(restored.begin(), restored.end(),
                            [](const Segment& k) { return k.start <= 11.0 && k.end >= 12.0; }));
    model->toggleSilence(2);
    EXPECT_TRUE(model->disabledSilences().empty());
    EXPECT_EQ(model->analysis()->keeps, original);
}

TEST_F(AppModelSaving, TogglesThatDoNotApplyChangeAndAnnounceNothing) {
    loadFivePauses();
    // The spies are attached after the load, so the signals of the load itself are not counted.
    QSignalSpy disabled{model.get(), &AppModel::disabledSilencesChanged};
    QSignalSpy analysis{model.get(), &AppModel::analysisChanged};
    // Valid indexes run from 0 to 4: 5 is just past the end, -1 just before the start, and 1000
    // far outside.
    for (const int index : {5, -1, 1000}) {
        model->toggleSilence(index);
    }
    model->resetSilenceOverrides(); // nothing restored yet
    EXPECT_EQ(disabled.count(), 0);
    EXPECT_EQ(analysis.count(), 0);

    // Neither while a re-analysis runs nor after one failed.
    engine->script(path(QStringLiteral("talk.m4a")).toStdString(), {.analysis = Step::hold});
    // The held script keeps this run from finishing, so the toggle below meets a model that is
    // still analysing.
    model->analyze();
    model->toggleSilence(0);
    EXPECT_TRUE(model->disabledSilences().empty());
    // The script is replaced before analysing again, so the new run fails even though the test
    // never released the held one.
    engine->script(path(QStringLiteral("talk.m4a")).toStdString(), {.analysis = Step::fail});
    model->analyze();
    ASSERT_TRUE(phaseIs(Phase::failed));
    model->toggleSilence(0);
    EXPECT_TRUE(model->disabledSilences().empty());
}

TEST_F(AppModelSaving, RestoringAfterASaveClearsTheOutputAndReturnsToReady) {
    loadFivePauses();
    saveDone();
    ASSERT_TRUE(model->outputURL());
    // Nothing is awaited here: the output must be gone and the phase back at ready by the time the
    // toggle returns, or the screen could offer a file that no longer matches the keeps.
    model->toggleSilence(0);
    EXPECT_FALSE(model->outputURL());
    EXPECT_EQ(model->phase(), Phase::ready);

    saveDone(QStringLiteral("again.m4a"));
    // Pause 0 is still restored from the toggle above, so this reset has something to undo. With
    // nothing restored it would change nothing, and the output would stay.
    model->resetSilenceOverrides();
    EXPECT_FALSE(model->outputURL());
    EXPECT_EQ(model->phase(), Phase::ready);
    EXPECT_TRUE(model->disabledSilences().empty());
}

TEST_F(AppModelSaving, AnalysingAgainAfterASaveForgetsTheWrittenFile) {
    loadFivePauses();
    saveDone();
    ASSERT_TRUE(model->outputURL());
    model->analyze();
    // Checked once right after the call and again when the analysis is ready, so the old output
    // neither lingers during the run nor comes back with its result.
    EXPECT_FALSE(model->outputURL());
    EXPECT_EQ(model->phase(), Phase::analyzing);
    ASSERT_TRUE(phaseIs(Phase::ready));
    EXPECT_FALSE(model->outputURL());
}

TEST_F(AppModelSaving, ANewAnalysisEmptiesTheRestoredPauses) {
    loadFivePauses();
    model->toggleSilence(3);
    model->analyze();
    // The two analyses are the load's and this one. Waiting for the count ties the ready phase
    // checked next to the second run, not to the first.
    ASSERT_TRUE(waitFor([&] { return engine->analyses().size() == 2; }));
    ASSERT_TRUE(phaseIs(Phase::ready));
    EXPECT_TRUE(model->disabledSilences().empty());
}

TEST_F(AppModelSaving, UndoAndRedoWalkTogglesRestoreAllAndCutAllWithTheirKeeps) {
    loadFivePauses();
    const std::vector<Segment> original = model->analysis()->keeps;
    EXPECT_FALSE(model->canUndo());
    // The history gets three steps: this toggle, the restore of all pauses and the cut of all. The
    // undos below take them back in reverse order.
    model->toggleSilence(1);
    model->restoreAllSilences();
    EXPECT_EQ(model->disabledSilences(), (std::set<int>{0, 1, 2, 3, 4}));
    // With every pause restored nothing is cut, so the separate keeps collapse into one that spans
    // the full 30 s.
    EXPECT_EQ(model->analysis()->keeps, (std::vector<Segment>{{0, 30}}));
    model->resetSilenceOverrides();
    EXPECT_TRUE(model->disabledSilences().empty());

    model->undo(); // the cut all
    EXPECT_EQ(model->disabledSilences().size(), 5U);
    model->undo(); // the restore all
    EXPECT_EQ(model->disabledSilences(), std::set<int>{1});
    model->undo(); // the toggle
    EXPECT_TRUE(model->disabledSilences().empty());
    EXPECT_EQ(model->analysis()->keeps, original);
    EXPECT_FALSE(model->canUndo());
    // One redo out of three undone steps brings back the toggle alone and leaves two more to redo.
    model->redo();
    EXPECT_EQ(model->disabledSilences(), std::set<int>{1});
    EXPECT_TRUE(model->canRedo());

    // Undo changes what a save writes just like a click does.
    saveDone();
    // The redone toggle is still in the history after the save, so this undo changes the keeps and
    // the written file no longer matches them.
    model->undo();
    EXPECT_EQ(model->phase(), Phase::ready);
    EXPECT_FALSE(model->outputURL());
}

TEST_F(AppModelSaving, ANewAnalysisOrFileStartsANewHistory) {
    loadFivePauses();
    model->toggleSilence(3);
    model->analyze();
    ASSERT_TRUE(waitFor([&] { return engine->analyses().size() == 2; }));
    ASSERT_TRUE(phaseIs(Phase::ready));
    EXPECT_FALSE(model->canUndo());
    // Undoing with an empty history must do nothing; above all it must not bring back pause 3 from
    // before the new analysis.
    model->undo();
    EXPECT_TRUE(model->disabledSilences().empty());

    // A new file forgets the restored pauses at once, before its analysis arrives, so no
    // legend of the old file shows while the new one is measured.
    model->toggleSilence(2);
    // Holding the new file's analysis guarantees that the checks after the load see the state
    // before any result. The toggle above gives both the restored pauses and the history something
    // to lose.
    engine->script(path(QStringLiteral("other.m4a")).toStdString(), {.analysis = Step::hold});
    model->load(path(QStringLiteral("other.m4a")));
    EXPECT_TRUE(model->disabledSilences().empty());
    EXPECT_FALSE(model->canUndo());
}

TEST_F(AppModelSaving, ASaveWritesTheCurrentKeepsAddsTheSavingsAndAnnouncesTheFile) {
    Analysis a;
    a.duration = 60.0;
    a.silences = {{10.0, 27.5}};
    // These keeps are written by hand without padding, so the expected saving is exact: 60 - (10 +
    // 32.5) = 17.5 s.
    a.keeps = {{0.0, 10.0}, {27.5, 60.0}}; // 42.5 s kept
    engine->script(path(QStringLiteral("talk.m4a")).toStdString(), {.result = a});
    loadReady();
    QList<double> progress;
    // Connected after the load, so the list holds only the progress of the save.
    QObject::connect(model.get(), &AppModel::progressChanged, model.get(),
                     [&] { progress.append(model->progress()); });
    model->tamble(path(QStringLiteral("short.m4a")));
    // The phase is encoding and the player paused as soon as tamble() returns, before the event
    // loop has run again.
    EXPECT_EQ(model->phase(), Phase::encoding);
    EXPECT_EQ(player().callsOf(FakePlayer::Call::pause).size(), 1U);
    ASSERT_TRUE(phaseIs(Phase::done));

    const auto encodes = engine->encodes();
    ASSERT_EQ(encodes.size(), 1U);
    EXPECT_EQ(encodes[0].output, path(QStringLiteral("short.m4a")).toStdString());
    EXPECT_EQ(encodes[0].keeps, a.keeps);
    EXPECT_EQ(model->outputURL(), path(QStringLiteral("short.m4a")));
    EXPECT_EQ(progress, (QList<double>{0.0, 0.5, 1.0}));
    EXPECT_DOUBLE_EQ(fakeStore(services).value(QStringLiteral("totalSecondsSaved"))->toDouble(),
                     17.5);
    const auto& notices = fakeNotifier(services).notices;
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0].title.toStdString(), l10n::text("notify.video.title"));
    EXPECT_EQ(notices[0].body.toStdString(),
              l10n::format("notify.video.body", std::string{"short.m4a"}, formatTime(17.5)));
    ASSERT_EQ(fakeSound(services).sequences.size(), 1U);
    // Both fakes number their calls from a shared sequence, which makes the order of sound and
    // notice comparable.
    EXPECT_LT(fakeSound(services).sequences[0], notices[0].sequence) << "sound first";
}

TEST_F(AppModelSaving, SavingsCountWhatTheWrittenFileReallyLeavesOut) {
    Analysis a;
    a.duration = 60.0;
    a.silences = {{10.0, 27.5}};
    a.keeps = {{0.0, 10.0}, {27.5, 60.0}}; // 42.5 s kept
    // A fast copy that had to start the second keep at a key frame 12.5 s earlier.
    engine->script(path(QStringLiteral("talk.m4a")).toStdString(), {.result = a, .written = 55.0});
    loadReady();
    model->tamble(path(QStringLiteral("short.mp4")));
    ASSERT_TRUE(phaseIs(Phase::done));
    EXPECT_DOUBLE_EQ(model->writtenSeconds(), 55.0);
    // The total and the notice are queued after the model's own outcome.
    const QString total = QStringLiteral("totalSecondsSaved");
    // Only the notice is awaited. The check that follows relies on the total being stored by the
    // time the notice is out.
    ASSERT_TRUE(waitFor([&] { return !fakeNotifier(services).notices.empty(); }));
    ASSERT_TRUE(fakeStore(services).value(total));
    // The saving is the input's length less the written length, 60 - 55 = 5 s, not the 17.5 s that
    // the keeps alone would give.
    EXPECT_DOUBLE_EQ(fakeStore(services).value(total)->toDouble(), 5.0);
    const auto& notices = fakeNotifier(services).notices;
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0].body.toStdString(),
              l10n::format("notify.video.body", std::string{"short.mp4"}, formatTime(5.0)));
}

TEST_F(AppModelSaving, TheInputItselfIsRefusedHoweverItsPathIsSpelled) {
    const QString input = path(QStringLiteral("talk.m4a"));
    {
        // The inner scope closes the file, so its bytes are on disk before the links are made and
        // the saves are tried.
        QFile file{input};
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("original");
    }
    ASSERT_TRUE(QFile::link(input, path(QStringLiteral("link.m4a"))));
    // A hard link is a second name for the same file and resolves to no other path, so comparing
    // paths, even resolved ones, would not find the match.
    const std::string hardLink = path(QStringLiteral("hard.m4a")).toStdString();
    std::filesystem::create_hard_link(input.toStdString(), hardLink);
    struct Case {
        QString destination;
    };
    const Case cases[] = {
        {input},
        {dir.path() + QStringLiteral("/./talk.m4a")},
        {dir.path() + QStringLiteral("/sub/../talk.m4a")},
        {path(QStringLiteral("link.m4a"))},
        {QString::fromStdString(hardLink)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        // The case before left the model failed, so each case starts afresh; otherwise an old
        // failure could pass for a new refusal.
        reset();
        loadReady();
        model->tamble(c.destination);
        EXPECT_EQ(model->phase(), Phase::failed);
        EXPECT_EQ(model->errorMessage()->toStdString(), l10n::text("error.overwrite"));
        // The refusal is already visible without waiting. This pause gives an encode that was
        // queued all the same the time to show up.
        QTest::qWait(20);
        EXPECT_TRUE(engine->encodes().empty());
    }
    QFile file{input};
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "original");
}

TEST_F(AppModelSaving, ACancelledSaveReturnsToReadyWithoutOutputOrSavings) {
    loadFivePauses({.encode = Step::hold});
    model->tamble(path(QStringLiteral("out.m4a")));
    // Waits until the engine holds the encode, so the cancel meets a save that has really started.
    ASSERT_TRUE(
        waitFor([&] { return engine->isHolding(path(QStringLiteral("talk.m4a")).toStdString()); }));
    model->cancelEncoding();
    ASSERT_TRUE(phaseIs(Phase::ready));
    // Gives late events a moment to arrive, so that the absence of output, error, total and notice
    // below means something.
    QTest::qWait(20);
    EXPECT_FALSE(model->outputURL());
    EXPECT_FALSE(model->errorMessage());
    EXPECT_FALSE(fakeStore(services).value(QStringLiteral("totalSecondsSaved")));
    EXPECT_TRUE(fakeNotifier(services).notices.empty());
}

TEST_F(AppModelSaving, AFailedSaveKeepsTheAnalysisAndTheRestoredPauses) {
    loadFivePauses({.encode = Step::fail,
                    .error = std::make_exception_ptr(TambleError::exportFailed("disk full"))});
    model->toggleSilence(1);
    // Copied after the toggle: the failed save must leave the keeps with pause 1 restored, not the
    // ones first loaded.
    const std::vector<Segment> keeps = model->analysis()->keeps;
    model->tamble(path(QStringLiteral("out.m4a")));
    ASSERT_TRUE(phaseIs(Phase::failed));
    EXPECT_EQ(model->errorMessage()->toStdString(),
              TambleError::exportFailed("disk full").description());
    EXPECT_EQ(model->analysis()->keeps, keeps);
    EXPECT_EQ(model->disabledSilences(), std::set<int>{1});
    EXPECT_TRUE(fakeNotifier(services).notices.empty());
}

TEST_F(AppModelSaving, SavingsAndNoticeArriveEvenWhenTheModelIsGone) {
    loadFivePauses({.encode = Step::hold});
    model->tamble(path(QStringLiteral("out.m4a")));
    ASSERT_TRUE(
        waitFor([&] { return engine->isHolding(path(QStringLiteral("talk.m4a")).toStdString()); }));
    engine->release(path(QStringLiteral("talk.m4a")).toStdString());
    // Both conditions are needed: the encode has been recorded and the engine has let go of it, so
    // the model is destroyed only after its save has run.
    ASSERT_TRUE(waitFor([&] {
        return engine->encodes().size() == 1 &&
               !engine->isHolding(path(QStringLiteral("talk.m4a")).toStdString());
    }));
    model.reset(); // the save finished on the queue; its outcome is still in the event loop
    ASSERT_TRUE(waitFor([&] { return !fakeNotifier(services).notices.empty(); }));
    EXPECT_TRUE(fakeStore(services).value(QStringLiteral("totalSecondsSaved")));
}

TEST_F(AppModelSaving, ShorteningKeepsPartOfEachCutPauseAndRestoringGivesAllOfIt) {
    // Set before loading, because the loading helper reads the model's settings and a later change
    // could detect the pauses anew.
    TambleSettings settings = model->settings();
    settings.pauseHandling = PauseHandling::shorten;
    settings.shortenTo = 1.0;
    model->setSettings(settings);
    loadFivePauses();
    // The scripted keeps were computed without the shortening settings. Toggling a pause on and
    // off makes the model compute them again with those settings.
    model->toggleSilence(0); // the keeps are now the model's own
    model->toggleSilence(0);
    const auto& keeps = model->analysis()->keeps;
    // The 2 s pause from 18 to 20 keeps half a second at each end; the 1 s pauses, no
    // longer than the length kept, stay whole.
    EXPECT_TRUE(
        std::any_of(keeps.begin(), keeps.end(), [](const Segment& k) { return k.end == 18.5; }));
    EXPECT_TRUE(
        std::any_of(keeps.begin(), keeps.end(), [](const Segment& k) { return k.start == 19.5; }));
    // Shortening to 1 s removes 2 - 1 = 1 s from the fourth pause and 1.5 - 1 = 0.5 s from the
    // second, 1.5 s in total. The three 1 s pauses lose nothing.
    EXPECT_NEAR(removedSeconds(30.0, keeps), 1.0 + (1.5 - 1.0), 1e-9);
    model->toggleSilence(3);
    // With the fourth pause restored whole, only the half second from the second pause is still
    // removed.
    EXPECT_NEAR(removedSeconds(30.0, model->analysis()->keeps), 1.5 - 1.0, 1e-9);
}

TEST_F(AppModelSaving, ExportsTheCutListAsItStandsAndReportsAFailure) {
    loadFivePauses();
    model->toggleSilence(1);
    // The spy exists before the export starts, so the signal cannot be missed.
    QSignalSpy exported{model.get(), &AppModel::cutListExported};
    const QString cuts = path(QStringLiteral("talk cuts.json"));
    model->exportCutList(cuts, CutListFormat::json);
    ASSERT_TRUE(exported.wait(5000));
    EXPECT_EQ(exported.at(0).at(0).toString(), cuts);
    QFile file{cuts};
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root["source"].toString(), path(QStringLiteral("talk.m4a")));
    // A restored pause stays in the exported list and is marked as kept, so its index matches the
    // model's.
    EXPECT_EQ(root["pauses"].toArray().at(1)["state"].toString(), "kept") << "restored";
    EXPECT_EQ(static_cast<std::size_t>(root["keeps"].toArray().size()),
              model->analysis()->keeps.size());
    EXPECT_EQ(model->phase(), Phase::ready) << "exporting changes nothing on screen";

    model->exportCutList(path(QStringLiteral("no/such/folder/c.edl")), CutListFormat::edl);
    ASSERT_TRUE(phaseIs(Phase::failed));
    // Only the first ten characters are compared, because the rest of the message carries a reason
    // that the empty argument here does not supply.
    EXPECT_TRUE(model->errorMessage()->startsWith(
        QString::fromStdString(l10n::format("error.cutList", std::string{})).left(10)));

    // Never over the recording itself.
    loadFivePauses();
    // The load above brought the model out of the earlier failure, so the failed phase checked
    // next can only come from this refused export.
    model->exportCutList(path(QStringLiteral("talk.m4a")), CutListFormat::json);
    EXPECT_EQ(model->phase(), Phase::failed);
}

TEST(AppModelNames, TheSuggestedNameKeepsAllButTheLastExtension) {
    struct Case {
        QString source;
        QString ext;
        std::string base;
    };
    // Only the last suffix goes, in any case, and a name without one stays whole. The percent
    // signs must come through formatting as plain text and not be taken for placeholders.
    const Case cases[] = {
        {QStringLiteral("/r/talk.final.mov"), QStringLiteral("mp4"), "talk.final"},
        {QStringLiteral("/r/podcast.MP3"), QStringLiteral("m4a"), "podcast"},
        {QStringLiteral("/r/noext"), QStringLiteral("m4a"), "noext"},
        {QStringLiteral("/r/100% sure %s.wav"), QStringLiteral("m4a"), "100% sure %s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        // The expected name is built from the same localized pattern, so the test does not depend
        // on the language in use.
        EXPECT_EQ(AppModel::defaultOutputName(c.source, c.ext).toStdString(),
                  l10n::format("file.suffix", c.base) + "." + c.ext.toStdString());
    }
}

// A typed suffix that already names the output's container stays as typed, capitals included.
// Another known media suffix is replaced, so talk.mov becomes talk.mp4. Whatever else follows a
// dot counts as part of the name and gets the extension added, so take.v2 becomes take.v2.mp4.
TEST(AppModelNames, ATypedExtensionNeverPutsOneContainerUnderAnothersName) {
    const struct {
        const char* chosen;
        const char* ext;
        const char* path;
    } cases[] = {
        {"/r/talk.mp4", "mp4", "/r/talk.mp4"},
        {"/r/talk.MP4", "mp4", "/r/talk.MP4"},             // the user's capitals stay
        {"/r/talk.mov", "mp4", "/r/talk.mp4"},             // MPEG-4 data is no QuickTime file
        {"/r/talk.mp3", "m4a", "/r/talk.m4a"},             // nor AAC an MP3
        {"/r/talk.M4A", "mov", "/r/talk.mov"},             // any case counts as that container
        {"/r/talk.mp2", "m4a", "/r/talk.m4a"},             // MPEG audio layer II
        {"/r/talk.W64", "m4a", "/r/talk.m4a"},             // Sony Wave64
        {"/r/talk", "m4a", "/r/talk.m4a"},                 // none typed
        {"/r/Dr. Lin", "mp4", "/r/Dr. Lin.mp4"},           // a dot in the name is no extension
        {"/r/take.v2", "mp4", "/r/take.v2.mp4"},           // nor is an unknown suffix
        {"/r/notes.txt", "m4a", "/r/notes.txt.m4a"},       // nor another kind of file's
        {"/r/talk.", "m4a", "/r/talk.m4a"},                // a trailing dot
        {"/r/.mov", "mp4", "/r/.mov.mp4"},                 // a hidden name, not a suffix
        {"/r/old.mov/talk", "mp4", "/r/old.mov/talk.mp4"}, // a folder's dot
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppModel::destinationWithExtension(QString::fromUtf8(c.chosen),
                                                     QString::fromUtf8(c.ext))
                      .toStdString(),
                  c.path)
            << c.chosen;
    }
}

TEST(AppModelNames, EveryRecordingsSuffixGivesWayToTheWrittenContainer) {
    // Saved from talk.<suffix>: proposed as the shortened copy's name, and typed back as
    // the recording's own name, it is written under the output's extension.
    for (const MediaSuffix& m : mediaSuffixes()) {
        // The extension has to differ from the suffix under test, otherwise the name would be left
        // alone and no replacement tested. Hence mp4 for m4a, and m4a for the others.
        const std::string ext = m.suffix == "m4a" ? "mp4" : "m4a";
        // Both spellings are tried, since a suffix in capitals has to be recognized as the same
        // kind of file.
        for (const QString& suffix :
             {QString::fromLatin1(m.suffix), QString::fromLatin1(m.suffix).toUpper()}) {
            SCOPED_TRACE(suffix.toStdString());
            const QString source = QStringLiteral("/r/talk.") + suffix;
            EXPECT_EQ(
                AppModel::defaultOutputName(source, QString::fromStdString(ext)).toStdString(),
                l10n::format("file.suffix", "talk") + "." + ext);
            EXPECT_EQ(AppModel::destinationWithExtension(source, QString::fromStdString(ext))
                          .toStdString(),
                      "/r/talk." + ext);
        }
    }
}

} // namespace
} // namespace sorvane::test
