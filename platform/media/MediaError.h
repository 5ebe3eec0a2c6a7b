#pragma once
// Failures of FFmpeg calls, carrying FFmpeg's own text. The engine passes them on.

#include <stdexcept>
#include <string>

namespace sorvane::media {

class MediaError : public std::runtime_error {
public:
    explicit MediaError(const std::string& text) : std::runtime_error{text} {}
};

} // namespace sorvane::media
