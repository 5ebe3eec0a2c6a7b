// A batch run end to end on small recordings made at test time, through the real engine.
#include "batch/BatchModel.h"
#include "batch/BatchRun.h"
#include "model/Localization.h"
#include "platform/files/Paths.h"
#include "prefs/Stats.h"
#include "support/FakeServices.h"
#include "support/MediaFixtures.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace sorvane::test {
namespace {

Piece tone(double seconds) {
    Piece piece;
    piece.kind = Piece::tone;
    piece.seconds = seconds;
    return piece;
}

Piece silence(double seconds) {
    Piece piece;
    piece.kind = Piece::silence;
    piece.seconds = seconds;
    return piece;
}

// Suitable for the plain names used in most tests; names that are not valid UTF-8 need
// files::fromFsPath, as further down.
QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QString localized(std::string_view key) {
    return QString::fromStdString(l10n::text(key));
}

// Each test gets its own folder, fake services and model. The model is built from the services, so
// services must stay declared before it.
class BatchMedia : public ::testing::Test {
public:
    // qWaitFor processes events while it waits, which lets the run make progress in this thread.
    // It returns false on a timeout, so callers must assert the result before they read any
    // status.
    bool runToEnd(int timeoutMs = 120000) {
        model.run();
        return QTest::qWaitFor([&] { return !model.isRunning(); }, timeoutMs);
    }
    [[nodiscard]] const BatchItemStatus& status(std::size_t index) const {
        return model.items().at(index).status;
    }

    FixtureDir dir;
    Services services = fakeServices();
    BatchModel model{services};
};

TEST_F(BatchMedia, DoneSkippedAndFailedItemsOnRealFiles) {
    const auto paused =
        makeSound(dir, "paused.wav", {.pieces = {tone(1.0), silence(1.5), tone(1.0)}});
    Video picture;
    picture.seconds = 1.0;
    const auto mute = makeVideo(dir, "mute.mp4", picture);
    const auto steady = makeSound(dir, "steady.wav", {.pieces = {tone(2.0)}});
    const auto broken = makeRandomBytes(dir, "broken.mp3", 4096);
    // The status checks below go by index, so they depend on this order.
    model.setItems({qpath(paused), qpath(mute), qpath(steady), qpath(broken)});
    ASSERT_EQ(model.items().size(), 4U);
    ASSERT_TRUE(runToEnd());

    const QString output = batch::outputPathFor(qpath(paused), QStringLiteral("m4a"));
    ASSERT_TRUE(std::holds_alternative<BatchStatus::Done>(status(0)));
    const auto& done = std::get<BatchStatus::Done>(status(0));
    EXPECT_EQ(done.output, output);
    // The recording lasts 3.5 seconds, of which 1.5 are silence. Cutting all of it would remove
    // about 0.43, and padding kept around the cut lowers that, hence a range instead of an exact
    // value.
    EXPECT_GT(done.removedFraction, 0.2);
    EXPECT_LT(done.removedFraction, 0.5);
    EXPECT_TRUE(QFileInfo{output}.size() > 0);

    EXPECT_EQ(status(1), BatchItemStatus{BatchStatus::Skipped{localized("batch.skip.noAudio")}});
    EXPECT_EQ(status(2), BatchItemStatus{BatchStatus::Skipped{localized("batch.skip.noPauses")}});
    // A skipped item must not leave an output file behind.
    EXPECT_FALSE(QFileInfo::exists(batch::outputPathFor(qpath(steady), QStringLiteral("m4a"))));
    ASSERT_TRUE(std::holds_alternative<BatchStatus::Failed>(status(3)));
    const QString message = std::get<BatchStatus::Failed>(status(3)).message;
    EXPECT_FALSE(message.isEmpty());
    // The engine's message is kept short enough for a list row: it is never empty and has at most
    // 81 characters.
    EXPECT_LE(message.size(), 81);

    // The whole run gives one notice, not one per item, and its number is 1 because only the first
    // of the four items ended as done.
    ASSERT_EQ(fakeNotifier(services).notices.size(), 1U);
    EXPECT_EQ(fakeNotifier(services).notices[0].body.toStdString(),
              l10n::format("notify.batch.body", 1));
    // Polled for up to a second instead of read once, so a total that is stored shortly after the
    // run has ended still counts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Stats::total(*services.store) > 0.5; }, 1000));
}

TEST_F(BatchMedia, ANameThatIsNotUtf8IsListedAndProcessedButALeftoverIsNot) {
    FixtureDir folder;
    // A hex escape goes on for as long as hex digits follow. Here a space, a backslash and a dot
    // end the three escapes, so take care when changing the letters after them.
    const std::string name = "caf\xe9 \xff\x80.wav"; // Latin-1 and stray bytes
    const auto odd = makeSound(folder, name, {.pieces = {tone(1.0), silence(1.5), tone(1.0)}});
    // What a batch killed while writing leaves.
    makeBytes(folder, ".caf\xe9 \xff\x80.sorvane-Ab12Cd.m4a", "half an export");
    model.setItems({files::fromFsPath(folder.path())});
    // The folder holds two files, but the leftover with its temporary name is left out.
    ASSERT_EQ(model.items().size(), 1U);
    // The path must survive the way into the model and back byte for byte, or the file could not
    // be opened later.
    EXPECT_EQ(files::toFsPath(model.items()[0].url), odd);
    // For display, each of the three undecodable bytes becomes a replacement character, and the
    // name is wrapped in directional isolate marks. This text cannot be turned back into the path.
    EXPECT_EQ(files::displayFileName(model.items()[0].url),
              QStringLiteral("\u2068caf\uFFFD \uFFFD\uFFFD.wav\u2069"));
    ASSERT_TRUE(runToEnd());
    ASSERT_TRUE(std::holds_alternative<BatchStatus::Done>(status(0)));
    const auto& done = std::get<BatchStatus::Done>(status(0));
    EXPECT_TRUE(std::filesystem::exists(files::toFsPath(done.output)))
        << files::toFsPath(done.output);
}

TEST_F(BatchMedia, AStopDuringTheSecondOfSeveralFilesEndsTheRun) {
    const auto first = makeSound(dir, "1.wav", {.pieces = {tone(0.5), silence(1.0), tone(0.5)}});
    std::vector<Piece> longPieces;
    // Fifteen pairs make 45 seconds of sound, which gives the stop a chance to arrive while this
    // file is still being analyzed.
    for (int i = 0; i < 15; ++i) {
        longPieces.push_back(tone(1.5));
        longPieces.push_back(silence(1.5));
    }
    const auto second = makeSound(dir, "2.wav", {.pieces = longPieces});
    const auto third = makeSound(dir, "3.wav", {.pieces = {tone(0.5), silence(1.0), tone(0.5)}});
    const auto fourth = makeSound(dir, "4.wav", {.pieces = {tone(0.5), silence(1.0), tone(0.5)}});
    model.setItems({qpath(first), qpath(second), qpath(third), qpath(fourth)});
    model.run();
    // Waiting for the second item to reach analysis ensures that the first has had its turn and
    // that the stop hits a step in flight.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::holds_alternative<BatchStatus::Analyzing>(status(1)); }, 60000));
    model.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isRunning(); }, 60000));

    EXPECT_TRUE(std::holds_alternative<BatchStatus::Done>(status(0)));
    // The stop reaches the engine step in flight; a step that had already finished its
    // measuring lets the item end done.
    const bool stopped =
        status(1) == BatchItemStatus{BatchStatus::Failed{localized("batch.fail.cancelled")}};
    EXPECT_TRUE(stopped || std::holds_alternative<BatchStatus::Done>(status(1)));
    // Files not yet begun stay waiting instead of being marked as failed.
    EXPECT_EQ(status(2), BatchItemStatus{BatchStatus::Waiting{}});
    EXPECT_EQ(status(3), BatchItemStatus{BatchStatus::Waiting{}});
    // A stopped run sends no notice, even though its first file was finished.
    EXPECT_TRUE(fakeNotifier(services).notices.empty());
    // Only checked after a real stop, since an item that still ended as done rightly has its
    // output.
    if (stopped) {
        EXPECT_FALSE(QFileInfo::exists(batch::outputPathFor(qpath(second), QStringLiteral("m4a"))));
    }
}

} // namespace
} // namespace sorvane::test
