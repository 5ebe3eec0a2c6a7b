#pragma once
// The file-name suffixes of recordings: which name a container of sound or video, and
// which of those hold sound only. Whatever in Sorvane judges a file by its name
// asks here, so that the window's symbol and the names it saves under agree.

#include <span>
#include <string_view>

namespace sorvane {

struct MediaSuffix {
    std::string_view suffix; // lower case, without the dot
    bool soundOnly;          // the container holds sound only, by convention and definition
};

// Every suffix of a sound or video file, in alphabetical order.
[[nodiscard]] std::span<const MediaSuffix> mediaSuffixes();

// Whether `suffix` (without the dot, in any case) names a sound or video container.
[[nodiscard]] bool isRecordingSuffix(std::string_view suffix);

// Whether `suffix` (without the dot, in any case) names a container of sound only.
[[nodiscard]] bool isSoundOnlySuffix(std::string_view suffix);

} // namespace sorvane
