// The QSettings store in a scratch location: what comes back once the INI file has been
// read again, and where the user's store would live.
#include "platform/settings/QSettingsStore.h"
#include "prefs/Prefs.h"
#include "prefs/Stats.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(QSettingsStore, ValuesSurviveAReopenAsTheirTextForms) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Sorvane.conf"));
    const Prefs::Preferences written{.sensitivity = Sensitivity::aggressive,
                                     .settings = {-41.25, 0.1 + 0.2, 0.0, false},
                                     .skipPausesInPreview = true};
    {
        QSettingsStore store{file};
        Prefs::write(store, written);
        Stats::add(store, 17.5);
        store.sync();
    }
    const QSettingsStore reopened{file};
    EXPECT_FALSE(reopened.value(QStringLiteral("pref.unknown")));
    EXPECT_EQ(Prefs::storedSensitivity(reopened), Sensitivity::aggressive);
    // Doubles are written in their shortest exact spelling and read back bit for bit.
    EXPECT_EQ(Prefs::number(reopened, QStringLiteral("pref.thresholdDB")), -41.25);
    EXPECT_EQ(Prefs::number(reopened, QStringLiteral("pref.minPause")), 0.1 + 0.2);
    EXPECT_EQ(Prefs::number(reopened, QStringLiteral("pref.padding")), 0.0);
    EXPECT_FALSE(Prefs::boolean(reopened, QStringLiteral("pref.frameAccurate"), true));
    EXPECT_TRUE(Prefs::boolean(reopened, QStringLiteral("pref.skipPausesInPreview"), false));
    EXPECT_EQ(Stats::total(reopened), 17.5);
    EXPECT_EQ(Prefs::read(reopened), written);
}

TEST(QSettingsStore, TheUsersStoreIsSorvaneSorvaneUnderTheConfigFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only the location is asked for; nothing is written there.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    const QSettingsStore store;
    EXPECT_EQ(store.fileName(), dir.filePath(QStringLiteral("Sorvane/Sorvane.conf")));
}

} // namespace
} // namespace sorvane
