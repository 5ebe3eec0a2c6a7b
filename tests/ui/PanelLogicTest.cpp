// The result, settings and batch views' arithmetic and texts without widgets.
#include "model/Localization.h"
#include "ui/BatchLogic.h"
#include "ui/ResultLogic.h"
#include "ui/SettingsLogic.h"

#include <gtest/gtest.h>

namespace sorvane::ui {
namespace {

// Localized strings are std::string and the tested functions return QString. fromStdString decodes
// UTF-8, so characters such as the minus sign and the arrow survive.
QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// Keeps and silences are stored as given, without a check that they complement each other. That
// lets a case list pauses while its keeps cover the whole file, which is how restored pauses look.
Analysis analysisOf(double duration, std::vector<Segment> keeps, std::vector<Segment> silences,
                    bool hasVideo = true) {
    Analysis a;
    a.duration = duration;
    a.keeps = std::move(keeps);
    a.silences = std::move(silences);
    a.hasVideo = hasVideo;
    return a;
}

// Two thirds gives 66, not 67, and 0.9999999 stays at 99, so 100 appears only for the whole.
// Cutting the plain product is not enough: in doubles 0.29 * 100 is 28.999999999999996 and 0.57 *
// 100 is just under 57, yet 29 and 57 are expected.
TEST(Percent, WholePercentagesAreCutTowardZero) {
    struct Case {
        double fraction;
        int percent;
    };
    for (const Case c :
         {Case{0.37, 37}, Case{2.0 / 3.0, 66}, Case{0.999, 99}, Case{0.9999999, 99}, Case{0.29, 29},
          Case{0.57, 57}, Case{0.4256, 42}, Case{0.309, 30}, Case{0.0, 0}, Case{1.0, 100}}) {
        EXPECT_EQ(wholePercent(c.fraction), c.percent) << c.fraction;
    }
}

// A row has a hero number exactly when it can be saved, so the big figure and the button must use
// the same limit for what counts as removed.
TEST(Result, HeroAndSummaryFollowWhatWouldBeRemoved) {
    struct Case {
        const char* name;
        std::optional<Analysis> analysis{};
        std::optional<int> hero{};
        Summary summary;
        bool canSave;
    };
    // These pauses add up to 37 s but need not match a row's keeps. The percentage comes from the
    // duration minus the keeps: 90 - 30 = 60 of 90 s gives 66. The list of pauses decides between
    // "all kept" and "none found" when nothing is removed.
    const std::vector<Segment> pauses{{10, 20}, {50, 77}};
    // The limit is 0.01 s and includes its own value: removing 0.01 s counts, removing 10 - 9.9901
    // = 0.0099 s does not. Keeps of 12 s in a 10 s file would give -2 s, which is treated as
    // nothing removed and not as a negative percentage.
    const Case cases[] = {
        {.name = "no analysis", .hero = {}, .summary = Summary::none, .canSave = false},
        {.name = "100 s keeping 63 s",
         .analysis = analysisOf(100, {{0, 40}, {50, 73}}, pauses),
         .hero = 37,
         .summary = Summary::found,
         .canSave = true},
        {.name = "two thirds removed",
         .analysis = analysisOf(90, {{0, 30}}, pauses),
         .hero = 66,
         .summary = Summary::found,
         .canSave = true},
        {.name = "every pause restored",
         .analysis = analysisOf(100, {{0, 100}}, pauses),
         .hero = {},
         .summary = Summary::allKept,
         .canSave = false},
        {.name = "no pauses found",
         .analysis = analysisOf(100, {{0, 100}}, {}),
         .hero = {},
         .summary = Summary::noPauses,
         .canSave = false},
        {.name = "exactly 0.01 s removed is worth saving",
         .analysis = analysisOf(0.01, {}, {{0, 0.01}}),
         .hero = 100,
         .summary = Summary::found,
         .canSave = true},
        {.name = "just under 0.01 s removed is not",
         .analysis = analysisOf(10, {{0, 9.9901}}, {{9.9901, 10}}),
         .hero = {},
         .summary = Summary::allKept,
         .canSave = false},
        {.name = "keeps longer than the file count as nothing removed",
         .analysis = analysisOf(10, {{0, 12}}, pauses),
         .hero = {},
         .summary = Summary::allKept,
         .canSave = false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(heroPercent(c.analysis), c.hero) << c.name;
        EXPECT_EQ(summaryKind(c.analysis), c.summary) << c.name;
        EXPECT_EQ(canSave(c.analysis), c.canSave) << c.name;
    }
}

TEST(Result, TextsNameTheLengthsAndTheKindOfFile) {
    const Analysis video = analysisOf(100, {{0, 40}, {50, 73}}, {{40, 50}, {73, 100}}, true);
    const Analysis audio = analysisOf(100, {{0, 40}, {50, 73}}, {{40, 50}, {73, 100}}, false);
    // The second length is the sum of the keeps: 40 + 23 = 63 s, shown as 1:03.
    EXPECT_EQ(lengthsText(video), "1:40 → 1:03");
    EXPECT_EQ(foundText(video), text(l10n::format("result.found", 2)));
    EXPECT_EQ(heroText(37), "−37%");
    // Progress is cut and not rounded, so 0.999 does not claim 100 before the work is finished.
    EXPECT_EQ(savingPercentText(0.999), "99 %");
    EXPECT_EQ(savingPercentText(0.42), "42 %");

    EXPECT_EQ(saveButtonText(video), text(l10n::text("result.save.video")));
    EXPECT_EQ(saveButtonText(audio), text(l10n::text("result.save.audio")));
    // Without an analysis the kind of file is unknown, and the button falls back to the video
    // wording.
    EXPECT_EQ(saveButtonText(std::nullopt), text(l10n::text("result.save.video")));
    EXPECT_EQ(savingText(audio), text(l10n::text("result.saving.audio")));
    EXPECT_EQ(savingText(video), text(l10n::text("result.saving.video")));
    EXPECT_EQ(savePanelMessage(audio), text(l10n::text("panel.save.audio")));
    EXPECT_EQ(savePanelMessage(video), text(l10n::text("panel.save.video")));

    // Only the file name is shown, without its folder, and 63 s is written as 1:03.
    EXPECT_EQ(doneText("/out/talk (shortened).mp4", 63.0),
              text(l10n::format("result.done", std::string{"talk (shortened).mp4"},
                                std::string{"1:03"})));
    EXPECT_EQ(failedText(QString{"Disk full"}), "Disk full");
    EXPECT_EQ(failedText(std::nullopt), text(l10n::text("result.failed")));
}

// The limit itself still belongs to the indeterminate side: 0.01 shows no bar yet, 0.02 does.
TEST(Result, AtMostOnePercentOfAnalysisShowsTheIndeterminateIndicator) {
    EXPECT_TRUE(analysisIndeterminate(0.0));
    EXPECT_TRUE(analysisIndeterminate(0.01));
    EXPECT_FALSE(analysisIndeterminate(0.02));
}

// Sliders work in whole positions from 0 to last, and a grid maps them to values in both
// directions. The samples run both ways, so a value written by a slider must lead back to the same
// position.
TEST(Sliders, EveryPositionIsAValueOnTheStepGrid) {
    struct Case {
        SliderField field;
        int last;
        std::vector<std::pair<int, double>> samples;
    };
    // The last position is the range divided by the step: (2.0 - 0.2) / 0.1 = 18 for the shortest
    // pause. Position 18 of the threshold is -60 + 18 = -42.
    const Case cases[] = {
        {SliderField::thresholdDB, 40, {{0, -60.0}, {18, -42.0}, {40, -20.0}}},
        {SliderField::minPause, 18, {{0, 0.2}, {3, 0.5}, {4, 0.6}, {18, 2.0}}},
        {SliderField::padding, 10, {{0, 0.0}, {3, 0.15}, {5, 0.25}, {10, 0.5}}},
    };
    for (const Case& c : cases) {
        const StepGrid& grid = gridOf(c.field);
        EXPECT_EQ(grid.last(), c.last);
        for (const auto& [position, value] : c.samples) {
            // The comparison allows no tolerance. In doubles 0.2 + 4 * 0.1 is 0.6000000000000001,
            // which would fail here and would also make settings compare as different from ones
            // written with 0.6.
            EXPECT_EQ(grid.valueAt(position), value) << position; // exactly the literal
            EXPECT_EQ(grid.positionOf(value), position) << value;
        }
        // Positions outside the grid are clamped to its ends instead of running past the range.
        EXPECT_EQ(grid.valueAt(-5), grid.lower);
        EXPECT_EQ(grid.valueAt(c.last + 9), grid.upper);
    }
    // Stored values between steps or outside the range land on the nearest grid position.
    EXPECT_EQ(kPaddingGrid.positionOf(0.16), 3);
    EXPECT_EQ(kMinPauseGrid.positionOf(0.0), 0);
    EXPECT_EQ(kThresholdGrid.positionOf(-90.0), 0);
    // NaN is neither below nor above a bound, so clamping alone does not catch it, and converting
    // it to an integer is undefined. It needs an answer of its own, the first position.
    EXPECT_EQ(kThresholdGrid.positionOf(std::nan("")), 0);
}

// Thresholds show no decimals, the shortest pause one and the padding two. These texts use the
// ASCII hyphen for negative values, unlike the hero's minus sign.
TEST(Sliders, ValueTextsHaveTheirOwnDecimalsAndASliderChangesOneField) {
    EXPECT_EQ(thresholdText(-35.0), text(l10n::format("unit.db", std::string{"-35"})));
    EXPECT_EQ(minPauseText(0.6), text(l10n::format("unit.seconds", std::string{"0.6"})));
    EXPECT_EQ(paddingText(0.15), text(l10n::format("unit.seconds", std::string{"0.15"})));
    // Rounded as printf rounds the binary value, like the pause list: an exact half goes to
    // the even digit, a decimal just under a half (0.35 is 0.34999...) down.
    const auto seconds = [](const char* n) {
        return text(l10n::format("unit.seconds", std::string{n}));
    };
    const auto db = [](const char* n) { return text(l10n::format("unit.db", std::string{n})); };
    EXPECT_EQ(minPauseText(0.25), seconds("0.2"));
    EXPECT_EQ(minPauseText(0.35), seconds("0.3"));
    EXPECT_EQ(minPauseText(0.75), seconds("0.8"));
    EXPECT_EQ(paddingText(0.125), seconds("0.12"));
    // With no decimals both halves go to the even integer, -35.5 to -36 and -34.5 to -34, so
    // always rounding away from zero would fail the second check.
    EXPECT_EQ(thresholdText(-35.5), db("-36"));
    EXPECT_EQ(thresholdText(-34.5), db("-34"));

    const TambleSettings before{
        .thresholdDB = -35, .minPause = 0.6, .padding = 0.15, .frameAccurate = false};
    // Comparing the whole struct also catches a write that reaches a neighbouring field.
    const TambleSettings after = withField(before, SliderField::thresholdDB, -42);
    EXPECT_EQ(after,
              (TambleSettings{
                  .thresholdDB = -42, .minPause = 0.6, .padding = 0.15, .frameAccurate = false}));
    EXPECT_EQ(fieldOf(after, SliderField::padding), 0.15);
}

// Either condition is enough: the custom preset, or the flag that the box was opened before,
// whatever the preset is now.
TEST(Sliders, TheAdvancedBoxShowsForCustomOrOnceOpened) {
    EXPECT_TRUE(advancedVisible(Sensitivity::custom, false));
    EXPECT_TRUE(advancedVisible(Sensitivity::standard, true));
    EXPECT_FALSE(advancedVisible(Sensitivity::delicate, false));
}

// Looks are compared as a whole, and members a row leaves out keep their defaults. A spinner or
// reveal button that shows up in the wrong status therefore fails too.
TEST(BatchRows, EachStatusHasItsSymbolColourAndText) {
    struct Case {
        const char* name;
        BatchItemStatus status;
        RowLook look;
    };
    // Fractions are cut as in the hero, 0.4256 to 42 and 0.309 to 30. Just the two rows with a
    // number ask for tabular digits, and only a finished item, which has an output path, can be
    // revealed.
    const Case cases[] = {
        {"waiting",
         BatchStatus::Waiting{},
         {.symbol = "circle",
          .iconTone = Tone::tertiary,
          .trailing = text(l10n::text("batch.row.waiting")),
          .textTone = Tone::tertiary}},
        {"analyzing",
         BatchStatus::Analyzing{},
         {.spinner = true, .trailing = text(l10n::text("batch.row.analyzing"))}},
        {"encoding",
         BatchStatus::Encoding{0.4256},
         {.spinner = true, .trailing = "42 %", .tabularDigits = true}},
        {"done",
         BatchStatus::Done{0.309, "/r/a (shortened).m4a"},
         {.symbol = "checkmark.circle.fill",
          .iconTone = Tone::green,
          .trailing = "−30 %",
          .textTone = Tone::green,
          .tabularDigits = true,
          .reveal = true}},
        {"skipped",
         BatchStatus::Skipped{"No pauses to remove"},
         {.symbol = "minus.circle", .trailing = "No pauses to remove"}},
        {"failed",
         BatchStatus::Failed{"Broken file"},
         {.symbol = "exclamationmark.triangle.fill",
          .iconTone = Tone::orange,
          .trailing = "Broken file",
          .textTone = Tone::orange,
          .elideAtEnd = true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowLook(c.status), c.look) << c.name;
    }
    EXPECT_FALSE(clearVisible(true));
    EXPECT_TRUE(clearVisible(false));
    EXPECT_FALSE(presetPickerEnabled(true));
}

} // namespace
} // namespace sorvane::ui
