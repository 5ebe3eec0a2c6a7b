// Loading and saving the preferences through a model, the savings total and its phrase,
// and completion notices.
#include "prefs/Prefs.h"
#include "model/Localization.h"
#include "prefs/Completion.h"
#include "prefs/Stats.h"
#include "support/FakeServices.h"
#include "workflow/AppModel.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sorvane::test {
namespace {

// A copy of the three values a model loads, which can still be compared after the model is gone.
struct Loaded {
    Sensitivity sensitivity;
    TambleSettings settings;
    bool skip;
};

// Builds a short-lived model over the services and copies its values out before it is destroyed.
// The store has to be filled before this call, since nothing is written to it afterwards.
Loaded loadFrom(const Services& services) {
    const AppModel model{services};
    return {model.sensitivity(), model.settings(), model.skipPausesInPreview()};
}

TEST(Prefs, FirstLaunchGetsTheStandardValues) {
    const Services services = fakeServices();
    const Loaded loaded = loadFrom(services);
    EXPECT_EQ(loaded.sensitivity, Sensitivity::standard);
    // The first four fields are threshold in dB, minimum pause, padding and frame accuracy; the
    // ones left out take the struct's own defaults.
    EXPECT_EQ(loaded.settings, (TambleSettings{-35.0, 0.6, 0.15, true}));
    EXPECT_TRUE(loaded.skip);
}

// Each case fills a new store, loads a model from it and compares all three results, so keys a
// case doesn't store are expected at their standard values. A wrong kind doesn't fall back the
// same way everywhere: text under a number key gives 0 instead of the standard -35, while the
// integer 0 under a Boolean key gives true. Lengths outside their range are clamped, so 9.0 for
// pref.shortenTo loads as 2.0 and -1.0 for pref.dropSoundsShorterThan as 0.0.
TEST(Prefs, StoredValuesAreTakenAsTheyAreAndWrongKindsFallBack) {
    struct Case {
        const char* name;
        QList<QPair<QString, QVariant>> stored;
        Loaded expected;
    };
    const TambleSettings standard{-35.0, 0.6, 0.15, true};
    const Case cases[] = {
        {"capitalised preset name is ignored",
         {{"pref.sensitivity", QStringLiteral("Standard")}, {"pref.thresholdDB", -20.0}},
         {Sensitivity::standard, {-20.0, 0.6, 0.15, true}, true}},
        {"unknown preset name is ignored",
         {{"pref.sensitivity", QStringLiteral("loud")}},
         {Sensitivity::standard, standard, true}},
        {"preset and numbers load without applying the preset table",
         {{"pref.sensitivity", QStringLiteral("delicate")}, {"pref.padding", 0.5}},
         {Sensitivity::delicate, {-35.0, 0.6, 0.5, true}, true}},
        {"zero is no absent value",
         {{"pref.minPause", 0.0}},
         {Sensitivity::standard, {-35.0, 0.0, 0.15, true}, true}},
        {"non-numeric text reads as 0",
         {{"pref.thresholdDB", QStringLiteral("loud")}},
         {Sensitivity::standard, {0.0, 0.6, 0.15, true}, true}},
        {"numbers stored as text, as INI files keep them",
         {{"pref.minPause", QStringLiteral("1.25")}},
         {Sensitivity::standard, {-35.0, 1.25, 0.15, true}, true}},
        {"Booleans and their text forms",
         {{"pref.frameAccurate", false}, {"pref.skipPausesInPreview", QStringLiteral("false")}},
         {Sensitivity::standard, {-35.0, 0.6, 0.15, false}, false}},
        {"other kinds under Boolean keys count as true",
         {{"pref.frameAccurate", 0}, {"pref.skipPausesInPreview", QStringLiteral("no")}},
         {Sensitivity::standard, standard, true}},
        {"pause handling and its lengths",
         {{"pref.pauseHandling", QStringLiteral("shorten")},
          {"pref.shortenTo", QStringLiteral("0.75")},
          {"pref.dropSoundsShorterThan", 0.2}},
         {Sensitivity::standard,
          {-35.0, 0.6, 0.15, true, PauseHandling::shorten, 0.75, 0.2},
          true}},
        {"unknown pause handling removes; lengths come back into range",
         {{"pref.pauseHandling", QStringLiteral("Shorten")},
          {"pref.shortenTo", 9.0},
          {"pref.dropSoundsShorterThan", -1.0}},
         {Sensitivity::standard, {-35.0, 0.6, 0.15, true, PauseHandling::remove, 2.0, 0.0}, true}},
        {"a Boolean's text must match exactly",
         {{"pref.frameAccurate", QStringLiteral("False")},
          {"pref.skipPausesInPreview", QStringLiteral("0")}},
         {Sensitivity::standard, standard, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New services for every case keep the keys of one case from leaking into the next.
        const Services services = fakeServices();
        for (const auto& [key, value] : c.stored) {
            services.store->setValue(key, value);
        }
        const Loaded loaded = loadFrom(services);
        EXPECT_EQ(loaded.sensitivity, c.expected.sensitivity);
        EXPECT_EQ(loaded.settings, c.expected.settings);
        EXPECT_EQ(loaded.skip, c.expected.skip);
    }
}

TEST(Prefs, SavingAndLoadingIntoAFreshModelReproducesEveryValue) {
    const Services services = fakeServices();
    // Sensitivity, the skip flag and the first four fields here all differ from the first-launch
    // values, so a key that was not saved would show up as a standard value after loading.
    const TambleSettings chosen{-41.5, 0.85, 0.07, false, PauseHandling::shorten, 1.25, 0.35};
    {
        AppModel model{services};
        model.setSensitivity(Sensitivity::custom);
        model.setSettings(chosen);
        model.setSkipPausesInPreview(false);
        // Waiting runs the event loop while the model is still alive, so saving need not be
        // complete when the setters return. The nine keys are the seven fields of the settings
        // plus the sensitivity and the skip flag.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fakeStore(services).values().size() == 9; }));
    }
    EXPECT_EQ(fakeStore(services).value(QStringLiteral("pref.sensitivity")),
              QVariant{QStringLiteral("custom")});
    // The first model is gone by now, so the store is all that carries the values over to this
    // one.
    const Loaded loaded = loadFrom(services);
    EXPECT_EQ(loaded.sensitivity, Sensitivity::custom);
    EXPECT_EQ(loaded.settings, chosen);
    EXPECT_FALSE(loaded.skip);
}

// The unit is picked from the unrounded total and the number is rounded afterwards: 59.6 stays in
// seconds and reads 60, and 3599 is 59.98 minutes and reads 60 minutes, not 1 hour. Halves go to
// the even neighbour: 9000 s is 2.5 hours and gives 2, while 12600 s is 3.5 hours and gives 4.
TEST(Stats, SavedDescriptionThresholdsAndRounding) {
    struct Case {
        double total;
        const char* key;
        const char* number;
    };
    const Case cases[] = {
        {0, "saved.seconds", "0"},   {59, "saved.seconds", "59"},   {59.6, "saved.seconds", "60"},
        {60, "saved.minutes", "1"},  {3599, "saved.minutes", "60"}, {3600, "saved.hours", "1"},
        {5400, "saved.hours", "2"},  {9000, "saved.hours", "2"},    {150, "saved.minutes", "2"},
        {12600, "saved.hours", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        MemoryStore store;
        store.setValue(QStringLiteral("totalSecondsSaved"), c.total);
        // The expected phrase comes from the same localisation key, so the test checks the choice
        // of unit and number without depending on the wording.
        EXPECT_EQ(Stats::savedDescription(store), l10n::format(c.key, std::string{c.number}));
    }
    // A missing total and one that is not a number both read as zero seconds.
    MemoryStore empty;
    EXPECT_EQ(Stats::savedDescription(empty), l10n::format("saved.seconds", std::string{"0"}));
    MemoryStore garbage;
    garbage.setValue(QStringLiteral("totalSecondsSaved"), QStringLiteral("lots"));
    EXPECT_EQ(Stats::savedDescription(garbage), l10n::format("saved.seconds", std::string{"0"}));
}

TEST(Stats, OnlyPositiveAmountsAreAdded) {
    MemoryStore store;
    // NaN fails every ordered comparison, so a check that only turned away amounts <= 0 would let
    // it in and spoil the total for good.
    for (const double nothing : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        Stats::add(store, nothing);
    }
    EXPECT_FALSE(store.value(QStringLiteral("totalSecondsSaved"))) << "the key is not created";
    Stats::add(store, 5.0);
    Stats::add(store, 2.5);
    Stats::add(store, -1.0);
    // 5.0 and 2.5 add up and -1.0 is ignored. These values are exact in binary, so plain equality
    // is enough.
    EXPECT_EQ(Stats::total(store), 7.5);
}

TEST(Completion, TheSoundComesFirstAndEveryNoticeIsItsOwn) {
    const Services services = fakeServices();
    Completion::notify(*services.sound, *services.notifier, QStringLiteral("T"),
                       QStringLiteral("B1"));
    Completion::notify(*services.sound, *services.notifier, QStringLiteral("T"),
                       QStringLiteral("B2"));
    const auto& notices = fakeNotifier(services).notices;
    const auto& sounds = fakeSound(services).sequences;
    // Stops the test here if a recording is missing, as the lines below index both vectors.
    ASSERT_EQ(notices.size(), 2U);
    ASSERT_EQ(sounds.size(), 2U);
    // Sound and notifier draw their numbers from one counter, so the smaller number was called
    // first. Only the order counts, because the counter keeps running across the tests of a
    // process.
    EXPECT_LT(sounds[0], notices[0].sequence);
    EXPECT_LT(sounds[1], notices[1].sequence);
    EXPECT_NE(notices[0].identifier, notices[1].identifier);
    // QUuid::fromString gives a null UUID for malformed text, so this requires the identifier to
    // be a well-formed one.
    EXPECT_FALSE(QUuid::fromString(notices[0].identifier).isNull());
    EXPECT_EQ(notices[1].body, QStringLiteral("B2"));

    Completion::requestPermission(*services.notifier);
    EXPECT_EQ(fakeNotifier(services).permissionRequests, 1);
}

} // namespace
} // namespace sorvane::test
