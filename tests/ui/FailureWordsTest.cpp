// Failures in plain words: each kind of failure gets its sentence and the way out that can
// help, with the technical text kept for "Details"; and the failed window shows neither a
// busy preview nor an empty picture.
#include "ui/FailureWords.h"

#include "model/Localization.h"

#include <gtest/gtest.h>

namespace sorvane::ui {
namespace {

using Kind = TambleError::Kind;
using Reason = media::MediaError::Reason;

// Expected sentences are looked up by key instead of written out, so the tests check which
// sentence is chosen and stay valid when its wording changes.
QString words(const char* key) {
    return QString::fromStdString(l10n::text(key));
}

// Each row gives the facts of one failure. Members left out of the initializers keep their
// defaults, so a row shows just what decides its outcome. Rows that have an analysis lead back to
// the pauses; without one, the button is missing except for out of memory, where a retry is
// offered.
TEST(FailureWords, EachFailureSaysWhatIsWrongAndOffersOnlyWhatHelps) {
    struct Case {
        const char* name;
        AppModel::Failure failure;
        bool hasAnalysis;
        const char* key;
        FailureAction action;
    };
    // The kind alone does not pick the sentence: Kind::unreadable with "Invalid data found when
    // processing input" means the file is not media, while the same kind with "Invalid argument"
    // means it is damaged. In the last row both whileSaving and overwrite are set, and the
    // overwrite sentence wins over the general save one.
    const Case cases[] = {
        {"text file renamed .mp4",
         {.facts = {.kind = Kind::unreadable,
                    .detail = "Invalid data found when processing input"}},
         false,
         "failure.notMedia",
         FailureAction::none},
        {"ffmpeg refuses the container",
         {.facts = {.reason = Reason::ffmpeg,
                    .detail = "Invalid data found when processing input"}},
         false,
         "failure.notMedia",
         FailureAction::none},
        {"a format Sorvane does not open",
         {.facts = {.reason = Reason::unsupportedFormat, .detail = "png_pipe"}},
         false,
         "failure.notMedia",
         FailureAction::none},
        {"a pipe",
         {.facts = {.reason = Reason::notAFile}},
         false,
         "failure.notMedia",
         FailureAction::none},
        {"a track listed a thousand times",
         {.facts = {.reason = Reason::tooManyTracks}},
         false,
         "failure.tooManyTracks",
         FailureAction::none},
        {"cut off while recording",
         {.facts = {.reason = Reason::truncated}},
         false,
         "failure.damaged",
         FailureAction::none},
        {"broken packets",
         {.facts = {.kind = Kind::unreadable, .detail = "Invalid argument"}},
         false,
         "failure.damaged",
         FailureAction::none},
        {"no sound track",
         {.facts = {.kind = Kind::noAudioTrack}},
         false,
         "failure.noSound",
         FailureAction::none},
        {"silent",
         {.facts = {.kind = Kind::allSilent}},
         false,
         "failure.allSilent",
         FailureAction::none},
        {"out of memory",
         {.facts = {.detail = "std::bad_alloc"}},
         false,
         "failure.other",
         FailureAction::retry},
        {"re-analysis failed: back to the pauses",
         {.facts = {.kind = Kind::unreadable}},
         true,
         "failure.damaged",
         FailureAction::backToPauses},
        {"disk full while saving",
         {.facts = {.kind = Kind::exportFailed, .detail = "No space left on device"},
          .whileSaving = true},
         true,
         "failure.save",
         FailureAction::backToPauses},
        {"saving over the input",
         {.whileSaving = true, .overwrite = true},
         true,
         "failure.overwrite",
         FailureAction::backToPauses},
    };
    for (const Case& c : cases) {
        const FailureWords shown =
            failureWords(c.failure, QStringLiteral("technical text"), c.hasAnalysis);
        EXPECT_EQ(shown.message, words(c.key)) << c.name;
        EXPECT_EQ(shown.action, c.action) << c.name;
        // The technical text differs from all the sentences in the table, so it must come through
        // unchanged.
        EXPECT_EQ(shown.details, QStringLiteral("technical text")) << c.name;
    }
}

TEST(FailureWords, UnclassifiedFailuresKeepTheirTextAndDetailsNeverRepeatIt) {
    // With no classified failure the raw text moves up to be the message. Details then stay empty,
    // since they could only show it again.
    EXPECT_EQ(failureWords(std::nullopt, QStringLiteral("Disk full"), false),
              (FailureWords{.message = QStringLiteral("Disk full"),
                            .details = {},
                            .action = FailureAction::retry}));
    // With neither a failure nor a text there is still a general sentence, so the message is not
    // blank.
    EXPECT_EQ(failureWords(std::nullopt, std::nullopt, false).message, words("result.failed"));
    // The raw text here is the very sentence chosen for allSilent, which must leave the details
    // empty.
    const FailureWords same = failureWords(AppModel::Failure{.facts = {.kind = Kind::allSilent}},
                                           words("failure.allSilent"), false);
    EXPECT_TRUE(same.details.isEmpty());
}

} // namespace
} // namespace sorvane::ui
