// The batch run: statuses, skip and failure texts, stop, summary, savings and the final
// notice, with scripted engine operations; and the run's pure decisions.
#include "batch/BatchRun.h"
#include "batch/BatchModel.h"
#include "batch/EngineStart.h"
#include "engine/TambleError.h"
#include "model/Localization.h"
#include "prefs/Stats.h"
#include "support/FakeServices.h"
#include "support/ScriptedEngine.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace sorvane::test {
namespace {

using Step = ScriptedEngine::Step;

// Expected texts come from the same string table the run uses, so rewording an entry there does
// not break these tests.
QString localized(std::string_view key) {
    return QString::fromStdString(l10n::text(key));
}

// The limit counts grapheme clusters, not UTF-16 units. The family emoji is three surrogate pairs
// and two joiners, 3 * 2 + 2 = 8 units, so eighty of them make 640 units and must still pass
// uncut.
TEST(BatchDecisions, DescriptionsAreCutAtEightyUserPerceivedCharacters) {
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80"
                                             "\x8D\xF0\x9F\x91\xA7"); // one cluster, 8 units
    const QString accented = QStringLiteral("e\u0301");               // one cluster, 2 units
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // The rows sit on both sides of the limit. Eighty characters stay as they are; with 81 the
    // text keeps its first eighty and gains U+2026 on top, so a cut text is 81 characters long,
    // not 80. The accented row goes from 170 units to 80 * 2 + 1 = 161, with no accent parted from
    // its letter.
    const Case cases[] = {
        {"short", QStringLiteral("abc"), QStringLiteral("abc")},
        {"exactly 80", QString{80, u'x'}, QString{80, u'x'}},
        {"81 plain", QString{81, u'x'}, QString{80, u'x'} + QChar{0x2026}},
        {"80 emoji clusters are not cut", family.repeated(80), family.repeated(80)},
        {"81 emoji clusters", family.repeated(81), family.repeated(80) + QChar{0x2026}},
        {"combining marks stay with their letter", accented.repeated(85),
         accented.repeated(80) + QChar{0x2026}},
        {"empty", QString{}, QString{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(batch::shortened(c.text), c.expected);
    }
}

// The custom choice has no numbers of its own in a batch and runs with those of the standard
// preset. Fields that a row leaves out keep their defaults.
TEST(BatchDecisions, RunSettingsAreThePresetsAlwaysFrameAccurate) {
    struct Case {
        Sensitivity sensitivity;
        TambleSettings expected;
    };
    const Case cases[] = {
        {Sensitivity::delicate, {-45.0, 1.0, 0.25, true}},
        {Sensitivity::standard, {-35.0, 0.6, 0.15, true}},
        {Sensitivity::aggressive, {-30.0, 0.4, 0.1, true}},
        {Sensitivity::custom, {-35.0, 0.6, 0.15, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(batch::runSettings(c.sensitivity), c.expected);
    }
}

// The stage decides the status, not the exception alone. A missing audio track or an all-silent
// recording is a skip when the analysis finds it, but a failure when the write reports it. A
// cancel is a failure in both stages.
TEST(BatchDecisions, OutcomesBecomeStatuses) {
    struct Case {
        std::exception_ptr error;
        BatchItemStatus analysis;
        BatchItemStatus write;
    };
    const auto failed = [](const QString& text) { return BatchStatus::Failed{text}; };
    const QString cancelled = localized("batch.fail.cancelled");
    // Long enough that the description passes the eighty-character limit, so this row also shows
    // that failure messages are shortened before they are stored.
    const std::string longDetail(200, 'd');
    // An exception that is not a TambleError is carried through by its what() text, as the last
    // row shows.
    const Case cases[] = {
        {std::make_exception_ptr(TambleError::noAudioTrack()),
         BatchStatus::Skipped{localized("batch.skip.noAudio")}, failed(localized("error.noAudio"))},
        {std::make_exception_ptr(TambleError::allSilent()),
         BatchStatus::Skipped{localized("batch.skip.allSilent")},
         failed(localized("error.allSilent"))},
        {std::make_exception_ptr(TambleError::cancelled()), failed(cancelled), failed(cancelled)},
        {std::make_exception_ptr(TambleError::unreadable(longDetail)),
         failed(batch::shortened(
             QString::fromStdString(TambleError::unreadable(longDetail).description()))),
         failed(batch::shortened(
             QString::fromStdString(TambleError::unreadable(longDetail).description())))},
        {std::make_exception_ptr(std::runtime_error{"disk on fire"}),
         failed(QStringLiteral("disk on fire")), failed(QStringLiteral("disk on fire"))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(batch::statusForAnalysisError(c.error), c.analysis);
        EXPECT_EQ(batch::statusForWriteError(c.error), c.write);
    }
    // Eighty characters and the ellipsis. The index picks the row with the long detail, so a row
    // added above it must move this index too.
    EXPECT_EQ(std::get<BatchStatus::Failed>(cases[3].analysis).message.size(), 81);
}

// The last extension alone is dropped, so "talk.final.MOV" keeps "talk.final" as its stem. The
// localized suffix goes after the stem, and the new extension is passed without its dot.
TEST(BatchDecisions, OutputsGoNextToTheirInputs) {
    EXPECT_EQ(batch::outputPathFor(QStringLiteral("/rec/talk.final.MOV"), QStringLiteral("mp4")),
              QStringLiteral("/rec/") +
                  QString::fromStdString(l10n::format("file.suffix", std::string{"talk.final"})) +
                  QStringLiteral(".mp4"));
}

// Runs a real BatchModel against scripted engine operations and fake services. A test first lists
// its files, then scripts the inputs that should behave unusually, then runs; an input without a
// script gets the scripted engine's ordinary success.
class BatchRun : public ::testing::Test {
public:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder.
        ASSERT_TRUE(dir.isValid());
        model.setEngineCalls(engine->calls());
    }

    // Empty files (the scripted engine never opens them) in the list, in this order.
    void list(const QStringList& names) {
        QStringList paths;
        for (const QString& name : names) {
            QFile file{dir.filePath(name)};
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            paths.append(file.fileName());
        }
        model.setItems(paths);
        // The tests address items by position, so each name must have become one item. This
        // assertion returns from list() alone; the calling test would still go on.
        ASSERT_EQ(model.items().size(), static_cast<std::size_t>(names.size()));
    }

    // Scripts, holds and recorded outputs are looked up by this string, so it must be built from
    // the same folder path that list() hands to the model.
    [[nodiscard]] std::string input(const QString& name) const {
        return dir.filePath(name).toStdString();
    }

    // The model must report itself running as soon as run() returns, before any event is handled.
    // The wait then keeps processing events, which a plain sleep would not do, and gives up after
    // five seconds instead of hanging.
    void runToEnd() {
        model.run();
        ASSERT_TRUE(model.isRunning());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isRunning(); }, 5000));
    }

    [[nodiscard]] const BatchItemStatus& status(std::size_t index) const {
        return model.items().at(index).status;
    }

    // Members are destroyed in reverse order, so the model goes first, while its services, the
    // scripted engine and the folder still exist. Keep the model last.
    QTemporaryDir dir;
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    Services services = fakeServices();
    BatchModel model{services};
};

// One run holds three outcomes: a is written as analysed, b has no audio track and is skipped, and
// c is written longer than its analysis planned. Only a and c count in the notice and the savings.
TEST_F(BatchRun, EachItemEndsDoneOrSkippedAndOneNoticeCountsTheDoneOnes) {
    list({"a.m4a", "b.mp4", "c.wav"});
    engine->script(input("b.mp4"), {.analysis = Step::fail,
                                    .error = std::make_exception_ptr(TambleError::noAudioTrack())});
    // A copy that kept 9 of the 10 s: the item says what the file really leaves out.
    engine->script(input("c.wav"), {.written = 9.0});
    // Collects the first item's status at each change signal, because the statuses in between are
    // gone by the time the run has ended.
    QList<BatchItemStatus> seenForA;
    QObject::connect(&model, &BatchModel::itemsChanged, &model,
                     [&] { seenForA.append(model.items()[0].status); });
    runToEnd();

    const QString outA = batch::outputPathFor(dir.filePath("a.m4a"), QStringLiteral("m4a"));
    // No preset was chosen, so the expected cut is worked out with the standard one, for a
    // recording of 10 s.
    const double removed = removedSeconds(
        10.0, ScriptedEngine::cannedAnalysis(batch::runSettings(Sensitivity::standard)).keeps);
    // Done carries the removed share of the recording, not the seconds. For c that is (10 - 9) /
    // 10 = 0.1, whatever its analysis had planned.
    EXPECT_EQ(status(0), BatchItemStatus{(BatchStatus::Done{removed / 10.0, outA})});
    EXPECT_EQ(status(1), BatchItemStatus{BatchStatus::Skipped{localized("batch.skip.noAudio")}});
    EXPECT_EQ(status(2), BatchItemStatus{(BatchStatus::Done{
                             1.0 / 10.0,
                             batch::outputPathFor(dir.filePath("c.wav"), QStringLiteral("m4a"))})});
    // a: analysing, then writing with rising fractions, then done.
    EXPECT_TRUE(seenForA.contains(BatchItemStatus{BatchStatus::Analyzing{}}));
    EXPECT_TRUE(seenForA.contains(BatchItemStatus{BatchStatus::Encoding{0.5}}));
    EXPECT_TRUE(seenForA.contains(BatchItemStatus{BatchStatus::Encoding{1.0}}));

    // Nothing failed, so the summary has no part for failures: three files, two done, one skipped.
    EXPECT_EQ(model.summary().toStdString(), l10n::format("batch.summary.files", 3) + " \u00b7 " +
                                                 l10n::format("batch.summary.done", 2) +
                                                 " \u00b7 " +
                                                 l10n::format("batch.summary.skipped", 1));
    const auto& notices = fakeNotifier(services).notices;
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0].title, localized("notify.batch.title"));
    EXPECT_EQ(notices[0].body.toStdString(), l10n::format("notify.batch.body", 2));
    // The total may reach the store only after the run has ended, so it is waited for. It adds up
    // seconds: what was removed from a, plus the one second missing from c. The tolerance allows
    // for floating-point sums.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(Stats::total(*services.store) - (removed + 1.0)) < 1e-9; }, 1000));
    ASSERT_EQ(engine->encodes().size(), 2U);
    EXPECT_EQ(engine->encodes()[0].output, outA.toStdString());
}

// An input counts as an earlier output when another input in the same folder has its stem without
// the suffix. A number after the suffix is allowed and the extension does not matter, but other
// trailing words, as in "final", make it a separate recording.
TEST(BatchDecisions, OutputsOfAnEarlierRunAreRecognisedAmongTheInputs) {
    const QStringList inputs{
        "/talks/week 1.mp4",
        "/talks/week 1 (shortened).mp4",   // the first run's output
        "/talks/week 1 (shortened) 2.mov", // kept apart from another by that run
        "/talks/week 2.mov",
        "/talks/week 2 (shortened).mp4", // a video's output may change its container
        "/other/week 1 (shortened).mp4", // another folder: its own recording
        "/talks/week 3 (shortened).m4a", // no "week 3" listed: a recording of its own
        "/talks/week 1 (shortened) final.mp4",
    };
    // The flags line up with the inputs by position: entries 1, 2 and 4 belong to "week 1" and
    // "week 2", which are both listed.
    EXPECT_EQ(batch::earlierOutputs(inputs),
              (std::vector<bool>{false, true, true, false, true, false, false, false}));
    EXPECT_TRUE(batch::earlierOutputs({}).empty());
}

// Numbering starts at 2 and goes before the extension. For a.m4a both the plain name and "a 2.m4a"
// are taken, so the result is "a 3.m4a"; a name without an extension gets the number at its end.
TEST(BatchDecisions, UniqueOutputPathsStepPastTakenNames) {
    const QSet<QString> taken{QStringLiteral("/rec/a.m4a"), QStringLiteral("/rec/a 2.m4a"),
                              QStringLiteral("/rec/noext")};
    struct Case {
        const char* wanted;
        const char* expected;
    };
    const Case cases[] = {
        {"/rec/b.m4a", "/rec/b.m4a"},
        {"/rec/a.m4a", "/rec/a 3.m4a"},
        {"/rec/./a.m4a", "/rec/a 3.m4a"}, // told apart by the cleaned path
        {"/rec/noext", "/rec/noext 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(batch::uniqueOutputPath(QString::fromUtf8(c.wanted), taken),
                  QString::fromUtf8(c.expected))
            << c.wanted;
    }
}

TEST_F(BatchRun, OutputsNeverReplaceAnotherInputButReplaceAnEarlierRunsOutput) {
    // Both would be named "talk (shortened).m4a", and that is also the third input: the
    // output of an earlier run, which is skipped and replaced, never shortened again.
    const QString third =
        QString::fromStdString(l10n::format("file.suffix", std::string{"talk"})) + ".m4a";
    list({"talk.m4a", "talk.wav", third});
    // The status is set as soon as the list is, before any run starts.
    EXPECT_EQ(status(2), BatchItemStatus{BatchStatus::Skipped{
                             QString::fromStdString(l10n::text("batch.skip.alreadyShortened"))}});
    runToEnd();
    ASSERT_EQ(engine->encodes().size(), 2U);
    // The first item may take the earlier output's path even though that file is in the list. The
    // second item wants the same name, but this run has just used it, so it must get another one.
    EXPECT_EQ(engine->encodes()[0].output, input(third));
    EXPECT_NE(engine->encodes()[1].output, input(third));
    // Neither output may land on a recording that is still a source, or the run would destroy its
    // own input.
    for (const QString& name : {QStringLiteral("talk.m4a"), QStringLiteral("talk.wav")}) {
        EXPECT_NE(engine->encodes()[1].output, input(name));
        EXPECT_NE(engine->encodes()[0].output, input(name));
    }
    EXPECT_TRUE(std::holds_alternative<BatchStatus::Done>(status(0)));
    EXPECT_TRUE(std::holds_alternative<BatchStatus::Done>(status(1)));
    EXPECT_TRUE(std::holds_alternative<BatchStatus::Skipped>(status(2)));
}

// Three ways to end without a copy: almost nothing to remove, an all-silent recording, and an
// analysis that fails with the scripted engine's default error.
TEST_F(BatchRun, NothingToRemoveAndAllSkippedPostNoNotice) {
    list({"flat.m4a", "silent.m4a", "broken.mp3"});
    Analysis flat;
    flat.duration = 10.0;
    flat.keeps = {{0.0, 9.995}}; // 0.005 s removed
    engine->script(input("flat.m4a"), {.result = flat});
    engine->script(
        input("silent.m4a"),
        {.analysis = Step::fail, .error = std::make_exception_ptr(TambleError::allSilent())});
    engine->script(input("broken.mp3"), {.analysis = Step::fail});
    runToEnd();
    EXPECT_EQ(status(0), BatchItemStatus{BatchStatus::Skipped{localized("batch.skip.noPauses")}});
    EXPECT_EQ(status(1), BatchItemStatus{BatchStatus::Skipped{localized("batch.skip.allSilent")}});
    EXPECT_TRUE(std::holds_alternative<BatchStatus::Failed>(status(2)));
    EXPECT_TRUE(engine->encodes().empty());
    // Something that must not happen cannot be waited for, so the event loop runs a little longer
    // to let a late notice or saving show itself.
    QTest::qWait(20);
    EXPECT_TRUE(fakeNotifier(services).notices.empty());
    EXPECT_FALSE(services.store->value(QStringLiteral("totalSecondsSaved")));
    // The failed item is counted with the skipped ones, 2 + 1 = 3, and the part for finished files
    // is left out when there are none.
    EXPECT_EQ(model.summary().toStdString(), l10n::format("batch.summary.files", 3) + " \u00b7 " +
                                                 l10n::format("batch.summary.skipped", 3));
}

TEST_F(BatchRun, AStopDuringTheSecondItemLeavesTheRestWaitingAndPostsNoNotice) {
    list({"1.m4a", "2.m4a", "3.m4a", "4.m4a", "5.m4a"});
    engine->script(input("2.m4a"), {.analysis = Step::hold});
    model.run();
    // Waiting until the second analysis is held fixes the moment of the stop: the first item is
    // finished and the third has not begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isHolding(input("2.m4a")); }, 5000));
    model.cancel();
    EXPECT_TRUE(model.isRunning()) << "running until the task has ended";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isRunning(); }, 5000));
    EXPECT_TRUE(std::holds_alternative<BatchStatus::Done>(status(0)));
    EXPECT_EQ(status(1), BatchItemStatus{BatchStatus::Failed{localized("batch.fail.cancelled")}});
    // Items the run never reached keep their waiting status instead of being marked as cancelled.
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(status(i), BatchItemStatus{BatchStatus::Waiting{}});
    }
    EXPECT_EQ(engine->analyses().size(), 2U);
    // A stopped run stays quiet even though its first item was finished.
    EXPECT_TRUE(fakeNotifier(services).notices.empty());
}

// The analysis has already succeeded here, so the seconds to save are known. They may be counted
// only once the copy is written.
TEST_F(BatchRun, AStopDuringAWriteFailsTheItemAndAddsNoSavings) {
    list({"1.m4a", "2.m4a"});
    engine->script(input("1.m4a"), {.encode = Step::hold});
    model.run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isHolding(input("1.m4a")); }, 5000));
    model.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isRunning(); }, 5000));
    EXPECT_EQ(status(0), BatchItemStatus{BatchStatus::Failed{localized("batch.fail.cancelled")}});
    EXPECT_EQ(status(1), BatchItemStatus{BatchStatus::Waiting{}});
    QTest::qWait(20);
    EXPECT_FALSE(services.store->value(QStringLiteral("totalSecondsSaved")));
}

// Finished items are not left out of a later run: two files and two runs give four analyses and
// four writes, with one notice for each run.
TEST_F(BatchRun, ASecondRunProcessesEveryItemAgainWithTheChosenPreset) {
    list({"1.m4a", "2.m4a"});
    runToEnd();
    model.setSensitivity(Sensitivity::custom);
    runToEnd();
    const auto analyses = engine->analyses();
    ASSERT_EQ(analyses.size(), 4U);
    // Index 3 is the last analysis of the second run, the one made after the preset was changed.
    EXPECT_EQ(analyses[3].settings, (TambleSettings{-35.0, 0.6, 0.15, true}));
    EXPECT_EQ(engine->encodes().size(), 4U);
    EXPECT_EQ(fakeNotifier(services).notices.size(), 2U);

    // Shortening instead of removing reaches every analysis of the next run.
    model.setPauseHandling(PauseHandling::shorten);
    runToEnd();
    ASSERT_EQ(engine->analyses().size(), 6U);
    // Index 5 is the last analysis of the third run. Only the handling was set, so the length of a
    // shortened pause is still the default.
    EXPECT_EQ(engine->analyses()[5].settings.pauseHandling, PauseHandling::shorten);
    EXPECT_EQ(engine->analyses()[5].settings.shortenTo, kDefaultShortenedPause);
}

TEST_F(BatchRun, RunDoesNothingWhenEmptyOrAlreadyRunningAndTheListStaysFixed) {
    // Counts changes of the running state. An ignored run() must add none, so the whole test ends
    // with exactly two.
    QSignalSpy running{&model, &BatchModel::isRunningChanged};
    model.run();
    EXPECT_EQ(running.count(), 0);
    list({"1.m4a"});
    engine->script(input("1.m4a"), {.analysis = Step::hold});
    model.run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isHolding(input("1.m4a")); }, 5000));
    // While the analysis is held, a second run, a new list and a clear must all be ignored: the
    // list still has its one item, and the file is analysed once.
    model.run();
    model.setItems({});
    model.clear();
    EXPECT_EQ(model.items().size(), 1U);
    engine->release(input("1.m4a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isRunning(); }, 5000));
    EXPECT_EQ(engine->analyses().size(), 1U);
    EXPECT_EQ(running.count(), 2); // on, off
}

// The cancel sent during destruction is what lets the waiting write begin, and beginning clears
// that cancel again. The write then holds in the scripted engine, so a destructor that cancelled
// once and waited would be stuck.
TEST(BatchShutdown, DestroyingTheModelAsAWriteBeginsDoesNotWaitForIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file{dir.filePath(QStringLiteral("talk.m4a"))};
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const auto engine = std::make_shared<ScriptedEngine>();
    engine->script(file.fileName().toStdString(), {.encode = Step::hold});
    EngineStart start{engine->calls()};
    start.cancelBeforeWrite();
    auto model = std::make_unique<BatchModel>(fakeServices());
    model->setEngineCalls(start.calls());
    model->setItems({file.fileName()});
    model->run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return start.writeWaiting(); }, 5000));
    // The watchdog releases the write after three seconds, so a blocked destruction ends late and
    // misses the two-second bound instead of hanging the test. The release is also called after a
    // quick destruction.
    const auto took = EngineStart::timeToDestroy(
        [&] { model.reset(); }, [&] { engine->release(file.fileName().toStdString()); });
    EXPECT_LT(took.count(), 2000);
}

} // namespace
} // namespace sorvane::test
