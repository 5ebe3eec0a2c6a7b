#pragma once
// The engine's own failures. The description is built from the localization table at
// the moment it is asked for, so it always follows the table. Errors of the media
// layer (media::MediaError) pass through the engine unchanged and are not TambleErrors;
// mediaDescription() gives the text a user sees for one.

#include "platform/media/MediaError.h"

#include <exception>
#include <optional>
#include <string>

namespace sorvane {

namespace media {
class MediaError;
} // namespace media

class TambleError : public std::exception {
public:
    enum class Kind { unreadable, exportFailed, noAudioTrack, noVideoTrack, allSilent, cancelled };

    [[nodiscard]] static TambleError unreadable(std::string detail) {
        return {Kind::unreadable, std::move(detail)};
    }
    [[nodiscard]] static TambleError exportFailed(std::string detail) {
        return {Kind::exportFailed, std::move(detail)};
    }
    [[nodiscard]] static TambleError noAudioTrack() { return {Kind::noAudioTrack, {}}; }
    [[nodiscard]] static TambleError noVideoTrack() { return {Kind::noVideoTrack, {}}; }
    [[nodiscard]] static TambleError allSilent() { return {Kind::allSilent, {}}; }
    [[nodiscard]] static TambleError cancelled() { return {Kind::cancelled, {}}; }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The detail text of unreadable and exportFailed; empty for the other cases.
    [[nodiscard]] const std::string& detail() const { return m_detail; }
    // The user-facing text, looked up now.
    [[nodiscard]] std::string description() const;

    // The description as of construction; prefer description().
    [[nodiscard]] const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const TambleError& a, const TambleError& b) {
        return a.m_kind == b.m_kind && a.m_detail == b.m_detail;
    }

private:
    TambleError(Kind kind, std::string detail);

    Kind m_kind;
    std::string m_detail;
    std::string m_what;
};

// The TambleError kind of `error`, or nothing for any other error; and whether it is the
// engine's cancelled error.
[[nodiscard]] std::optional<TambleError::Kind> errorKind(const std::exception_ptr& error);
[[nodiscard]] bool isCancel(const std::exception_ptr& error);

// What kind of failure an error is, without its words: the engine's kind, or the media
// layer's reason, or neither (any other error). The views choose their words from it.
struct FailureFacts {
    std::optional<TambleError::Kind> kind{};
    std::optional<media::MediaError::Reason> reason{};
    // FFmpeg's or the engine's detail, as it came.
    std::string detail{};

    friend bool operator==(const FailureFacts&, const FailureFacts&) = default;
};

[[nodiscard]] FailureFacts failureFacts(const std::exception_ptr& error);

// The text a user sees for a media error: FFmpeg's words as they are (empty when FFmpeg
// gave none), or the localized text of the media layer's reason.
[[nodiscard]] std::string mediaDescription(const media::MediaError& error);

// What a caller shows for any failure of the engine: a TambleError's description, a
// media error's mediaDescription, or the text of any other error unchanged.
[[nodiscard]] std::string userDescription(const std::exception& error);
[[nodiscard]] std::string userDescription(const std::exception_ptr& error);

} // namespace sorvane
