/*
 * Builds the media layer's exception, joining reason and detail into one log line for what() while
 * keeping both separately for callers.
 */
#include "platform/media/MediaError.h"

namespace sorvane::media {

namespace {

std::string logText(MediaError::Reason reason, const std::string& detail) {
    switch (reason) {
    case MediaError::Reason::ffmpeg:
        return detail;
    case MediaError::Reason::notAFile:
        return "not a regular file";
    case MediaError::Reason::unsupportedFormat:
        return "unsupported format: " + detail;
    case MediaError::Reason::picture:
        return "a picture: " + detail;
    case MediaError::Reason::truncated:
        return "the sound ends before its tracks do";
    case MediaError::Reason::tooManyTracks:
        return "too many tracks";
    case MediaError::Reason::isSource:
        return "the destination is the source";
    }
    // Reached only by a value outside the enum.
    return detail;
}

} // namespace

// The base class is initialised first, so logText() reads the detail before it is moved into the
// member.
MediaError::MediaError(Reason reason, std::string detail)
    : std::runtime_error{logText(reason, detail)}, m_reason{reason}, m_detail{std::move(detail)} {}

} // namespace sorvane::media
