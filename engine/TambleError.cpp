/*
 * Turns failures into localized text and into facts that code can test. The functions taking an
 * exception_ptr rethrow it and let the catch clauses sort it by type, so the pointer must not be
 * null. Text comes from description() for a TambleError, from mediaDescription() for a MediaError
 * and from what() for other standard exceptions.
 */
#include "engine/TambleError.h"

#include "model/Localization.h"
#include "platform/media/MediaError.h"

namespace sorvane {

// description() reads m_kind and m_detail, so both must be declared before m_what in the class.
// The text in m_what is fixed here, while description() looks it up again at each call.
TambleError::TambleError(Kind kind, std::string detail)
    : m_kind{kind}, m_detail{std::move(detail)}, m_what{description()} {}

std::string TambleError::description() const {
    switch (m_kind) {
    case Kind::unreadable:
        return l10n::format("error.unreadable", m_detail);
    case Kind::exportFailed:
        return l10n::format("error.exportFailed", m_detail);
    case Kind::noAudioTrack:
        return l10n::text("error.noAudio");
    case Kind::noVideoTrack:
        return l10n::text("error.noVideo");
    case Kind::allSilent:
        return l10n::text("error.allSilent");
    case Kind::cancelled:
        return l10n::text("error.cancelled");
    }
    return {};
}

std::optional<TambleError::Kind> errorKind(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TambleError& e) {
        return e.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// Handlers are tried in order, so the general std::exception one must stay below the specific
// types or it could take their errors and lose the kind or reason.
FailureFacts failureFacts(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TambleError& e) {
        return {.kind = e.kind(), .detail = e.detail()};
    } catch (const media::MediaError& e) {
        return {.reason = e.reason(), .detail = e.detail()};
    } catch (const std::exception& e) {
        return {.detail = e.what()};
    } catch (...) {
        return {};
    }
}

bool isCancel(const std::exception_ptr& error) {
    // An error that is no TambleError gives an empty optional, which never equals a Kind, so the
    // result is false.
    return errorKind(error) == TambleError::Kind::cancelled;
}

std::string mediaDescription(const media::MediaError& error) {
    switch (error.reason()) {
    case media::MediaError::Reason::ffmpeg:
        // This detail is passed on as it is, not localized.
        return error.detail();
    case media::MediaError::Reason::notAFile:
        return l10n::text("diag.notAFile");
    // FFmpeg's names for formats ("image2 sequence", "Tele-typewriter") mean nothing to a
    // user; they stay in the error's what() for logs.
    case media::MediaError::Reason::unsupportedFormat:
        return l10n::text("diag.unsupportedFormat");
    case media::MediaError::Reason::picture:
        return l10n::text("diag.picture");
    case media::MediaError::Reason::truncated:
        return l10n::text("diag.truncated");
    case media::MediaError::Reason::tooManyTracks:
        return l10n::text("diag.tooManyTracks");
    case media::MediaError::Reason::isSource:
        return l10n::text("diag.isSource");
    }
    return error.detail();
}

std::string userDescription(const std::exception& error) {
    if (const auto* tamble = dynamic_cast<const TambleError*>(&error)) {
        return tamble->description();
    }
    if (const auto* media = dynamic_cast<const media::MediaError*>(&error)) {
        return mediaDescription(*media);
    }
    return error.what();
}

std::string userDescription(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // Caught by reference, the error keeps its dynamic type, which the casts in the other
        // overload depend on.
        return userDescription(e);
    } catch (...) {
        return l10n::text("result.failed");
    }
}

} // namespace sorvane
