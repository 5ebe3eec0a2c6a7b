/*
 * Checks the texts a user sees for errors, by building each error and comparing its description
 * with the entry looked up in the localization table at run time, so rewording an entry does not
 * break the tests. Media errors go through mediaDescription and userDescription, both as objects
 * and wrapped in an exception_ptr. The last test covers the engine's cancel flag.
 */
#include "engine/TambleError.h"
#include "engine/TambleEngine.h"
#include "model/Localization.h"
#include "platform/media/MediaError.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(TambleError, DescriptionsComeFromTheTable) {
    using K = TambleError::Kind;
    const struct {
        TambleError error;
        K kind;
        std::string expected;
    } cases[] = {
        {TambleError::unreadable("bad header"), K::unreadable,
         l10n::format("error.unreadable", std::string{"bad header"})},
        {TambleError::exportFailed("disk full"), K::exportFailed,
         l10n::format("error.exportFailed", std::string{"disk full"})},
        {TambleError::noAudioTrack(), K::noAudioTrack, l10n::text("error.noAudio")},
        {TambleError::noVideoTrack(), K::noVideoTrack, l10n::text("error.noVideo")},
        {TambleError::allSilent(), K::allSilent, l10n::text("error.allSilent")},
        {TambleError::cancelled(), K::cancelled, l10n::text("error.cancelled")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.description(), c.expected);
        EXPECT_EQ(userDescription(c.error), c.expected);
        // Both sides of the comparisons above come from the same table, so a blank entry would
        // match itself; this catches it.
        EXPECT_NE(c.expected.find_first_not_of(' '), std::string::npos);
    }
    // An entry that lost its placeholder would also pass the comparison above, so the detail is
    // looked for in the finished text.
    EXPECT_NE(TambleError::unreadable("bad header").description().find("bad header"),
              std::string::npos);
    // A detail containing format characters is shown as it is.
    EXPECT_NE(TambleError::unreadable("100%s").description().find("100%s"), std::string::npos);
}

// An error made from text alone keeps that text. One made with a reason is described by the
// reason's entry, and any detail it carries is dropped, as with "image2 sequence".
TEST(TambleError, MediaReasonsBecomeTextsFromTheTable) {
    using R = media::MediaError::Reason;
    const struct {
        media::MediaError error;
        std::string expected;
    } cases[] = {
        {media::MediaError{"End of file"}, "End of file"},
        {media::MediaError{R::notAFile, {}}, l10n::text("diag.notAFile")},
        // FFmpeg's names for formats are not shown.
        {media::MediaError{R::unsupportedFormat, "Tele-typewriter"},
         l10n::text("diag.unsupportedFormat")},
        {media::MediaError{R::picture, "image2 sequence"}, l10n::text("diag.picture")},
        {media::MediaError{R::truncated, {}}, l10n::text("diag.truncated")},
        {media::MediaError{R::tooManyTracks, {}}, l10n::text("diag.tooManyTracks")},
        {media::MediaError{R::isSource, {}}, l10n::text("diag.isSource")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mediaDescription(c.error), c.expected);
        EXPECT_EQ(userDescription(c.error), c.expected);
        // Here the static type is gone, and the error can only be identified by rethrowing it; the
        // result must not differ from the direct call.
        EXPECT_EQ(userDescription(std::make_exception_ptr(c.error)), c.expected);
    }
}

TEST(TambleError, OtherErrorsShowTheirOwnText) {
    const media::MediaError error{"Invalid data found when processing input"};
    EXPECT_EQ(userDescription(error), "Invalid data found when processing input");
    EXPECT_EQ(userDescription(std::make_exception_ptr(error)),
              "Invalid data found when processing input");
}

// The second cancel shows that a repeated request leaves the flag set instead of toggling it, and
// that neither call needs a reading in progress.
TEST(TambleEngine, CancelOnAnIdleEngineOnlySetsTheFlag) {
    TambleEngine engine;
    EXPECT_FALSE(engine.cancelRequested());
    engine.cancel();
    engine.cancel();
    EXPECT_TRUE(engine.cancelRequested());
}

} // namespace
} // namespace sorvane
