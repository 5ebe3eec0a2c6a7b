#pragma once
// A model on fake services and scripted engine operations, with helpers that bring it
// into each phase through its own operations. GUI thread.

#include "support/FakeServices.h"
#include "support/ScriptedEngine.h"
#include "workflow/AppModel.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace sorvane::test {

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// Members are public so that the table cases (lambdas taking the fixture) can reach them.
class AppModelFixture : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        model = makeModel();
    }

    void TearDown() override { model.reset(); }

    // A fresh model on fresh fakes and a fresh scripted engine.
    void reset() {
        model.reset();
        engine = std::make_shared<ScriptedEngine>();
        services = fakeServices();
        model = makeModel();
    }

    [[nodiscard]] std::unique_ptr<AppModel>
    makeModel(std::optional<QString> launchFile = std::nullopt) {
        auto made = std::make_unique<AppModel>(services, std::move(launchFile));
        made->setEngineCalls(engine->calls());
        return made;
    }

    [[nodiscard]] FakePlayer& player() const { return fakePlayer(model->player()); }

    // A path in the scratch folder; the scripted engine never opens it.
    [[nodiscard]] QString path(const QString& name) const { return dir.filePath(name); }

    [[nodiscard]] bool phaseIs(AppModel::Phase phase) const {
        return waitFor([&] { return model->phase() == phase; });
    }

    // Loads `name` and waits for its analysis to arrive.
    void loadReady(const QString& name = QStringLiteral("talk.m4a")) {
        model->load(path(name));
        ASSERT_TRUE(phaseIs(AppModel::Phase::ready));
    }

    // Loads `name` with its analysis held on the work queue.
    void loadHeld(const QString& name = QStringLiteral("talk.m4a")) {
        engine->script(path(name).toStdString(), {.analysis = ScriptedEngine::Step::hold});
        model->load(path(name));
        ASSERT_TRUE(waitFor([&] { return engine->isHolding(path(name).toStdString()); }));
    }

    // A finished save of the loaded file to `name` (phase done).
    void saveDone(const QString& name = QStringLiteral("out.m4a")) {
        model->tamble(path(name));
        ASSERT_TRUE(phaseIs(AppModel::Phase::done));
    }

    QTemporaryDir dir;
    Services services = fakeServices();
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    std::unique_ptr<AppModel> model;
};

} // namespace sorvane::test
