#pragma once
// Failures of the media layer: a reason code and its detail. The media layer speaks
// FFmpeg, not the user's language: for FFmpeg's own failures the detail is FFmpeg's (or
// the system's) text; for the layer's own refusals the reason says what happened and the
// detail carries what goes with it. engine/ turns a MediaError into the text a user sees.
// what() is for logs: the detail, or a short fixed phrase for the layer's own reasons.

#include <stdexcept>
#include <string>

namespace sorvane::media {

class MediaError : public std::runtime_error {
public:
    enum class Reason {
        ffmpeg,            // FFmpeg's or the system's text is the detail (may be empty)
        notAFile,          // the path names a device, a pipe or a socket, not a file
        unsupportedFormat, // FFmpeg found a format Sorvane does not open; the detail names it
        picture,           // the file is a still picture (or a picture sequence), not a
                           // recording; the detail names FFmpeg's reader
        truncated,         // the sound ends well before its tracks say it should
        tooManyTracks,     // more sound tracks than Sorvane mixes
        isSource,          // an output would replace the recording it is made from
    };

    explicit MediaError(std::string text) : MediaError{Reason::ffmpeg, std::move(text)} {}
    MediaError(Reason reason, std::string detail);

    [[nodiscard]] Reason reason() const { return m_reason; }
    [[nodiscard]] const std::string& detail() const { return m_detail; }

private:
    Reason m_reason;
    std::string m_detail;
};

} // namespace sorvane::media
