// One file through the real engine: load, analyse (its levels arriving as they are
// measured), restore a pause, save.
#include "support/FakeServices.h"
#include "support/MediaFixtures.h"
#include "workflow/AppModel.h"

#include <QFileInfo>

#include <QTest>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace sorvane::test {
namespace {

// Three tones with two pauses of 1.2 s between them.
std::filesystem::path talk(const FixtureDir& dir) {
    return makeSound(dir, "talk.wav",
                     {.pieces = {tone(1.0), silence(1.2), tone(1.0), silence(1.2), tone(1.0)}});
}

// Waits for the analysis under way to end; true when the model is ready.
bool analysed(const AppModel& model) {
    return QTest::qWaitFor([&] { return model.phase() != AppModel::Phase::analyzing; }, 30000) &&
           model.phase() == AppModel::Phase::ready;
}

TEST(AppModelMedia, LoadsAnalysesAndSavesARealRecording) {
    FixtureDir dir;
    const auto input = talk(dir);
    const Services services = fakeServices();
    AppModel model{services};

    // What had arrived of the levels by the time the analysis did.
    std::vector<float> measured;
    QObject::connect(&model, &AppModel::analysisChanged, [&] {
        if (model.analysis() && measured.empty()) {
            measured = model.measuredLevels();
        }
    });
    model.load(QString::fromStdString(input.string()));
    ASSERT_TRUE(analysed(model)) << model.errorMessage().value_or("").toStdString();
    ASSERT_EQ(model.analysis()->silences.size(), 2U);
    EXPECT_EQ(model.analysis()->outputExtension, "m4a");
    // Every level had arrived as the analysis has it; none stays once it is there.
    const std::vector<float>& levels = model.analysis()->levels;
    ASSERT_GE(measured.size(), levels.size());
    EXPECT_TRUE(std::equal(levels.begin(), levels.end(), measured.begin()));
    EXPECT_TRUE(model.measuredLevels().empty());

    model.toggleSilence(0);
    const QString output = QString::fromStdString((dir.path() / "short.m4a").string());
    model.tamble(output);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.phase() != AppModel::Phase::encoding; }, 30000));
    ASSERT_EQ(model.phase(), AppModel::Phase::done)
        << model.errorMessage().value_or("").toStdString();
    EXPECT_EQ(model.progress(), 1.0);
    EXPECT_GT(QFileInfo{output}.size(), 0);
    // One pause of about 1.2 s is cut, less its padding at both ends. The total is queued
    // after the model's own outcome, so it may arrive a moment after the phase.
    const QString total = QStringLiteral("totalSecondsSaved");
    ASSERT_TRUE(QTest::qWaitFor([&] { return services.store->value(total).has_value(); }, 5000));
    EXPECT_NEAR(services.store->value(total)->toDouble(), 0.9, 0.1);
}

TEST(AppModelMedia, OnlyARegularFileReachesThePlayer) {
    // A FIFO named like a recording: whoever opens it waits for a writer that never comes.
    FixtureDir dir;
    const auto fifo = dir.file("talk.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Services services = fakeServices();
    AppModel model{services};
    FakePlayer& player = fakePlayer(model.player());

    model.load(QString::fromStdString(fifo.string()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model.phase() != AppModel::Phase::analyzing; }, 30000));
    EXPECT_EQ(model.phase(), AppModel::Phase::failed);
    EXPECT_NE(model.errorMessage().value_or("").indexOf(QStringLiteral("not a regular file")), -1)
        << model.errorMessage().value_or("").toStdString();
    for (const FakePlayer::Call& call : player.callsOf(FakePlayer::Call::replaceItem)) {
        EXPECT_TRUE(call.path.isEmpty()) << call.path.toStdString();
    }

    // A real recording reaches it once the analysis has opened it.
    FixtureDir media;
    const QString input = QString::fromStdString(talk(media).string());
    model.load(input);
    EXPECT_TRUE(player.currentItem.isEmpty());
    ASSERT_TRUE(analysed(model));
    EXPECT_EQ(player.currentItem, input);
}

TEST(AppModelMedia, SavesThatCannotBeWrittenFailWithAReasonAndLeaveNothing) {
    FixtureDir dir;
    const auto input = talk(dir);
    test::makeBytes(dir, "plain", "a file, not a folder");
    const Services services = fakeServices();
    AppModel model{services};
    model.load(QString::fromStdString(input.string()));
    ASSERT_TRUE(analysed(model)) << model.errorMessage().value_or("").toStdString();
    const std::vector<std::string> namesBefore = folderNames(dir.path());

    struct Case {
        const char* name;
        std::filesystem::path destination;
        bool removeInput{false};
    };
    const Case cases[] = {
        {"a folder that does not exist", dir.file("missing") / "out.m4a"},
        {"a file where a folder should be", dir.file("plain") / "out.m4a"},
        {"a folder nobody may write", "/proc/sorvane-cannot-write-here.m4a"},
        // Last: without its input the model cannot become ready again.
        {"the input gone since it was analysed", dir.file("out.m4a"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (model.phase() == AppModel::Phase::failed) {
            model.analyze();
            ASSERT_TRUE(analysed(model));
        }
        if (c.removeInput) {
            std::filesystem::remove(input);
        }
        model.tamble(QString::fromStdString(c.destination.string()));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return model.phase() != AppModel::Phase::encoding; }, 30000));
        EXPECT_EQ(model.phase(), AppModel::Phase::failed);
        EXPECT_FALSE(model.errorMessage().value_or("").isEmpty());
        EXPECT_FALSE(model.outputURL());
        EXPECT_TRUE(model.analysis());
        EXPECT_FALSE(std::filesystem::exists(c.destination));
    }
    std::vector<std::string> namesAfter = namesBefore;
    std::erase(namesAfter, "talk.wav");
    EXPECT_EQ(folderNames(dir.path()), namesAfter) << "no partial output left behind";
    EXPECT_FALSE(services.store->value(QStringLiteral("totalSecondsSaved")));
    EXPECT_TRUE(fakeNotifier(services).notices.empty());
}

TEST(AppModelMedia, ASettingsChangeDetectsAgainWithoutReadingTheFileAgain) {
    FixtureDir dir;
    const auto input = talk(dir);
    AppModel model{fakeServices()};
    model.load(QString::fromStdString(input.string()));
    ASSERT_TRUE(analysed(model)) << model.errorMessage().value_or("").toStdString();
    ASSERT_EQ(model.analysis()->silences.size(), 2U);
    const std::vector<float> levels = model.analysis()->levels;

    // Other bytes under the same size and time: only a reading of the file would notice.
    const auto modified = std::filesystem::last_write_time(input);
    (void)makeBytes(dir, "talk.wav", std::string(std::filesystem::file_size(input), '\0'));
    std::filesystem::last_write_time(input, modified);

    std::vector<AppModel::Phase> phases;
    QObject::connect(&model, &AppModel::phaseChanged, [&] { phases.push_back(model.phase()); });
    TambleSettings settings = model.settings();
    settings.minPause = 1.5; // longer than either pause
    model.setSettings(settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !phases.empty(); }, 5000));
    ASSERT_TRUE(analysed(model)) << model.errorMessage().value_or("").toStdString();
    EXPECT_EQ(phases, (std::vector{AppModel::Phase::analyzing, AppModel::Phase::ready}));
    EXPECT_TRUE(model.analysis()->silences.empty());
    EXPECT_EQ(model.analysis()->levels, levels);
}

} // namespace
} // namespace sorvane::test
