#include "ui/FailureWords.h"

#include "model/Localization.h"

namespace sorvane::ui {

namespace {

QString words(const char* key) {
    return QString::fromStdString(l10n::text(key));
}

using Kind = TambleError::Kind;
using Reason = media::MediaError::Reason;

// FFmpeg's words when the container itself is not one it knows (AVERROR_INVALIDDATA at
// open): the file is no recording at all rather than a damaged one.
bool notMedia(const std::string& detail) {
    return detail.find("Invalid data found when processing input") != std::string::npos;
}

} // namespace

FailureWords failureWords(const std::optional<AppModel::Failure>& failure,
                          const std::optional<QString>& errorMessage, bool hasAnalysis) {
    const QString technical = errorMessage.value_or(QString{});
    FailureWords result;
    const auto finish = [&](const char* key, FailureAction action) {
        result.message = words(key);
        result.details = technical == result.message ? QString{} : technical;
        result.action = action;
        return result;
    };
    const FailureAction afterSave = hasAnalysis ? FailureAction::backToPauses : FailureAction::none;
    if (!failure) {
        // A failure the model did not classify: its own words are all there is.
        result.message = technical.isEmpty() ? words("result.failed") : technical;
        result.action = hasAnalysis ? FailureAction::backToPauses : FailureAction::retry;
        return result;
    }
    if (failure->overwrite) {
        return finish("failure.overwrite", afterSave);
    }
    const FailureFacts& facts = failure->facts;
    if (failure->whileSaving) {
        if (facts.reason == Reason::notAFile) {
            return finish("failure.save.notAFile", afterSave);
        }
        return finish("failure.save", afterSave);
    }
    // While measuring: a second attempt reads the same bytes and fails the same way,
    // except for failures that are not the file's (out of memory, a full temp folder).
    const FailureAction back = hasAnalysis ? FailureAction::backToPauses : FailureAction::none;
    if (facts.kind == Kind::noAudioTrack) {
        return finish("failure.noSound", back);
    }
    if (facts.kind == Kind::allSilent) {
        return finish("failure.allSilent", back);
    }
    if (facts.reason == Reason::tooManyTracks) {
        return finish("failure.tooManyTracks", back);
    }
    if (facts.reason == Reason::notAFile || facts.reason == Reason::unsupportedFormat ||
        ((facts.kind == Kind::unreadable || facts.reason == Reason::ffmpeg) &&
         notMedia(facts.detail))) {
        return finish("failure.notMedia", back);
    }
    if (facts.kind == Kind::unreadable || facts.reason) {
        return finish("failure.damaged", back);
    }
    return finish("failure.other", FailureAction::retry);
}

} // namespace sorvane::ui
