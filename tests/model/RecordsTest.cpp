/*
 * Checks the small value types and helpers of the model: time display, sensitivity presets,
 * settings defaults, kept and removed seconds, and output names. The tests are independent of each
 * other and mostly compare fixed inputs with fixed results. Titles, hints and default output names
 * also pass through the localized strings, so a change to those entries can show up here.
 */
#include "model/Records.h"
#include "model/Localization.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// Rounding comes before the choice of form: 3599.5 rounds to 3600 and is shown as 1:00:00, while
// 3599.4 stays 59:59. Halves round up, so 0.5 gives 0:01, and hours are not capped at two digits.
TEST(FormatTime, RoundsAndChoosesTheForm) {
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {0, "0:00"},       {59.4, "0:59"},      {59.5, "1:00"},        {75.4, "1:15"},
        {3599.4, "59:59"}, {3599.5, "1:00:00"}, {3725, "1:02:05"},     {36000, "10:00:00"},
        {0.5, "0:01"},     {600, "10:00"},      {360000, "100:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatTime(c.seconds), c.expected) << c.seconds;
    }
}

// Negative, NaN, infinite and enormous values such as 1e300 must all be caught before conversion,
// since a double outside the range of an integer type has no defined result there.
TEST(FormatTime, ShowsValuesNoCallerShouldPassAsZero) {
    EXPECT_EQ(formatTime(-3), "0:00");
    EXPECT_EQ(formatTime(std::numeric_limits<double>::quiet_NaN()), "0:00");
    EXPECT_EQ(formatTime(std::numeric_limits<double>::infinity()), "0:00");
    EXPECT_EQ(formatTime(1e300), "0:00");
}

TEST(Sensitivity, RawValuesAreExactAndOrdered) {
    EXPECT_EQ(sensitivityFromRaw("standard"), Sensitivity::standard);
    EXPECT_EQ(sensitivityFromRaw("custom"), Sensitivity::custom);
    EXPECT_EQ(sensitivityFromRaw("Standard"), std::nullopt);
    EXPECT_EQ(sensitivityFromRaw(""), std::nullopt);
    EXPECT_EQ(sensitivityFromRaw("standard "), std::nullopt);
    // Indexed in step with allSensitivities, so a new level needs its raw value added here at the
    // same position.
    const std::vector<std::string_view> order{"delicate", "standard", "aggressive", "custom"};
    for (size_t i = 0; i < allSensitivities.size(); ++i) {
        EXPECT_EQ(rawValue(allSensitivities[i]), order[i]);
    }
}

TEST(Sensitivity, PresetTable) {
    const auto d = presetValues(Sensitivity::delicate);
    const auto s = presetValues(Sensitivity::standard);
    const auto a = presetValues(Sensitivity::aggressive);
    // The optionals are dereferenced below, so the test must stop if one is empty.
    ASSERT_TRUE(d && s && a);
    EXPECT_EQ(d->thresholdDB, -45.0);
    EXPECT_EQ(d->minPause, 1.0);
    EXPECT_EQ(d->padding, 0.25);
    EXPECT_EQ(s->thresholdDB, -35.0);
    EXPECT_EQ(s->minPause, 0.6);
    EXPECT_EQ(s->padding, 0.15);
    EXPECT_EQ(a->thresholdDB, -30.0);
    EXPECT_EQ(a->minPause, 0.4);
    EXPECT_EQ(a->padding, 0.1);
    // Custom has no preset values of its own, so callers must handle the empty result.
    EXPECT_FALSE(presetValues(Sensitivity::custom));
    EXPECT_NE(title(Sensitivity::standard), "sensitivity.standard");
    EXPECT_NE(hint(Sensitivity::custom), "sensitivity.custom.hint");
}

TEST(TambleSettings, DefaultsAndEquality) {
    const TambleSettings defaults;
    EXPECT_EQ(defaults.thresholdDB, -35.0);
    EXPECT_EQ(defaults.minPause, 0.6);
    EXPECT_EQ(defaults.padding, 0.15);
    EXPECT_TRUE(defaults.frameAccurate);
    TambleSettings fast = defaults;
    fast.frameAccurate = false;
    EXPECT_NE(defaults, fast);
    EXPECT_EQ(defaults, TambleSettings{});
}

// Removed time is the duration less the kept ranges: of 10 seconds, 0–3 and 6–10 keep 7 and leave
// 3. Ranges adding up to more than the duration, such as 0–12, give 0 and not a negative number.
TEST(Keeps, KeptAndRemovedSeconds) {
    EXPECT_DOUBLE_EQ(keptSeconds({}), 0.0);
    EXPECT_DOUBLE_EQ(removedSeconds(10, {}), 10.0);
    EXPECT_DOUBLE_EQ(removedSeconds(10, {{0, 3}, {6, 10}}), 3.0);
    EXPECT_DOUBLE_EQ(removedSeconds(10, {{0, 12}}), 0.0);
}

// Only the last dot of the file name counts, so "talk.final.mov" keeps "talk.final" and the dot in
// the folder "/r.d" is ignored. In ".hidden" everything is extension, which leaves an empty base.
// Percent signs in a name must come through as they are.
TEST(DefaultOutputName, TakesTheFileNameLessItsLastExtension) {
    const struct {
        std::string_view source;
        std::string_view extension;
        std::string base;
    } cases[] = {
        {"/r/talk.final.mov", "mp4", "talk.final"},
        {"podcast.MP3", "m4a", "podcast"},
        {"/r.d/noext", "m4a", "noext"},
        {"/r/.hidden", "m4a", ""},
        {"/r/100% sure %s.wav", "m4a", "100% sure %s"},
        {"/r/Gespräch.wav", "m4a", "Gespräch"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaultOutputName(c.source, c.extension),
                  l10n::format("file.suffix", c.base) + "." + std::string{c.extension})
            << c.source;
    }
}

TEST(OutputFileType, Extensions) {
    EXPECT_EQ(extensionFor(OutputFileType::appleM4A), "m4a");
    EXPECT_EQ(extensionFor(OutputFileType::mpeg4), "mp4");
    EXPECT_EQ(extensionFor(OutputFileType::quickTimeMovie), "mov");
}

} // namespace
} // namespace sorvane
