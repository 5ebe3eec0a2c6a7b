// One file through the real engine: load, analyse, restore a pause, save.
#include "app/Launch.h"
#include "support/FakeServices.h"
#include "support/MediaFixtures.h"
#include "workflow/AppModel.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace sorvane::test {
namespace {

TEST(AppModelMedia, LoadsAnalysesAndSavesARealRecording) {
    FixtureDir dir;
    Piece tone;
    tone.kind = Piece::tone;
    tone.seconds = 1.0;
    Piece gap;
    gap.kind = Piece::silence;
    gap.seconds = 1.2;
    const auto input = makeSound(dir, "talk.wav", {.pieces = {tone, gap, tone, gap, tone}});
    setLaunchValues(LaunchPlan{});
    const Services services = fakeServices();
    AppModel model{services};

    model.load(QString::fromStdString(input.string()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model.phase() != AppModel::Phase::analyzing; }, 30000));
    ASSERT_EQ(model.phase(), AppModel::Phase::ready)
        << model.errorMessage().value_or("").toStdString();
    ASSERT_EQ(model.analysis()->silences.size(), 2U);
    EXPECT_EQ(model.analysis()->outputExtension, "m4a");

    model.toggleSilence(0);
    const QString output = QString::fromStdString((dir.path() / "short.m4a").string());
    model.tamble(output);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.phase() != AppModel::Phase::encoding; }, 30000));
    ASSERT_EQ(model.phase(), AppModel::Phase::done)
        << model.errorMessage().value_or("").toStdString();
    EXPECT_EQ(model.progress(), 1.0);
    EXPECT_GT(QFileInfo{output}.size(), 0);
    // One pause of about 1.2 s is cut, less its padding at both ends.
    EXPECT_NEAR(services.store->value(QStringLiteral("totalSecondsSaved"))->toDouble(), 0.9, 0.1);
}

} // namespace
} // namespace sorvane::test
